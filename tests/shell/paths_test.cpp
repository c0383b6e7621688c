// Path and file-name routines on POSIX paths, with "\" of older files read
// as "/".
#include "shell/paths.h"

#include "shell/state.h"
#include "shell/trace.h"
#include "support/test_env.h"

#include <filesystem>

namespace qv {
namespace {

// Runs the path routines over tables of inputs and expected results, and over small files that the
// tests write into a temporary workspace folder. The routines share state: relative names resolve
// against the shell's workspace folder, and expanding a path replaces the shell's error detail, so
// that text is checked along with the results. Where files matter, a test first lays out the
// folder and then asks, since the answers depend on what exists at that moment.
class Paths : public test::ProgramTest {};

TEST_F(Paths, ExpandTakesRelativeNamesFromTheWorkspace)
{
    // With and without the closing slash the folder must give the same results: "/work/" and
    // "data/file.dbf" join with one slash, and "." gives "/work".
    for (const char* workspace : {"/work", "/work/"}) {
        shell.workspace_folder = workspace;
        // A part that is just "." disappears while ".b" stays, and blanks in front of a part are
        // dropped. A drive letter counts as absolute, so "C:\data\x.dbf" is not put under the
        // workspace. Blank input stays empty instead of turning into the workspace folder.
        const struct {
            const char* in;
            const char* out;
        } cases[] = {
            {"data/file.dbf", "/work/data/file.dbf"},
            {"  data\\file.dbf ", "/work/data/file.dbf"},
            {"/abs/x.dbf", "/abs/x.dbf"},
            {"/a/ b//c", "/a/b/c"},
            {"/a/   b", "/a/b"},
            {".", "/work"},
            {"./x.dbf", "/work/x.dbf"},
            {"/a/././b/.", "/a/b"},
            {"/a/.b/x", "/a/.b/x"},
            {"C:\\data\\x.dbf", "C:/data/x.dbf"},
            {"", ""},
            {"   ", ""},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(path_expand(c.in), c.out) << "'" << c.in << "' in " << workspace;
            EXPECT_EQ(shell.error_detail_text, c.out) << "the detail names the file last expanded";
        }
    }
}

// Names as projects, logs and headers give them: relative to the workspace,
// blanks around them, in any spelling of one file; a header's bare name in
// the folder of the project's file. Asking changes no error detail.
TEST_F(Paths, NamesOfOneFileInAnySpelling)
{
    std::filesystem::create_directories(workspace.file("sub"));
    test::write_file(workspace.file("REGION01.DBF"), "a");
    test::write_file(workspace.file("OTHER.DBF"), "b");
    // The link gives one file two unrelated names, so comparing spellings cannot find the match;
    // the file system has to be asked.
    std::filesystem::create_hard_link(workspace.file("REGION01.DBF"), workspace.file("SECOND.DBF"));
    // path_expand overwrites this text, so a comparison that expands names must leave the caller's
    // detail as it was.
    shell.error_detail_text = "kept";
    // NEW.DBF does not exist, so it can match only by its resolved name, ignoring case. Two blank
    // names are one file, but a blank never equals a real name.
    const struct {
        const char* a;
        std::string b;
        bool one;
    } cases[] = {
        {"REGION01.DBF", workspace.file("region01.dbf"), true},
        {" REGION01.DBF ", workspace.file("sub/../REGION01.DBF"), true},
        {"./region01.dbf", "SECOND.DBF", true},
        {"NEW.DBF", workspace.file("sub/../new.dbf"), true},
        {"", "  ", true},
        {"REGION01.DBF", "OTHER.DBF", false},
        {"REGION01.DBF", "", false},
        {"REGION01.DBF", workspace.file("sub/REGION01.DBF"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names_one_file(c.a, c.b), c.one) << "'" << c.a << "' and '" << c.b << "'";
    EXPECT_TRUE(name_beside_is("region01.dbf", workspace.file("SECOND.DBF")));
    EXPECT_TRUE(name_beside_is("REGION01.DBF ", "sub/../region01.dbf"));
    EXPECT_FALSE(name_beside_is("OTHER.DBF", "REGION01.DBF"));
    // Unlike two blanks in names_one_file, a blank bare name matches nothing here.
    EXPECT_FALSE(name_beside_is("", "REGION01.DBF"));
    EXPECT_EQ(shell.error_detail_text, "kept");
}

TEST_F(Paths, PartsOfAPath)
{
    // The directory keeps its closing separator and the parent drops it, so "/file" has directory
    // "/" and an empty parent. Backslashes come back as written.
    const struct {
        const char* path;
        const char* filename;
        const char* directory;
        const char* parent;
    } cases[] = {
        {"/dir/file.txt", "file.txt", "/dir/", "/dir"},
        {"file.txt", "file.txt", "", ""},
        {"/file", "file", "/", ""},
        {"/dir/", "", "/dir/", "/dir"},
        {"C:\\dir\\file.txt", "file.txt", "C:\\dir\\", "C:\\dir"},
        {"/a/b/c.d/e", "e", "/a/b/c.d/", "/a/b/c.d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_filename(c.path), c.filename) << c.path;
        EXPECT_EQ(path_directory(c.path), c.directory) << c.path;
        EXPECT_EQ(path_parent(c.path), c.parent) << c.path;
        std::string folder, name;
        splitname(c.path, folder, name);
        EXPECT_EQ(folder + name, c.path);
        EXPECT_EQ(folder, c.directory);
    }
    // Old contents in both outputs show that an empty path clears them.
    std::string folder = "x", name = "y";
    splitname("", folder, name);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(name, "");
    EXPECT_EQ(call_trace.depth, 0) << "splitname leaves the trace balanced";
}

TEST_F(Paths, ExtensionsBelongToTheFileName)
{
    // Stripping spares a name that is nothing but an extension, while changing replaces it: ".x"
    // stays ".x" but becomes ".bna". Dots in folder names never count.
    const struct {
        const char* name;
        const char* stripped;
        const char* to_bna;
    } cases[] = {
        {"map", "map", "map.bna"},
        {"map.001", "map", "map.bna"},
        {"a.b.c", "a.b", "a.b.bna"},
        {".dbf", ".dbf", ".bna"},
        {".x", ".x", ".bna"},
        {"/data/.x", "/data/.x", "/data/.bna"},
        {"/home/my.dir/file", "/home/my.dir/file", "/home/my.dir/file.bna"},
        {"/home/my.dir/.x", "/home/my.dir/.x", "/home/my.dir/.bna"},
        {"my.dir/file", "my.dir/file", "my.dir/file.bna"},
        {"/data/roads.DBF", "/data/roads", "/data/roads.bna"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extension_strip(c.name), c.stripped) << c.name;
        EXPECT_EQ(extension_change(c.name, "bna"), c.to_bna) << c.name;
    }
}

TEST_F(Paths, FilenameCheckLooksWithoutTouching)
{
    test::write_file(workspace.file("empty.dbf"), "");
    test::write_file(workspace.file("full.dbf"), "12345");
    // Size 0 stands for an empty file and for a missing one in an existing folder; -1 means that
    // the folder is missing or the name is itself a folder.
    const struct {
        std::string name;
        float size;
    } cases[] = {
        {"empty.dbf", 0}, {"full.dbf", 5}, {"missing.dbf", 0}, {"nofolder/x.dbf", -1}, {workspace.str(), -1},
    };
    for (const auto& c : cases) {
        // No case expects 99, so a size left unset fails.
        float size = 99;
        filename_check(c.name, size);
        EXPECT_EQ(size, c.size) << c.name;
    }
    EXPECT_TRUE(std::filesystem::exists(workspace.file("empty.dbf"))) << "an empty file is never deleted";
    EXPECT_FALSE(std::filesystem::exists(workspace.file("missing.dbf"))) << "a missing file is never created";
}

TEST_F(Paths, NumberedFileNamesTakeTheFirstFreeNumber)
{
    // The name before the dot fills eight characters: "AgViz" and the closing "2" leave two
    // digits, so number 1 gives AgViz012.
    EXPECT_EQ(numbered_filename_next("AgViz", "2.dbf", "2.dbf"), "AgViz012.dbf");
    test::write_file(workspace.file("agviz012.DBF"), "x");
    // The existing agviz012.DBF blocks number 1 despite its different case.
    EXPECT_EQ(numbered_filename_next("AgViz", "2.dbf", "2.dbf"), "AgViz022.dbf");
    EXPECT_EQ(numbered_filename_next("Grav", ".010", ".013"), "Grav0001.013");
    test::write_file(workspace.file("Log00001.flg"), "x");
    test::write_file(workspace.file("Log00003.flg"), "x");
    // The gap at 2 is used; the search does not continue from the highest number.
    EXPECT_EQ(numbered_filename_next("Log", ".flg", ".flg"), "Log00002.flg");
}

TEST_F(Paths, NumberedFileNamesEndWhenEveryNumberIsTaken)
{
    // A seven-letter prefix leaves one digit: ten names in all.
    for (int i = 1; i <= 9; ++i)
        test::write_file(workspace.file("Prefixx" + std::to_string(i) + ".txt"), "x");
    EXPECT_EQ(numbered_filename_next("Prefixx", ".txt", ".txt"), "Prefixx0.txt") << "the digits wrap once";
    test::write_file(workspace.file("Prefixx0.txt"), "x");
    // With all ten names taken the search must stop with an error, not go round again.
    EXPECT_THROW(numbered_filename_next("Prefixx", ".txt", ".txt"), RunError);
}

TEST_F(Paths, ShortNamesAndUnderscores)
{
    std::string name = "population";
    // Ten letters shrink to the first four and the last four, "popu" and "tion", and the argument
    // itself is changed too.
    EXPECT_EQ(name_shorten8(name), "popution");
    EXPECT_EQ(name, "popution");
    name = "zones";
    EXPECT_EQ(name_shorten8(name), "zones");
    EXPECT_EQ(blanks2underscore("my data file"), "my_data_file");
}

} // namespace
} // namespace qv
