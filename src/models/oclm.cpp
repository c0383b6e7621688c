/*
 * Runs a gravity or Garin-Lowry model and takes its report lines to the place where the run can be
 * followed. gravmod_set and lowry_set choose the route: during a batch the model runs directly,
 * otherwise run_in_window shows a modal form whose first activation runs it. OCLM_add collects the
 * lines in model.report, which the form lists, saves and prints, and copies them to the report
 * window or an open log block. A pointer to the shown form and a flag for the open block are
 * shared by these paths; OCLMhalt closes the block and puts the form in its ended state.
 */
#include "models/oclm.h"
#include "platform/filereplace.h"
#include "platform/printer.h"
#include "platform/run_error.h"

#include "models/export.h"
#include "models/gravmod.h"
#include "models/kernel.h"
#include "models/lowry.h"
#include "platform/files.h"
#include "platform/state_registry.h"
#include "project/logwriter.h"
#include "project/report.h"
#include "project/state.h"
#include "shell/filedialogs.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace qv {

namespace oclm_detail {
namespace {

// Points at the form on run_in_window's stack, so it has to be null again before that form goes
// out of scope; the Reset guard there does this.
QuorOCLMForm* shown = nullptr;
// True between the BEGIN and END lines of the block, while the log indent stands 5 deeper.
bool block_open = false;

const bool oclm_registered = register_state_reset([] {
    shown = nullptr;
    block_open = false;
});

// A run without a batch shows the window; a replay reports to the report
// window and never waits.
bool batch_running()
{
    return project.batch_file_number > 0;
}

void window_progress(int value)
{
    // The abort flag is read after the yield, so an Abort handled during it reaches the model in
    // the same call.
    if (shown) {
        shown->progress_value = value;
        ui_driver().yield();
        if (shell.abort_flag)
            model.abort_flag = true;
    }
}

// While a batch runs, the report window's bar shows the balancing and its
// Abort ends the run.
void report_progress(int value)
{
    progress_show(value, 100);
    if (shell.abort_flag)
        model.abort_flag = true;
}

// Ties the callback to a scope: the destructor clears it on an early return or an exception too,
// so a later run does not inherit this one's bar.
struct BatchProgress {
    BatchProgress() { model.progress = report_progress; }
    ~BatchProgress() { model.progress = nullptr; }
};

} // namespace
} // namespace oclm_detail

QuorOCLMForm* oclm_window()
{
    return oclm_detail::shown;
}

void OCLM_add(const std::string& text)
{
    // Stored before the branches, because the window's list and the saved text read model.report
    // even when no log is written.
    model.report.push_back(text);
    if (oclm_detail::batch_running()) {
        // A negative indent is raised to 0 first; cast to size_t it would ask for an enormous
        // string.
        report_add(std::string(static_cast<std::size_t>(std::max<int>(project.report_indent, 0)), ' ') + text);
        return;
    }
    if (oclm_detail::block_open && log_writing()) {
        logfile();
        log_line(project.log_indent, text);
    }
}

void calibration_report_begin()
{
    if (oclm_detail::block_open || oclm_detail::batch_running() || !log_writing())
        return;
    logfile();
    log_line(project.log_indent, "# BEGIN CALIBRATION REPORT");
    // OCLMhalt takes these 5 back before it writes END, so both marker lines stand at the same
    // indent: BEGIN at 5, the report lines at 10, END at 5.
    project.log_indent = static_cast<std::int16_t>(project.log_indent + 5);
    oclm_detail::block_open = true;
}

void OCLMhalt()
{
    if (oclm_detail::block_open) {
        // Clearing the flag first lets a repeated call pass without a second END line. The indent
        // is taken back even if the log is no longer written, since it was raised when the block
        // opened.
        oclm_detail::block_open = false;
        project.log_indent = indent_decrease(5);
        if (log_writing()) {
            logfile();
            log_line(project.log_indent, "# END CALIBRATION REPORT");
        }
    }
    if (oclm_detail::shown)
        oclm_detail::shown->halt();
}

void QuorOCLMForm::halt()
{
    // A run can come here several times, through OCLMhalt and from Form_Activate itself; the first
    // call settles the buttons.
    if (ended)
        return;
    ended = true;
    progress_visible = false;
    // This caption is also the button's state: Cancel_Click compares it with "&Save" to tell
    // saving from aborting, so both texts must change together.
    cancel_caption = "&Save";
    cancel_enabled = true;
    ok_visible = true;
    if (!garin_lowry) {
        finish_caption = "&Print";
        finish_visible = true;
    }
    shown_state();
    statusbar_change(prompt::ok_when_done);
}

const std::vector<std::string>& QuorOCLMForm::List1() const
{
    return model.report;
}

int QuorOCLMForm::top_index() const
{
    // Keeps the last 22 lines in view: 30 lines give 8, and up to 22 lines give 0.
    return std::max(0, static_cast<int>(model.report.size()) - 22);
}

void QuorOCLMForm::Form_Activate()
{
    // Activation can come again, and without this test the model would run a second time.
    if (activated)
        return;
    activated = true;
    cancel_enabled = true;
    caption = trim_blanks(shell.current_command);
    model.progress = oclm_detail::window_progress;
    if (garin_lowry) {
        succeeded = lowry_run();
        // A run stopped at a pause or in a cycle, by Abort, the close box or
        // an impossible calibration, ends with its window: nothing is
        // stored and nothing waits.
        if (!succeeded && shell.abort_flag) {
            model.progress = nullptr;
            OCLMhalt();
            ended = true;
            close();
            statusbar_change(prompt::idle);
            return;
        }
        // The final pause is the window itself: it waits for OK.
        OCLMhalt();
    } else {
        succeeded = gravmod_effe();
    }
    model.progress = nullptr;
    OCLMhalt();
    halt();
}

void QuorOCLMForm::Cancel_Click()
{
    // While the run is under way both abort flags are raised and the window stays open, because
    // the model is still running beneath it.
    if (cancel_caption != "&Save") {
        shell.abort_flag = -1;
        model.abort_flag = true;
        ok_caption = "OK";
        return;
    }
    guarded("QUOROCLM:Cancel_Click", [&] {
        CmDlg& d = shell.cmdlg;
        d = CmDlg{};
        if (!trim_blanks(project.batch_file_path).empty()) {
            d.init_dir = path_directory(project.batch_file_path);
            d.file_name = extension_strip(path_filename(project.batch_file_path)) + ".txt";
        } else {
            d.init_dir = shell.workspace_folder;
            d.file_name = "*.txt";
        }
        d.dialog_title = "Save Report As Text";
        d.default_ext = "txt";
        d.filter = "Text (*.txt)|*.txt";
        d.flags = cdl::overwrite_prompt | cdl::hide_read_only | cdl::no_change_dir | cdl::path_must_exist;
        d.cancel_error = true;
        // The flag serves here as the file dialog's cancel signal, so an older value must go
        // first. It is cleared again after a cancel, or run_in_window would take an unsaved report
        // for an aborted run and drop the results.
        shell.abort_flag = 0;
        fileshow_save();
        if (shell.abort_flag) {
            shell.abort_flag = 0;
            return;
        }
        const std::string path = shell.result_file_path;
        const std::string text = oclm_report_text(caption);
        file_replace(path, text);
        message_wait("Report was saved as " + path_filename(path), kind::ok);
    });
}

void QuorOCLMForm::OK_Click()
{
    if (garin_lowry) {
        ok_caption = "OK";
        if (ended)
            close();
        return;
    }
    cancel_enabled = false;
    close();
}

void QuorOCLMForm::Finish_Click()
{
    // For a Garin-Lowry run this button prints nothing; it clears the flag that the dialog's "Halt
    // between cycles" control supplied.
    if (garin_lowry) {
        lowry.lowry_halt_flag = false;
        ok_caption = "OK";
        return;
    }
    std::vector<std::string> lines;
    const std::string text = oclm_report_text(caption);
    // Relies on oclm_report_text ending its lines with CR LF: "A\r\nB\r\n" yields ends at 1 and 4,
    // and the position reaches 6, the size. Without a final CR LF find would return npos and the
    // position would wrap round to 1.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    // The current printer, without its dialog, as the window always printed.
    std::string printer = printer_device_name();
    try {
        PrintDocument document;
        print_text(document, lines, "Courier New", 10);
        printer = document.sent_to();
    } catch (const RunError& failure) {
        if (failure.number() != err::printer_error)
            throw;
        message_wait("Printer error: " + printer, kind::retry);
        return;
    }
    message_wait("Report was sent to printer: " + printer, kind::ok);
}

void QuorOCLMForm::close_box()
{
    if (ended)
        OK_Click();
    else
        Cancel_Click();
}

std::string oclm_report_text(const std::string& caption)
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%m-%d-%Y %H:%M:%S", &t);
    std::string text = caption + "\r\n" + stamp + "\r\n\r\n";
    for (const auto& line : model.report)
        text += line + "\r\n";
    return text;
}

namespace oclm_detail {
namespace {

// Shows the window over a run; true when the run completed and the user
// closed the window with OK.
bool run_in_window(bool lowry_run_kind)
{
    QuorOCLMForm form(lowry_run_kind);
    // The window opens on this run's report, not on the last one's.
    model.report.clear();
    shown = &form;
    // Declared after the form, so it is destroyed before it. The pointer is cleared ahead of
    // OCLMhalt, which then closes the log block without touching the form.
    struct Reset {
        ~Reset()
        {
            shown = nullptr;
            model.progress = nullptr;
            OCLMhalt();
        }
    } reset;
    // The run starts as the window opens: its wait prompt from the first.
    statusbar_change(prompt::wait, false);
    ui_driver().show_form(form);
    statusbar_change(prompt::idle);
    return form.succeeded && form.activated && shell.abort_flag == 0;
}

} // namespace
} // namespace oclm_detail

void gravmod_set()
{
    struct Close {
        ~Close() { OCLMhalt(); }
    } close;
    // An exploration that runs to the end of its schedule, or to beta's
    // limits, has done its work: its report.
    const auto explored = [] {
        // Tells a finished exploration from a failure: gravmod_run returns false for both. In the
        // window such a run leaves abort_flag at 0 and exports nothing.
        return model.model_flags[1] != 0 && model.calibration_iteration == stop_impossible && !model.abort_flag;
    };
    if (oclm_detail::batch_running()) {
        oclm_detail::BatchProgress progress;
        if (!gravmod_run() && !explored())
            shell.abort_flag = -1;
        return;
    }
    if (oclm_detail::run_in_window(false))
        export_results();
    else if (shell.abort_flag == 0 && !explored())
        shell.abort_flag = -1;
}

void lowry_set()
{
    struct Close {
        ~Close() { OCLMhalt(); }
    } close;
    if (oclm_detail::batch_running()) {
        oclm_detail::BatchProgress progress;
        if (!lowry_run()) {
            shell.abort_flag = -1;
            return;
        }
        OCLMhalt();
        export_results();
        return;
    }
    if (oclm_detail::run_in_window(true))
        export_results();
    else if (shell.abort_flag == 0)
        shell.abort_flag = -1;
}

} // namespace qv
