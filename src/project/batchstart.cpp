// The start of a run and the unattended replay.
#include "project/batchstart.h"
#include "platform/plainfile.h"

#include "project/batchfile.h"
#include "project/recordsink.h"
#include "project/report.h"
#include "project/state.h"
#include "shell/cmdline.h"
#include "shell/finale.h"
#include "shell/frame.h"
#include "shell/folders.h"
#include "shell/instance.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "platform/ui_driver.h"
#include "platform/ui_presence.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qv {

std::string shell_result_path()
{
    return path_strip_backslash(program_files_folder()) + "/Quorvan.shl";
}

bool shell_result_write(const std::string& batch_path, bool succeeded)
{
    const std::string path = shell_result_path();
    const std::string text = std::string(succeeded ? "Done processing batch file " : "Failed processing batch file ") +
                             batch_path + "\r\n" + "Results written in " + extension_strip(batch_path) +
                             "_shell.txt\r\n";
    try {
        // A work file of its own: what stands at a name another could
        // foresee (a link, a FIFO) is never written through.
        OutputBeside out(work_file_beside(path, ".tmp"));
        file_write(out.number(), text);
        out.commit(path);
        return true;
    } catch (const RunError& error) {
        message_unlogged("Result file " + path + " could not be written:" + crlf + error_line(error));
        return false;
    }
}

void shell_result_remove()
{
    const std::string path = shell_result_path();
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return;
    try {
        raise_io_error(errno, path);
    } catch (const RunError& error) {
        message_unlogged("Result file of an earlier run could not be deleted:" + std::string(crlf) + error_line(error));
    }
}

namespace batchstart_detail {
namespace {
// The one line an unattended run leaves on standard error when it has
// replayed, for whoever started it from a terminal or a script: how it went,
// where it stopped and where the report is.
void unattended_end_line(const std::string& batch_path, bool succeeded, const std::string& report, bool report_written,
                         const std::string& result_file)
{
    std::string line = "quorvan: Batch file " + batch_path;
    if (succeeded)
        line += " processed successfully";
    else if (!batch_succeeded() && !trim_blanks(project.batch_last_section).empty())
        line += " halted in " + to_upper(trim_blanks(project.batch_last_section));
    else
        line += " failed";
    line += report_written ? "; report in " + report : "; report " + report + " could not be written";
    if (!result_file.empty())
        line += "; result in " + result_file;
    std::fprintf(stderr, "%s\n", line.c_str());
}

// A batch that cannot be replayed at all ends the run with its message: in a
// box on a display a person watches, else as the one closing line.
[[noreturn]] void batch_refused(const std::string& text, const std::string& batch_path)
{
    if (forms_can_show())
        message_wait(text + crlf + batch_path, kind::end);
    std::fprintf(stderr, "quorvan: %s: %s\n", text.c_str(), batch_path.c_str());
    shell.exit_status = 1;
    finale();
}
} // namespace
} // namespace batchstart_detail

void unattended_run(const std::string& batch_path)
{
    TraceFrame frame("unattended_run");
    const bool shell_run = !switch_present(Switch::RUN);
    shell.error_detail_text = batch_path;
    // A batch that is not there or is no Full log replays nothing and writes
    // no report, and so no result file either.
    const std::string found = file_lookup_nocase(batch_path);
    // What is no plain file at the log's name (a folder, a FIFO, a device,
    // a link loop or a link to nothing) is refused by what it is.
    const std::string defined = "Batch file defined with /RUN or /SHELL switch";
    if (const std::string what = not_plain_name(found); !what.empty())
        batchstart_detail::batch_refused(defined + " " + not_plain_text(what), batch_path);
    if (!file_exists(found))
        batchstart_detail::batch_refused(defined + " not found", batch_path);
    std::string first_line;
    try {
        PlainFileInput batch(found);
        if (!batch.is_open())
            batchstart_detail::batch_refused(defined + " cannot be read (" + std::strerror(batch.error()) + ")",
                                             batch_path);
        read_text_line(batch, first_line);
    } catch (const RunError& error) {
        // Made a FIFO or the like since it was looked at.
        const std::string what = not_plain_name(found);
        batchstart_detail::batch_refused(what.empty() ? error.description() : defined + " " + not_plain_text(what),
                                         batch_path);
    }
    if (first_line.find("QUORVAN FULL LOG FILE") == std::string::npos)
        batchstart_detail::batch_refused("Batch file defined with /RUN or /SHELL switch must be a 'Full' logfile",
                                         batch_path);
    shell.io_mode = io::batch_windowless;
    main_deactivate();
    shell.input_file_path = batch_path;
    const std::string nl = crlf;
    const std::string report = batch_report_path(batch_path, shell_run);
    project.batch_last_section.clear();
    // Until the report file is made, there is none.
    project.report_file_failed = true;
    bool succeeded = false;
    // An error that no command caught (the report file, the batch file
    // itself) ends the run here; it is told once the replay's mode is left.
    std::string failure;
    try {
        batchfile_set();
        succeeded = batch_succeeded() && !project.report_file_failed;
    } catch (const ProgramEnd&) {
        // An error ended the replay: the report says so before the end.
        if (project.log_file_number > 0) {
            report_add("Error in batchfile " + trim_blanks(project.batch_file_path) + ";");
            report_add("processing aborted!");
        }
    } catch (const RunError& error) {
        failure = "Error in batchfile " + trim_blanks(batch_path) + ";" + nl + "processing aborted!" + nl + nl +
                  error_line(error);
    }
    shell.io_mode = io::interactive;
    shell.io_mode_saved = io::interactive;
    if (project.log_file_number > 0) {
        try {
            file_close(project.log_file_number);
        } catch (const RunError& error) {
            succeeded = false;
            project.report_file_failed = true;
            failure = "Progress report " + project.log_file_name + " could not be written:" + nl + error_line(error);
        }
        project.log_file_number = 0;
    }
    project.batch_file_number = 0;
    // The report stands complete on disk only when it was made and no write
    // to it failed.
    const bool report_written = !project.report_file_failed && file_exists(report);
    if (!failure.empty())
        message_unlogged(failure);
    std::string result_file;
    if (switch_present(Switch::RUN)) {
        if (!switch_present(Switch::MUTE)) {
            const std::string outside = outside_writes_summary();
            message_wait((succeeded ? "Done processing batch file " : "Failed processing batch file ") + batch_path +
                             nl + "Results written in " + report + (outside.empty() ? "" : nl + outside),
                         kind::ok);
        }
    } else if (!report_written) {
        // "Quorvan.shl" names the report: without one there is none, and the
        // one of an earlier run is gone already.
        succeeded = false;
    } else if (shell_result_write(batch_path, succeeded)) {
        result_file = shell_result_path();
    } else {
        succeeded = false;
    }
    batchstart_detail::unattended_end_line(batch_path, succeeded, report, report_written, result_file);
    shell.exit_status = succeeded ? 0 : 1;
    finale();
}

int program_main(int (*interactive)(), void (*splash)(int), void (*watched)())
{
    const bool splash_steps = splash && !switch_present(Switch::SHELL);
    const double start = std::round(ui_driver().timer());
    // The splash stays on screen about 1, 2 and 3 seconds; a start across
    // midnight ends the wait at once.
    const auto splash_at = [&](int value, double wait = 0) {
        if (!splash_steps || !splash)
            return;
        while (wait > 0 && std::fabs(ui_driver().timer() - start) < wait)
            ui_driver().pause(0.05);
        splash(value);
    };
    record_sink_connect();
    try {
        TraceFrame frame("main");
        shell.developer_stop = false;
        // A result file of an earlier run must never stand for this one,
        // however early this run stops.
        if (switch_present(Switch::SHELL) && !switch_present(Switch::RUN))
            shell_result_remove();
        if (!instance_claim()) {
            ui_driver().show_message("Only one instance of Quorvan can run at the time.", product_name,
                                     icon::exclamation);
            return 1;
        }
        trace_at(110);
        start_up();
        splash_at(0);
        trace_at(120);
        splash_at(20);
        // A batch named relative to where the user typed the command; the
        // folder steps below change the current folder.
        std::error_code ec;
        const std::string start_folder = std::filesystem::current_path(ec).string();
        if (!workspace_choose()) {
            // The user declined to choose a writable folder: the program ends.
            shell.exit_status = 1;
            finale();
        }
        trace_at(140);
        splash_at(40, 1);
        trace_at(200);
        if (!screen_check() && splash_steps) {
            splash(-1);
            splash = nullptr;
        }
        splash_at(50);
        trace_at(230);
        locale_check();
        splash_at(60);
        trace_at(240);
        quormain_init();
        splash_at(70, 2);
        trace_at(250);
        startup_steps_run();
        splash_at(99, 3);
        if (splash_steps && splash)
            splash(-1);
        trace_at(290);
        std::string batch = cmdline_switch_value("RUN");
        if (batch.empty())
            batch = cmdline_switch_value("SHELL");
        if (!batch.empty()) {
            const std::string native = to_native_separators(batch);
            const bool relative = native[0] != '/' && !(native.size() > 1 && native[1] == ':');
            if (watched)
                watched();
            unattended_run(path_expand(relative && !start_folder.empty() ? start_folder + "/" + native : native));
        }
        trace_at(500);
        const int status = interactive ? interactive() : 0;
        trace_at(900);
        // Closing the main window ends the event loop; the orderly end runs
        // here, after it, so that its ProgramEnd never unwinds through Qt.
        if (status != 0)
            shell.exit_status = status;
        finale();
    } catch (const ProgramEnd& end) {
        return end.exit_status;
    }
}

} // namespace qv
