// Breaks in batch and model runs.
#include "project/batchfile.h"

#include "project/report.h"
#include "project/state.h"
#include "shell/cmdline.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/trace.h"
#include "platform/ui_driver.h"

#include <cmath>

namespace qv {

namespace breaks_detail {
namespace {
// Waits until Resume or Abort on the report window; the picture blinks with
// a period of one second. Without a report window that could end the wait,
// the break asks in a box instead of waiting for nobody.
void wait_for_resume()
{
    UiDriver& ui = ui_driver();
    // The buttons that end the wait sit on the report window, so without them a box stands in. Ok
    // gives abort_flag 0, another answer gives -1.
    if (!project.report_buttons) {
        const int answer = ui.ask_question(std::string("Break encountered in batch file, Click <Ok> to continue") +
                                               crlf + "or <Cancel> to abort the run",
                                           reply::style_ok_cancel, std::string(product_name) + " Break");
        shell.abort_flag = answer == reply::ok ? 0 : -1;
        // Break_BF_effe counts a break as aborted only when the caption reads as abort and
        // abort_flag is set, so the box has to set both.
        if (shell.abort_flag)
            project.report_ok_caption = "&Abort";
        return;
    }
    double since = ui.timer();
    // -1 marks the wait as running; the loop ends when the value changes during a yield.
    // abort_flag is cleared first so that an old value is not read as an answer.
    project.batch_paused = -1;
    shell.abort_flag = 0;
    while (project.batch_paused == -1) {
        if (ui.yield() == 0)
            break; // every window is gone: nobody can press Resume
        // The absolute value covers a timer that drops back: the difference is then large, and the
        // period starts anew at once instead of freezing the picture.
        const double t = std::fabs(ui.timer() - since);
        project.report_picture_visible = t < 0.5;
        if (t > 1)
            since = ui.timer();
    }
    project.batch_paused = 0;
}
} // namespace
} // namespace breaks_detail

void Break_BF_effe(const std::string& text)
{
    guarded("Break_BF_effe", [&] {
        // These runs pass a break without a report line or a wait, and model_abort_flag keeps its
        // value.
        if (switch_present(Switch::SHELL) || (switch_present(Switch::TRACE) && shell.io_mode == io::batch_menu))
            return;
        project.model_abort_flag = 0;
        int mode = shell.io_mode;
        // The saved mode counts when it is at least 2 and below the current one: with 13 now and 4
        // saved, the break is handled as in mode 4; a saved 0 is ignored.
        if (shell.io_mode_saved >= 2 && shell.io_mode_saved < shell.io_mode)
            mode = shell.io_mode_saved;
        const std::string blanks(static_cast<std::size_t>(project.report_indent), ' ');
        switch (mode) {
        case io::batch_menu: report_add(blanks + "#Break# in batchfile; processing" + text + " interrupted..."); break;
        case io::batch_windowless: {
            if (!switch_present(Switch::RUN))
                return;
            const std::string message = "Break encountered in batch file, Click <Ok> to continue";
            // "/MUTE" runs wait for nobody: the break is only reported.
            if (switch_present(Switch::MUTE)) {
                report_add(blanks + message);
                return;
            }
            // While the box is up the run looks interactive: with both file numbers at 0, no log
            // or batch counts as open. All three values are put back afterwards, so the replay
            // goes on with the same files.
            const std::int16_t log_number = project.log_file_number;
            const std::int16_t batch_number = project.batch_file_number;
            const std::int16_t saved_mode = shell.io_mode;
            shell.io_mode = io::interactive;
            project.log_file_number = 0;
            project.batch_file_number = 0;
            statusbar_change(prompt::ok_to_continue);
            message_wait(message, kind::ok);
            statusbar_change(prompt::wait);
            project.log_file_number = log_number;
            project.batch_file_number = batch_number;
            shell.io_mode = saved_mode;
            return;
        }
        case 7:
        case 8: return;
        case 3:
        case 5: report_add(blanks + "Processing interrupted to view " + text + ". Hit resume to continue"); break;
        default: break;
        }
        statusbar_change(prompt::resume);
        project.report_resume_visible = true;
        project.report_picture_visible = true;
        breaks_detail::wait_for_resume();
        // Resume leaves 0 here. An abort_flag alone is not enough; the button's caption must read
        // as abort too.
        project.model_abort_flag = caption2command(project.report_ok_caption) == "abort" && shell.abort_flag
                                       ? std::int16_t{-1}
                                       : std::int16_t{0};
        if (project.report_loaded) {
            project.report_resume_visible = false;
            project.report_picture_visible = false;
        }
        // Takes out the last report line, where the notice of the interruption was added: with 12
        // lines, index 11. The test for an empty report keeps size() - 1 from wrapping round.
        if ((shell.io_mode == 3 || shell.io_mode == 5) && !project.report_lines.empty())
            report_lines_erase(project.report_lines.size() - 1);
        statusbar_change(prompt::wait);
    });
}

} // namespace qv
