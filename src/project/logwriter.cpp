// Command log writer.
#include "project/logwriter.h"

#include "platform/folderlist.h"

#include "project/state.h"
#include "shell/cmdline.h"
#include "shell/filedialogs.h"
#include "shell/folders.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/files.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <filesystem>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace qv {

namespace logwriter_detail {
namespace {
// Either flag is enough to silence the log, so clearing log_quiet alone does not bring it back
// while model_quiet is set.
bool quiet()
{
    return project.log_quiet || project.model_quiet;
}

std::tm local_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Keeps the last two digits: 7 gives "07" and 123 gives "23". The value must not be negative.
std::string two(int value)
{
    const char digits[3] = {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10), '\0'};
    return digits;
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace
} // namespace logwriter_detail

void trace_record(const std::string& what)
{
    // tm_year counts from 1900 and tm_mon from 0, hence the additions.
    const std::tm t = logwriter_detail::local_now();
    const std::string when = std::to_string(t.tm_year + 1900) + " " + logwriter_detail::two(t.tm_mon + 1) + " " +
                             logwriter_detail::two(t.tm_mday) + " - " + logwriter_detail::two(t.tm_hour) + ":" +
                             logwriter_detail::two(t.tm_min) + ":" + logwriter_detail::two(t.tm_sec);
    const std::string line = logwriter_detail::quoted(what) + "," + logwriter_detail::quoted(when) + "," +
                             logwriter_detail::quoted(path_directory(project.batch_file_path)) + "," +
                             logwriter_detail::quoted(path_filename(project.batch_alias));
    // The file is opened and closed for each record, so no file number stays taken between
    // commands.
    const int number = file_free();
    file_open(number, path_strip_backslash(program_files_folder()) + "/trace.txt", OpenMode::append);
    file_print_line(number, line);
    file_close(number);
}

void logfile()
{
    // A log can be on (number above 0) while its file is closed. It is then opened again under the
    // same number, appending, so that earlier lines stay.
    if (project.log_file_number <= 0 || file_is_open(project.log_file_number))
        return;
    file_open(project.log_file_number, path_expand(project.log_file_name), OpenMode::append);
}

void message2log(std::string_view text)
{
    if (logwriter_detail::quiet())
        return;
    // The edit text is cut to its width, but the log gets the full text. It is set before the test
    // for a log, so it changes without one too.
    project.edit_text = std::string(text.substr(0, std::min(text.size(), edit_text_width)));
    if (project.log_file_number <= 0)
        return;
    for (const std::string& line : split_crlf(text))
        log_line(project.log_indent + 3, line);
}

std::string log_name_proposal()
{
    // Names are compared in lower case, so "QVLOG001.FLG" also counts as taken. A folder that
    // gives no list counts as empty, and the proposal is QVlog001.flg.
    std::set<std::string> taken;
    for (const FolderEntry& entry :
         folder_list(path_strip_backslash(shell.workspace_folder)).value_or(std::vector<FolderEntry>{})) {
        const std::string name = to_lower(entry.name);
        if (ends_with(name, ".flg") && name.rfind("qvlog", 0) == 0)
            taken.insert(name);
    }
    // Keeps the last three digits: 7 gives "007", 42 gives "042" and 1000 gives "000".
    auto digits = [](int i) {
        const std::string text = "00" + std::to_string(i);
        return text.substr(text.size() - 3);
    };
    int i = 1;
    // Names repeat after 1000 numbers, so the bound is what ends the search when all of them are
    // taken; the proposal is then a name that exists.
    while (taken.count("qvlog" + digits(i) + ".flg") && i < 100000)
        ++i;
    return "QVlog" + digits(i) + ".flg";
}

bool full_log_command()
{
    // Relies on current_command, which menubutton_dump sets when the menu item is chosen.
    return to_lower(trim_blanks(shell.current_command)) == caption2command("&Full Log");
}

void header_dump()
{
    guarded("header_dump", [&] {
        if (logwriter_detail::quiet())
            return;
        logfile();
        const bool full = full_log_command();
        const std::tm t = logwriter_detail::local_now();
        const int n = project.log_indent;
        // Must stay the first line of a new log: unattended_run accepts a batch only if its first
        // line contains "QUORVAN FULL LOG FILE". The incremental wording does not contain that
        // text, so such a log is refused.
        log_line(n, full ? "# " + std::string(16, '-') + "QUORVAN FULL LOG FILE HEADER" + std::string(16, '-')
                         : "# " + std::string(12, '+') + "QUORVAN INCREMENTAL LOG FILE HEADER" + std::string(12, '+'));
        log_line(n, "# File: " + path_expand(project.log_file_name));
        log_line(n, "# Creation date: " + logwriter_detail::two(t.tm_mon + 1) + "-" + logwriter_detail::two(t.tm_mday) +
                        "-" + std::to_string(t.tm_year + 1900));
        log_line(n, "# Creation time: " + logwriter_detail::two(t.tm_hour) + ":" + logwriter_detail::two(t.tm_min) +
                        ":" + logwriter_detail::two(t.tm_sec));
        log_line(n, "# " + std::string(60, full ? '-' : '+'));
        log_line(0, "# ALIAS " + path_expand(project.log_file_name));
    });
}

void log_openfile()
{
    guarded("log_openfile", [&] {
        shell.abort_flag = 0;
        const std::string proposal = log_name_proposal();
        CmDlg& dlg = shell.cmdlg;
        dlg.file_name = proposal;
        dlg.default_ext = ".flg";
        dlg.dialog_title = "Open Quorvan Log File";
        dlg.init_dir = shell.workspace_folder;
        dlg.filter = "QuorVan logfile (*.flg)|*.flg";
        // A log has no source file, and never appends by an answer given to
        // another command.
        shell.append_output_flag = 0;
        shell.input_dataset_name.clear();
        // The answer comes back in shell state: abort_flag for a cancel, output_file_path for the
        // name and append_output_flag for adding to a file.
        fileshow_save();
        // A cancelled name leaves the log that runs running.
        if (shell.abort_flag)
            return;
        trace_at(400);
        // The old log is closed only once a new name is certain, and its number is cleared so that
        // a failure to open the new file leaves no log on.
        if (project.log_file_number > 0) {
            file_close(project.log_file_number);
            project.log_file_number = 0;
        }
        project.log_file_name = path_expand(shell.output_file_path);
        const auto number = static_cast<std::int16_t>(file_free());
        file_open(number, project.log_file_name, shell.append_output_flag ? OpenMode::append : OpenMode::output);
        // Stored only after the file has opened, and before header_dump, which writes nothing
        // while the number is 0.
        project.log_file_number = number;
        // Has to be cleared before header_dump, which skips the header while the log is quiet.
        project.log_quiet = 0;
        header_dump();
        if (full_log_command()) {
            run_full_log_start();
            shell.quormain.mode_checked[3] = true;
        } else {
            shell.quormain.mode_checked[2] = true;
        }
        statusbar_change(prompt::idle);
        shell.abort_flag = 0;
    });
}

constinit Hook<FullLogStart> full_log_start_hook{"Full log start"};

bool register_full_log_start(FullLogStart start)
{
    return full_log_start_hook.fill(start);
}

void run_full_log_start()
{
    if (full_log_start_hook)
        full_log_start_hook();
}

void menubutton_dump(const std::string& caption)
{
    guarded("menubutton_dump", [&] {
        // Set before the early return, so the chosen command is known even when nothing is logged.
        shell.current_command = caption2command(caption);
        const bool rst = project.file_kind_code == "RST";
        // When quiet, only a running batch with the Trace switch goes on, so that its commands
        // still reach trace.txt. The kind "RST" writes neither a trace record nor a log line.
        if (logwriter_detail::quiet() && (rst || !switch_present(Switch::Trace) || project.batch_file_number <= 0))
            return;
        if (!rst) {
            if (switch_present(Switch::Trace))
                trace_record(trim_blanks(shell.current_command));
            if (project.log_file_number > 0 && shell.io_mode != io::batch_windowless &&
                shell.io_mode_saved != io::batch_windowless) {
                logfile();
                log_line(project.menu_log_indent, "# MENU BUTTON: " + trim_blanks(shell.current_command));
            }
        }
        // Indents the next button's line by 3 more: after a line at column 0, the next stands at
        // 3. Not done during a batch or in modes from 3 up.
        if (shell.io_mode < 3 && project.batch_file_number == 0)
            project.menu_log_indent = static_cast<std::int16_t>(project.menu_log_indent + 3);
        shell.abort_flag = 0;
    });
}

void AddBreak_dump()
{
    guarded("AddBreak_dump", [&] {
        if (!log_writing())
            return;
        logfile();
        log_line(0, "# BREAK");
    });
}

std::int16_t indent_decrease(std::int16_t n)
{
    // Only computes the new indent, the caller stores it. With log_indent 8, taking off 5 gives 3;
    // with 4 it gives 0, not -1.
    return n >= project.log_indent ? std::int16_t{0} : static_cast<std::int16_t>(project.log_indent - n);
}

void log_key(std::string_view key)
{
    log_line(project.log_indent, "# " + std::string(key));
}

void log_text_value(std::string_view value)
{
    log_line(project.log_indent + 3, value);
}

void log_number_value(double value)
{
    log_line(project.log_indent + 2, print_form(value));
}

void bool2text(bool value)
{
    log_line(project.log_indent + 3, value ? "TRUE" : "FALSE");
}

bool log_writing()
{
    // Stricter than log_line, which looks only at the file number: replays without a window and
    // modes 13 and 14 write no log even with a file number set.
    const int mode = shell.io_mode;
    return !logwriter_detail::quiet() && project.log_file_number > 0 && mode != io::batch_windowless && mode != 13 &&
           mode != 14 && shell.io_mode_saved != io::batch_windowless;
}

// The lines of one section, kept back until it is known whether its command ran. The LogSection
// owns this; the list of open sections only points to it.
struct LogSection::Held {
    std::vector<std::string> lines;
    bool refused = false;
};

namespace logwriter_detail {
namespace {
// The sections open now, innermost last: a line written meanwhile is held
// by the innermost.
std::vector<LogSection::Held*>& open_sections()
{
    static std::vector<LogSection::Held*> held_sections;
    return held_sections;
}
} // namespace
} // namespace logwriter_detail

void log_section_refused()
{
    // Marks only the innermost section. Its lines, with those of sections already ended inside it,
    // are dropped, while the outer sections go on.
    if (auto& open = logwriter_detail::open_sections(); !open.empty())
        open.back()->refused = true;
}

void log_line(int indent, std::string_view text)
{
    if (project.log_file_number <= 0)
        return;
    std::string line = std::string(static_cast<std::size_t>(indent > 0 ? indent : 0), ' ') + std::string(text);
    // While a section is open, nothing goes to the file directly, so lines keep their order and
    // can still be dropped.
    if (auto& open = logwriter_detail::open_sections(); !open.empty()) {
        open.back()->lines.push_back(std::move(line));
        return;
    }
    file_print_line(project.log_file_number, line);
}

// The count of exceptions in flight is taken now so that the destructor can tell a new one. If no
// log is being written, held_ stays empty and ending the section does nothing. A section without a
// name holds lines but adds no BEGIN, END or indent.
LogSection::LogSection(std::string name) : name_(std::move(name)), exceptions_(std::uncaught_exceptions())
{
    if (!log_writing())
        return;
    held_ = std::make_unique<Held>();
    // Entered before BEGIN is written, so that line is held too and vanishes with a dropped
    // section.
    logwriter_detail::open_sections().push_back(held_.get());
    if (name_.empty())
        return;
    log_line(project.log_indent, "# BEGIN " + name_ + " SECTION");
    // From indent 0, BEGIN stands at 0, keys at 5, text values at 8 and END at 0 again.
    project.log_indent = static_cast<std::int16_t>(project.log_indent + 5);
}

// The Held object keeps its address, so the pointer in the open list stays valid. The source is
// left empty and its destructor ends nothing.
LogSection::LogSection(LogSection&& other) noexcept
    : name_(std::move(other.name_)), held_(std::move(other.held_)), exceptions_(other.exceptions_)
{
}

void LogSection::close()
{
    // A set abort_flag means the command did not run. Unlike the destructor, this lets a write
    // error reach the caller.
    end(shell.abort_flag == 0);
}

void LogSection::end(bool ran)
{
    if (!held_)
        return;
    // Taking the lines out first makes a later call, such as the destructor's after close, return
    // at once.
    const std::unique_ptr<Held> held = std::move(held_);
    auto& open = logwriter_detail::open_sections();
    // Removed by address, not from the end, so sections need not end in the reverse order of their
    // start.
    open.erase(std::remove(open.begin(), open.end(), held.get()), open.end());
    // Restored before the decision to drop, so a dropped section leaves no extra indent behind.
    if (!name_.empty())
        project.log_indent = indent_decrease(5);
    // A command that did not run, or refused, leaves nothing of itself.
    if (!ran || held->refused || project.log_file_number <= 0)
        return;
    // Added to the held lines directly: the section is no longer in the open list, so log_line
    // would put END ahead of the lines it closes.
    if (!name_.empty())
        held->lines.push_back(std::string(static_cast<std::size_t>(std::max<int>(project.log_indent, 0)), ' ') +
                              "# END " + name_ + " SECTION");
    // An inner section passes its lines to the one around it, so they reach the file only if that
    // one is kept as well.
    if (!open.empty()) {
        auto& outer = open.back()->lines;
        outer.insert(outer.end(), std::make_move_iterator(held->lines.begin()),
                     std::make_move_iterator(held->lines.end()));
        return;
    }
    // Only the outermost section writes; the log may have been closed meanwhile and is opened
    // again first.
    logfile();
    for (const std::string& line : held->lines)
        file_print_line(project.log_file_number, line);
}

LogSection::~LogSection()
{
    try {
        // More exceptions in flight than at the start means this one is leaving through an error:
        // built at 0 and now 1, its lines are dropped. Built at 1 during another unwinding and
        // still 1, they are kept.
        end(shell.abort_flag == 0 && std::uncaught_exceptions() <= exceptions_);
    } catch (const RunError&) {
        // The log cannot be written; the error that stopped the command is
        // the one to report.
    }
}

} // namespace qv
