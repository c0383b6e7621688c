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

// A VIEW section whose minimum lies above its maximum halts where it is
// read, naming key, value and section; no corners out of order reach the
// view and its "Programming error".
TEST_F(ViewReplay, CornersOutOfOrderHaltWhereTheyAreRead)
{
    const struct {
        const char* key;
        const char* value;
        const char* says;
    } cases[] = {
        {"# X-MINIMUM:", "5", "# X-MINIMUM: 5 in VIEW SECTION: above X-MAXIMUM 4.5"},
        {"# Y-MINIMUM:", "7", "# Y-MINIMUM: 7 in VIEW SECTION: above Y-MAXIMUM 6.5"},
    };
    const std::string sound = log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        log = sound;
        const std::size_t at = log.find(c.key);
        ASSERT_NE(at, std::string::npos);
        const std::size_t value = log.find("\r\n", at) + 2;
        log.replace(value, log.find("\r\n", value) - value, std::string("        ") + c.value);
        EXPECT_EQ(run(), 1) << test::read_file(ws.file("run.err"));
        const std::string text = report();
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(text.find("Programming error"), std::string::npos) << text;
        EXPECT_EQ(text.find("processed successfully!"), std::string::npos) << text;
    }
}

} // namespace
} // namespace qv
