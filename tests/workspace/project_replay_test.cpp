// The project file behind a replayed log, through the real executable: the
// most recent project is the current one at start, a File Open writes its
// record back unchanged, and a project that has gone is reported, leaves
// the recent list and halts the run.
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

TEST_F(ProjectReplay, OpenedFileRewritesTheCurrentProjectUnchanged)
{
    const std::string list = test::read_file(ws.file("Quorvan.fpl"));
    EXPECT_EQ(run(), 0) << test::read_file(ws.file("run.err")) << report();
    EXPECT_EQ(test::read_file(ws.file("commute.fpf")), test::read_file(test::fixture_path("workspace/golden.fpf")));
    EXPECT_EQ(test::read_file(ws.file("Quorvan.fpl")), list);
}

TEST_F(ProjectReplay, ProjectThatHasGoneLeavesTheListAndHaltsTheRun)
{
    fs::remove(ws.file("commute.fpf"));
    EXPECT_EQ(run(), 1) << report();
    const std::string text = report();
    EXPECT_NE(text.find("Project file not found on this machine."), std::string::npos) << text;
    EXPECT_EQ(test::read_file(ws.file("Quorvan.fpl")), record_text("/elsewhere/old.fpf", recent_record_length));
    EXPECT_FALSE(fs::exists(ws.file("commute.fpf")));
}

} // namespace
} // namespace qv
