// A Full log that edits Flow class 3, saves the symbology within a project,
// resets the Flow family, saves again, returns to the built-in palettes and
// saves once more, replayed through the real executable: twice, with the
// same bytes; a save into a folder that is not there fails the run.
#include "support/test_env.h"

#include <filesystem>

namespace qv {
namespace {

// Gives an empty string when the range runs past the end, so a short file shows up as a failed
// comparison and not as an out_of_range exception from substr.
std::string bytes_at(const std::string& bytes, std::size_t at, std::size_t n)
{
    return bytes.size() >= at + n ? bytes.substr(at, n) : std::string();
}

// Each test gets the recorded log as a string, may edit it, and then calls run(), which hands it
// to the executable. The outcome is read back from the run's report and the files left in the
// workspace.
class SymbologyReplay : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // Kept in a member and not passed straight on, because the missing-folder test rewrites
        // part of it before run().
        log = test::fixture_log("symbology_replay.flg", workspace);
    }
    int run() { return test::replay_program(workspace, "symbology_replay.flg", log); }
    std::string report() const { return test::read_file(workspace.file("symbology_replay_run.txt")); }
    std::string file(const char* name) const { return test::read_file(workspace.file(name)); }

    std::string log;
};

TEST_F(SymbologyReplay, EditSaveResetAndDefaultReplayToTheSameFiles)
{
    // Stops here on failure, since the comparisons below mean nothing without the three saved
    // files; the program's error output and report go into the message.
    ASSERT_EQ(run(), 0) << test::read_file(workspace.file("run.err")) << report();
    const std::string edited = file("edited.fsf");
    // Also rules out that the equality checks further down pass by comparing two empty strings.
    ASSERT_EQ(edited.size(), 3840u);
    // Colours start at byte 512, four bytes each with red lowest, 32 classes to a family. Flow is
    // the third family, so class 3 is entry 2 * 32 + 3 = 67 and lies at 512 + 4 * 67 = 780.
    EXPECT_EQ(bytes_at(edited, 780, 4), std::string("\xc8\x10\x20\x00", 4));  // Flow 3 colour (200, 16, 32)
    // Sizes start at byte 1024 as little-endian 32-bit integers: 1024 + 4 * 67 = 1292, and -7 is
    // FF FF FF F9 with its lowest byte first.
    EXPECT_EQ(bytes_at(edited, 1292, 4), std::string("\xf9\xff\xff\xff", 4)); // Flow 3 size -7
    // Within a project the saved file is what a reset returns to.
    EXPECT_EQ(file("after_reset.fsf"), edited);
    // After the default the built-in palettes.
    EXPECT_TRUE(test::matches_golden(file("default.fsf"), "cosmetics/builtin.fsf"));
    EXPECT_NE(report().find("processed successfully!"), std::string::npos) << report();

    // Without this the second run could pass on files left by the first.
    for (const char* name : {"edited.fsf", "after_reset.fsf", "default.fsf"})
        std::filesystem::remove(workspace.file(name));
    ASSERT_EQ(run(), 0) << report();
    EXPECT_EQ(file("edited.fsf"), edited);
    EXPECT_EQ(file("after_reset.fsf"), edited);
    EXPECT_TRUE(test::matches_golden(file("default.fsf"), "cosmetics/builtin.fsf"));
}

TEST_F(SymbologyReplay, ASaveIntoAMissingFolderFailsTheRun)
{
    // The line ends are bare \n, unlike the log built further down, and must match the fixture
    // exactly. Ending in "edited" ties the match to the first of the three saves.
    const std::string folder =
        "SAVE IN FOLDER:\n        " + workspace.str() + "/\n     # SAVE AS FILE:\n        edited";
    const std::size_t at = log.find(folder);
    // Guards the replace below, which throws when given npos as its position.
    ASSERT_NE(at, std::string::npos);
    log.replace(at, folder.size(),
                "SAVE IN FOLDER:\n        " + workspace.str() + "/nowhere/\n     # SAVE AS FILE:\n        edited");
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(std::filesystem::exists(workspace.file("nowhere")));
    // This save comes after the failing one in the log, so its absence shows that the replay
    // stopped there and did not carry on.
    EXPECT_FALSE(std::filesystem::exists(workspace.file("after_reset.fsf")));
    EXPECT_EQ(report().find("processed successfully!"), std::string::npos) << report();
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Files opened by File Open stay in the project when a symbology save
// applies the project: the next drawing finds the map, and an airline
// table after it the origins and destinations.
TEST(SymbologySaveReplay, TheFilesOpenedStayOpen)
{
    test::TempFolder ws;
    // Copied into the temporary folder so that the log can name them there and the replay leaves
    // the fixtures alone.
    for (const char* member :
         {"square.001", "square.002", "square.003", "square.004", "square.005", "square.006", "TOWNS001.DBF"})
        test::write_file(ws.file(member), test::read_file(test::fixture_path(std::string("mapfiles/") + member)));
    const std::string folder = "     # FOLDER NAME:\r\n        " + ws.str() + "/\r\n";
    // Builds one File Open section; the map, origin and destination sections differ in the option
    // and the file name but share the folder.
    const auto open = [&](const char* option, const char* name) {
        return std::string("# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        ") + option +
               "\r\n     # FILE NAME:\r\n        " + name + "\r\n" + folder + "# END FILE OPEN SECTION\r\n";
    };
    std::string project;
    for (const char* key :
         {"IMPORT FILE:", "MAP FILE:", "DISTANCE TABLE:", "ORIGIN FILE:", "DESTINATION FILE:", "FLOW FILE:",
          "FLOW TABLE:", "SYMBOLOGY FILE:", "BACKGROUND BITMAP FILE:", "EXPORT FILE:", "MAP EXTENT REFERENCE:"})
        project += std::string("     # ") + key + "\r\n        [None]\r\n";
    // The order matters: the map is opened before the symbology save and drawn after it, and the
    // towns are opened as origins and destinations before the save and needed by the distance
    // table after it. Files dropped by the save would therefore show up in the later sections.
    const std::string log =
        std::string(test::full_log_header) +
        "# BEGIN PROJECT SECTION\r\n     # PROJECT RESET:\r\n        YES\r\n     # PROJECT FILE:\r\n        " +
        ws.str() +
        "/kept.fpf\r\n     # PROJECT FILE VERSION:\r\n        7.4\r\n     # DATABASE MANAGEMENT SYTEM:\r\n"
        "        dBASE III;\r\n     # DATABASE FILE EXTENSION:\r\n        DBF\r\n     # PROJECT WORK SPACE:\r\n       "
        " " +
        ws.str() + "\r\n" + project + "     # MAP MEASUREMENT UNIT:\r\n        Meters\r\n# END PROJECT SECTION\r\n" +
        open("open map file", "square.006") +
        "# MENU BUTTON: display\r\n   # MENU BUTTON: zoom in and erase\r\n# BEGIN VIEW SECTION\r\n"
        "     # VIEW OPTION:\r\n        zoom in and erase\r\n     # X-MINIMUM:\r\n        0\r\n"
        "     # Y-MINIMUM:\r\n        0\r\n     # X-MAXIMUM:\r\n        2\r\n     # Y-MAXIMUM:\r\n        2\r\n"
        "     # REFERENCE:\r\n        [Manual Zoom In]\r\n        \r\n# END VIEW SECTION\r\n" +
        open("open origin file", "TOWNS001.DBF") + open("open destination file", "TOWNS001.DBF") +
        "# BEGIN SAVE SYMBOLOGY FILE SECTION\r\n     # SAVE IN FOLDER:\r\n        " + ws.str() +
        "/\r\n     # SAVE AS FILE:\r\n        saved.fsf\r\n# END SAVE SYMBOLOGY FILE SECTION\r\n"
        "# MENU BUTTON: maps\r\n   # MENU BUTTON: uniform drawing\r\n"
        "# BEGIN DRAW SECTION\r\n     # DRAW OPTION:\r\n        uniform drawing\r\n"
        "     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):\r\n        13 \r\n# END DRAW SECTION\r\n"
        "# BEGIN CREATE AIRLINE DISTANCE TABLE SECTION\r\n     # SHORTEST DISTANCE:\r\n        .5\r\n"
        "     # IMPEDANCE UNIT:\r\n       Meters              \r\n     # FOLDER OUTPUT FILE:\r\n        " +
        ws.str() +
        "/\r\n     # NAME OUTPUT FILE:\r\n        TOWNS.010\r\n     # BEGIN QUESTION\r\n"
        "        Airline distance matrix TOWNS successfully created.\r\n        \r\n"
        "        Do you wish to add the distance matrix to the current project?\r\n     # END QUESTION\r\n"
        "     # BEGIN REPLY\r\n        No\r\n     # END REPLY\r\n# END CREATE AIRLINE DISTANCE TABLE SECTION\r\n";
    const int status = test::replay_program(ws, "kept.flg", log);
    const std::string report = test::read_file(ws.file("kept_run.txt"));
    // A plain expectation, so that the checks below still run and show how far the replay came.
    EXPECT_EQ(status, 0) << report << test::read_file(ws.file("run.err"));
    EXPECT_EQ(report.find("not defined"), std::string::npos) << report;
    EXPECT_EQ(test::read_file(ws.file("saved.fsf")).size(), 3840u);
    // The section names TOWNS.010 as its output, while the file that has to exist afterwards is
    // TOWNS.011.
    EXPECT_TRUE(std::filesystem::exists(ws.file("TOWNS.011"))) << report;
}

} // namespace
} // namespace qv
