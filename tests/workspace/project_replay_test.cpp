// The project file behind a replayed log, through the real executable: no
// project is open at start, whatever the recent list holds, so a log without
// a project section neither writes the list's first project nor needs it.
#include "../mapfiles/mapfiles_test_support.h"
#include "workspace/projectrecord.h"
#include "workspace/recentprojects.h"
#include "support/test_env.h"

#include <filesystem>
#include <limits>
#include <set>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Runs the program as a separate process on logs written into a temporary folder, and judges it by
// its exit status, its report and the files it leaves. The fixture lays out a map, a project, a
// recent list and a log that opens the map. The tests of damaged records work in two replays: one
// log makes a project, the test overwrites bytes of the record at fixed offsets, and a second log
// opens the result. The tests of a bad reply and of a relative name need one replay. A report lies
// beside its log, so open.flg is reported in open_run.txt.
class ProjectReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::copy_map_set(ws, "square", "123456");
        fs::copy_file(test::fixture_path("workspace/golden.fpf"), ws.file("commute.fpf"));
        // Two records of recent_record_length follow each other: the first names a project that
        // exists in the folder, the second one under another folder. The first is the one the
        // tests watch.
        test::write_file(ws.file("Quorvan.fpl"), record_text(ws.file("commute.fpf"), recent_record_length) +
                                                     record_text("/elsewhere/old.fpf", recent_record_length));
        test::write_file(batch, "# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n"
                                "# BEGIN FILE OPEN SECTION\r\n"
                                "     # FILE OPEN OPTION:\r\n        open map file\r\n"
                                "     # FILE NAME:\r\n        square.006\r\n"
                                "     # FOLDER NAME:\r\n        " +
                                    ws.str() + "/\r\n# END FILE OPEN SECTION\r\n");
    }
    // Waits for the program to end and returns its exit status, so the files can be read as soon
    // as this returns. The last argument names the captured output, which is why a failure shows
    // run.err.
    int run() { return test::wait_status(test::spawn_quorvan({"/DIR", ws.str(), "/RUN", batch, "/MUTE"}, ws, "run")); }
    std::string report() const { return test::read_file(ws.file("open_run.txt")); }

    // Must stay declared before batch, whose initializer asks ws for a path: members are
    // initialized in the order of their declaration.
    test::TempFolder ws;
    std::string batch = ws.file("open.flg");
};

TEST_F(ProjectReplay, AFileOpenLeavesTheListsFirstProjectAsItIs)
{
    // Read before the run, so that the list can be compared byte for byte afterwards.
    const std::string list = test::read_file(ws.file("Quorvan.fpl"));
    EXPECT_EQ(run(), 0) << test::read_file(ws.file("run.err")) << report();
    // The project was copied from this fixture, so equal bytes mean the run did not rewrite it.
    EXPECT_EQ(test::read_file(ws.file("commute.fpf")), test::read_file(test::fixture_path("workspace/golden.fpf")));
    EXPECT_EQ(test::read_file(ws.file("Quorvan.fpl")), list);
}

TEST_F(ProjectReplay, AProjectOfTheRecentListThatHasGoneIsNotNeeded)
{
    // The list still names the project as its first entry, but the file is gone before the program
    // starts.
    fs::remove(ws.file("commute.fpf"));
    const std::string list = test::read_file(ws.file("Quorvan.fpl"));
    EXPECT_EQ(run(), 0) << report();
    EXPECT_EQ(report().find("Project file not found"), std::string::npos) << report();
    // The entry of the missing project is expected to stay in the list, not to be dropped from it.
    EXPECT_EQ(test::read_file(ws.file("Quorvan.fpl")), list);
    EXPECT_FALSE(fs::exists(ws.file("commute.fpf"))) << "no empty project is written in its place";
}

// A project whose Export File reference no one typed (a changed byte: a name
// that begins with a blank, or holds a control character) is refused naming
// the project and the reference, and no file of that name is made.
TEST(DamagedProjectReplay, AnExportReferenceThatIsNoNameIsRefusedAndMakesNoFile)
{
    // Builds one log entry: the key on a line of its own behind five blanks and a #, the value on
    // the next line behind eight blanks, both ended by CR LF.
    const auto key = [](const std::string& k, const std::string& v) {
        return "     # " + k + "\r\n        " + v + "\r\n";
    };
    const struct {
        const char* name;
        std::string reference;
    } cases[] = {
        {"a blank turned into 0xA0, another into 0", "\xA0" + std::string(150, ' ') + "0"},
        {"a control character", std::string("dr\x01aw.bna")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder ws;
        // The program itself makes the project first, so the record is whole apart from the bytes
        // changed below, and the refusal can be traced to them.
        const std::string made = std::string(test::full_log_header) + "# BEGIN PROJECT SECTION\r\n" +
                                 key("PROJECT RESET:", "YES") + key("PROJECT FILE:", ws.file("region.fpf")) +
                                 key("PROJECT FILE VERSION:", "7.4") + key("DATABASE MANAGEMENT SYTEM:", "dBASE III;") +
                                 key("DATABASE FILE EXTENSION:", "DBF") + key("PROJECT WORK SPACE:", ws.str()) +
                                 key("MAP FILE:", "[None]") + key("MAP MEASUREMENT UNIT:", "Kilometers") +
                                 "# END PROJECT SECTION\r\n";
        ASSERT_EQ(test::replay_program(ws, "make.flg", made), 0) << test::read_file(ws.file("make_run.txt"));
        std::string project = test::read_file(ws.file("region.fpf"));
        // The offset used next holds only for a record of full length, so any other size ends the
        // test here.
        ASSERT_EQ(project.size(), project_record_length);
        // As many bytes go out as come in, which keeps the record's length and every later field
        // in place. The first case is 1 + 150 + 1 = 152 bytes and covers offsets 3643 to 3794.
        project.replace(3643, c.reference.size(), c.reference); // the Export File reference
        test::write_file(ws.file("region.fpf"), project);
        // Taken after the first replay and before the second, so the files of make.flg count as
        // known and only what the opening adds is judged.
        std::set<std::string> before;
        for (const auto& entry : fs::directory_iterator(ws.path()))
            before.insert(entry.path().filename().string());
        const std::string open = std::string(test::full_log_header) + "# BEGIN FILE OPEN SECTION\r\n" +
                                 key("FILE OPEN OPTION:", "open project") + key("FILE NAME:", "region.fpf") +
                                 key("FOLDER NAME:", ".") + "# END FILE OPEN SECTION\r\n";
        EXPECT_EQ(test::replay_program(ws, "open.flg", open), 1);
        const std::string report = test::read_file(ws.file("open_run.txt"));
        // The report gives the project's name in capitals, though the file on disk is region.fpf.
        EXPECT_NE(report.find("Project file REGION.FPF is damaged: its Export File reference \""), std::string::npos)
            << report;
        EXPECT_NE(report.find("is no file name"), std::string::npos) << report;
        // Compared with the damaged bytes, not the first ones: a refused project is neither
        // repaired nor rewritten.
        EXPECT_EQ(test::read_file(ws.file("region.fpf")), project);
        for (const auto& entry : fs::directory_iterator(ws.path())) {
            const std::string name = entry.path().filename().string();
            // The new names allowed are the second log, its report and the captured output, whose
            // names start with "run."; a file named after the damaged reference fails here.
            EXPECT_TRUE(before.count(name) || name == "open.flg" || name == "open_run.txt" || name.rfind("run.", 0) == 0)
                << "made " << name;
        }
    }
}

// A project record of blanks alone, naming a file as its workspace, or the
// map as its origin table, is refused naming the project file and the reference; the file and
// the folder stay as they were.
TEST(DamagedProjectReplay, ADamagedRecordIsRefusedNamingTheProjectAndWhatIsWrong)
{
    const auto key = [](const std::string& k, const std::string& v) {
        return "     # " + k + "\r\n        " + v + "\r\n";
    };
    const struct {
        const char* name;
        // Also chooses the kind of damage: 0 blanks the whole record, 4 writes the full path of
        // the named file, and another offset writes the reference as it stands.
        std::size_t at; // the reference's offset in the record
        const char* reference;
        // The workspace case gives only the end of its message, because the path quoted before it
        // changes with the temporary folder.
        const char* says;
    } cases[] = {
        {"a workspace that is a file", 4, "afile", "\" is a file, not a folder"},
        {"a file of blanks alone", 0, "",
         "Project file REGION.FPF is damaged: its first four bytes hold no version of a project file"},
        {"the map as origin table", 1028, "REGION.006",
         "Project file REGION.FPF is damaged: its Origin File reference \"REGION.006\" is no table: a table's name "
         "ends in .DBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder ws;
        test::write_file(ws.file("afile"), "x");
        // The map exists, so the origin table case is refused for its extension and not for a
        // missing file.
        test::write_file(ws.file("REGION.006"), std::string(100, 'x'));
        const std::string made = std::string(test::full_log_header) + "# BEGIN PROJECT SECTION\r\n" +
                                 key("PROJECT RESET:", "YES") + key("PROJECT FILE:", ws.file("region.fpf")) +
                                 key("PROJECT FILE VERSION:", "7.4") + key("PROJECT WORK SPACE:", ws.str()) +
                                 key("MAP FILE:", "[None]") + key("MAP MEASUREMENT UNIT:", "Kilometers") +
                                 "# END PROJECT SECTION\r\n";
        ASSERT_EQ(test::replay_program(ws, "make.flg", made), 0) << test::read_file(ws.file("make_run.txt"));
        std::string project = test::read_file(ws.file("region.fpf"));
        ASSERT_EQ(project.size(), project_record_length);
        // Brought to the full width of a reference, so nothing of the old value is left behind a
        // shorter new one. The workspace is given by its full path, the origin table by its name
        // alone.
        const std::string reference = c.at == 4 ? record_text(ws.file(c.reference), project_reference_width)
                                                : record_text(c.reference, project_reference_width);
        // Blanking keeps the length, so the record is refused for what it holds: its first four
        // bytes, where the version belongs, are blanks too.
        if (c.at == 0)
            project.assign(project.size(), ' ');
        else
            project.replace(c.at, reference.size(), reference);
        test::write_file(ws.file("region.fpf"), project);
        // Taken after the damaged record is written, so that record is the state the refusal must
        // leave untouched.
        const auto before = test::folder_files(ws.str());
        const std::string open = std::string(test::full_log_header) + "# BEGIN FILE OPEN SECTION\r\n" +
                                 key("FILE OPEN OPTION:", "open project") + key("FILE NAME:", "region.fpf") +
                                 key("FOLDER NAME:", ".") + "# END FILE OPEN SECTION\r\n";
        EXPECT_EQ(test::replay_program(ws, "open.flg", open), 1);
        const std::string report = test::read_file(ws.file("open_run.txt"));
        EXPECT_NE(report.find("Project file REGION.FPF is damaged: its "), std::string::npos) << report;
        EXPECT_NE(report.find(c.says), std::string::npos) << report;
        // The refusal must be a plain message: no question put to the user, and no trace of the
        // routines that led to it.
        EXPECT_EQ(report.find("Question:"), std::string::npos) << report;
        EXPECT_EQ(report.find("Called from routine"), std::string::npos) << report;
        // Besides the second log, its report and the captured output, the recent list is exempt
        // from the comparison here.
        test::expect_files_as_they_were(ws.str(), before, [](const std::string& name) {
            return name == "open.flg" || name == "open_run.txt" || name.rfind("run.", 0) == 0 || name == "Quorvan.fpl";
        });
    }
}

// A project whose stored view has corners that are no numbers opens without
// that view and the report says why: no halt without a cause.
TEST(DamagedProjectReplay, AViewOfCornersThatAreNoNumbersOpensWithoutItAndSaysSo)
{
    const auto key = [](const std::string& k, const std::string& v) {
        return "     # " + k + "\r\n        " + v + "\r\n";
    };
    // Both values are tried because they fail different tests: a NaN compares unequal even to
    // itself, while infinity compares like a number and has to be ruled out as not finite.
    for (const double corner : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(corner);
        test::TempFolder ws;
        const std::string made = std::string(test::full_log_header) + "# BEGIN PROJECT SECTION\r\n" +
                                 key("PROJECT RESET:", "YES") + key("PROJECT FILE:", ws.file("region.fpf")) +
                                 key("PROJECT FILE VERSION:", "7.4") + key("PROJECT WORK SPACE:", ws.str()) +
                                 key("MAP FILE:", "[None]") + key("MAP EXTENT REFERENCE:", "[Manual Zoom In]") +
                                 key("MAP MEASUREMENT UNIT:", "Kilometers") + "# END PROJECT SECTION\r\n";
        ASSERT_EQ(test::replay_program(ws, "make.flg", made), 0) << test::read_file(ws.file("make_run.txt"));
        std::string project = test::read_file(ws.file("region.fpf"));
        ASSERT_EQ(project.size(), project_record_length);
        // The offsets lie eight bytes apart, the size of a double, so the four writes fill 2564 to
        // 2595 without a gap. The bytes are copied as they lie in memory, and the record keeps its
        // length.
        for (const std::size_t at : {2564u, 2572u, 2580u, 2588u}) // the four corners, doubles
            project.replace(at, sizeof corner, reinterpret_cast<const char*>(&corner), sizeof corner);
        test::write_file(ws.file("region.fpf"), project);
        const std::string open = std::string(test::full_log_header) + "# BEGIN FILE OPEN SECTION\r\n" +
                                 key("FILE OPEN OPTION:", "open project") + key("FILE NAME:", "region.fpf") +
                                 key("FOLDER NAME:", ".") + "# END FILE OPEN SECTION\r\n";
        // Unlike a damaged reference, a bad view does not refuse the project: the exit status is 0
        // and only the report tells of the loss.
        EXPECT_EQ(test::replay_program(ws, "open.flg", open), 0);
        const std::string report = test::read_file(ws.file("open_run.txt"));
        // The message goes on to a second line with the project's full path, so the file concerned
        // is named as well.
        EXPECT_NE(report.find("The view stored in the project file has corners that are not numbers: the project "
                              "opens without its view.\r\n" +
                              ws.file("region.fpf")),
                  std::string::npos)
            << report;
    }
}

// A stored reply that no button bears halts the project's section where it
// stands: no project is made from the keys around it.
TEST(DamagedProjectReplay, AReplyThatIsNoReplyWordHaltsTheSectionAndMakesNoProject)
{
    const auto key = [](const std::string& k, const std::string& v) {
        return "     # " + k + "\r\n        " + v + "\r\n";
    };
    // A word that is no reply, an empty value and a negative number. The empty one leaves a line
    // of eight blanks between the reply's markers.
    for (const std::string reply : {"abc", "", "-1"}) {
        SCOPED_TRACE(reply);
        test::TempFolder ws;
        // The reply stands between two keys of the section: the project file is already named when
        // the halt comes, and the version and workspace are still to be read.
        const std::string log = std::string(test::full_log_header) + "# BEGIN PROJECT SECTION\r\n" +
                                key("PROJECT RESET:", "YES") + key("PROJECT FILE:", ws.file("region.fpf")) +
                                "     # BEGIN REPLY\r\n        " + reply + "\r\n     # END REPLY\r\n" +
                                key("PROJECT FILE VERSION:", "7.4") + key("PROJECT WORK SPACE:", ws.str()) +
                                key("MAP FILE:", "[None]") + "# END PROJECT SECTION\r\n";
        EXPECT_EQ(test::replay_program(ws, "reply.flg", log), 1);
        const std::string report = test::read_file(ws.file("reply_run.txt"));
        // The reply is quoted as it was read, so the empty one leaves two blanks in a row: "#
        // BEGIN REPLY  in PROJECT SECTION".
        EXPECT_NE(report.find("Invalid value in batch file:\r\n# BEGIN REPLY " + reply +
                              " in PROJECT SECTION: a reply is "
                              "Yes, No"),
                  std::string::npos)
            << report;
        EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
        // The harness's own folders aside, only the log and its report.
        for (const auto& entry : fs::directory_iterator(ws.path())) {
            const std::string name = entry.path().filename().string();
            // A region.fpf made from the keys read before the halt would fail here.
            EXPECT_TRUE(entry.is_directory() || name == "reply.flg" || name == "reply_run.txt" ||
                        name.rfind("run.", 0) == 0)
                << "made " << name;
        }
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A log names its project file as it was typed, the sample's by its name
// alone: replayed, the project is named by its full path, as one opened or
// saved at the window is, in the recent list (and so the File menu and the
// main window's caption) alike.
TEST(RelativeProjectReplay, AProjectFileNamedWithoutItsFolderIsKnownByItsFullPath)
{
    const auto key = [](const std::string& k, const std::string& v) {
        return "     # " + k + "\r\n        " + v + "\r\n";
    };
    test::TempFolder ws;
    // Both the project file and its workspace are given relative to the folder of the run, so a
    // full path in the list can only come from the program resolving the name.
    const std::string log = std::string(test::full_log_header) + "# BEGIN PROJECT SECTION\r\n" +
                            key("PROJECT RESET:", "YES") + key("PROJECT FILE:", "region.fpf") +
                            key("PROJECT FILE VERSION:", "7.4") + key("DATABASE MANAGEMENT SYTEM:", "dBASE III;") +
                            key("DATABASE FILE EXTENSION:", "DBF") + key("PROJECT WORK SPACE:", ".") +
                            key("MAP FILE:", "[None]") + key("MAP MEASUREMENT UNIT:", "Kilometers") +
                            "# END PROJECT SECTION\r\n";
    ASSERT_EQ(test::replay_program(ws, "make.flg", log), 0) << test::read_file(ws.file("make_run.txt"));
    EXPECT_EQ(test::read_file(ws.file("region.fpf")).size(), project_record_length);
    const std::string list = test::read_file(ws.file("Quorvan.fpl"));
    // The list must hold at least one whole record, or the comparison below would be made with a
    // shorter piece.
    ASSERT_GE(list.size(), recent_record_length);
    // Compares the first record at its full width, padding included; records after it are not
    // looked at.
    EXPECT_EQ(list.substr(0, recent_record_length), record_text(ws.file("region.fpf"), recent_record_length));
}

} // namespace
} // namespace qv
