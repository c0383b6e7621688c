// The project file behind a replayed log, through the real executable: no
// project is open at start, whatever the recent list holds, so a log without
// a project section neither writes the list's first project nor needs it.
#include "../mapfiles/mapfiles_test_support.h"
#include "workspace/projectrecord.h"
#include "workspace/recentprojects.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

class ProjectReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::copy_map_set(ws, "square", "123456");
        fs::copy_file(test::fixture_path("workspace/golden.fpf"), ws.file("commute.fpf"));
        test::write_file(ws.file("Quorvan.fpl"), record_text(ws.file("commute.fpf"), recent_record_length) +
                                                     record_text("/elsewhere/old.fpf", recent_record_length));
        test::write_file(batch, "# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n"
                                "# BEGIN FILE OPEN SECTION\r\n"
                                "     # FILE OPEN OPTION:\r\n        open map file\r\n"
                                "     # FILE NAME:\r\n        square.006\r\n"
                                "     # FOLDER NAME:\r\n        " +
                                    ws.str() + "/\r\n# END FILE OPEN SECTION\r\n");
    }
    int run() { return test::wait_status(test::spawn_quorvan({"/DIR", ws.str(), "/RUN", batch, "/MUTE"}, ws, "run")); }
    std::string report() const { return test::read_file(ws.file("open_run.txt")); }

    test::TempFolder ws;
    std::string batch = ws.file("open.flg");
};

TEST_F(ProjectReplay, AFileOpenLeavesTheListsFirstProjectAsItIs)
{
    const std::string list = test::read_file(ws.file("Quorvan.fpl"));
    EXPECT_EQ(run(), 0) << test::read_file(ws.file("run.err")) << report();
    EXPECT_EQ(test::read_file(ws.file("commute.fpf")), test::read_file(test::fixture_path("workspace/golden.fpf")));
    EXPECT_EQ(test::read_file(ws.file("Quorvan.fpl")), list);
}

TEST_F(ProjectReplay, AProjectOfTheRecentListThatHasGoneIsNotNeeded)
{
    fs::remove(ws.file("commute.fpf"));
    const std::string list = test::read_file(ws.file("Quorvan.fpl"));
    EXPECT_EQ(run(), 0) << report();
    EXPECT_EQ(report().find("Project file not found"), std::string::npos) << report();
    EXPECT_EQ(test::read_file(ws.file("Quorvan.fpl")), list);
    EXPECT_FALSE(fs::exists(ws.file("commute.fpf"))) << "no empty project is written in its place";
}

} // namespace
} // namespace qv
