// The run's own files are held while they are in use, by the project's list
// of held files that every write asks: the log being recorded at the window,
// the report of a run without one, the log being replayed. Each is refused
// to every writer in its own words, and written again once it is let go.
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "project/state.h"
#include "shell/outputrule.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <string>

namespace qv {
namespace {

class HeldRunFiles : public test::ProgramTest {};

// Replaces `name` of the workspace; the refusal, or "" when written.
std::string replaced(const test::TempFolder& folder, const char* name)
{
    try {
        file_replace(folder.file(name), "an output");
        return {};
    } catch (const RunError& e) {
        return e.what();
    }
}

TEST_F(HeldRunFiles, TheLogsAndTheReportInUseAreHeldAndLetGoAfter)
{
    const std::string ws = workspace.str() + "/";
    // The log recorded at the window, and a run's report without one.
    for (const bool windowless : {false, true}) {
        SCOPED_TRACE(windowless ? "a run's report" : "the window's log");
        log_open();
        shell.io_mode = windowless ? io::batch_windowless : io::logging;
        const std::string held = test::read_file(workspace.file("log.flg"));
        EXPECT_NE(replaced(workspace, "LOG.FLG")
                      .find("it would replace " + ws + "log.flg, " +
                            (windowless ? "the run's report" : "the log being recorded")),
                  std::string::npos);
        EXPECT_EQ(test::read_file(workspace.file("log.flg")), held);
        log_close();
        shell.io_mode = io::interactive;
        EXPECT_EQ(replaced(workspace, "log.flg"), "");
    }
    // The log replayed, held while its replay runs.
    test::write_file(workspace.file("case.flg"), "the log");
    project.batch_file_path = workspace.file("case.flg");
    project.batch_file_number = 7;
    EXPECT_NE(replaced(workspace, "./case.flg").find("it would replace " + ws + "case.flg, the log being replayed"),
              std::string::npos);
    EXPECT_EQ(test::read_file(workspace.file("case.flg")), "the log");
    project.batch_file_number = 0;
    EXPECT_EQ(replaced(workspace, "case.flg"), "");
}

} // namespace
} // namespace qv
