// Report lines, the report file and the report window's handlers.
#include "project/report.h"
#include "platform/plainfile.h"

#include "platform/file_lookup.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "shell/cmdline.h"
#include "project/iomode.h"
#include "shell/messages.h"
#include "shell/filedialogs.h"
#include "shell/frame.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/printselect.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "project/questions.h"
#include "platform/run_error.h"
#include "platform/ui_driver.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv {

// Collects the lines of a progress report, shows them in a window or writes them to a file, and
// lets the user print or save them. message2report splits a message into lines for report_add,
// which picks the target by shell.io_mode: the open file in the windowless modes, else
// project.report_lines. report_window_show clears those lines and starts the run through
// Quorreport_Form_Activate, at once when no window takes it over. Printing and saving both take
// their text from report_document.
constinit Hook<ReportWindowShow> report_window_hook{"report window"};
constinit Hook<ModelRun> model_run_hook{"model run"};
constinit Hook<ReportWindowUpdate> report_window_update_hook{"report window update"};

namespace report_detail {
namespace {

// In these modes report_add writes to the file of log_file_number and adds nothing to
// report_lines.
bool report_windowless_mode(int mode)
{
    return mode == io::batch_windowless || mode == 13 || mode == 14;
}

// The modes in which a service-location model runs.
bool model_run_mode(int mode)
{
    // batch_menu is left out because Quorreport_Form_Activate gives it a branch of its own, which
    // runs the batch.
    return mode >= 3 && mode <= 14 && mode != io::batch_menu;
}

// The report file cannot take more: it is closed and given up, so that no
// message about it tries to write it again, and the run cannot succeed.
void report_file_drop()
{
    const int number = project.log_file_number;
    // Cleared before the close, so the number is gone even when file_close throws.
    project.log_file_number = 0;
    project.report_file_failed = true;
    try {
        file_close(number);
    } catch (const RunError&) {
    }
}

std::string two_digits(int value)
{
    // Keeps the last two digits and pads with a zero: 7 gives "07" and 123 gives "23".
    const char digits[3] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10), '\0'};
    return digits;
}
} // namespace
} // namespace report_detail

std::string report_date_time()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // The order is month, day, year. tm_mon counts from 0 and tm_year from 1900, hence the two
    // additions: tm_mon 0 prints as "01".
    return report_detail::two_digits(t.tm_mon + 1) + "-" + report_detail::two_digits(t.tm_mday) + "-" +
           std::to_string(t.tm_year + 1900) + " " + report_detail::two_digits(t.tm_hour) + ":" +
           report_detail::two_digits(t.tm_min) + ":" + report_detail::two_digits(t.tm_sec);
}

void report_add(std::string_view whole)
{
    // A value a message quotes may be as long as the file or log it came
    // from: its line shows a part of it and its length, not megabytes.
    constexpr std::size_t longest = 4000, shown = 1000;
    std::string clipped;
    // A line of 4000 characters passes whole; one of 5000 becomes its first 1000 characters
    // followed by "... (5000 characters)".
    if (whole.size() > longest)
        clipped = std::string(whole.substr(0, shown)) + "... (" + std::to_string(whole.size()) + " characters)";
    const std::string_view line = clipped.empty() ? whole : std::string_view(clipped);
    const int mode = shell.io_mode;
    if (report_detail::report_windowless_mode(mode)) {
        // Without an open file, or while the model is quiet, the line is dropped here, since these
        // modes keep no copy in report_lines.
        if (project.model_quiet || project.log_file_number <= 0)
            return;
        try {
            logfile();
            log_line(0, trim_blanks(line));
        } catch (const RunError& error) {
            // The replay goes on; the report that failed must not be what
            // tells it.
            report_detail::report_file_drop();
            // The file has been given up by now, so the message goes out by the unlogged way and
            // names it through log_file_name, which report_file_drop leaves set.
            message_unlogged("Progress report " + project.log_file_name + " could not be written:" + crlf +
                             error_line(error));
        }
        return;
    }
    // In modes 9 and 10 the line goes both to the log and to report_lines; model_quiet holds back
    // the log copy but not the one in memory.
    if ((mode == 9 || mode == 10) && !project.model_quiet && project.log_file_number > 0) {
        logfile();
        log_line(3, line);
    }
    project.report_lines.emplace_back(line);
}

void report_lines_erase(std::size_t from, std::size_t to)
{
    auto& lines = project.report_lines;
    to = std::min(to, lines.size());
    if (from >= to)
        return;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.begin() + static_cast<std::ptrdiff_t>(to));
    // Lines from `from` on have moved or gone, so no more than the lines before it can still count
    // as intact: 8 with `from` 3 becomes 3.
    project.report_lines_shown_intact = std::min(project.report_lines_shown_intact, from);
}

void message2report(std::string_view text)
{
    if (project.log_quiet || project.model_quiet)
        return;
    shell.error_detail_text = "Iomode:" + number_text(shell.io_mode);
    // The saved mode counts too, so a run that has left batch_windowless for a while still
    // reports.
    const bool windowless = shell.io_mode == io::batch_windowless || shell.io_mode_saved == io::batch_windowless;
    if (project.batch_file_number <= 0 && !windowless)
        return;
    const std::string indent(static_cast<std::size_t>(project.report_indent) + 3, ' ');
    std::size_t start = 0;
    while (start <= text.size()) {
        // CR and LF each end a piece, so "A", CR LF, "B" yields an empty piece between the two,
        // which is skipped below. Blank lines of a message are lost the same way, and an empty
        // text adds nothing.
        const auto end = text.find_first_of("\r\n", start);
        const std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty())
            report_add(indent + std::string(line));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    if (shell.io_mode != io::batch_windowless)
        ui_driver().yield();
}

void report_file_create(const std::string& path)
{
    project.log_file_name = path;
    project.report_file_failed = false;
    const auto number = static_cast<std::int16_t>(file_free());
    // Made anew beside its name and put in place once its first lines are
    // written, as every output is: what stood at the name (another name of
    // a file, a link and what it points to) keeps its bytes, and the rest of
    // the report goes through the descriptor it was made with, whatever is
    // put at the name meanwhile.
    std::string work;
    try {
        work = work_file_beside(path, ".tyd", Links::kept);
        file_open(number, work, OpenMode::output);
        file_print_line(number, std::string(product_name) + " Progress Report " + trim_blanks(project.batch_file_path));
        file_print_line(number, report_date_time());
        file_print_line(number, "");
        for (const std::string& line : project.pending_report_lines)
            file_print_line(number, line);
        // The file takes its final name before log_file_number is set, so report_add cannot write
        // to it until the header and the pending lines are in.
        file_put_in_place_open(number, path);
        project.log_file_number = number;
        // Cleared once the file is in place; after a failure the pending lines are still there.
        project.pending_report_lines.clear();
    } catch (const RunError&) {
        // report_file_drop closes the file it finds in log_file_number, so the number has to be
        // set there first. It also marks the report as failed before the error goes on to the
        // caller.
        project.log_file_number = number;
        report_detail::report_file_drop();
        std::error_code ignored;
        // The name is still empty when work_file_beside itself failed, and then there is nothing
        // to remove.
        if (!work.empty())
            std::filesystem::remove(work, ignored);
        throw;
    }
}

bool register_report_window(ReportWindowShow show)
{
    return report_window_hook.fill(show);
}

void report_window_update(bool visible)
{
    // Without a registered window the update is skipped.
    if (report_window_update_hook)
        report_window_update_hook(visible);
}

bool register_model_run(ModelRun run)
{
    return model_run_hook.fill(run);
}

void report_window_show(const std::string& caption)
{
    Quorreport_Form_Load();
    project.report_caption = caption;
    // This has to come before the run: Quorreport_Form_Activate returns at once when report_lines
    // is not empty.
    report_lines_erase(0);
    // The caption decides what Quorreport_OK_Click does: "&Ok" closes the report, any other text
    // aborts the run.
    project.report_ok_caption = "&Abort";
    project.report_ok_enabled = true;
    // Without a window widget the run happens at once and the report stays
    // in report_lines.
    if (!report_window_hook || !report_window_hook()) {
        Quorreport_Form_Activate();
        Quorreport_Form_Unload();
    }
}

void Quorreport_Form_Load()
{
    project.report_loaded = true;
}

void Quorreport_Form_Activate()
{
    // Lines in the report mean a run has already begun, so a further activation must not start it
    // again. The command named here does not start its run from this handler either.
    if (!project.report_lines.empty() ||
        to_lower(trim_blanks(shell.current_command)) == caption2command("&Continuous Zirodezi Analysis"))
        return;
    if (shell.io_mode == io::batch_menu) {
        if (switch_present(Switch::Batall))
            batchfile_all();
        else
            batchfile_effe();
        // question_ask and log_or_report take a number above 0 as a running batch. Turning it
        // negative sends later questions back to the box.
        project.batch_file_number = static_cast<std::int16_t>(-project.batch_file_number);
        shell.io_mode = io::interactive;
        shell.io_mode_saved = io::interactive;
        IOmode_effe();
    } else if (report_detail::model_run_mode(shell.io_mode) && model_run_hook) {
        model_run_hook();
    }
    shell.quormain.report_progress_visible = false;
}

void Quorreport_Form_Unload()
{
    project.report_loaded = false;
    project.report_resume_visible = false;
    project.report_picture_visible = false;
    // In the other modes the path stays, as report_save_dialog and the heading in
    // report_file_create use it.
    if (shell.io_mode == io::interactive)
        project.batch_file_path.clear();
}

void Quorreport_OK_Click()
{
    project.batch_paused = 0;
    if (project.report_ok_caption == "&Ok") {
        // A saved mode of 1 or more is gone back to and then forgotten; otherwise the program
        // returns to interactive mode.
        if (shell.io_mode_saved < 1) {
            // The sign is turned only when positive, so a number Quorreport_Form_Activate has
            // already made negative stays negative.
            if (project.batch_file_number > 0)
                project.batch_file_number = static_cast<std::int16_t>(-project.batch_file_number);
            shell.io_mode = io::interactive;
            IOmode_effe();
        } else {
            shell.io_mode = shell.io_mode_saved;
            shell.io_mode_saved = 0;
        }
        project.model_abort_flag = 0;
        // Called after the mode is set, because the unload clears batch_file_path depending on
        // io_mode.
        Quorreport_Form_Unload();
        return;
    }
    // Both flags are set, one for the command and one for the model, and the button is disabled as
    // the abort has been asked for.
    shell.abort_flag = -1;
    project.model_abort_flag = -1;
    project.report_ok_enabled = false;
}

void Quorreport_cmdResume_Click()
{
    project.batch_paused = 0;
}

void Quorreport_List1_Click(int index)
{
    // An index outside the list leaves the old tip in place.
    if (index >= 0 && static_cast<std::size_t>(index) < project.report_lines.size())
        project.report_list_tip = trim_blanks(project.report_lines[static_cast<std::size_t>(index)]);
}

std::vector<std::string> report_document()
{
    // The document starts with the caption, the time and a blank line. Trimming drops the indents,
    // so print and file differ there from the window's lines.
    std::vector<std::string> lines{project.report_caption, report_date_time(), ""};
    for (const std::string& line : project.report_lines)
        lines.push_back(trim_blanks(line));
    return lines;
}

void Quorreport_PrintList_Click()
{
    printer_select();
    if (shell.abort_flag != 0) {
        // A cancelled printer choice ends just this click; left set, the flag would look like an
        // abort to whatever tests it next.
        shell.abort_flag = 0;
        return;
    }
    guarded(
        "Quorreport:PrintList_Click",
        [] {
            pointer_busy(true);
            std::vector<std::string> lines{""};
            for (std::string& line : report_document())
                lines.push_back(std::move(line));
            PrintDocument document;
            document.set_landscape(printer_state().print_landscape != 0);
            print_text(document, lines, "Courier", 10);
            // The pointer is set back before message_wait, so the user does not meet the message
            // with a busy pointer.
            pointer_busy(false);
            message_wait("Report was sent to printer: " + document.sent_to(), kind::ok);
        },
        [] { pointer_busy(false); });
}

namespace report_detail {
namespace {

// Where the save dialog starts: beside the batch file, else the log file,
// else in the workspace.
void report_save_dialog()
{
    CmDlg& dialog = shell.cmdlg;
    // Reset first, so no setting of an earlier dialog carries over.
    dialog = CmDlg{};
    std::string source = trim_blanks(project.batch_file_path);
    if (source.empty())
        source = trim_blanks(project.log_file_name);
    if (!source.empty()) {
        dialog.init_dir = path_directory(source);
        // The report takes the name of its source: "run.flg" proposes "run.txt".
        dialog.file_name = extension_change(path_filename(source), "txt");
    } else {
        dialog.init_dir = shell.workspace_folder;
        dialog.file_name = "*.txt";
    }
    dialog.dialog_title = "Save Report As Text";
    dialog.default_ext = "txt";
    dialog.filter = "Text (*.txt)|*.txt";
}

std::string file_text(const std::string& path)
{
    PlainFileInput in(file_lookup_nocase(path));
    std::ostringstream text;
    // Copies the bytes as they are, line ends included. An empty file sets the fail state of
    // `text`, but str() still gives an empty string.
    text << in.rdbuf();
    return text.str();
}

} // namespace
} // namespace report_detail

void Quorreport_SaveList_Click()
{
    guarded(
        "Quorreport:SaveList_Click",
        [] {
            report_detail::report_save_dialog();
            // Cleared before the dialog, so that a flag set afterwards means this dialog was given
            // up.
            shell.abort_flag = 0;
            shell.input_dataset_name.clear();
            fileshow_save();
            // A report that is there, in any letter case, is the one appended to.
            const std::string target = file_lookup_nocase(trim_blanks(shell.result_file_path));
            if (shell.abort_flag != 0 || target.empty()) {
                shell.abort_flag = 0;
                return;
            }
            std::error_code ec;
            bool append = false;
            if (std::filesystem::is_regular_file(target, ec)) {
                const int answer = question_ask("File " + target +
                                                    " already exists, do you want to Append (=Yes) or Overwrite "
                                                    "(=No) or Cancel",
                                                reply::style_yes_no_cancel, "Select Output Mode");
                // Cancel returns before any output is opened, so the file there is not touched.
                if (answer != reply::yes && answer != reply::no)
                    return;
                append = answer == reply::yes;
            }
            // Written beside the target and renamed over it: a failed write
            // leaves the old file whole.
            const std::string kept = append ? report_detail::file_text(target) : std::string();
            OutputBeside out(target + ".~qv");
            if (!kept.empty()) {
                const std::size_t size = kept.size();
                file_write_at(out.number(), 0, kept.data(), size);
            }
            for (const std::string& line : report_document())
                file_print_line(out.number(), line);
            out.commit(target);
            message_wait("Report was saved as " + target, kind::ok);
        },
        [] { pointer_busy(false); });
}

} // namespace qv
