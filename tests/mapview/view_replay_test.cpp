// A Full log of File Open and View sections replayed through the real
// executable; a misspelt key inside a VIEW SECTION halts the run as a
// failure.
#include "support/test_env.h"

#include <filesystem>

namespace qv {
namespace {

class ViewReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy_file(test::fixture_path("mapfiles/TOWNS001.DBF"), ws.file("TOWNS001.DBF"));
        log = test::fixture_log("view_replay.flg", ws);
        batch = ws.file("view_replay.flg");
    }
    int run()
    {
        test::write_file(batch, log);
        return test::wait_status(test::spawn_quorvan({"/DIR", ws.str(), "/RUN", batch, "/MUTE"}, ws, "run"));
    }
    std::string report() const { return test::read_file(ws.file("view_replay_run.txt")); }

    test::TempFolder ws;
    std::string log;
    std::string batch;
};

TEST_F(ViewReplay, FullLogOfOpenAndViewSectionsReplays)
{
    EXPECT_EQ(run(), 0) << test::read_file(ws.file("run.err")) << report();
    const std::string text = report();
    EXPECT_NE(text.find("Processing VIEW SECTION..."), std::string::npos) << text;
    EXPECT_NE(text.find("processed successfully!"), std::string::npos) << text;
}

TEST_F(ViewReplay, MisspeltKeyHaltsTheRun)
{
    const std::size_t at = log.find("# Y-MAXIMUM:");
    ASSERT_NE(at, std::string::npos);
    log.replace(at, 12, "# Y-MAXIMUN:");
    EXPECT_EQ(run(), 1) << test::read_file(ws.file("run.err"));
    const std::string text = report();
    EXPECT_NE(text.find("Illegal key-phrase in batch file:"), std::string::npos) << text;
    EXPECT_NE(text.find("# Y-MAXIMUN:"), std::string::npos) << text;
    EXPECT_EQ(text.find("processed successfully!"), std::string::npos) << text;
}

} // namespace
} // namespace qv
