// Test environment.
#include "support/test_env.h"

#include <functional>

#include "platform/files.h"
#include "platform/printsystem_window.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "project/batchfile.h"
#include "project/recordsink.h"
#include "project/state.h"
#include "shell/state.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Gives the test process private folders and supplies the helpers that tests share. Code that
// changes user or may hang runs in a forked child, which sends its text back through a pipe. For
// runs of the real program, spawn_quorvan prepares the environment and output files and returns a
// process id, which wait_status or wait_status_within turns into an exit code; replay_program
// joins these steps for a log. Other helpers compare golden files and folder contents or edit
// header text and table bytes. ProgramTest resets the process-wide project and shell state before
// and after a test, so a test must not count on what an earlier one left there.
extern char** environ;

namespace fs = std::filesystem;

// Every test process works under a folder of its own: its temporary
// folders, HOME, Qt's settings, caches and runtime folder all point there, so
// that no test reads or writes another user's files, a name that another run
// left in the shared temporary folder is never met, and nothing is left
// behind. Made before any other static object of the program and removed
// after all of them, by the process that made it (a forked child that exits
// leaves it to its parent).
namespace {

class PrivateFolders {
public:
    PrivateFolders()
    {
        const char* shared = std::getenv("TMPDIR");
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable
        // string, and afterwards it holds the name of the folder made. An empty TMPDIR counts as
        // unset. On failure the process aborts, since going on would leave the tests in the
        // caller's own folders.
        std::string pattern = std::string(shared && *shared ? shared : "/tmp") + "/quorvan-tests-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("quorvan tests: no private folder");
            std::abort();
        }
        root_ = pattern;
        owner_ = ::getpid();
        // Makes a folder under the root and points the variable at it. The mode is replaced, not
        // added to, so it ends as 0700 whatever the umask; a runtime folder is expected to be open
        // to its owner alone.
        const auto folder = [&](const char* variable, const char* name) {
            const fs::path path = root_ / name;
            fs::create_directories(path);
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
            ::setenv(variable, path.c_str(), 1);
        };
        folder("TMPDIR", "tmp");
        folder("HOME", "home");
        folder("XDG_CONFIG_HOME", "home/.config");
        folder("XDG_DATA_HOME", "home/.local/share");
        folder("XDG_CACHE_HOME", "home/.cache");
        folder("XDG_RUNTIME_DIR", "runtime");
        // The oracles are scripts of the source tree: Python must not write
        // their bytecode beside them, whatever the caller's environment says.
        ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
        // A relative name that some code takes from the current folder lands
        // here too.
        fs::current_path(root_ / "tmp");
    }
    ~PrivateFolders()
    {
        if (::getpid() != owner_)
            return;
        std::error_code ec;
        // The constructor made a folder inside the root the current one, so the process steps out
        // before the tree goes. Both calls take an error code because a destructor must not throw.
        fs::current_path("/", ec);
        fs::remove_all(root_, ec);
    }

private:
    fs::path root_;
    pid_t owner_ = 0;
};

// Lower priorities are constructed first and destroyed last, and those up to 100 are reserved for
// the implementation, so 101 is the earliest a program may ask for.
__attribute__((init_priority(101))) PrivateFolders private_folders;

// The shell writes its messages, menu trail and progress through the sink
// that the program's start fills; the tests call the shell directly.
const bool sink_connected = (qv::record_sink_connect(), true);
// The printers too, which the program's start fills from the widget side.
const bool printers_connected = (qv::print_system_connect(), true);

// A shard of a shuffled pass runs the tests the framework picked by the
// shard variables; once it has picked them, they go, so that a program a
// test starts (this one with a filter of its own, above all) runs all it
// is asked to.
class ShardVariablesDropped : public ::testing::Environment {
public:
    void SetUp() override
    {
        ::unsetenv("GTEST_TOTAL_SHARDS");
        ::unsetenv("GTEST_SHARD_INDEX");
    }
};

::testing::Environment* const shard_variables_dropped = ::testing::AddGlobalTestEnvironment(new ShardVariablesDropped);

} // namespace

extern "C" {
int quorvan_test_private_folders = 1;
}

namespace qv::test {

// write may take just part of the text, so the loop goes on from what was accepted. A result of
// zero or less ends it, with no report to the caller.
void write_all(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
}

// Reads until end of file, which on a pipe comes once every copy of the write end is closed. A
// caller must therefore close its own copy first or it waits forever.
std::string read_all(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

namespace {

// What `body` gives, run in a forked child after `setup` (whose complaint,
// when it gives one, is the child's text), with the child's wait status.
struct ChildRun {
    // False when the pipe or the fork failed; text and status then carry no result.
    bool forked = false;
    std::string text;
    int status = 0;
};
// A non-empty text from setup is taken as its complaint, and body is then not run. Exceptions are
// turned into text inside the child, so they cannot unwind into the test framework's copy there.
ChildRun run_in_child(const std::function<std::string()>& setup, const std::function<std::string()>& body)
{
    ChildRun run;
    int out[2];
    if (::pipe(out) != 0)
        return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        std::string text = setup();
        if (text.empty()) {
            try {
                text = body();
            } catch (const std::exception& e) {
                text = std::string("threw: ") + e.what();
            } catch (...) {
                text = "threw";
            }
        }
        // The child leaves by _exit, which runs no static destructors or exit handlers and does
        // not flush stdio buffers copied from the parent.
        test::write_all(out[1], text);
        ::_exit(0);
    }
    ::close(out[1]);
    if (child < 0) {
        ::close(out[0]);
        return run;
    }
    run.forked = true;
    // Reading comes before waiting: a child with more text than the pipe holds blocks in write
    // until someone reads, so waiting first could leave both processes stuck.
    run.text = test::read_all(out[0]);
    ::close(out[0]);
    while (::waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

} // namespace

// Gives nothing when the process is not root or no child could be made, so a caller can tell
// "could not try" from an empty answer. The change of user happens in the child, and the test
// process stays root.
std::optional<std::string> as_user(unsigned id, const std::function<std::string()>& body)
{
    if (::geteuid() != 0)
        return std::nullopt;
    const auto become = [id]() -> std::string {
        // The order matters: groups, then group id, then user id, because a process that has given
        // up root may no longer change the others. Real, effective and saved ids are all set, so
        // body cannot switch back.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 || ::setresuid(id, id, id) != 0)
            return "cannot act as user " + std::to_string(id);
        return {};
    };
    ChildRun run = run_in_child(become, body);
    if (!run.forked)
        return std::nullopt;
    // The note makes the text differ from what a test expects even if body had already sent a good
    // answer before the child died.
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
        run.text += " (the child ended abnormally)";
    return run.text;
}

// Adds search permission to the folder and its parents, up to and including this process's private
// folder, which mkdtemp makes for its owner alone. From /tmp/quorvan-tests-ab12cd/tmp/x it changes
// x, tmp and quorvan-tests-ab12cd, but not /tmp. A path outside such a folder is climbed to the
// root.
void let_users_through(const fs::path& folder)
{
    for (fs::path at = folder; !at.empty() && at != at.root_path(); at = at.parent_path()) {
        fs::permissions(at, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
        if (at.filename().string().starts_with("quorvan-tests-"))
            return;
    }
}

TempFolder::TempFolder()
{
    // The process id keeps forked children apart, since they inherit the counter's value, and the
    // atomic counter keeps folders of one process apart: quorvan-test-4711-0, then
    // quorvan-test-4711-1.
    static std::atomic<int> counter{0};
    path_ =
        fs::temp_directory_path() / ("quorvan-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A folder of the same name may remain from an earlier process with this id; its files would
    // otherwise show up in the new one.
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// Counts the inotify watches this process holds. Linux shows an inotify descriptor as a link to
// "anon_inode:inotify", and its fdinfo has a line starting "inotify wd:" for each watch, so two
// descriptors with one and three watches give 4. If /proc cannot be listed the result is 0.
int folders_watched()
{
    int watched = 0;
    std::error_code ec;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code link;
        if (fs::read_symlink(fd.path(), link).string() != "anon_inode:inotify")
            continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);)
            watched += line.starts_with("inotify wd:");
    }
    return watched;
}

// Bytes come back unchanged, CRLF included. A missing file gives an empty string, so a caller that
// must tell it from an empty file has to check for existence itself, as matches_golden_file does.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string fixture_path(const std::string& name)
{
    return std::string(QUORVAN_FIXTURES) + "/" + name;
}

void sample_copy(const TempFolder& folder)
{
    const fs::path sample = fs::path(fixtures_folder()) / ".." / ".." / "examples" / "sample";
    // copy_file refuses to overwrite and throws, so the folder must not hold these names yet.
    for (const char* name : {"region.bna", "centres.bna", "roads.bna", "region.flg"})
        fs::copy_file(sample / name, folder.path() / name);
}

std::string fixture_log(const std::string& name, const TempFolder& folder)
{
    std::string log = read_file(fixture_path("logs/" + name));
    const std::string mark = "@WORKSPACE@";
    // Each search starts again from the beginning, so the loop ends only because the folder's path
    // does not itself contain the mark.
    for (std::size_t at; (at = log.find(mark)) != std::string::npos;)
        log.replace(at, mark.size(), folder.str());
    return log;
}

::testing::AssertionResult matches_golden_file(const std::string& got, const std::string& path)
{
    // Asked before anything is written, and needed besides the text: a missing file reads as empty
    // and would otherwise match an empty result.
    const bool exists = fs::exists(path);
    const std::string want = read_file(path);
    if (exists && got == want)
        return ::testing::AssertionSuccess();
    // An update run never passes: what it wrote is a change to review.
    if (std::getenv("QUORVAN_UPDATE_GOLDEN") != nullptr) {
        write_file(path, got);
        return ::testing::AssertionFailure()
               << path << " rewritten; review the difference, then run again without QUORVAN_UPDATE_GOLDEN";
    }
    if (!exists)
        return ::testing::AssertionFailure() << path << " is missing; got:\n" << got;
    return ::testing::AssertionFailure() << path << " differs; got:\n" << got << "\nwant:\n" << want;
}

::testing::AssertionResult matches_golden(const std::string& got, const std::string& name)
{
    return matches_golden_file(got, fixture_path(name));
}

// Puts the program under the test's own folder and returns its path there; later calls for the
// same folder reuse it. A hard link costs no copying but cannot cross file systems, hence the full
// copy when linking fails.
std::string program_path(const TempFolder& folder)
{
    const fs::path bin = folder.path() / "bin";
    const fs::path program = bin / "quorvan";
    std::error_code ec;
    if (fs::exists(program, ec))
        return program.string();
    fs::create_directories(bin);
    fs::create_hard_link(QUORVAN_EXECUTABLE, program, ec);
    if (ec)
        fs::copy_file(QUORVAN_EXECUTABLE, program);
    return program.string();
}

int spawn_quorvan(const std::vector<std::string>& args, const TempFolder& folder, const std::string& tag,
                  const std::string& start_folder)
{
    return spawn_quorvan(args, folder, tag, SpawnOptions{start_folder, Screen::offscreen, {}});
}

// Starts the program and returns its process id at once, or -1 with a test failure recorded. The
// caller has to wait for the process. Its output goes to <tag>.out and <tag>.err in the folder, so
// a second run with the same tag overwrites the first one's.
int spawn_quorvan(const std::vector<std::string>& args, const TempFolder& folder, const std::string& tag,
                  const SpawnOptions& options)
{
    const fs::path runtime = folder.path() / "runtime";
    std::error_code ec;
    fs::create_directory(runtime, ec);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace, ec);

    std::vector<std::string> env_text;
    // Whether the caller sets or unsets this entry's variable. Names are compared with their "=",
    // so HOME=/x replaces HOME=/root but leaves HOMEPAGE=y alone. Entries in options.environment
    // must have the form NAME=value: without a "=" the compared length wraps to 0 and every entry
    // would match.
    const auto replaced = [&](const std::string& entry) {
        for (const std::string& own : options.environment) {
            if (entry.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0)
                return true;
        }
        for (const std::string& name : options.unset) {
            if (entry.starts_with(name + "="))
                return true;
        }
        return false;
    };
    const bool display_kept = options.screen == Screen::inherited;
    // Old values are left out, not just followed by new ones, because a lookup in an environment
    // with a name twice usually finds the first.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const bool display = entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0;
        if ((display && !display_kept) || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
            entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || replaced(entry))
            continue;
        env_text.push_back(entry);
    }
    if (options.screen == Screen::offscreen)
        env_text.push_back("QT_QPA_PLATFORM=offscreen");
    // The folder's own runtime folder is the default; a caller may name another or ask for none.
    if (!replaced("XDG_RUNTIME_DIR=") && std::ranges::find(options.unset, "XDG_RUNTIME_DIR") == options.unset.end())
        env_text.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    env_text.insert(env_text.end(), options.environment.begin(), options.environment.end());
    // These pointers, and those of argv below, point into the strings' own storage, so neither
    // text vector may change between here and posix_spawn. Both lists end with a null pointer, as
    // exec needs.
    std::vector<char*> envp;
    for (std::string& entry : env_text)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_text = {program_path(folder)};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argv_text)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = folder.file(tag + ".out");
    const std::string err = folder.file(tag + ".err");
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so the output files are opened before the
    // child changes folder.
    if (!options.start_folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.start_folder.c_str());
    pid_t pid = 0;
    // A machine at its limit of processes refuses a start for a moment.
    int failed = EAGAIN;
    // Only EAGAIN is tried again. The pause comes before each attempt but the first, so 50
    // attempts wait at most 49 x 100 ms, about 5 seconds. posix_spawn returns its error instead of
    // setting errno, which is why the returned value is kept for the message.
    for (int attempt = 0; attempt < 50 && failed == EAGAIN; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        ADD_FAILURE() << argv[0] << " could not be started: " << std::strerror(failed);
    return failed ? -1 : pid;
}

// Gives the exit code, or 128 plus the signal's number as shells do: a program killed by SIGKILL
// (9) gives 137. -1 means there was no such child to wait for.
int wait_status(int pid)
{
    int status = 0;
    // A signal to the test process breaks off the wait, not the program's run.
    pid_t waited = -1;
    do {
        // The -1 of a failed start must not reach waitpid, where it means any child and could take
        // the status of another one.
        waited = pid > 0 ? waitpid(pid, &status, 0) : -1;
    } while (waited == -1 && errno == EINTR);
    if (waited != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The alarm is set in the child, where SIGALRM ends the process by default. Nothing is returned
// for a child ended by any signal, so a crash looks the same as running out of time; an exception
// in body comes back as text starting with "threw".
std::optional<std::string> in_child_within(int seconds, const std::function<std::string()>& body)
{
    const auto bound = [seconds]() -> std::string {
        ::alarm(static_cast<unsigned>(seconds));
        return {};
    };
    const ChildRun run = run_in_child(bound, body);
    if (!run.forked)
        return "threw: no child";
    if (WIFSIGNALED(run.status))
        return std::nullopt;
    return run.text;
}

// Each entry has a name for messages and a function that plants the thing at a given path. The
// device is a link to /dev/zero, which never reaches an end, so code that reads it as a plain file
// does not finish.
std::vector<NotPlainFile> not_plain_files(bool link_loop)
{
    std::vector<NotPlainFile> plants = {
        {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a device", [](const std::string& at) { fs::create_symlink("/dev/zero", at); }},
        {"a folder", [](const std::string& at) { fs::create_directory(at); }},
    };
    if (link_loop)
        plants.push_back(
            {"a link loop", [](const std::string& at) { fs::create_symlink(fs::path(at).filename(), at); }});
    return plants;
}

// Like wait_status, but gives -2 when the time runs out, a value no exit code or signal can
// produce. It polls every 20 ms, on the steady clock so that a change of the system time does not
// move the limit.
int wait_status_within(int pid, int seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (pid > 0) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise stay behind as a zombie.
            wait_status(pid);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Spaces and line ends are dropped from both sides, so a phrase is found even where a message was
// wrapped inside it. The match is loose in return: "an other" also finds "another".
bool holds_across_breaks(const std::string& text, const std::string& part)
{
    const auto joined = [](std::string t) {
        std::erase_if(t, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
        return t;
    };
    return joined(text).find(joined(part)) != std::string::npos;
}

// Extends base with names of up to 50 letters until the path has exactly the wanted length; it
// makes no folders. The length must be that of base or at least two more, since the smallest step
// is a "/" and one letter.
std::string long_folder(const std::string& base, std::size_t length)
{
    std::string path = base;
    while (path.size() + 1 < length) {
        const std::size_t left = length - path.size();
        std::size_t part = std::min<std::size_t>(50, left - 1);
        // From 10 characters to 62, a name of 50 would give 61 and leave one character, too few
        // for another step. Shortened to 49 it gives 60, and "/w" then fills the last two.
        if (left - part - 1 == 1) // no room left for a last "/" and a name
            --part;
        path += "/" + std::string(part, 'w');
    }
    EXPECT_EQ(path.size(), length) << base;
    return path;
}

// Maps names to bytes for the folder's own regular files; subfolders are not entered. A link to a
// regular file counts as one, since the check follows links.
std::map<std::string, std::string> folder_files(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // A link loop is no file, and no reason to stop looking.
        std::error_code error;
        if (entry.is_regular_file(error))
            files[entry.path().filename().string()] = read_file(entry.path().string());
    }
    return files;
}

// Files that `own` accepts may change, appear or vanish. The others must still be there with the
// same bytes; they are taken out of `after` as they are checked, so what remains is new or
// accepted by `own`, and new files that are not accepted fail.
void expect_files_as_they_were(const std::string& folder, const std::map<std::string, std::string>& before,
                               const std::function<bool(const std::string&)>& own)
{
    auto after = folder_files(folder);
    for (const auto& [name, bytes] : before)
        if (!own(name)) {
            EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " changed";
            after.erase(name);
        }
    for (const auto& [name, bytes] : after)
        EXPECT_TRUE(own(name)) << name << " written";
}

namespace test_env_detail {

// The key and value line pairs of a header, kept or left out by `keep`.
std::string header_pairs_kept(const std::string& header, const std::function<bool(const std::string&)>& keep)
{
    std::string kept;
    std::size_t at = 0;
    while (at < header.size()) {
        // In "a\r\n1\r\nb\r\n2\r\n" the first key ends at 1 and its value at 4, so the pair is the
        // 6 bytes from 0 and the next starts at 6. A last pair without its line end, or without a
        // value, runs to the end of the text, so the loop always advances.
        const std::size_t key_end = header.find("\r\n", at);
        const std::size_t value_end = key_end == std::string::npos ? key_end : header.find("\r\n", key_end + 2);
        const std::size_t end = value_end == std::string::npos ? header.size() : value_end + 2;
        const std::string key = header.substr(at, (key_end == std::string::npos ? header.size() : key_end) - at);
        if (keep(key))
            kept += header.substr(at, end - at);
        at = end;
    }
    return kept;
}

} // namespace test_env_detail

// Rewrites the file in place without the pairs whose key starts with "member"; the remaining pairs
// keep their exact bytes.
void forget_member_records(const std::string& path)
{
    write_file(path, test_env_detail::header_pairs_kept(
                         read_file(path), [](const std::string& key) { return key.rfind("member", 0) != 0; }));
}

// Also leaves out the two print keys, matched whole. When `keys` is given, the keys left out are
// added to it in the header's order; null means the caller does not want them.
std::string header_without_records(const std::string& header, std::vector<std::string>* keys)
{
    return test_env_detail::header_pairs_kept(header, [&](const std::string& key) {
        const bool record = key.rfind("member", 0) == 0 || key == "rowprint$" || key == "colprint$";
        if (record && keys)
            keys->push_back(key);
        return !record;
    });
}

// Works on a copy and returns it with one value replaced. Records count from 0. The text is set
// against the right edge of the field and padded with spaces on the left; one that is too wide
// fails the test and is cut, so the table's layout stays intact.
std::string dbf_with_value(std::string table, int record, const std::string& field, const std::string& text)
{
    const auto byte = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(table.at(at)));
    };
    // A dBase header keeps its own length in bytes 8 and 9 and the record length in 10 and 11, low
    // byte first. Field descriptors of 32 bytes follow from byte 32 until a carriage return, each
    // with its width at byte 16.
    const std::size_t header = byte(8) | byte(9) << 8, length = byte(10) | byte(11) << 8;
    // Starts at 1 because a record begins with its deletion flag. With fields of 10 and 20 the
    // header is 97 bytes and a record 31, so the second field of record 2 lies at 97 + 2 x 31 + 11
    // = 170.
    std::size_t offset = 1;
    for (std::size_t at = 32; table.at(at) != '\r'; at += 32) {
        const std::size_t width = byte(at + 16);
        // The closing zero byte is compared too, so DIST does not match a field named DISTANCE.
        if (table.compare(at, field.size() + 1, field + '\0') == 0) {
            EXPECT_LE(text.size(), width) << text << " is wider than field " << field;
            table.replace(header + static_cast<std::size_t>(record) * length + offset, width,
                          std::string(width - std::min(width, text.size()), ' ') + text.substr(0, width));
            return table;
        }
        offset += width;
    }
    ADD_FAILURE() << "no field " << field;
    return table;
}

// Writes the log into the folder, runs the program on it to its end and returns what wait_status
// gives. The output is left in run.out and run.err, which a second replay in the same folder
// overwrites.
int replay_program(const TempFolder& folder, const std::string& name, const std::string& log,
                   const std::vector<std::string>& extra)
{
    const std::string batch = folder.file(name);
    write_file(batch, log);
    std::vector<std::string> args = {"/DIR", folder.str(), "/RUN", batch, "/MUTE"};
    args.insert(args.end(), extra.begin(), extra.end());
    return wait_status(spawn_quorvan(args, folder, "run"));
}

// Closes files and resets the state first, in case something earlier left them in use, and only
// then sets the folders and mode, which the reset would otherwise undo. A fixture that overrides
// this must call it before its own changes to the state.
void ProgramTest::SetUp()
{
    file_close_all();
    reset_program_state();
    set_ui_driver(&ui);
    shell.program_folder = workspace.str();
    shell.application_folder = workspace.str();
    shell.workspace_folder = workspace.str();
    shell.io_mode = io::interactive;
}

void ProgramTest::TearDown()
{
    file_close_all();
    // The driver was registered by address, so it is taken back here before the test's objects go
    // away.
    set_ui_driver(nullptr);
    reset_program_state();
}

// The path and the mode are set before batchfile_set, which takes no arguments and has to find
// them in the shell's state.
void ProgramTest::replay_from_menu(const std::string& body)
{
    const std::string path = workspace.file("batch.flg");
    write_file(path, full_log_header + body);
    shell.input_file_path = path;
    shell.io_mode = io::batch_menu;
    batchfile_set();
}

std::string ProgramTest::report_text()
{
    std::string all;
    for (const std::string& line : project.report_lines)
        all += line + "\n";
    return all;
}

// Opens a log for the code under test to write to through project's file number. Pair it with
// log_close, which closes the file before reading it so that the text is complete.
void ProgramTest::log_open()
{
    project.log_file_name = workspace.file("log.flg");
    project.log_file_number = static_cast<std::int16_t>(file_free());
    file_open(project.log_file_number, project.log_file_name, OpenMode::output);
}

std::string ProgramTest::log_close()
{
    file_close(project.log_file_number);
    // Only the number is cleared; the name is still needed to read the file back.
    project.log_file_number = 0;
    return read_file(project.log_file_name);
}

} // namespace qv::test
