// The report file of a window-less run: a file that cannot be made, or that
// fails half-way, is given up and told outside the report, and the run can
// no longer succeed.
#include "project/report.h"

#include "project/state.h"
#include "shell/iomode.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "support/test_env.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {
namespace {

class ReportFile : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        shell.io_mode = io::batch_windowless;
        project.batch_file_path = workspace.file("b.flg");
        report = workspace.file("b_shell.txt");
    }
    std::string report;
};

TEST_F(ReportFile, OneThatCannotBeMadeLeavesNothingOpen)
{
    fs::create_directories(fs::path(report) / "inside");
    EXPECT_THROW(report_file_create(report), RunError);
    EXPECT_EQ(project.log_file_number, 0);
    EXPECT_TRUE(project.report_file_failed);
    EXPECT_EQ(file_free(), 1) << "no file number stays taken";
}

TEST_F(ReportFile, OneThatFailsHalfWayIsGivenUpAndToldOnce)
{
    report_file_create(report);
    report_add("first");
    EXPECT_FALSE(project.report_file_failed);
    // The disk fills: every later line of the report's descriptor goes to a
    // full device.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_GE(::dup2(full, ::fileno(file_handle(project.log_file_number))), 0);
    ::close(full);
    project.batch_file_number = 1; // messages of a running batch go to its report
    message_wait("A message while the batch runs", kind::done);
    report_add("second");
    EXPECT_TRUE(project.report_file_failed);
    EXPECT_EQ(project.log_file_number, 0);
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "Progress report " + report + " could not be written:\r\nZorvel error:  61 - Disk full: " + report);

    fs::remove(report);
    report_file_create(report);
    EXPECT_FALSE(project.report_file_failed) << "a new report starts sound";
    EXPECT_EQ(test::read_file(report).substr(0, 24), "Quorvan Progress Report ");
}

// The report is made anew at its name: another name of the file that stood
// there keeps its bytes, and the report's lines go on through the file it
// made, whatever is put at its name meanwhile (a link to another file, a
// plain file of another), which receives nothing.
TEST_F(ReportFile, IsMadeAnewAndWrittenOnlyThroughTheFileItMade)
{
    const std::string import_file = workspace.file("import.bna");
    test::write_file(import_file, "\"A\",1\r\n1,2\r\n");
    fs::create_hard_link(import_file, report);
    report_file_create(report);
    report_add("first");
    EXPECT_EQ(test::read_file(import_file), "\"A\",1\r\n1,2\r\n");
    EXPECT_FALSE(fs::equivalent(import_file, report));
    EXPECT_EQ(fs::hard_link_count(import_file), 1u);

    const std::string moved = workspace.file("moved.txt"), kept = workspace.file("kept.txt");
    test::write_file(kept, "kept\n");
    const struct {
        const char* what;
        std::function<void()> swap;
    } swaps[] = {
        {"a link to another file", [&] { fs::create_symlink(kept, report); }},
        {"a plain file of another", [&] { test::write_file(report, "another's\n"); }},
    };
    std::string lines = "first\r\n";
    for (const auto& swap : swaps) {
        SCOPED_TRACE(swap.what);
        fs::rename(report, moved);
        swap.swap();
        report_add(std::string("after ") + swap.what);
        lines += std::string("after ") + swap.what + "\r\n";
        EXPECT_EQ(test::read_file(kept), "kept\n");
        EXPECT_EQ(test::read_file(report), fs::is_symlink(report) ? "kept\n" : "another's\n");
        const std::string written = test::read_file(moved);
        EXPECT_TRUE(written.starts_with("Quorvan Progress Report ")) << written;
        EXPECT_TRUE(written.ends_with(lines)) << written;
        fs::remove(report);
        fs::rename(moved, report);
    }
    EXPECT_FALSE(project.report_file_failed);
}

} // namespace
} // namespace qv
