// An output's name in a replayed log: a name that is missing, or that names
// a folder (".", "..", one ending in a separator), is refused at its key
// before anything is written, inside the workspace or beside it; a name
// that carries a folder leads where it says, and one from the root stands
// as it is, never joined onto the folder key's folder.
#include "distance/fixture.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace qv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string airline(const std::string& folder, const std::string& name_lines)
{
    return "# BEGIN CREATE AIRLINE DISTANCE TABLE SECTION\r\n" + key_line("SHORTEST DISTANCE:", "0") +
           key_line("IMPEDANCE UNIT:", "Meters") + key_line("FOLDER OUTPUT FILE:", folder) + name_lines +
           "# END CREATE AIRLINE DISTANCE TABLE SECTION\r\n";
}

std::string conversion(const std::string& output_lines)
{
    return "# BEGIN FILE CONVERSION SECTION\r\n" + key_line("CONVERT OPTION:", "bna -> quorvan") +
           key_line("INPUT FOLDER:", ".") + key_line("INPUT FILE:", "in.bna") + key_line("OUTPUT FOLDER:", ".") +
           output_lines + "# END FILE CONVERSION SECTION\r\n";
}

// A workspace `ws` inside a folder of the test's own, so that what a name
// writes beside the workspace is seen too.
class OutputNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(ws());
        std::filesystem::create_directory(ws() + "/sub");
        test::model_zones(ws() + "/ZONES001.DBF");
        test::write_file(ws() + "/in.bna", "\"A\",\"\",4\r\n0,0\r\n4,0\r\n4,4\r\n0,0\r\n");
        open_zones = test::open_section("open origin file", "ZONES001.DBF", ws()) +
                     test::open_section("open destination file", "ZONES001.DBF", ws());
        // The distance table the model reads.
        ASSERT_EQ(replay(open_zones + airline(ws() + "/", key_line("NAME OUTPUT FILE:", "ZONES.010"))), 0)
            << report();
    }
    std::string ws() const { return root.str() + "/ws"; }
    int replay(const std::string& body)
    {
        test::write_file(ws() + "/run.flg", test::full_header + body);
        return test::wait_status(
            test::spawn_quorvan({"/DIR", ws(), "/RUN", ws() + "/run.flg", "/MUTE"}, root, "run"));
    }
    std::string report() const { return test::read_file(ws() + "/run_run.txt"); }
    // The files of the workspace and of the folder around it, without what
    // the run itself writes.
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> all;
        for (const std::string& folder : {root.str(), ws(), ws() + "/sub"})
            for (auto& [name, bytes] : test::folder_files(folder))
                all[folder + "/" + name] = bytes;
        for (const char* own : {"/run.flg", "/run_run.txt"})
            all.erase(ws() + own);
        for (const char* own : {"/run.out", "/run.err"})
            all.erase(root.str() + own);
        return all;
    }

    test::TempFolder root;
    std::string open_zones;
};

TEST_F(OutputNames, ANameThatIsMissingOrNamesAFolderIsRefusedAndLeavesEveryFile)
{
    const std::string model = test::open_section("open distance table", "ZONES.011", "@WS@") +
                              "# BEGIN MODEL SECTION\r\n" +
                              key_line("MODEL OPTION:", "doubly constrained gravity model") +
                              key_line("FIELD NAME ORIGIN CONSTRAINTS:", "O") +
                              key_line("FIELD NAME DESTINATION CONSTRAINTS:", "D") +
                              key_line("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") +
                              key_line("DISTANCE DECAY PARAMETER:", ".25") + key_line("BETA VALUE OPTION:", "FIXED") +
                              key_line("CONVERGENCE CRITERION:", ".1");
    const struct {
        const char* name;
        std::string body;
        std::string says;
    } cases[] = {
        {"an airline table without its name line", airline("@WS@/", ""),
         "# NAME OUTPUT FILE:  in CREATE AIRLINE DISTANCE TABLE SECTION: an output file needs a name"},
        {"its name key led by a tab, which is no key", airline("@WS@/", "\t# NAME OUTPUT FILE:\r\n        NEW\r\n"),
         "an output file needs a name"},
        {"named .", airline("@WS@/", key_line("NAME OUTPUT FILE:", ".")),
         "# NAME OUTPUT FILE: . in CREATE AIRLINE DISTANCE TABLE SECTION: an output is named by a file name, not a "
         "folder"},
        {"named ..", airline("@WS@/", key_line("NAME OUTPUT FILE:", "..")), "not a folder"},
        {"named by a folder", airline("@WS@/", key_line("NAME OUTPUT FILE:", "sub/")), "not a folder"},
        {"named by a folder's ..", airline("@WS@", key_line("NAME OUTPUT FILE:", "sub/..")), "not a folder"},
        {"a conversion without its output line", conversion(""),
         "# OUTPUT FILE:  in FILE CONVERSION SECTION: an output file needs a name"},
        {"a polygon conversion named .", conversion(key_line("OUTPUT FILE:", ".")), "not a folder"},
        {"a model's result table named ..", model + key_line("QUORVAN TABLE MODEL RESULTS:", "..") + "# END MODEL SECTION\r\n",
         "# QUORVAN TABLE MODEL RESULTS: .. in MODEL SECTION: an output is named by a file name, not a folder"},
        {"a model's result table named .", model + key_line("QUORVAN TABLE MODEL RESULTS:", ".") + "# END MODEL SECTION\r\n",
         "not a folder"},
    };
    const auto before = files();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string body = open_zones + c.body;
        for (std::size_t at; (at = body.find("@WS@")) != std::string::npos;)
            body.replace(at, 4, ws());
        EXPECT_EQ(replay(body), 1);
        EXPECT_THAT(report(), HasSubstr(c.says));
        EXPECT_THAT(report(), Not(HasSubstr("Programming error")));
        EXPECT_EQ(files(), before);
    }
}

// A name may carry a folder where the log names the output's folder: a
// relative one leads from that folder (out of the workspace too), and one
// from the root stands as it is, for an output and for a file opened.
TEST_F(OutputNames, ANameWithAFolderLeadsWhereItSays)
{
    std::filesystem::create_directory(root.str() + "/other");
    ASSERT_EQ(replay(open_zones + airline(ws() + "/", key_line("NAME OUTPUT FILE:", "../UP.010"))), 0) << report();
    EXPECT_TRUE(std::filesystem::is_regular_file(root.str() + "/UP.011"));

    const std::string absolute = root.str() + "/other/ABS.010";
    ASSERT_EQ(replay(open_zones + airline(ws() + "/", key_line("NAME OUTPUT FILE:", absolute))), 0) << report();
    EXPECT_TRUE(std::filesystem::is_regular_file(root.str() + "/other/ABS.011"));
    EXPECT_FALSE(std::filesystem::exists(ws() + root.str()));

    std::filesystem::copy_file(ws() + "/ZONES001.DBF", root.str() + "/other/FAR001.DBF");
    const std::string far = "# BEGIN FILE OPEN SECTION\r\n" + key_line("FILE OPEN OPTION:", "open origin file") +
                            key_line("FILE NAME:", root.str() + "/other/FAR001.DBF") +
                            key_line("FOLDER NAME:", ws() + "/") + "# END FILE OPEN SECTION\r\n";
    EXPECT_EQ(replay(far), 0) << report();

    std::filesystem::copy_file(ws() + "/in.bna", root.str() + "/other/far.bna");
    const std::string convert = "# BEGIN FILE CONVERSION SECTION\r\n" + key_line("CONVERT OPTION:", "bna -> quorvan") +
                                key_line("INPUT FOLDER:", ".") + key_line("INPUT FILE:", root.str() + "/other/far.bna") +
                                key_line("OUTPUT FOLDER:", ".") + key_line("OUTPUT FILE:", "FARMAP.006") +
                                key_line("OBJECT TYPE:", "polygon") +
                                "# END FILE CONVERSION SECTION\r\n";
    EXPECT_EQ(replay(convert), 0) << report();
    EXPECT_TRUE(std::filesystem::is_regular_file(ws() + "/FARMAP.006"));
}

// A log that names its files by full paths, replayed from a copy in another
// folder ("/DIR ."), writes where the paths lead: its report names each file
// it wrote outside its workspace, and none it wrote inside.
TEST_F(OutputNames, AReplayedCopyNamesEachFileItWritesOutsideItsWorkspace)
{
    const std::string copy = root.str() + "/copy";
    std::filesystem::create_directory(copy);
    const std::string log = test::full_header + open_zones +
                            airline(ws() + "/", key_line("NAME OUTPUT FILE:", "FAR.010")) +
                            airline(".", key_line("NAME OUTPUT FILE:", "NEAR.010"));
    test::write_file(copy + "/run.flg", log);
    ASSERT_EQ(test::wait_status(test::spawn_quorvan({"/DIR", ".", "/RUN", "run.flg", "/MUTE"}, root, "copy", copy)), 0)
        << test::read_file(copy + "/run_run.txt");
    const std::string report = test::read_file(copy + "/run_run.txt");
    EXPECT_TRUE(std::filesystem::is_regular_file(ws() + "/FAR.011"));
    EXPECT_TRUE(std::filesystem::is_regular_file(copy + "/NEAR.011"));
    const std::string outside = "Written outside the workspace " + copy + ": ";
    for (const char* member : {"010", "011", "014", "015"}) {
        EXPECT_THAT(report, HasSubstr(outside + ws() + "/FAR." + member));
        EXPECT_THAT(report, Not(HasSubstr("NEAR." + std::string(member))));
    }
}

} // namespace
} // namespace qv
