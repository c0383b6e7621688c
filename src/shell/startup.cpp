// Start-up steps that need no window.
#include "shell/startup.h"

#include "shell/cmdline.h"
#include "project/questions.h"
#include "project/batchfile.h"
#include "project/report.h"
#include "project/state.h"
#include "shell/finale.h"
#include "shell/frame.h"
#include "shell/instance.h"
#include "shell/longops.h"
#include "shell/folders.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/trace.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
#include "platform/codepage.h"
#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "platform/ui_driver.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include <cmath>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {

void start_up()
{
    TraceFrame frame("start_up");
    const int major = 7;
    const int minor = 4;
    shell.version_text = format_pattern((major * 10 + minor) / 10.0, "##.0", '.');
    const std::string version = cmdline_switch_value("VERSION");
    if (!version.empty())
        shell.version_text = version;
    shell.support_text_file =
        "TechSup" + shell.version_text.substr(0, 1) + shell.version_text.substr(shell.version_text.size() - 1) + ".txt";
}

void locale_check()
{
    shell.decimal_separator = '.';
}

namespace startup_detail {
namespace {
// A folder as start-up keeps it: full, normalised, no trailing separator.
std::string folder_normalised(const std::string& folder)
{
    return path_strip_backslash(fs::absolute(folder).lexically_normal().string());
}

// The first installed family that begins with `wanted` (leading blanks of
// the family ignored), else the family that the font configuration gives
// for the generic name. A fixed-pitch stand-in must be one Qt reports as
// fixed pitch: the configuration's first choice for "monospace" need not be
// (some monospace families carry no fixed-pitch flag), so the system's fixed
// font and then any installed fixed-pitch family come next.
std::string font_find(const std::string& wanted, const char* generic, QFontDatabase::SystemFont fallback)
{
    if (!QGuiApplication::instance())
        return wanted;
    const QString prefix = to_qstring(wanted);
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        QString name = family;
        while (name.startsWith(' '))
            name.remove(0, 1);
        if (name.startsWith(prefix))
            return from_qstring(family);
    }
    const bool fixed = fallback == QFontDatabase::FixedFont;
    QStringList candidates{QFontInfo(QFont(QString::fromLatin1(generic))).family(),
                           QFontDatabase::systemFont(fallback).family()};
    if (fixed) {
        for (const QString& family : families) {
            if (QFontDatabase::isFixedPitch(family))
                candidates.append(family);
        }
    }
    for (const QString& family : candidates) {
        if (family.isEmpty() || !families.contains(family))
            continue;
        if (!fixed || QFontDatabase::isFixedPitch(family))
            return from_qstring(family);
    }
    for (const QString& family : candidates) {
        if (!family.isEmpty())
            return from_qstring(family);
    }
    return wanted;
}

} // namespace
} // namespace startup_detail

void fonts_check()
{
    TraceFrame frame("fonts_check");
    shell.program_font_name = startup_detail::font_find("MS Sans Serif", "sans-serif", QFontDatabase::GeneralFont);
    shell.courier_font_name = startup_detail::font_find("Courier", "monospace", QFontDatabase::FixedFont);
    shell.fonts_found = QGuiApplication::instance() != nullptr;
}

const std::string& program_font()
{
    if (!shell.fonts_found)
        fonts_check();
    return shell.program_font_name;
}

const std::string& courier_font()
{
    if (!shell.fonts_found)
        fonts_check();
    return shell.courier_font_name;
}

bool screen_check()
{
    TraceFrame frame("screen_check");
    const int width = ui_driver().screen_width_twips();
    const int height = ui_driver().screen_height_twips();
    if (width > height) {
        if (width >= 9600 && height >= 7200)
            return true;
        ui_driver().show_message("Screen resolution insufficient for running Quorvan " + shell.version_text,
                                 "Quorvan regrets", icon::stop);
        shell.exit_status = 1;
        finale();
    }
    // Numbers carry a blank for the sign, as "( 9600 x 12800 )".
    ui_driver().show_message("Screen dimensions passed on by Windows ( " + std::to_string(width) + " x " +
                                 std::to_string(height) + " ) seem out of order." + crlf +
                                 "Quorvan suggests you reboot your machine!",
                             "Quorvan at your service", icon::exclamation);
    return false;
}

bool workspace_choose()
{
    TraceFrame frame("workspace_choose");
    shell.application_folder = shell.program_folder;
    if (switch_present(Switch::TRACE)) {
        std::ofstream trace(path_strip_backslash(program_files_folder()) + "/trace.txt",
                            std::ios::binary | std::ios::trunc);
    }
    std::int16_t write_test = -1;
    if (switch_present(Switch::DIR)) {
        shell.io_mode = io::interactive;
        std::string folder = cmdline_switch_value("DIR");
        // A project file holds the workspace whole or not at all: refused
        // here, before the folder is tested or takes any work file.
        if (!folder.empty()) {
            const std::string why =
                path_too_long(path_add_separator(path_expand(startup_detail::folder_normalised(folder))));
            if (!why.empty()) {
                message_wait("Path too long in /DIR switch:" + std::string(crlf) + why, kind::ok);
                shell.exit_status = 1;
                finale();
            }
        }
        shell.application_folder = folder;
        if (folder.empty()) {
            shell.abort_flag = -1;
            write_test = 0;
        } else {
            directory_check(folder, write_test);
        }
        if (shell.abort_flag) {
            message_wait(std::string("Directory defined with /DIR switch not found") + crlf + folder, kind::ok);
            shell.exit_status = 1;
            finale();
        }
        if (!write_test) {
            message_wait(std::string("User does not have write access to the directory defined with /DIR switch:") +
                             crlf + folder,
                         kind::end);
            return false;
        }
    } else {
        shell.application_folder = workspace_default();
        directory_check(shell.application_folder, write_test);
    }
    shell.application_folder = startup_detail::folder_normalised(shell.application_folder);
    dir_change(shell.application_folder);
    shell.application_folder = path_expand(shell.application_folder);
    if (write_test) {
        shell.workspace_folder = shell.application_folder;
        return true;
    }
    return folder_access_dialogue();
}

bool folder_access_dialogue()
{
    TraceFrame frame("folder_access_dialogue");
    const std::string title = "Quorvan Folder Access";
    const std::string nl = crlf;
    shell.workspace_folder.clear();
    shell.input_dataset_name = shell.application_folder;
    if (question_ask("The application folder cannot be accessed for writing purposes due to network or user "
                     "restrictions." +
                         nl + nl + "Current application folder:" + nl + path_strip_backslash(shell.application_folder) +
                         nl + nl + "Do you wish to select a different folder and continue?",
                     reply::style_yes_no, title) != reply::yes)
        return false;
    for (;;) {
        std::string chosen = browse_for_folder(trim_blanks(shell.input_dataset_name), "Select a folder:");
        if (chosen.empty() && shell.browse_cancelled) {
            if (question_ask("Quorvan needs a writable folder to use as the project workspace." + nl + nl +
                                 "Choose OK to select a different folder or choose Cancel to exit quorvan.",
                             reply::style_ok_cancel, title) == reply::ok)
                continue;
            return false;
        }
        if (chosen.empty()) {
            message_wait("This folder/drive cannot be used by Quorvan. Please select a different folder.", kind::ok);
            ui_driver().yield();
            continue;
        }
        const std::string folder = path_strip_backslash(trim_blanks(chosen));
        if (to_upper(folder) == to_upper(path_strip_backslash(trim_blanks(shell.application_folder)))) {
            message_wait("The currently selected folder/drive is the unwritable application folder." + nl + nl +
                             chosen + nl + nl + "Please select a different folder.",
                         kind::ok);
            continue;
        }
        if (const std::string refused = workspace_too_long(folder); !refused.empty()) {
            message_wait(refused, kind::ok);
            continue;
        }
        std::int16_t write_test = -1;
        directory_check(chosen, write_test);
        if (write_test && !shell.abort_flag) {
            shell.workspace_folder = folder;
            shell.application_folder = folder;
            return true;
        }
        if (question_ask("The selected folder/drive cannot be accessed for writing purposes due to" + nl +
                             "network or user restrictions." + nl + nl + chosen + nl + nl +
                             "Click OK to select a different folder or click Cancel to exit the program.",
                         reply::style_ok_cancel, title) != reply::ok)
            return false;
    }
}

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
        OutputBeside out(path + ".tmp");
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

} // namespace qv

namespace qv {

namespace startup_detail {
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
} // namespace
} // namespace startup_detail

void unattended_run(const std::string& batch_path)
{
    TraceFrame frame("unattended_run");
    const bool shell_run = !switch_present(Switch::RUN);
    shell.error_detail_text = batch_path;
    // A batch that is not there or is no Full log replays nothing and writes
    // no report, and so no result file either.
    const std::string found = file_lookup_nocase(batch_path);
    std::error_code ec;
    // A folder under the log's name is no log either.
    if (!file_exists(found) || std::filesystem::is_directory(found, ec))
        message_wait("Batch file defined with /RUN or /SHELL switch not found" + std::string(crlf) + batch_path,
                     kind::end);
    std::string first_line;
    {
        std::ifstream batch(found, std::ios::binary);
        read_text_line(batch, first_line);
    }
    if (first_line.find("QUORVAN FULL LOG FILE") == std::string::npos)
        message_wait("Batch file defined with /RUN or /SHELL switch must be a 'Full' logfile", kind::end);
    shell.io_mode = io::batch_windowless;
    main_deactivate();
    shell.input_file_path = batch_path;
    const std::string nl = crlf;
    const std::string report = extension_strip(batch_path) + (shell_run ? "_shell.txt" : "_run.txt");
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
        failure = "Error in batchfile " + trim_blanks(batch_path) + ";" + nl + "processing aborted!" + nl +
                  nl + error_line(error);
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
        if (!switch_present(Switch::MUTE))
            message_wait((succeeded ? "Done processing batch file " : "Failed processing batch file ") + batch_path +
                             nl + "Results written in " + report,
                         kind::ok);
    } else if (!report_written) {
        // "Quorvan.shl" names the report: without one there is none, and the
        // one of an earlier run is gone already.
        succeeded = false;
    } else if (shell_result_write(batch_path, succeeded)) {
        result_file = shell_result_path();
    } else {
        succeeded = false;
    }
    startup_detail::unattended_end_line(batch_path, succeeded, report, report_written, result_file);
    shell.exit_status = succeeded ? 0 : 1;
    finale();
}

namespace startup_detail {
namespace {
std::vector<StartupStep>& startup_steps()
{
    static std::vector<StartupStep> steps;
    return steps;
}
} // namespace
} // namespace startup_detail

bool register_startup_step(StartupStep step)
{
    startup_detail::startup_steps().push_back(step);
    return true;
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
        for (StartupStep step : startup_detail::startup_steps())
            step();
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
