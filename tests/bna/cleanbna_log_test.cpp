// The BNA cleaning keys in the command log: the lines written, and the
// options read back from them.
#include "bna/cleanbna_log.h"

#include "bna/state.h"
#include "platform/files.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"

namespace qv {
namespace {

// Writes the cleaning options to a command log and reads them back, checking the exact text as
// well as the values. The dump appends keys and values to the open log file; the loader gets one
// key at a time and fetches the value lines it needs itself. Most tests feed the loader from a
// list of lines, one goes through the real section reader. The options are reset between writing
// and reading, so that a value found afterwards must have come from the text.
class CleanBnaLog : public test::ProgramTest {
protected:
    void open_log()
    {
        path = workspace.file("clean.flg");
        project.log_file_name = path;
        project.log_file_number = static_cast<std::int16_t>(file_free());
        file_open(project.log_file_number, path, OpenMode::output);
        project.log_indent = 5;
    }
    // Reads the section's lines back the way the section reader meets them.
    void replay(const std::string& text)
    {
        // One position serves both readers: the loop takes a key line, and the loader moves on
        // through the same function for its values. A key with two offsets thus uses up its
        // sub-keys and numbers before the loop sees the next key. Past the end the function gives
        // empty strings.
        std::vector<std::string> lines = split_crlf(text);
        std::size_t at = 0;
        const auto next = [&] { return at < lines.size() ? lines[at++] : std::string(); };
        while (at < lines.size())
            cleanbna_load(next(), next);
    }
    std::string path;
};

// A flag of -1 is written as YES and 0 as NO. Numbers keep a place for the sign and a blank
// behind: 100 is written as " 100 " and -50 as "-50 ", so their digits start in the same column.
const char* const golden = "     # SNAP PARAMETER:\r\n"
                           "        NO SNAPPING\r\n"
                           "     # SWAP LABELS:\r\n"
                           "        YES\r\n"
                           "     # SPLIT OFF ISLANDS:\r\n"
                           "        NO\r\n"
                           "     # UNIQUE LABELS:\r\n"
                           "        YES\r\n"
                           "     # XY TRANSLATION:\r\n"
                           "        X COORDINATE OFFSET:\r\n"
                           "         100 \r\n"
                           "        Y COORDINATE OFFSET:\r\n"
                           "        -50 \r\n"
                           "     # XY RANDOMISATION:\r\n"
                           "        NO\r\n"
                           "     # NODES ONLY:\r\n"
                           "        NO\r\n"
                           "     # HALVE RETRACING LINES:\r\n"
                           "        YES\r\n";

TEST_F(CleanBnaLog, WritesTheKeysAndReadsThemBack)
{
    open_log();
    BnaCleanOptions& o = bna.bna_clean_options;
    o.swap_labels = -1;
    o.unique_labels = -1;
    o.translate = -1;
    o.translate_x = 100;
    o.translate_y = -50;
    o.halve_retracing = -1;
    cleanbna_dump();
    // The log is still open here, so the dump's lines must already have reached the file.
    const std::string text = test::read_file(path);
    EXPECT_EQ(text, golden);

    // Set to the opposite of what the log says, so the loader has to turn them off: NO SNAPPING
    // makes the grid 0, and NO under randomisation also clears the deviation of 3.
    o = BnaCleanOptions{};
    o.nodes_only = -1;
    o.snap_grid = 7;
    o.randomise = -1;
    o.random_x = 3;
    replay(text);
    EXPECT_EQ(o.snap_grid, 0.0f);
    EXPECT_EQ(o.swap_labels, -1);
    EXPECT_EQ(o.split_islands, 0);
    EXPECT_EQ(o.unique_labels, -1);
    EXPECT_EQ(o.translate, -1);
    EXPECT_EQ(o.translate_x, 100.0f);
    EXPECT_EQ(o.translate_y, -50.0f);
    EXPECT_EQ(o.randomise, 0);
    EXPECT_EQ(o.random_x, 0.0f);
    EXPECT_EQ(o.nodes_only, 0);
    EXPECT_EQ(o.halve_retracing, -1);

    // A section of an older log, without the last two keys, leaves them as
    // they stand.
    o = BnaCleanOptions{};
    o.nodes_only = -1;
    replay(text.substr(0, text.find("     # NODES ONLY:")));
    EXPECT_EQ(o.nodes_only, -1);
    EXPECT_EQ(o.halve_retracing, 0);
    EXPECT_EQ(o.unique_labels, -1);
}

TEST_F(CleanBnaLog, SnapRandomisationAndRegionalSeparator)
{
    open_log();
    shell.decimal_separator = ',';
    BnaCleanOptions& o = bna.bna_clean_options;
    o.snap_grid = 2.5f;
    o.randomise = -1;
    o.random_x = 0.5f;
    o.random_y = 1.25f;
    cleanbna_dump();
    const std::string text = test::read_file(path);
    // With a comma as separator 2.5 is written as 2,5, and 0.5 loses its zero and becomes ",5".
    EXPECT_NE(text.find("        2,5 \r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("        X MAXIMUM DEVIATION:\r\n         ,5 \r\n        Y MAXIMUM DEVIATION:\r\n"
                        "         1,25 \r\n"),
              std::string::npos)
        << text;
    o = BnaCleanOptions{};
    // Read back under the other separator: a log written with commas must give the same numbers on
    // a system that uses points.
    shell.decimal_separator = '.';
    replay(text);
    EXPECT_EQ(o.snap_grid, 2.5f);
    EXPECT_EQ(o.randomise, -1);
    EXPECT_EQ(o.random_x, 0.5f);
    EXPECT_EQ(o.random_y, 1.25f);
}

TEST_F(CleanBnaLog, ReplayReadsTheKeysOfTheSection)
{
    open_log();
    bna.bna_clean_options.unique_labels = -1;
    bna.bna_clean_options.snap_grid = 0.5f;
    cleanbna_dump();
    // Closed first, because the same path is then read, wrapped in section marks and written anew.
    // The old text is read in full before the file is overwritten.
    file_close(project.log_file_number);
    project.log_file_number = 0;
    test::write_file(path, "# BEGIN FILE CONVERSION SECTION\r\n" + test::read_file(path) +
                               "# END FILE CONVERSION SECTION\r\n");
    bna.bna_clean_options = BnaCleanOptions{};

    project.batch_file_number = static_cast<std::int16_t>(file_free());
    file_open(project.batch_file_number, path, OpenMode::input);
    // Brings in the line that begins the section, from which the section reader goes on to the
    // keys.
    ASSERT_TRUE(batch_read_line());
    EXPECT_TRUE(section_read("FILE CONVERSION", [](const std::string& key) { return cleanbna_load(key); }));
    EXPECT_EQ(bna.bna_clean_options.unique_labels, -1);
    EXPECT_EQ(bna.bna_clean_options.snap_grid, 0.5f);
    file_close(project.batch_file_number);
    project.batch_file_number = 0;
}

TEST_F(CleanBnaLog, LowerCaseYesIsNoAndQuietWritesNothing)
{
    // Only capitals count as YES, while blanks around the value and a lacking indent before the
    // key do not matter.
    replay("# SWAP LABELS:\r\nyes\r\n# UNIQUE LABELS:\r\n  YES  ");
    EXPECT_EQ(bna.bna_clean_options.swap_labels, 0);
    EXPECT_EQ(bna.bna_clean_options.unique_labels, -1);

    open_log();
    // The file exists and is empty, as opening it for output created it and the quiet flag keeps
    // the dump from adding to it.
    project.log_quiet = -1;
    cleanbna_dump();
    EXPECT_EQ(test::read_file(path), "");
}

} // namespace
} // namespace qv
