// Unattended runs through the real executable: "/RUN" and "/SHELL" replay a
// Full log without a display, write their report file and exit with 0 only
// when the batch succeeded; a second copy of the program is refused.
#include "platform/dbase.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {
namespace {

using test::spawn_quorvan;
using test::wait_status;

class Unattended : public ::testing::Test {
protected:
    // Copies the fixture log into the test's folder and replays it.
    int replay(const std::string& fixture, const std::string& how, bool mute = true)
    {
        batch = folder.file(fixture);
        fs::copy_file(test::fixture_path("logs/" + fixture), batch);
        std::vector<std::string> args = {"/DIR", folder.str(), how, batch};
        if (mute)
            args.push_back("/MUTE");
        const pid_t pid = spawn_quorvan(args, folder, "run");
        EXPECT_GT(pid, 0);
        return wait_status(pid);
    }
    // The report file's lines after its title and date lines.
    std::vector<std::string> report(const std::string& suffix) const
    {
        const std::string stem = batch.substr(0, batch.size() - 4);
        auto lines = split_crlf(test::read_file(stem + suffix));
        EXPECT_GE(lines.size(), 3u);
        if (lines.size() < 3)
            return {};
        EXPECT_EQ(lines[0], "Quorvan Progress Report " + batch);
        EXPECT_EQ(lines[2], "");
        if (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return {lines.begin() + 3, lines.end()};
    }
    std::string stderr_text(const std::string& tag = "run") const { return test::read_file(folder.file(tag + ".err")); }
    // A copy of a fixture log named `name`.flg, so that the cases of one test
    // keep their reports apart.
    std::string batch_copy(const std::string& name, const std::string& fixture = "replay_ok.flg") const
    {
        const std::string path = folder.file(name + ".flg");
        fs::copy_file(test::fixture_path("logs/" + fixture), path, fs::copy_options::overwrite_existing);
        return path;
    }
    // Runs the program and waits for its exit status.
    int run(const std::vector<std::string>& args, const std::string& tag, const std::string& start_folder = {}) const
    {
        return wait_status(spawn_quorvan(args, folder, tag, start_folder));
    }
    // The "/SHELL" result file: in the workspace, never beside the program.
    std::string result_path() const { return folder.file("Quorvan.shl"); }

    test::TempFolder folder;
    std::string batch;
};

// A file that another process holds at the name of the recent-projects
// list's journal stops no run: the refusal to read the list, naming that
// file for what it is, opens the run's report, and the batch runs.
TEST_F(Unattended, AHeldFileAtTheRecentListsJournalIsReportedAndStopsNoRun)
{
    const std::string held = folder.file(".~QUORVAN.FPL.commit");
    test::write_file(held, "not a journal");
    const int fd = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0); // the spawned program is another process
    batch = folder.file("replay_ok.flg");
    fs::copy_file(test::fixture_path("logs/replay_ok.flg"), batch);
    test::SpawnOptions options;
    options.environment = {"QUORVAN_LOCK_WAIT=0.3"};
    const int status =
        test::wait_status(test::spawn_quorvan({"/DIR", folder.str(), "/RUN", batch, "/MUTE"}, folder, "run", options));
    ::close(fd);
    EXPECT_EQ(status, 0) << stderr_text();
    const std::vector<std::string> lines = report("_run.txt");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("the file " + held), std::string::npos) << lines.front();
    EXPECT_NE(lines.front().find("held by another process"), std::string::npos) << lines.front();
    EXPECT_EQ(lines.front().find("its journal"), std::string::npos) << lines.front();
    EXPECT_EQ(lines.back(), "processed successfully!");
    EXPECT_EQ(test::read_file(held), "not a journal");
}

TEST_F(Unattended, RunReplaysAFullLog)
{
    EXPECT_EQ(replay("replay_ok.flg", "/RUN"), 0) << stderr_text();
    EXPECT_EQ(report("_run.txt"),
              (std::vector<std::string>{"Processing MESSAGE...", "Processing QUESTION...", "Processing REPLY...",
                                        "Break encountered in batch file, Click <Ok> to continue",
                                        "Processing FILE CLOSE SECTION...", "Ready: batchfile " + batch,
                                        "processed successfully!"}));
    // One line on standard error tells a terminal how it went.
    EXPECT_EQ(stderr_text(), "quorvan: Batch file " + batch + " processed successfully; report in " +
                                 batch.substr(0, batch.size() - 4) + "_run.txt\n");
}

// Without a runtime folder named (as under sudo or in a chroot) the run
// still says only its one line, and its libraries make no folder of their
// own in the temporary folder: they are given the program's.
TEST_F(Unattended, WithoutARuntimeFolderARunSaysOnlyItsOneLineAndLeavesNoOtherFolder)
{
    batch = batch_copy("no_runtime");
    const fs::path tmp = folder.path() / "tmp";
    fs::create_directory(tmp);
    test::SpawnOptions options;
    options.environment = {"TMPDIR=" + tmp.string()};
    options.unset = {"XDG_RUNTIME_DIR"};
    EXPECT_EQ(wait_status(spawn_quorvan({"/DIR", folder.str(), "/RUN", batch, "/MUTE"}, folder, "run", options)), 0);
    EXPECT_EQ(stderr_text(), "quorvan: Batch file " + batch + " processed successfully; report in " +
                                 folder.file("no_runtime_run.txt") + "\n");
    std::vector<std::string> made;
    for (const fs::directory_entry& entry : fs::directory_iterator(tmp))
        made.push_back(entry.path().filename().string());
    EXPECT_EQ(made, std::vector<std::string>{"quorvan-" + std::to_string(::geteuid())});
}

TEST_F(Unattended, LogsWithAnyLineEndsReplayAlike)
{
    const std::string crlf_log = test::read_file(test::fixture_path("logs/replay_ok.flg"));
    for (const std::string end : {"\n", "\r"}) {
        std::string log = crlf_log;
        for (std::size_t at = 0; (at = log.find("\r\n", at)) != std::string::npos; at += end.size())
            log.replace(at, 2, end);
        batch = folder.file(end == "\r" ? "cr_only.flg" : "lf_only.flg");
        test::write_file(batch, log);
        const pid_t pid = spawn_quorvan({"/DIR", folder.str(), "/RUN", batch, "/MUTE"}, folder, "run");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(wait_status(pid), 0) << stderr_text();
        EXPECT_EQ(report("_run.txt"),
                  (std::vector<std::string>{"Processing MESSAGE...", "Processing QUESTION...", "Processing REPLY...",
                                            "Break encountered in batch file, Click <Ok> to continue",
                                            "Processing FILE CLOSE SECTION...", "Ready: batchfile " + batch,
                                            "processed successfully!"}))
            << batch;
    }
}

TEST_F(Unattended, RelativeBatchIsTakenFromWhereTheCommandWasTyped)
{
    fs::create_directory(folder.path() / "work");
    batch = folder.file("replay_ok.flg");
    fs::copy_file(test::fixture_path("logs/replay_ok.flg"), batch);
    const pid_t pid =
        spawn_quorvan({"/DIR", folder.file("work"), "/RUN", "replay_ok.flg", "/MUTE"}, folder, "run", folder.str());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_status(pid), 0) << stderr_text();
    EXPECT_EQ(report("_run.txt").back(), "processed successfully!");
}

TEST_F(Unattended, ShellReplaysIgnoringBreaksAndWritesItsResultFile)
{
    const std::string result = result_path();
    EXPECT_EQ(replay("replay_ok.flg", "/SHELL", false), 0) << stderr_text();
    EXPECT_EQ(report("_shell.txt"), (std::vector<std::string>{"Processing MESSAGE...", "Processing QUESTION...",
                                                              "Processing REPLY...", "Processing FILE CLOSE SECTION...",
                                                              "Ready: batchfile " + batch, "processed successfully!"}));
    const std::string stem = batch.substr(0, batch.size() - 4);
    EXPECT_EQ(test::read_file(result),
              "Done processing batch file " + batch + "\r\nResults written in " + stem + "_shell.txt\r\n");
    EXPECT_EQ(stderr_text(), "quorvan: Batch file " + batch + " processed successfully; report in " + stem +
                                 "_shell.txt; result in " + result + "\n");
    // The program's own folder, which it could write, is left alone.
    std::vector<std::string> beside_program;
    for (const auto& entry : fs::directory_iterator(fs::path(test::program_path(folder)).parent_path()))
        beside_program.push_back(entry.path().filename().string());
    EXPECT_EQ(beside_program, std::vector<std::string>{"quorvan"});
}

// A report file that cannot be made or written ends the run as a failure
// that is told on standard error; "/SHELL" writes no result file, which
// would name a report that is not there.
TEST_F(Unattended, UnwritableReportEndsTheRunAsAFailure)
{
    // A report that fills the disk half-way: ReportFile's tests.
    const struct {
        const char* name;
        const char* how;
        bool device; // a link to a device, else a folder stands where the report goes
        const char* error;
    } cases[] = {
        {"run_folder", "/RUN", false, "Path/File access error"},
        {"run_device", "/RUN", true, "Path/File access error"},
        {"shell_folder", "/SHELL", false, "Path/File access error"},
        {"shell_device", "/SHELL", true, "Path/File access error"},
    };
    for (const auto& c : cases) {
        batch = batch_copy(c.name);
        const std::string report =
            folder.file(std::string(c.name) + (c.how == std::string("/RUN") ? "_run.txt" : "_shell.txt"));
        if (c.device)
            fs::create_symlink("/dev/full", report);
        else
            fs::create_directories(fs::path(report) / "inside");
        EXPECT_EQ(run({"/DIR", folder.str(), c.how, batch, "/MUTE"}, c.name), 1) << c.name;
        const std::string err = stderr_text(c.name);
        EXPECT_NE(err.find("Error in batchfile " + batch + ";\r\nprocessing aborted!"), std::string::npos)
            << c.name << "\n"
            << err;
        EXPECT_NE(err.find(std::string(c.error) + ": " + report), std::string::npos) << c.name << "\n" << err;
        EXPECT_EQ(fs::is_symlink(report), c.device) << c.name << ": the report's place is left as it was";
        EXPECT_NE(err.find("quorvan: Batch file " + batch + " failed; report " + report + " could not be written"),
                  std::string::npos)
            << c.name << "\n"
            << err;
        EXPECT_FALSE(fs::exists(result_path())) << c.name;
    }
}

// The result file of an earlier run is gone before anything can stop this
// one, so that a caller never reads it as this run's.
TEST_F(Unattended, ShellRemovesAnEarlierResultEvenWhenItStopsEarly)
{
    batch = batch_copy("replay_ok");
    const struct {
        const char* name;
        std::string dir;
        const char* says;
    } cases[] = {
        {"missing_dir", folder.file("missing"), "Directory defined with /DIR switch not found"},
        {"unwritable_dir", "/proc", "User does not have write access to the directory defined with /DIR switch:"},
        {"long_dir", test::long_folder(folder.file("deep"), 270), "Path too long in /DIR switch:"},
    };
    fs::create_directories(cases[2].dir);
    for (const auto& c : cases) {
        // The result goes to the workspace the run was given: an earlier one
        // there, where one can be, is removed, and none is written elsewhere.
        const std::string earlier = c.dir + "/Quorvan.shl";
        const bool placed = fs::is_directory(c.dir) && c.dir != "/proc";
        if (placed)
            test::write_file(earlier, "Done processing batch file " + batch + "\r\n");
        EXPECT_EQ(run({"/DIR", c.dir, "/SHELL", batch}, c.name), 1) << c.name << "\n" << stderr_text(c.name);
        EXPECT_NE(stderr_text(c.name).find(c.says), std::string::npos) << stderr_text(c.name);
        if (placed) {
            EXPECT_FALSE(fs::exists(earlier)) << c.name;
        }
        EXPECT_FALSE(fs::exists(result_path())) << c.name;
        EXPECT_FALSE(fs::exists(fs::path(test::program_path(folder)).parent_path() / "Quorvan.shl")) << c.name;
    }
}

// A result file that cannot be written is told on standard error and the
// run fails, though the batch itself went well. A link at a name beside it
// that a writer could have used is never written through.
TEST_F(Unattended, UnwritableResultFileEndsTheRunAsAFailure)
{
    const std::string result = result_path();
    fs::create_directories(fs::path(result) / "inside");
    batch = batch_copy("result_folder");
    EXPECT_EQ(run({"/DIR", folder.str(), "/SHELL", batch}, "result_folder"), 1);
    const std::string err = stderr_text("result_folder");
    EXPECT_NE(err.find("Result file " + result + " could not be written:"), std::string::npos) << err;
    EXPECT_NE(err.find("Path/File access error"), std::string::npos) << err;
    EXPECT_EQ(report("_shell.txt").back(), "processed successfully!");
    for (const auto& [name, bytes] : test::folder_files(folder.str()))
        EXPECT_FALSE(name.starts_with(".~w")) << "no temporary file is left: " << name;
    fs::remove_all(result);

    const std::string kept = folder.file("kept.txt");
    test::write_file(kept, "kept\n");
    fs::create_symlink(kept, result + ".tmp");
    batch = batch_copy("result_link");
    EXPECT_EQ(run({"/DIR", folder.str(), "/SHELL", batch}, "result_link"), 0) << stderr_text("result_link");
    EXPECT_EQ(test::read_file(kept), "kept\n");
    EXPECT_TRUE(fs::is_symlink(result + ".tmp"));
    EXPECT_TRUE(test::read_file(result).starts_with("Done processing batch file " + batch)) << test::read_file(result);
}

// An output folder the program may not write in is what the message names:
// never the workspace and the run's report, nor the input that was read
// last. Nothing in the workspace changes.
TEST_F(Unattended, AnOutputFolderThatCannotBeWrittenIsNamed)
{
    dbase::TableWriter w(
        folder.file("ZONES001.DBF"),
        {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2), dbase::numeric_field("Y", 8, 2)});
    w.append({std::string("A"), 0.0, 0.0});
    w.append({std::string("B"), 3.0, 4.0});
    w.commit();
    test::write_file(folder.file("points.bna"), "\"A\",\"\",1\r\n1,2\r\n\"B\",\"\",1\r\n3,4\r\n");

    // A folder without write permission; root writes in it all the same, so
    // then a folder of the kernel's that takes no file from anyone.
    std::string output = folder.file("readonly");
    fs::create_directory(output);
    fs::permissions(output, fs::perms::owner_read | fs::perms::owner_exec);
    const auto takes_files = [](const std::string& dir) {
        const std::string probe = dir + "/probe";
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
        fs::remove(probe);
        return true;
    };
    if (takes_files(output))
        output = "/sys";
    if (!fs::is_directory(output) || takes_files(output))
        GTEST_SKIP() << "no folder here refuses a new file";

    const auto key = [](const std::string& name, const std::string& value) {
        return "     # " + name + "\r\n        " + value + "\r\n";
    };
    const auto section = [](const std::string& name, const std::string& body) {
        return "# BEGIN " + name + " SECTION\r\n" + body + "# END " + name + " SECTION\r\n";
    };
    const auto open = [&](const std::string& option) {
        return section("FILE OPEN",
                       key("FILE OPEN OPTION:", option) + key("FILE NAME:", "ZONES001.DBF") + key("FOLDER NAME:", "."));
    };
    const struct {
        const char* name;
        std::string body;
        const char* output_file; // as the message names it
    } cases[] = {
        {"airline",
         open("open origin file") + open("open destination file") +
             section("CREATE AIRLINE DISTANCE TABLE",
                     key("SHORTEST DISTANCE:", ".5") + key("IMPEDANCE UNIT:", "Meters") +
                         key("FOLDER OUTPUT FILE:", output) + key("NAME OUTPUT FILE:", "NEW.010")),
         "NEW.011"},
        {"points",
         section("FILE CONVERSION", key("CONVERT OPTION:", "bna -> quorvan") + key("INPUT FOLDER:", ".") +
                                        key("INPUT FILE:", "points.bna") + key("OUTPUT FOLDER:", output) +
                                        key("OUTPUT FILE:", "NEWPTS.DBF") + key("OUTPUT FILE MODE:", "Overwrite") +
                                        key("OBJECT TYPE:", "point")),
         "NEWPTS01.DBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = test::folder_files(folder.str());
        batch = folder.file(std::string(c.name) + ".flg");
        test::write_file(batch, test::full_log_header + c.body);
        EXPECT_EQ(run({"/DIR", folder.str(), "/RUN", batch, "/MUTE"}, c.name), 1);
        const std::string text = test::read_file(folder.file(std::string(c.name) + "_run.txt"));
        EXPECT_NE(text.find("Either drive " + output + " is WRITE-protected, or file\r\n" + output + "/" +
                            c.output_file + " is in use by another application"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("drive " + folder.str() + " "), std::string::npos) << text;
        EXPECT_EQ(text.find("Programming error"), std::string::npos) << text;
        auto after = test::folder_files(folder.str());
        for (const std::string own : {".flg", "_run.txt", ".out", ".err"})
            after.erase(c.name + own);
        EXPECT_EQ(after, before);
    }
    fs::permissions(folder.file("readonly"), fs::perms::owner_all);
}

// Paths whose first folder spells a switch are batch files and folders, not
// switches: "/SHELL /run/..." is no "/RUN" replay.
TEST_F(Unattended, BatchUnderAFolderNamedLikeASwitch)
{
    const fs::path under_run = fs::path("/run") / ("quorvan-test-" + std::to_string(::getpid()));
    // Removed however the test ends, a copy that throws included.
    struct Removed {
        fs::path path;
        ~Removed()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } const removed{under_run};
    std::error_code ec;
    fs::create_directories(under_run / "x", ec);
    if (ec)
        GTEST_SKIP() << "no folder can be made under /run";
    batch = (under_run / "x" / "demo.flg").string();
    fs::copy_file(test::fixture_path("logs/replay_ok.flg"), batch);
    const int status = run({"/DIR", folder.str(), "/SHELL", batch}, "run");
    const std::string result = test::read_file(result_path());
    const bool shell_report = fs::exists(under_run / "x" / "demo_shell.txt");
    EXPECT_EQ(status, 0) << stderr_text();
    EXPECT_EQ(result.rfind("Done processing batch file " + batch + "\r\n", 0), 0u) << result;
    EXPECT_TRUE(shell_report);
}

// "/DIR" relative to where the command was typed.
TEST_F(Unattended, RelativeDirIsTakenFromTheStartFolder)
{
    fs::create_directories(folder.path() / "start" / "relws");
    fs::create_directories(folder.path() / "start" / "ws");
    fs::create_directories(folder.path() / "ws");
    batch = batch_copy("replay_ok");
    for (const char* dir : {"relws", "./ws", "../ws"}) {
        EXPECT_EQ(run({"/DIR", dir, "/RUN", batch, "/MUTE"}, "run", folder.file("start")), 0) << dir << "\n"
                                                                                              << stderr_text();
        EXPECT_EQ(report("_run.txt").back(), "processed successfully!") << dir;
    }
}

// A project file holds the workspace in 256 characters, its separator
// included: a longer "/DIR" folder is refused before the batch starts, and
// the folder keeps every file as it was.
TEST_F(Unattended, DirLongerThanAProjectFileHoldsIsRefused)
{
    const std::string start = folder.file("start");
    const struct {
        const char* name;
        std::size_t length; // of the folder, full and without its separator
        bool relative;      // given relative to the start folder
    } cases[] = {
        {"at_the_limit", 255, false},
        {"one_over", 256, false},
        {"nested_deep", 270, false},
        {"relative", 270, true},
    };
    for (const auto& c : cases) {
        const std::string dir = test::long_folder(start + "/" + c.name, c.length);
        fs::create_directories(dir);
        batch = dir + "/replay_ok.flg";
        fs::copy_file(test::fixture_path("logs/replay_ok.flg"), batch);
        test::write_file(dir + "/keep.tyd", "left by an earlier session");
        const auto before = test::folder_files(dir);

        const std::string given = c.relative ? dir.substr(start.size() + 1) : dir;
        const int status = run({"/DIR", given, "/RUN", batch, "/MUTE"}, c.name, start);
        const std::string err = stderr_text(c.name);
        const std::string refusal = "Path too long in /DIR switch:\r\n" + dir + "/\r\nhas " +
                                    std::to_string(c.length + 1) +
                                    " characters; a project file holds paths of up to 256";
        if (c.length + 1 <= 256) {
            EXPECT_EQ(status, 0) << c.name << "\n" << err;
            EXPECT_EQ(err.find("Path too long"), std::string::npos) << c.name << "\n" << err;
            EXPECT_EQ(report("_run.txt").back(), "processed successfully!") << c.name;
            continue;
        }
        EXPECT_EQ(status, 1) << c.name << "\n" << err;
        EXPECT_NE(err.find(refusal), std::string::npos) << c.name << "\n" << err;
        EXPECT_EQ(test::folder_files(dir), before) << c.name << ": no report, no work file, nothing removed";
    }
}

TEST_F(Unattended, HaltsEndWithAFailureAndTheHaltMessage)
{
    const struct {
        const char* fixture;
        const char* halted_in;
        const char* reason;
        const char* detail = nullptr; // the halted section when not given
    } cases[] = {
        {"unknown_section.flg", "FLY TO THE MOON SECTION", "Unknown section in batch file:"},
        {"truncated_section.flg", "FILE CONVERSION SECTION", "Batch file ends inside section:"},
        {"unclosed_reply.flg", "REMOVE FIELDS SECTION", "Block not closed in batch file:", "# BEGIN REPLY"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(replay(c.fixture, "/RUN"), 1) << c.fixture << "\n" << stderr_text();
        const auto lines = report("_run.txt");
        ASSERT_GE(lines.size(), 7u) << c.fixture;
        const std::vector<std::string> halt(lines.end() - 7, lines.end());
        EXPECT_EQ(halt, (std::vector<std::string>{std::string(40, '!'), "Batch processing of file:", batch,
                                                  std::string("Halted in: ") + c.halted_in,
                                                  "Due to the following error:", c.reason,
                                                  c.detail ? c.detail : c.halted_in}))
            << c.fixture;
        EXPECT_NE(stderr_text().find("quorvan: Batch file " + batch + " halted in " + c.halted_in + "; report in " +
                                     batch.substr(0, batch.size() - 4) + "_run.txt\n"),
                  std::string::npos)
            << stderr_text();
    }
}

TEST_F(Unattended, OldEditionsAndIncrementalLogsAreRefused)
{
    EXPECT_EQ(replay("old_edition.flg", "/RUN"), 1);
    const auto lines = report("_run.txt");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "processing aborted!");
    EXPECT_NE(test::read_file(batch.substr(0, batch.size() - 4) + "_run.txt").find("made with Quorvan 6.5 or earlier"),
              std::string::npos);

    EXPECT_EQ(replay("incremental.flg", "/RUN"), 1);
    EXPECT_NE(stderr_text().find("Batch file defined with /RUN or /SHELL switch must be a 'Full' logfile"),
              std::string::npos)
        << stderr_text();
}

// A log that is not there or is no Full log replays nothing and ends with
// the one closing line, as every other unattended ending does.
TEST_F(Unattended, UnplayableLogEndsWithTheOneLine)
{
    const struct {
        const char* name;
        std::string log;
        const char* says;
    } cases[] = {
        {"missing", folder.file("missing.flg"), "Batch file defined with /RUN or /SHELL switch not found"},
        {"incremental", batch_copy("incremental", "incremental.flg"),
         "Batch file defined with /RUN or /SHELL switch must be a 'Full' logfile"},
    };
    for (const auto& c : cases) {
        for (const char* how : {"/RUN", "/SHELL"}) {
            EXPECT_EQ(run({"/DIR", folder.str(), how, c.log, "/MUTE"}, c.name), 1) << c.name << " " << how;
            EXPECT_EQ(stderr_text(c.name), std::string("quorvan: ") + c.says + ": " + c.log + "\n")
                << c.name << " " << how;
        }
    }
}

// Whether some process holds the program's lock in `runtime`.
bool lock_held(const std::string& runtime)
{
    const int fd = ::open((runtime + "/quorvan.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd); // releases the lock if this test took it
    return held;
}

TEST_F(Unattended, SecondCopyIsRefused)
{
    fs::copy_file(test::fixture_path("logs/replay_ok.flg"), folder.file("replay_ok.flg"));
    pid_t first = spawn_quorvan({"/DIR", folder.str()}, folder, "first");
    ASSERT_GT(first, 0);
    // Wait until the first copy holds the lock; a start that met this test's
    // own look at the lock is started again.
    bool held = false;
    for (int attempt = 0; attempt < 1500 && !held; ++attempt) {
        int status = 0;
        if (waitpid(first, &status, WNOHANG) == first)
            first = spawn_quorvan({"/DIR", folder.str()}, folder, "first");
        held = lock_held(folder.file("runtime"));
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(held) << test::read_file(folder.file("first.err"));
    // A "/SHELL" copy that stops there leaves no result file of an earlier
    // run behind.
    test::write_file(result_path(), "Done processing batch file " + folder.file("replay_ok.flg") + "\r\n");
    const pid_t second =
        spawn_quorvan({"/DIR", folder.str(), "/SHELL", folder.file("replay_ok.flg")}, folder, "second");
    EXPECT_EQ(wait_status(second), 1);
    kill(first, SIGTERM);
    wait_status(first);
    EXPECT_NE(test::read_file(folder.file("second.err")).find("Only one instance of Quorvan can run at the time."),
              std::string::npos)
        << test::read_file(folder.file("second.err"));
    EXPECT_FALSE(fs::exists(folder.file("replay_ok_shell.txt"))) << "the refused copy replayed nothing";
    EXPECT_FALSE(fs::exists(result_path()));
}

// What stands at the log's name and is no plain file is refused as what it
// is, the log named once, never by a crash or a wait. (A folder was said to
// be "not found" before: a folder that is there is no missing log.)
TEST_F(Unattended, ALogThatIsNoPlainFileIsRefusedAsWhatItIs)
{
    fs::create_directories(folder.file("logs.flg"));
    fs::create_symlink("loop.flg", folder.file("loop.flg"));
    fs::create_symlink("nowhere.flg", folder.file("gone.flg"));
    ASSERT_EQ(mkfifo(folder.file("piped.flg").c_str(), 0600), 0);
    const struct {
        const char* name;
        const char* what;
    } cases[] = {
        {"logs", "a folder"}, {"loop", "a link loop"}, {"gone", "a link to nothing"}, {"piped", "a FIFO"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string batch = folder.file(std::string(c.name) + ".flg");
        EXPECT_EQ(test::wait_status_within(
                      spawn_quorvan({"/DIR", folder.str(), "/RUN", batch, "/MUTE"}, folder, c.name), 60),
                  1);
        EXPECT_EQ(stderr_text(c.name), std::string("quorvan: Batch file defined with /RUN or /SHELL switch is ") +
                                           c.what + ", not a plain file: " + batch + "\n");
    }
    EXPECT_TRUE(fs::is_directory(folder.file("logs.flg")));
    EXPECT_TRUE(fs::is_fifo(folder.file("piped.flg")));
}

} // namespace
} // namespace qv
