// BNA cleaning from the menu with a log open: the options dialog, the output
// file, and the log replayed by the real program to the same file, also with
// randomised coordinates under a fixed seed.
#include "bna/cleanbna.h"
#include "bna/state.h"
#include "convert/convert.h"
#include "platform/files.h"
#include "project/state.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Areas with an island, a retracing line and a line of several points.
constexpr const char* input = "\"Isle\",11\r\n0,0\r\n0,10\r\n10,10\r\n10,0\r\n0,0\r\n"
                              "20,0\r\n20,10\r\n30,10\r\n30,0\r\n20,0\r\n0,0\r\n"
                              "\"Isle\",5\r\n40,0\r\n40,10\r\n50,10\r\n50,0\r\n40,0\r\n"
                              "\"Back\",-5\r\n0,0\r\n1,0\r\n2,0\r\n1,0\r\n0,0\r\n"
                              "\"Road\",-4\r\n0,0\r\n5,5\r\n7,5\r\n9,9\r\n";

class CleanReplay : public test::ProgramTest {};

TEST_F(CleanReplay, ACleaningReplaysToTheSameOutput)
{
    test::write_file(workspace.file("in.bna"), input);
    project.log_file_name = workspace.file("clean.flg");
    test::write_file(project.log_file_name, test::full_log_header);
    project.log_file_number = static_cast<std::int16_t>(file_free());
    file_open(project.log_file_number, project.log_file_name, OpenMode::append);
    shell.io_mode = io::logging;
    shell.command_line = "/FIX 5";

    ui.queue_file(workspace.file("in.bna"));
    ui.queue_form("QuorClean", [](ModalForm& form) {
        auto& clean = static_cast<QuorCleanForm&>(form);
        clean.view().nodes_only = true;
        clean.view().halve = true;
        clean.view().unique = true;
        clean.ChkRnd_Click(true);
        clean.view().x_deviation = "0.25";
        clean.view().y_deviation = "0.5";
        clean.OK_Click();
    });
    ui.queue_file(workspace.file("out.bna"));
    MainFileClea_Go();
    ASSERT_EQ(shell.abort_flag, 0);
    file_close(project.log_file_number);
    project.log_file_number = 0;
    const std::string log = test::read_file(project.log_file_name);
    EXPECT_NE(log.find("# NODES ONLY:\r\n        YES\r\n     # HALVE RETRACING LINES:\r\n        YES\r\n"),
              std::string::npos)
        << log;
    const std::string made = test::read_file(workspace.file("out.bna"));
    // Two islands and unique labels; lines reduced to their ends.
    EXPECT_NE(made.find("\"Isle-1\",\"Isle\",5\r\n"), std::string::npos) << made;
    EXPECT_NE(made.find("\"Isle-2\",\"Isle\",5\r\n"), std::string::npos) << made;
    EXPECT_NE(made.find("\"Road\",\"Road\",-2\r\n"), std::string::npos) << made;

    // The replay starts with every option off: the log sets them all.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        fs::remove(workspace.file("out.bna"));
        const int status = test::wait_status(test::spawn_quorvan(
            {"/DIR", workspace.str(), "/RUN", workspace.file("clean.flg"), "/MUTE", "/FIX", "5"}, workspace, "run"));
        const std::string report = test::read_file(workspace.file("clean_run.txt"));
        ASSERT_EQ(status, 0) << test::read_file(workspace.file("run.err")) << report;
        EXPECT_NE(report.find("processed successfully!"), std::string::npos) << report;
        EXPECT_EQ(test::read_file(workspace.file("out.bna")), made);
    }
}

} // namespace
} // namespace qv
