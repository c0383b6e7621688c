// The real program asked from a terminal: help, the version and a command
// line it cannot read are answered at once, without a window or the lock of
// the running copy; a missing log is named; a start without a display and
// without a log says what it needs. Each case runs without a display and,
// under an X server (CommandAnswers.UnderX), with the display as well.
#include "shell/cmdline.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <optional>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {
namespace {

using test::Screen;

// The program's exit status, or -2 when it had not ended after `limit`
// (it is killed then): a start that waits for nobody is a fault.
int status_within(int pid, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    test::wait_status(pid);
    return -2;
}

// Holds the running copy's lock in `runtime`, as a copy of the program would.
class LockHolder {
public:
    explicit LockHolder(const std::string& runtime)
    {
        std::error_code ec;
        fs::create_directories(runtime, ec);
        fd_ = ::open((runtime + "/quorvan.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~LockHolder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// The screens this run can offer: none, and the test's own display if it
// has one.
std::vector<Screen> screens()
{
    std::vector<Screen> all{Screen::none};
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
        all.push_back(Screen::inherited);
    return all;
}

const char* screen_name(Screen screen)
{
    return screen == Screen::none ? "without display" : "with display";
}

class CommandAnswers : public ::testing::Test {
protected:
    test::TempFolder folder;
};

TEST_F(CommandAnswers, EachAskEndsAtOnceWithItsStatusAndCause)
{
    const std::string missing = folder.file("missing.flg");
    const std::string incremental = folder.file("incremental.flg");
    fs::copy_file(test::fixture_path("logs/incremental.flg"), incremental);
    const std::string result = folder.file("Quorvan.shl");
    // A log's name where a FIFO or a device stands.
    const std::string piped = folder.file("piped.flg"), device = folder.file("device.flg");
    ASSERT_EQ(::mkfifo(piped.c_str(), 0600), 0);
    fs::create_symlink("/dev/null", device);
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* stream; // "out" or "err"
        std::string says;
        bool lock_held = false;       // a running copy holds the lock meanwhile
        bool without_display = false; // only where there is none
    } cases[] = {
        {"help", {"--help"}, 0, "out", "Usage: quorvan [switch ...]\n", true},
        {"h", {"-h"}, 0, "out", "\n  /RUN log.flg ", true},
        {"question", {"/?"}, 0, "out", "\n  /SHELL log.flg ", true},
        {"version", {"--version"}, 0, "out", "Quorvan 7.4\n", true},
        {"bogus", {"--bogus"}, 2, "err", "quorvan: Unknown switch --bogus", true},
        {"slash_bogus", {"/bogus"}, 2, "err", "quorvan: Unknown switch /bogus", true},
        {"glued", {"/RUN", missing, "--mute"}, 2, "err", "quorvan: Unknown switch --mute: the switch is /MUTE", true},
        {"bare", {"region.flg"}, 2, "err", "quorvan: Unknown argument region.flg", true},
        {"nothing", {}, 2, "err", "quorvan: Quorvan needs a display for its map window", true, true},
        {"no_log", {"/RUN", "/MUTE"}, 2, "err", "quorvan: Quorvan needs a display", true, true},
        {"missing",
         {"/RUN", missing, "/MUTE"},
         1,
         "err",
         "quorvan: Batch file defined with /RUN or /SHELL switch not found: " + missing + "\n"},
        {"shell_missing", {"/SHELL", missing}, 1, "err", "Batch file defined with /RUN or /SHELL switch not found"},
        {"shell_incremental",
         {"/SHELL", incremental},
         1,
         "err",
         "Batch file defined with /RUN or /SHELL switch must be a 'Full' logfile"},
        // What is no plain file is said as what it is, the log named once.
        {"fifo",
         {"/RUN", piped, "/MUTE"},
         1,
         "err",
         "quorvan: Batch file defined with /RUN or /SHELL switch is a FIFO, not a plain file: " + piped + "\n"},
        {"device", {"/SHELL", device}, 1, "err",
         "Batch file defined with /RUN or /SHELL switch is a device, not a plain file: " + device + "\n"},
    };
    for (const Screen screen : screens()) {
        for (const auto& c : cases) {
            if (c.without_display && screen != Screen::none)
                continue;
            const std::string tag = std::string(c.name) + (screen == Screen::none ? "_none" : "_display");
            test::write_file(result, "Done processing batch file " + missing + "\r\n");
            std::optional<LockHolder> lock;
            if (c.lock_held) {
                lock.emplace(folder.file("runtime"));
                ASSERT_TRUE(lock->held()) << c.name;
            }
            const int pid = test::spawn_quorvan(c.args, folder, tag, {folder.str(), screen, {}});
            ASSERT_GT(pid, 0);
            const int status = status_within(pid, std::chrono::seconds(60));
            const std::string out = test::read_file(folder.file(tag + ".out"));
            const std::string err = test::read_file(folder.file(tag + ".err"));
            const std::string& stream = c.stream == std::string("out") ? out : err;
            EXPECT_EQ(status, c.status) << c.name << ", " << screen_name(screen) << "\n" << out << err;
            EXPECT_NE(stream.find(c.says), std::string::npos) << c.name << ", " << screen_name(screen) << "\n"
                                                              << out << err;
            if (c.status == 0) {
                EXPECT_EQ(err, "") << c.name;
            }
            // A run that replayed nothing wrote no report, and leaves no
            // result file that names one; an earlier one is gone.
            const bool shell_run = !c.args.empty() && c.args[0] == "/SHELL";
            EXPECT_EQ(fs::exists(result), !shell_run) << c.name << ", " << screen_name(screen);
            for (const char* report :
                 {"missing_run.txt", "missing_shell.txt", "incremental_shell.txt", "piped_run.txt", "device_shell.txt"})
                EXPECT_FALSE(fs::exists(folder.file(report))) << c.name << ": " << report;
        }
    }
    // Nothing was glued onto a file name, and no copy of the program worked
    // in the test's folder.
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find("--mute"), std::string::npos) << name;
        EXPECT_NE(fs::path(name).extension(), ".tyd") << name;
    }
}

// A start without "/DIR" works in the folder it was started in when it may
// write there, else in the user's data folder; "./" in a log points there.
TEST_F(CommandAnswers, WithoutDirTheWorkspaceIsTheStartFolderOrTheDataFolder)
{
    const std::string log = std::string(test::full_log_header) + "# BEGIN FILE CONVERSION SECTION\r\n"
                                                                 "     # CONVERT OPTION:\r\n        bna -> quorvan\r\n"
                                                                 "     # INPUT FOLDER:\r\n        .\r\n"
                                                                 "     # INPUT FILE:\r\n        centres.bna\r\n"
                                                                 "     # OUTPUT FOLDER:\r\n        ./\r\n"
                                                                 "     # OUTPUT FILE:\r\n        origins.dbf\r\n"
                                                                 "     # OUTPUT FILE MODE:\r\n        Overwrite\r\n"
                                                                 "     # OBJECT TYPE:\r\n        point\r\n"
                                                                 "# END FILE CONVERSION SECTION\r\n";
    const std::string data_home = folder.file("data");
    const std::string data_folder = data_home + "/quorvan";
    const struct {
        const char* name;
        std::string start;     // where the program is started
        std::string workspace; // where "." must point
        bool data_folder_used;
    } cases[] = {
        {"start_folder", folder.file("start"), folder.file("start"), false},
        {"unwritable_start", "/proc", data_folder, true},
    };
    for (const auto& c : cases) {
        fs::create_directories(c.start == "/proc" ? folder.path() : fs::path(c.start));
        // The data folder the program is to make has the input already.
        fs::create_directories(c.workspace);
        fs::copy_file(QUORVAN_FIXTURES + std::string("/../../examples/sample/centres.bna"),
                      c.workspace + "/centres.bna", fs::copy_options::overwrite_existing);
        const std::string batch = folder.file(std::string(c.name) + ".flg");
        test::write_file(batch, log);
        const int pid = test::spawn_quorvan({"/RUN", batch, "/MUTE"}, folder, c.name,
                                            {c.start, Screen::none, {"XDG_DATA_HOME=" + data_home}});
        ASSERT_GT(pid, 0);
        EXPECT_EQ(status_within(pid, std::chrono::seconds(120)), 0)
            << c.name << "\n"
            << test::read_file(folder.file(std::string(c.name) + ".err"))
            << test::read_file(folder.file(std::string(c.name) + "_run.txt"));
        EXPECT_TRUE(fs::exists(c.workspace + "/ORIGINS1.DBF")) << c.name;
        if (!c.data_folder_used) {
            EXPECT_FALSE(fs::exists(data_folder)) << c.name;
        }
        EXPECT_FALSE(fs::exists(fs::path(test::program_path(folder)).parent_path() / "ORIGINS1.DBF")) << c.name;
        fs::remove_all(data_folder);
    }
}

} // namespace
} // namespace qv
