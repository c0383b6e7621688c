// The display going away under the running program: with its X server
// killed in the middle of a command, the program ends with its own status,
// no crash and no core, and leaves its files as a killed run does; its next
// start, without a display, replays the same log whole. Runs as
// DisplayGone.UnderX, under tests/support/under_x.sh, which names its
// server's process.
#include "platform/dbase.h"
#include "support/log_sections.h"
#include "support/test_env.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace qv {
namespace {

// The state letter of process `pid` in /proc ('T' stopped, 'Z' ended but
// not reaped), or 0 when it is gone.
char process_state(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// Waits, within a bound for a loaded machine, until `reached` holds.
template <class Reached> bool within_bound(Reached reached)
{
    for (int k = 0; k < 6000; ++k) {
        if (reached())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(DisplayGone, AProgramAtWorkEndsWithoutACrashAndItsNextStartReplays)
{
    // The server goes with the test: the other tests of a run beside it
    // would lose their display.
    const char* server_text = std::getenv("QUORVAN_X_SERVER");
    if (!server_text || !std::getenv("DISPLAY") || !std::getenv("QUORVAN_DISPLAY_MAY_GO"))
        GTEST_SKIP() << "no X server of the test's own to kill (DisplayGone.UnderX)";
    const long server = std::strtol(server_text, nullptr, 10);
    ASSERT_GT(server, 0) << server_text;

    test::TempFolder ws;
    {
        dbase::TableWriter zones(
            ws.file("ZONES001.DBF"),
            {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2), dbase::numeric_field("Y", 8, 2)});
        for (int k = 0; k < 40; ++k)
            zones.append({"Z" + std::to_string(k), static_cast<double>(k % 7), static_cast<double>(k / 7)});
        zones.commit();
    }
    const auto open = [&ws](const std::string& option) {
        return test::section("FILE OPEN", test::key("FILE OPEN OPTION:", option) +
                                              test::key("FILE NAME:", "ZONES001.DBF") +
                                              test::key("FOLDER NAME:", ws.str() + "/"));
    };
    const std::string log =
        test::full_log_header + open("open origin file") + open("open destination file") +
        test::section("CREATE AIRLINE DISTANCE TABLE",
                      test::key("SHORTEST DISTANCE:", "0") + test::key("IMPEDANCE UNIT:", "Meters") +
                          test::key("FOLDER OUTPUT FILE:", ws.str() + "/") + test::key("NAME OUTPUT FILE:", "AIR.010") +
                          "     # BEGIN QUESTION\r\n        Airline distance matrix AIR successfully created.\r\n"
                          "        \r\n        Do you wish to add the distance matrix to the current project?\r\n"
                          "     # END QUESTION\r\n     # BEGIN REPLY\r\n        Yes\r\n     # END REPLY\r\n");
    test::write_file(ws.file("air.flg"), log);

    // The replay at the display stops at its first step of progress, inside
    // the table's making; the display goes while it stands there.
    test::SpawnOptions watched;
    watched.screen = test::Screen::inherited;
    watched.environment = {"QUORVAN_KILL_AT=progress:1:stop"};
    const int pid = test::spawn_quorvan({"/DIR", ws.str(), "/RUN", ws.file("air.flg")}, ws, "watched", watched);
    ASSERT_GT(pid, 0);
    if (!within_bound([pid] { return process_state(pid) == 'T' || process_state(pid) == 'Z'; })) {
        ::kill(pid, SIGKILL);
        test::wait_status(pid);
        FAIL() << "the replay never reached its progress: " << test::read_file(ws.file("watched.err"));
    }
    ASSERT_EQ(process_state(pid), 'T') << test::read_file(ws.file("watched.err"));
    ASSERT_EQ(::kill(static_cast<pid_t>(server), SIGKILL), 0);
    ASSERT_TRUE(within_bound([server] {
        const char state = process_state(server);
        return state == 0 || state == 'Z';
    }));
    ::kill(pid, SIGCONT);
    const int status = test::wait_status_within(pid, 60);
    const std::string said = test::read_file(ws.file("watched.err"));
    // Its own status: not a signal's (a crash, an abort), nor a hang (-2).
    EXPECT_EQ(status, 1) << said;
    EXPECT_NE(said.find("the display has gone"), std::string::npos) << said;
    for (const auto& entry : fs::directory_iterator(ws.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("core", 0), std::string::npos) << entry.path();

    // The next start settles what the broken run left and makes the table.
    const int again = test::replay_program(ws, "air.flg", log);
    EXPECT_EQ(again, 0) << test::read_file(ws.file("run.err")) << test::read_file(ws.file("air_run.txt"));
    EXPECT_TRUE(fs::exists(ws.file("AIR.010")));
    EXPECT_TRUE(fs::exists(ws.file("AIR.011")));
    for (const auto& entry : fs::directory_iterator(ws.path()))
        EXPECT_NE(entry.path().filename().string().rfind(".~", 0), 0u) << entry.path() << " left after the next run";
}

} // namespace
} // namespace qv
