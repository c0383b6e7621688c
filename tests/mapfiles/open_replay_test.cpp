// A Full log of File Open commands replayed through the real executable:
// the map file set in an older layout is upgraded as the stored reply says,
// location and flow files load, and a missing file or a map file set the
// version check refuses ends the run with a failure.
#include "old_layouts.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

class OpenReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::copy_fixtures(ws, {"TOWNS001.DBF", "TRIPS002.DBF"});
        test::write_roads_before_55(ws, 5.2f);
        std::string log = test::fixture_log("open_files.flg", ws);
        batch = ws.file("open_files.flg");
        test::write_file(batch, log);
    }
    // Runs the program on the batch without a display; the exit status.
    int run() { return test::wait_status(test::spawn_quorvan({"/DIR", ws.str(), "/RUN", batch, "/MUTE"}, ws, "run")); }
    std::string report() const { return test::read_file(ws.file("open_files_run.txt")); }

    // The log with the stored reply to the upgrade question replaced.
    void reply(const std::string& answer)
    {
        std::string log = test::read_file(batch);
        const std::string stored = "     # BEGIN REPLY\r\n        Yes\r\n";
        const auto at = log.find(stored);
        ASSERT_NE(at, std::string::npos);
        log.replace(at, stored.size(), "     # BEGIN REPLY\r\n        " + answer + "\r\n");
        test::write_file(batch, log);
    }

    test::TempFolder ws;
    std::string batch;
};

TEST_F(OpenReplay, FullLogOpensAndUpgradesEveryFile)
{
    fs::copy_file(ws.file("TOWNS001.DBF"), ws.file("GONE0001.DBF"));
    EXPECT_EQ(run(), 0) << test::read_file(ws.file("run.err")) << report();
    const std::string text = report();
    std::size_t sections = 0;
    for (std::size_t at = 0; (at = text.find("Processing FILE OPEN SECTION...", at)) != std::string::npos; ++at)
        ++sections;
    EXPECT_EQ(sections, 5u) << text;
    EXPECT_NE(text.find("processed successfully!"), std::string::npos) << text;
    EXPECT_EQ(test::read_file(ws.file("roads.005")), test::fixture_bytes("roads.005"));
    EXPECT_EQ(test::read_file(ws.file("roads.006")), test::with_marker(test::fixture_bytes("roads.006"), -5.5f, 2.0f));
}

// A map file set that cannot be used halts the replay at its section: the
// rest of the log would run on a map that is not there.
TEST_F(OpenReplay, RefusedMapSetHaltsTheRunAsAFailure)
{
    fs::copy_file(ws.file("TOWNS001.DBF"), ws.file("GONE0001.DBF"));
    const std::string vertices = test::read_file(ws.file("roads.006"));
    const struct {
        const char* name;
        std::string set; // the .006 member
        const char* told;
    } cases[] = {
        {"unusable", test::with_marker(vertices, 5.2f, 1.0f), "File too old: Map file ROADS.006"},
        {"test version", test::with_marker(vertices, 5.0f, 2.0f), "File suspect: Map file ROADS.006"},
        {"unreadable version record", vertices.substr(0, 10), "non-fatal error"},
    };
    for (const auto& c : cases) {
        test::write_file(ws.file("roads.006"), c.set);
        EXPECT_EQ(run(), 1) << c.name << "\n" << test::read_file(ws.file("run.err"));
        const std::string text = report();
        EXPECT_NE(text.find(c.told), std::string::npos) << c.name << "\n" << text;
        const std::string opened = "Processing FILE OPEN SECTION...";
        EXPECT_EQ(text.find(opened, text.find(opened) + 1), std::string::npos)
            << c.name << ": no section after the map's runs\n"
            << text;
        EXPECT_NE(text.find("processing aborted!"), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(test::read_file(ws.file("roads.006")), c.set) << c.name;
    }
}

// Declining the upgrade by the stored reply is an answer, not a failure:
// the set stays as it was and the replay goes on.
TEST_F(OpenReplay, DeclinedUpgradeEndsTheRunAsUsual)
{
    fs::copy_file(ws.file("TOWNS001.DBF"), ws.file("GONE0001.DBF"));
    const std::string edges = test::read_file(ws.file("roads.005"));
    reply("No");
    EXPECT_EQ(run(), 0) << test::read_file(ws.file("run.err")) << report();
    EXPECT_NE(report().find("processed successfully!"), std::string::npos) << report();
    EXPECT_EQ(test::read_file(ws.file("roads.005")), edges);
}

TEST_F(OpenReplay, MissingFileEndsTheRunWithAFailure)
{
    EXPECT_EQ(run(), 1) << test::read_file(ws.file("run.err"));
    const std::string text = report();
    EXPECT_NE(text.find("Halted in: FILE OPEN SECTION"), std::string::npos) << text;
    EXPECT_NE(text.find("File missing from directory:\r\n" + ws.file("GONE0001.DBF")), std::string::npos) << text;
    EXPECT_EQ(text.find("processed successfully!"), std::string::npos);
}

} // namespace
} // namespace qv
