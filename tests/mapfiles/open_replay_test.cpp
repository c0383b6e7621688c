// A Full log of File Open commands replayed through the real executable:
// the map file set in an older layout is upgraded as the stored reply says,
// location and flow files load, and a missing file ends the run with a
// failure and the halt message.
#include "old_layouts.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;

namespace qv {
namespace {

class OpenReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(ws.path() / "runtime");
        fs::permissions(ws.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        test::copy_fixtures(ws, {"TOWNS001.DBF", "TRIPS002.DBF"});
        test::write_roads_before_55(ws, 5.2f);
        std::string log = test::read_file(test::fixture_path("logs/open_files.flg"));
        for (std::size_t at; (at = log.find("@WORKSPACE@")) != std::string::npos;)
            log.replace(at, 11, ws.str());
        batch = ws.file("open_files.flg");
        test::write_file(batch, log);
    }
    // Runs the program on the batch without a display; the exit status.
    int run()
    {
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
                entry.rfind("XDG_RUNTIME_DIR=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
                env_text.push_back(entry);
        }
        env_text.push_back("QT_QPA_PLATFORM=offscreen");
        env_text.push_back("XDG_RUNTIME_DIR=" + ws.file("runtime"));
        std::vector<char*> envp;
        for (std::string& entry : env_text)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_text = {QUORVAN_EXECUTABLE, "/DIR", ws.str(), "/RUN", batch, "/MUTE"};
        std::vector<char*> argv;
        for (std::string& arg : argv_text)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string err = ws.file("run.err");
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed)
            return -1;
        int status = 0;
        if (waitpid(pid, &status, 0) != pid)
            return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string report() const { return test::read_file(ws.file("open_files_run.txt")); }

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
