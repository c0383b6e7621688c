// A Full log that starts with a PROJECT SECTION, through the real
// executable: the replay rebuilds the project from the section (files
// loaded, a missing one reported and dropped), rewrites the project file
// and puts the project first in the recent list; a section that names
// another kind of file as the project file never overwrites it, nor does a
// section written while no project was open overwrite a project.
#include "../mapfiles/mapfiles_test_support.h"
#include "workspace/projectrecord.h"
#include "workspace/projectfile.h"
#include "workspace/recentprojects.h"

#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace qv {
namespace {

std::string project_section(const std::string& project_file, const std::string& folder)
{
    return "# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n"
           "# BEGIN PROJECT SECTION\r\n"
           "     # PROJECT RESET:\r\n        YES\r\n"
           "     # PROJECT FILE:\r\n        " +
           project_file +
           "\r\n"
           "     # PROJECT FILE VERSION:\r\n        7.4\r\n"
           "     # DATABASE MANAGEMENT SYTEM:\r\n        dBASE III;\r\n"
           "     # DATABASE FILE EXTENSION:\r\n        DBF\r\n"
           "     # PROJECT WORK SPACE:\r\n        " +
           folder +
           "\r\n"
           "     # IMPORT FILE:\r\n        [None]\r\n"
           "     # MAP FILE:\r\n        square.006\r\n"
           "     # DISTANCE TABLE:\r\n        [None]\r\n"
           "     # ORIGIN FILE:\r\n        GONE0001.DBF\r\n"
           "     # DESTINATION FILE:\r\n        TOWNS001.DBF\r\n"
           "     # FLOW FILE:\r\n        [None]\r\n"
           "     # FLOW TABLE:\r\n        [None]\r\n"
           "     # SYMBOLOGY FILE:\r\n        [None]\r\n"
           "     # BACKGROUND BITMAP FILE:\r\n        [None]\r\n"
           "     # EXPORT FILE:\r\n        [None]\r\n"
           "     # MAP EXTENT REFERENCE:\r\n        square.006\r\n        \r\n"
           "     # X-COORDINATE LOWER LEFT CORNER:\r\n        0\r\n"
           "     # Y-COORDINATE LOWER LEFT CORNER:\r\n        0\r\n"
           "     # X-COORDINATE UPPER RIGHT CORNER:\r\n        2\r\n"
           "     # Y-COORDINATE UPPER RIGHT CORNER:\r\n        2\r\n"
           "     # MAP MEASUREMENT UNIT:\r\n        Meters\r\n"
           "# END PROJECT SECTION\r\n";
}

class ProjectSectionReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::copy_map_set(ws, "square", "123456");
        test::copy_fixtures(ws, {"TOWNS001.DBF"});
        test::write_file(ws.file("Quorvan.fpl"), record_text("/elsewhere/old.fpf", recent_record_length));
    }
    int run(const std::string& log)
    {
        test::write_file(batch, log);
        return test::wait_status(test::spawn_quorvan({"/DIR", ws.str(), "/RUN", batch, "/MUTE"}, ws, "run"));
    }
    std::string report() const { return test::read_file(ws.file("full_run.txt")); }

    test::TempFolder ws;
    std::string batch = ws.file("full.flg");
};

TEST_F(ProjectSectionReplay, RebuildsTheProjectReportsAMissingFileAndListsTheProject)
{
    const std::string project_file = ws.file("commute.fpf");
    EXPECT_EQ(run(project_section(project_file, ws.str())), 0) << test::read_file(ws.file("run.err")) << report();

    const std::string text = report();
    EXPECT_NE(text.find("Reference to Origin File no longer valid:"), std::string::npos) << text;
    EXPECT_NE(text.find("GONE0001.DBF"), std::string::npos) << text;
    EXPECT_NE(text.find("processed successfully!"), std::string::npos) << text;

    const std::string bytes = test::read_file(project_file);
    ASSERT_EQ(bytes.size(), project_record_length);
    ProjectRecordBytes raw{};
    std::copy(bytes.begin(), bytes.end(), raw.begin());
    const ProjectRecord record = decode_project_record(raw);
    EXPECT_EQ(record_field(record.map_file), "square.006");
    EXPECT_EQ(record_field(record.destination_file), "TOWNS001.DBF");
    EXPECT_EQ(record_field(record.origin_file), "");
    EXPECT_EQ(record_field(record.map_unit), "Meters");
    EXPECT_EQ(record_field(record.map_extent_reference), "square.006\r\n");
    EXPECT_EQ(record.x_upper_right, 2);

    const std::string list = test::read_file(ws.file("Quorvan.fpl"));
    EXPECT_EQ(list, record_text(project_file, recent_record_length) +
                        record_text("/elsewhere/old.fpf", recent_record_length));
}

// A project file named another way than on disk (another letter case, a
// path through "..", a linked folder, a link to the file) is the one that
// stands: the replay rewrites it and makes no second one, and the recent
// list holds it once. The report of a log named in another letter case
// replaces the report that stands.
TEST_F(ProjectSectionReplay, AProjectFileNamedAnotherWayIsTheOneThatStands)
{
    const std::string project_file = ws.file("commute.fpf");
    ASSERT_EQ(run(project_section(project_file, ws.str())), 0) << report();
    fs::create_directory(ws.file("sub"));
    fs::create_directory_symlink(".", ws.file("linked"));
    fs::create_symlink("commute.fpf", ws.file("link.fpf"));
    const auto fpf_files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(ws.path()))
            if ((entry.path().extension() == ".fpf" || entry.path().extension() == ".FPF") && !entry.is_symlink())
                names.push_back(entry.path().filename().string());
        return names;
    };
    for (const char* spelt : {"COMMUTE.FPF", "sub/../commute.fpf", "linked/Commute.fpf", "link.fpf"}) {
        SCOPED_TRACE(spelt);
        test::write_file(ws.file("full_run.txt"), "an old report");
        test::write_file(batch, project_section(ws.file(spelt), ws.str()));
        const int status = test::wait_status(
            test::spawn_quorvan({"/DIR", ws.str(), "/RUN", ws.file("FULL.FLG"), "/MUTE"}, ws, "run"));
        EXPECT_EQ(status, 0) << report();
        EXPECT_EQ(fpf_files(), std::vector<std::string>{"commute.fpf"});
        EXPECT_EQ(test::read_file(project_file).size(), project_record_length);
        EXPECT_TRUE(fs::is_symlink(ws.file("link.fpf")));
        EXPECT_FALSE(fs::exists(ws.file("FULL_run.txt")));
        EXPECT_NE(report().find("processed successfully!"), std::string::npos) << report();

        const std::string list = test::read_file(ws.file("Quorvan.fpl"));
        ASSERT_EQ(list.size(), 2 * recent_record_length);
        const std::string first = list.substr(0, list.find_first_of(' '));
        EXPECT_TRUE(fs::equivalent(first, project_file)) << first;
        EXPECT_EQ(list.substr(recent_record_length), record_text("/elsewhere/old.fpf", recent_record_length));
    }
}

// The recent list only fills the File menu: what stands at its name and is
// no plain file is told, naming it, and left as it stands, and the project
// the section opens stands, the run ending as soon as it has done so.
TEST_F(ProjectSectionReplay, ARecentListThatIsNoPlainFileIsToldAndTheProjectStands)
{
    const std::string list = ws.file("Quorvan.fpl");
    const struct {
        const char* what;
        std::function<void()> plant;
    } plants[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }},
        {"a device", [&] { fs::create_symlink("/dev/null", list); }},
        {"a folder", [&] { fs::create_directory(list); }},
    };
    for (const auto& plant : plants) {
        SCOPED_TRACE(plant.what);
        fs::remove(list);
        fs::remove(ws.file("commute.fpf"));
        plant.plant();
        test::write_file(batch, project_section(ws.file("commute.fpf"), ws.str()));
        const int pid = test::spawn_quorvan({"/DIR", ws.str(), "/RUN", batch, "/MUTE"}, ws, "run");
        EXPECT_EQ(test::wait_status_within(pid, 30), 0) << report();
        const std::string text = report();
        EXPECT_NE(text.find("Quorvan.fpl is " + std::string(plant.what) + ", not a plain file"), std::string::npos)
            << text;
        EXPECT_EQ(text.find("does not exist on this computer"), std::string::npos) << text;
        EXPECT_NE(text.find("processed successfully!"), std::string::npos) << text;
        EXPECT_EQ(test::read_file(ws.file("commute.fpf")).size(), project_record_length);
        EXPECT_FALSE(fs::is_regular_file(list));
    }
}

// Each refusal names the file and why it is none a project can be written
// to; no run waits on a FIFO, and the file stays as it was.
TEST_F(ProjectSectionReplay, NeverWritesAProjectRecordOverAnotherFile)
{
    test::write_file(ws.file("notes.txt"), "keep me\r\n");
    test::write_file(ws.file("short.fpf"), "keep me\r\n");
    ASSERT_EQ(mkfifo(ws.file("piped.fpf").c_str(), 0600), 0);
    fs::create_directory(ws.file("folder.fpf"));
    const struct {
        const char* name;
        std::string why;
    } cases[] = {
        {"notes.txt", "is not named as a project file (*.fpf)"},
        {"short.fpf", "holds 9 bytes, fewer than the " + std::to_string(project_record_length) + " of a project record"},
        {"piped.fpf", "is a FIFO, not a plain file"},
        {"folder.fpf", "is a folder, not a plain file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string other = ws.file(c.name);
        test::write_file(batch, project_section(other, ws.str()));
        EXPECT_EQ(test::wait_status_within(
                      test::spawn_quorvan({"/DIR", ws.str(), "/RUN", batch, "/MUTE"}, ws, "run"), 60),
                  1)
            << report();
        EXPECT_NE(report().find("Project file in batch file is not a project file that can be written:\r\n" + other +
                                " " + c.why + "\r\n"),
                  std::string::npos)
            << report();
    }
    EXPECT_EQ(test::read_file(ws.file("notes.txt")), "keep me\r\n");
    EXPECT_EQ(test::read_file(ws.file("short.fpf")), "keep me\r\n");
    EXPECT_TRUE(fs::is_fifo(ws.file("piped.fpf")));
    EXPECT_TRUE(fs::is_directory(ws.file("folder.fpf")));
}

// A flow file that is no plain file is refused as what it is, named once,
// never as an empty one; the project file is not written.
TEST_F(ProjectSectionReplay, AFlowFileThatIsNoPlainFileIsRefusedAsWhatItIs)
{
    const std::string project_file = ws.file("commute.fpf");
    for (const auto& [name, what] : {std::pair{"PIPED001.DBF", "a FIFO"}, std::pair{"GONE0002.DBF", "a link to nothing"}}) {
        SCOPED_TRACE(name);
        const std::string flows = ws.file(name);
        if (std::string(what) == "a FIFO")
            ASSERT_EQ(mkfifo(flows.c_str(), 0600), 0);
        else
            fs::create_symlink("nowhere.dbf", flows);
        std::string log = project_section(project_file, ws.str());
        const std::string none = "     # FLOW FILE:\r\n        [None]\r\n";
        log.replace(log.find(none), none.size(), "     # FLOW FILE:\r\n        " + flows + "\r\n");
        test::write_file(batch, log);
        EXPECT_EQ(test::wait_status_within(
                      test::spawn_quorvan({"/DIR", ws.str(), "/RUN", batch, "/MUTE"}, ws, "run"), 60),
                  1)
            << report();
        EXPECT_NE(report().find("Flowfile defined cannot be opened:\r\nPath/File access error: " + flows + " is " +
                                what + ", not a plain file\r\n"),
                  std::string::npos)
            << report();
        EXPECT_EQ(report().find("Empty Flowfile"), std::string::npos) << report();
        EXPECT_FALSE(fs::exists(project_file));
    }
}

TEST_F(ProjectSectionReplay, ASectionWithoutAProjectNeverReplacesTheProjectFile)
{
    // As a log started before any project was open recorded it: an empty
    // record under the name of an existing project.
    const std::string project_file = ws.file("commute.fpf");
    ASSERT_EQ(run(project_section(project_file, ws.str())), 0) << report();
    const std::string before = test::read_file(project_file);
    std::string empty = project_section(project_file, ws.str());
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"7.4\r\n", "0\r\n"}, {"DBF\r\n", "\r\n"}, {"square.006\r\n", "[None]\r\n"},
             {"GONE0001.DBF", "[None]"}, {"TOWNS001.DBF", "[None]"}}) {
        const auto at = empty.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        empty.replace(at, from.size(), to);
    }
    EXPECT_EQ(run(empty), 1) << report();
    EXPECT_NE(report().find("holds no project"), std::string::npos) << report();
    EXPECT_EQ(test::read_file(project_file), before);
}

// A log replayed where its workspace is not: the run halts in the section,
// and the project file it names is left as it was, or not made at all.
TEST_F(ProjectSectionReplay, AHaltedSectionLeavesTheProjectFileAsItWas)
{
    const std::string project_file = ws.file("commute.fpf");
    ASSERT_EQ(run(project_section(project_file, ws.str())), 0) << report();
    const std::string before = test::read_file(project_file);
    std::string moved = project_section(project_file, ws.file("gone") + "/");
    const auto unit = moved.find("Meters");
    ASSERT_NE(unit, std::string::npos);
    moved.replace(unit, 6, "Feet");
    EXPECT_EQ(run(moved), 1) << report();
    EXPECT_NE(report().find("Halted in: PROJECT SECTION"), std::string::npos) << report();
    EXPECT_EQ(test::read_file(project_file), before);

    const std::string fresh = ws.file("fresh.fpf");
    EXPECT_EQ(run(project_section(fresh, ws.file("gone") + "/")), 1) << report();
    EXPECT_FALSE(fs::exists(fresh));
}

} // namespace
} // namespace qv
