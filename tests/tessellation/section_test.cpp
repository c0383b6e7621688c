// The TESSELLATION section: written around a run, read back as the dialog
// would have filled the parameters, and its older spellings.
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "tessellation/novertex.h"
#include "tessellation/tessellation.h"
#include "workspace/state.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

// Runs the tessellation from the text of a batch log section and checks that the text and the run
// agree. One test lets `tessellation_effe` write the section between `log_open` and `log_close`
// and replays it, while others build sections with `section` and `key` and hand them to
// `replay_from_menu`. A replay fills `tessellation.tessellation_params` and the file names in
// `shell`, then runs the command, so the tests look at those, the batch report and the files in
// the workspace. This state is global, and tests clear or preset it where a leftover value could
// hide a mistake.
class TessellationSection : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::ProgramTest::SetUp();
        // Set after the base set-up, with `qv::` because the fixture's own `workspace` is the
        // temporary folder.
        qv::workspace.view_extent = {0, 0, 100, 100};
        qv::workspace.view_is_set = -1;
    }
    std::string section(const std::string& keys)
    {
        return "# BEGIN TESSELLATION SECTION\r\n" + keys + "# END TESSELLATION SECTION\r\n";
    }
    std::string key(const std::string& k, const std::string& value)
    {
        // The indents of five and eight blanks matter: the logged section is compared with this
        // text character by character.
        return "     # " + k + "\r\n        " + value + "\r\n";
    }
};

TEST_F(TessellationSection, HexagonsWithBothOutputsReplayAlike)
{
    // In order: tile type, side length, vertices inside the frame, frame option and output kinds,
    // where 3 means both outputs.
    tessellation.tessellation_params = {2, 12.5f, 3, 0, 3};
    shell.current_command = caption2command(std::string_view(regular_caption));
    // The BNA file's name travels in `input_dataset_name` and the map file's in
    // `result_file_path`. The log keeps both, although the set itself takes the BNA name.
    shell.input_dataset_name = workspace.file("hex.bna");
    shell.result_file_path = workspace.file("other.006");
    log_open();
    tessellation_effe();
    const std::string log = log_close();
    ASSERT_EQ(shell.abort_flag, 0);
    const std::string expected = section(
        key("TESSELLATION OPTION:", "regular tessellation") + key("TESSELLATION FRAME OPTION:", "FULL VIEW") +
        key("TESSELLATION TYPE:", "HEXAGON") + "     # NUMBER OF VERTICES INSIDE FRAME:\r\n        3\r\n" +
        key("RADIX LENGTH:", "12.5") + key("OUTPUT FOLDER BNA-FILE:", workspace.str() + "/") +
        key("OUTPUT FILENAME BNA-FILE:", "hex.bna") + key("OUTPUT FOLDER QUORVAN FILE:", workspace.str() + "/") +
        key("OUTPUT FILENAME QUORVAN FILE:", "other.006"));
    const auto begin = log.find("# BEGIN TESSELLATION");
    ASSERT_NE(begin, std::string::npos) << log;
    // The 9 is the length of "SECTION" with its line end, so the cut falls just after the end
    // line. The search starts at "# END TESS" to pass over the word in the begin line.
    const std::string written = log.substr(begin, log.find("SECTION\r\n", log.find("# END TESS")) + 9 - begin);
    // Messages of the run may stand between the keys and the end line.
    const std::string keys = expected.substr(0, expected.find("# END"));
    EXPECT_EQ(written.substr(0, keys.size()), keys);
    // The end line is 28 characters long with its line end.
    EXPECT_EQ(written.substr(written.size() - 28), "# END TESSELLATION SECTION\r\n");
    EXPECT_TRUE(std::filesystem::exists(workspace.file("hex.001"))) << "the set is named after the BNA file";
    const std::string tiles = test::read_file(workspace.file("hex.bna"));

    // The file, the parameters, the command and both names are wiped, so whatever is found after
    // the replay came from the section.
    std::filesystem::remove(workspace.file("hex.bna"));
    tessellation.tessellation_params = {};
    shell.current_command.clear();
    shell.input_dataset_name.clear();
    shell.result_file_path.clear();
    replay_from_menu(written);
    EXPECT_EQ(project.batch_error_code, 0) << report_text();
    const TessellationParams& p = tessellation.tessellation_params;
    // Gathered in one vector, so that a failure prints all five values together.
    EXPECT_EQ(std::vector<float>({float(p.tile_type), p.side_length, float(p.vertices_inside_frame),
                                  float(p.frame_option), float(p.output_kinds)}),
              std::vector<float>({2, 12.5f, 3, 0, 3}));
    EXPECT_EQ(shell.input_dataset_name, workspace.file("hex.bna"));
    // The run replaces the map name with the BNA name, so other.006 from the section is not what
    // remains here.
    EXPECT_EQ(shell.result_file_path, workspace.file("hex.bna")) << "as the run left it";
    EXPECT_EQ(test::read_file(workspace.file("hex.bna")), tiles);
}

TEST_F(TessellationSection, OutputKindsAreTheKindsNamed)
{
    // Starts as both outputs, to show that the section replaces the old value instead of adding to
    // it.
    tessellation.tessellation_params.output_kinds = 3;
    replay_from_menu(section(key("TESSELLATION OPTION:", "regular tessellation") + key("TESSELLATION TYPE:", "SQUARE") +
                             key("RADIX LENGTH:", "50") + key("OUTPUT FILENAME BNA-FILE:", "a.bna") +
                             key("OUTPUT FILENAME BNA-FILE:", "b.bna")));
    EXPECT_EQ(project.batch_error_code, 0) << report_text();
    // Naming the BNA file twice still gives 1, not 1 + 1 = 2, and the later name is the one
    // written.
    EXPECT_EQ(tessellation.tessellation_params.output_kinds, 1);
    EXPECT_TRUE(std::filesystem::exists(workspace.file("b.bna")));
    EXPECT_FALSE(std::filesystem::exists(workspace.file("B.001")));
}

TEST_F(TessellationSection, OlderSpellingsRunTheRegularCommand)
{
    for (const char* value : {"REGULAR TESSELATION", "Regular Tesselation"}) {
        // Cleared on each pass, or the second spelling could succeed on the command left by the
        // first.
        shell.current_command.clear();
        // The single L stands in the begin and end lines, the keys and the value alike, and the
        // length has a decimal comma: "12,5" is read as 12.5.
        replay_from_menu("# BEGIN TESSELATION SECTION\r\n" + key("TESSELATION OPTION:", value) +
                         key("TESSELATION FRAME OPTION:", "FULL VIEW") + key("TESSELATION TYPE:", "BRICK") +
                         key("RADIX LENGTH:", "12,5") + key("OUTPUT FILENAME BNA-FILE:", "old.bna") +
                         "# END TESSELATION SECTION\r\n");
        EXPECT_EQ(project.batch_error_code, 0) << value << report_text();
        EXPECT_EQ(tessellation_kind(shell.current_command), 0) << value;
        EXPECT_EQ(tessellation.tessellation_params.tile_type, 3);
        EXPECT_EQ(tessellation.tessellation_params.side_length, 12.5f);
    }
}

TEST_F(TessellationSection, RefusedSectionsRunNothing)
{
    const std::string option = key("TESSELLATION OPTION:", "regular tessellation");
    const std::string output = key("OUTPUT FILENAME BNA-FILE:", "r.bna");
    // The old spelling of the option value is refused under the new key, as is a misspelt key. A
    // section that names no output halts too, and so do a zero length and a vertex count given as
    // a word.
    const std::pair<std::string, std::string> cases[] = {
        {key("TESSELLATION OPTION:", "regular tesselation") + key("RADIX LENGTH:", "5") + output, "Illegal key-phrase"},
        {option + key("RADIX LENGHT:", "5") + output, "Illegal key-phrase"},
        {option + key("RADIX LENGTH:", "5"), "Illegal key-phrase"},
        {option + key("RADIX LENGTH:", "0") + output, ""},
        {option + key("RADIX LENGTH:", "5") + key("NUMBER OF VERTICES INSIDE FRAME:", "two") + output, ""},
    };
    for (const auto& [keys, halt] : cases) {
        replay_from_menu(section(keys));
        EXPECT_FALSE(batch_succeeded()) << keys;
        EXPECT_NE(report_text().find(halt), std::string::npos) << keys << report_text();
        EXPECT_FALSE(std::filesystem::exists(workspace.file("r.bna"))) << keys;
    }
}

TEST_F(TessellationSection, ASectionCutOffByTheEndOfTheFileHalts)
{
    // The keys given would be enough for a run, so this shows that nothing is made before the end
    // line has been read.
    replay_from_menu("# BEGIN TESSELLATION SECTION\r\n" + key("TESSELLATION OPTION:", "regular tessellation") +
                     key("RADIX LENGTH:", "5") + key("OUTPUT FILENAME BNA-FILE:", "cut.bna"));
    EXPECT_FALSE(batch_succeeded());
    EXPECT_NE(report_text().find("Batch file ends inside section"), std::string::npos) << report_text();
    EXPECT_FALSE(std::filesystem::exists(workspace.file("cut.bna")));
}

TEST_F(TessellationSection, AVoronoiSectionWithoutItsInputsFailsAndWritesNothing)
{
    // Neither origins nor a map is present. Full view stops at the missing origins, while the
    // frame by area names the missing map first.
    const std::pair<const char*, const char*> cases[] = {
        {"FULL VIEW", "No Origins in current view; Tessellation procedure aborted"},
        {"SAME AREA", "Voronoi polygons in their areas need an area map: open one or choose Full View!"},
    };
    for (const auto& [frame, message] : cases) {
        replay_from_menu(section(key("TESSELLATION OPTION:", "voronoi origins") +
                                 key("TESSELLATION FRAME OPTION:", frame) + key("OUTPUT FILENAME BNA-FILE:", "v.bna")));
        EXPECT_FALSE(batch_succeeded()) << frame;
        EXPECT_NE(report_text().find(message), std::string::npos) << report_text();
        EXPECT_FALSE(std::filesystem::exists(workspace.file("v.bna"))) << frame;
    }
}

TEST_F(TessellationSection, AnAbortWhileGeneratingLeavesNoFile)
{
    // Squares of side 1 make 100 * 100 = 10,000 tiles, with both outputs asked for.
    tessellation.tessellation_params = {1, 1, 1, 0, 3};
    shell.current_command = caption2command(std::string_view(regular_caption));
    shell.input_dataset_name = workspace.file("big.bna");
    // The abort is raised from inside the run, the first time it yields to the user interface,
    // because a flag set beforehand would not test the clean-up.
    ui.at_yield(1, [] { shell.abort_flag = -1; });
    tessellation_effe();
    EXPECT_NE(shell.abort_flag, 0);
    EXPECT_TRUE(std::filesystem::is_empty(workspace.path())) << "neither tiles nor a work file remain";
}

} // namespace
} // namespace qv
