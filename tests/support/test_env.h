// What every test starts from: program state reset, a scripted ui driver
// in place, and a temporary folder of its own as workspace.
#pragma once

#include "platform/scripted_ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#define QUORVAN_FIXTURES (::qv::test::fixtures_folder())
#define QUORVAN_EXECUTABLE (::qv::test::executable_path())
#define QUORVAN_SCREENSHOTS (::qv::test::screenshots_folder())

namespace qv::test {

// Sets an environment variable for the life of the scope (a null value
// unsets it), and then puts back what was there: the old value, or no
// variable at all.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentValue()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Where the fixtures, the program and the pictures for a person to look at
// are. Only the support library is compiled with these paths, so that the
// test objects are the same in every clone and a clone in another folder
// finds them in the compiler cache.
const char* fixtures_folder();
const char* executable_path();
const char* screenshots_folder();

// Runs `body` in a forked child acting as the user and group `id` (a shared
// folder's other user); what it returns, empty when all went as it should,
// comes back. Nothing when this process cannot act as another user (only
// root can).
std::optional<std::string> as_user(unsigned id, const std::function<std::string()>& body);
// Runs `body` in a forked child that is killed after `seconds`: what it
// returns (or "threw: " and what it threw), none when it had not ended by
// then. A test of what must not wait fails instead of hanging.
std::optional<std::string> in_child_within(int seconds, const std::function<std::string()>& body);
// What may stand at a name where a plain file is read or written: a FIFO,
// a link to a device, a folder and, with `link_loop`, a link to itself;
// `what` names it as a refusal does ("a FIFO"), `plant` puts it at a path.
struct NotPlainFile {
    const char* what;
    std::function<void(const std::string&)> plant;
};
std::vector<NotPlainFile> not_plain_files(bool link_loop = true);
// All of `text` to the descriptor `fd`; all that `fd` gives until its end:
// a forked child's answer through a pipe.
void write_all(int fd, const std::string& text);
std::string read_all(int fd);
// Lets every user pass through `folder` and the folders above it up to the
// test process's private folder (search only), so that as_user reaches it.
void let_users_through(const std::filesystem::path& folder);
// Ids of two users with no rights of root and none of each other's.
constexpr unsigned runner_id = 65534, other_id = 65533;

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// How many folders this process's change queues watch now, as the kernel
// lists them.
int folders_watched();
// The lines, each ended by CR LF as the program's text files are.
// Whether the system's python3 imports `module`; the independent checks
// that need one skip without it.
inline bool python_module_present(const std::string& module)
{
    return std::system(("/usr/bin/python3 -c 'import " + module + "' >/dev/null 2>&1").c_str()) == 0;
}
// The checksum a commit seals a journal or marker with (FNV-1a, 64 bits, in
// 16 hex digits).
inline std::string journal_checksum(const std::string& bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    char seal[17];
    std::snprintf(seal, sizeof seal, "%016llx", static_cast<unsigned long long>(hash));
    return seal;
}
// A journal's or marker's text sealed as a commit seals it, so that a
// crafted one is whole and only what it names can refuse it.
inline std::string journal_sealed(const std::string& body)
{
    return body + "S " + journal_checksum(body) + "\n";
}

inline std::string crlf_lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}
std::string fixture_path(const std::string& name);
// Every file of `folder`, hidden ones too, by name with its bytes: what a
// failed, refused or killed command must leave as it found it.
std::map<std::string, std::string> folder_files(const std::string& folder);
// Expects every file of `folder` but the run's own (`own`) to be as in
// `before`, byte for byte, and no file added but the run's own.
void expect_files_as_they_were(const std::string& folder, const std::map<std::string, std::string>& before,
                               const std::function<bool(const std::string&)>& own);
// The bytes of the dBASE table `table` with the value of `field` in record
// `record` (0-based, in stored order) replaced by `text`, right-aligned in
// the field's width: a damaged value no writer would store. Read from the
// header's own bytes, without the program's table engine.
std::string dbf_with_value(std::string table, int record, const std::string& field, const std::string& text);
// The distance table header at `path` without what it records of its
// members, as an older build wrote it: for a test that changes a member's
// bytes by hand to meet the reader that finds that change.
void forget_member_records(const std::string& path);
// A header's text without what it records of its locations and members,
// and the keys of those records in order.
std::string header_without_records(const std::string& header, std::vector<std::string>* keys = nullptr);
// A path of `length` characters in all: `base` and nested folders of up to
// 50 characters each under it (made by the caller).
std::string long_folder(const std::string& base, std::size_t length);
// Whether `text` holds `part` wherever a message's layout broke its long
// lines (at a blank, which it drops, after a "/" or inside a word), as a
// long temporary folder in a path moves the breaks: both are compared
// without their blanks and line breaks.
bool holds_across_breaks(const std::string& text, const std::string& part);
// The sample project's maps and log (region.flg), copied into `folder`.
void sample_copy(const TempFolder& folder);
// The log `name` of the fixtures' logs/ folder with "@WORKSPACE@" standing for
// `folder`, so that a replay finds the files a test put there.
std::string fixture_log(const std::string& name, const TempFolder& folder);
// Whether `got` equals the fixture file `name`. With QUORVAN_UPDATE_GOLDEN=1
// in the environment a file that differs (or is missing) is rewritten from
// `got` and the comparison still fails, asking for the difference to be
// reviewed before the next run passes.
::testing::AssertionResult matches_golden(const std::string& got, const std::string& name);
// The same for the golden file at `path`.
::testing::AssertionResult matches_golden_file(const std::string& got, const std::string& path);

// The program as the runs of `folder` start it: a link (or copy) in
// `folder`/bin, so that a run that wrote beside itself would be seen doing so.
std::string program_path(const TempFolder& folder);
// Starts the real program (program_path) with `args` and no display, its
// standard output and error in `<tag>.out` and `<tag>.err` of `folder`, with
// a lock folder of its own there (`runtime`), so that runs of other tests
// never meet this one's; `start_folder` is its current folder when given.
// The process id, or -1.
int spawn_quorvan(const std::vector<std::string>& args, const TempFolder& folder, const std::string& tag,
                  const std::string& start_folder = {});
// The screen a spawned program sees: Qt's offscreen platform (as above),
// the display of the test's own environment if any (no platform named), or
// none at all.
enum class Screen { offscreen, inherited, none };
struct SpawnOptions {
    std::string start_folder;
    Screen screen = Screen::offscreen;
    std::vector<std::string> environment; // "NAME=value", in place of the inherited (or the lock folder's) value
    std::vector<std::string> unset;       // names the program is started without
};
int spawn_quorvan(const std::vector<std::string>& args, const TempFolder& folder, const std::string& tag,
                  const SpawnOptions& options);
// Waits for the process; its exit status (128 + signal when killed), or -1.
int wait_status(int pid);
// The same, but the process is killed after `seconds`, and -2 returned: a
// run that waits on a FIFO fails its test instead of hanging it.
int wait_status_within(int pid, int seconds);
// Writes `log` as `name` in `folder` and replays it through the real program
// with `folder` as workspace ("/DIR folder /RUN log /MUTE", then `extra`);
// the run's exit status. Its output is in run.out and run.err of `folder`.
int replay_program(const TempFolder& folder, const std::string& name, const std::string& log,
                   const std::vector<std::string>& extra = {});

inline constexpr const char* full_log_header = "# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n";

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replays `body` after a Full log's header as a batch chosen from the
    // menu (batch.flg of the workspace); the report stays in project.report_lines.
    void replay_from_menu(const std::string& body);
    // The report's lines, each ended by "\n".
    static std::string report_text();
    // Opens log.flg of the workspace as the program's log file; log_close
    // closes it and gives what was written.
    void log_open();
    static std::string log_close();

    ScriptedUi ui;
    TempFolder workspace;
};

} // namespace qv::test
