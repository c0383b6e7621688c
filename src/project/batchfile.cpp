// Batch runner.
#include "project/batchfile.h"

#include "platform/file_lookup.h"
#include "project/logwriter.h"
#include "project/questions.h"
#include "project/report.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/cmdline.h"
#include "shell/filedialogs.h"
#include "project/iomode.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/outputrule.h"
#include "shell/paths.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "shell/typednumber.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "platform/ui_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

namespace qv {

constinit Hook<FullReset> full_reset_hook{"Full log reset"};
constinit Hook<SectionOutputsRefusal> section_outputs_refusal_hook{"section outputs refusal"};
constinit Hook<CloseAfterError> close_after_error_hook{"close after a batch error"};

namespace batchfile_detail {
namespace {
int batch_number_positive()
{
    return project.batch_file_number < 0 ? -project.batch_file_number : project.batch_file_number;
}

std::string indent(int extra = 0)
{
    return std::string(static_cast<std::size_t>(project.report_indent + extra), ' ');
}

// What a replay puts in place outside its workspace: a log that names its
// files by full paths writes where they stand, whichever folder replays it,
// and its report says so, file by file.
struct OutsideWrites {
    std::mutex lock;
    bool watching = false;
    std::filesystem::path workspace;
    std::vector<std::string> written;
    // What the whole run wrote outside: the count and the folders, in the
    // order first met.
    std::size_t run_count = 0;
    std::vector<std::string> run_folders;
};
OutsideWrites& outside_writes()
{
    static OutsideWrites writes;
    return writes;
}

void outside_watch(const std::string& target)
{
    OutsideWrites& w = outside_writes();
    const std::lock_guard hold(w.lock);
    if (!w.watching)
        return;
    std::error_code error;
    const std::filesystem::path file = std::filesystem::weakly_canonical(target, error);
    const std::filesystem::path from = (error ? std::filesystem::path(target) : file).lexically_relative(w.workspace);
    if (!from.empty() && *from.begin() != "..")
        return;
    if (std::find(w.written.begin(), w.written.end(), target) == w.written.end())
        w.written.push_back(target);
}

const bool outside_watch_filled = put_in_place_hook.fill(&outside_watch);

void outside_watch_start()
{
    OutsideWrites& w = outside_writes();
    const std::lock_guard hold(w.lock);
    std::error_code error;
    const std::string folder = path_strip_backslash(path_expand(shell.workspace_folder));
    w.workspace = std::filesystem::weakly_canonical(folder, error);
    if (error)
        w.workspace = folder;
    w.written.clear();
    w.watching = true;
}

// A run may replay a series of logs: what it wrote outside is counted over
// the whole series.
void outside_run_start()
{
    OutsideWrites& w = outside_writes();
    const std::lock_guard hold(w.lock);
    w.run_count = 0;
    w.run_folders.clear();
}

void outside_watch_stop()
{
    OutsideWrites& w = outside_writes();
    const std::lock_guard hold(w.lock);
    w.watching = false;
    w.written.clear();
}

// Names in the report each file the section just put in place outside the
// workspace.
void outside_writes_report()
{
    std::vector<std::string> written;
    std::string workspace;
    {
        OutsideWrites& w = outside_writes();
        const std::lock_guard hold(w.lock);
        written.swap(w.written);
        // A work file put in place and gone again by the section's end was
        // never one of its results.
        std::erase_if(written, [](const std::string& file) {
            std::error_code error;
            return !std::filesystem::exists(file, error);
        });
        workspace = w.workspace.string();
        w.run_count += written.size();
        for (const std::string& file : written) {
            const std::string folder = std::filesystem::path(file).parent_path().string();
            if (std::find(w.run_folders.begin(), w.run_folders.end(), folder) == w.run_folders.end())
                w.run_folders.push_back(folder);
        }
    }
    for (const std::string& file : written)
        report_add(indent(3) + "Written outside the workspace " + workspace + ": " + file);
}

void halt_with(int code, const std::string& detail)
{
    project.batch_error_code = static_cast<std::int16_t>(code);
    project.batch_error_detail = detail;
    shell.abort_flag = -1;
}

// Runs one section row from its begin line on. Returns false when the run
// is to stop.
bool run_section(const SectionRow& row, const std::string& name_in_line)
{
    switch (row.kind) {
    case SectionKind::passed_over: return true;
    case SectionKind::refused:
        message_wait(std::string("Batch file was made with Quorvan 6.5 or earlier edition") + crlf +
                         "and can't be processed with current version",
                     kind::regret);
        // The batch was not replayed: that is no success.
        project.batch_error_code = halt::reported;
        shell.abort_flag = -1;
        return false;
    case SectionKind::command:
    case SectionKind::reader_only: break;
    }
    if (!row.load) {
        halt_with(halt::command_not_built, name_in_line + " SECTION");
        return false;
    }
    // A malformed section is the log's fault: the reader's run-time error is
    // reported and the batch stops, never the program.
    project.batch_section_name = name_in_line;
    command_inputs_clear();
    const CommandInputsForget forget;
    const std::int16_t halted_before = project.batch_error_code;
    guarded("batchsection_load", row.load);
    project.batch_section_name.clear();
    shell.number_source.clear();
    shell.number_source_key = false;
    // A value refused at its key halts the section even when the reader
    // went on (a menu trail clears abort_flag): its command never runs.
    if (project.batch_error_code != 0 && project.batch_error_code != halted_before)
        shell.abort_flag = -1;
    if (shell.abort_flag)
        return false;
    // A section cut off by the end of the file never runs on what was read.
    if (!section_end_line(name_in_line, trim_blanks(project.batch_line))) {
        halt_with(halt::section_cut_off, name_in_line + " SECTION");
        return false;
    }
    // Nothing is written for a section that would lose one of its results.
    if (row.effe && row.kind == SectionKind::command && section_outputs_refusal_hook) {
        if (const std::string why = section_outputs_refusal_hook(); !why.empty()) {
            halt_with(halt::value_refused, name_in_line + " SECTION: " + why);
            return false;
        }
    }
    project.question_slot = 1;
    // Whatever escapes a command ends the command, not the program.
    if (row.effe && row.kind == SectionKind::command) {
        const long answered = forms_answered();
        guarded("run_section", row.effe);
        // A replay from the menu or watched on a display that stops right
        // after a person answered a dialog was cancelled by that person.
        if (shell.abort_flag && project.batch_error_code == 0 && forms_answered() != answered &&
            (shell.io_mode == io::batch_menu || shell.io_mode == io::batch_windowless))
            project.batch_error_code = halt::cancelled;
    }
    return true;
}

// Whether the section that begins at the current line has its end line
// further on; the read position stays where it is.
bool section_end_ahead(const std::string& name)
{
    const int number = batch_number_positive();
    std::FILE* stream = file_handle(number);
    const long here = std::ftell(stream);
    bool found = false;
    std::string line;
    while (!found && file_read_line(number, line))
        found = section_end_line(name, trim_blanks(line));
    std::clearerr(stream);
    std::fseek(stream, here, SEEK_SET);
    return found;
}

void closing_lines(const std::string& last_section)
{
    const std::string path = trim_blanks(project.batch_file_path);
    const bool failed = shell.abort_flag != 0 || project.batch_error_code != 0;
    project.batch_run_succeeded = false;
    if (project.batch_file_number <= 0) {
        report_add(indent() + "Batchfile " + path + ":");
        report_add(indent(3) + "processing aborted by user");
    } else if (!failed) {
        report_add(indent() + "Ready: batchfile " + path);
        report_add(indent(3) + "processed successfully!");
        project.batch_run_succeeded = true;
    } else if (project.batch_error_code < 0) {
        report_add(indent() + "Error in batchfile " + path + ";");
        report_add(indent(3) + "processing aborted!");
        // A window-less run still writes its report file; it ends right after.
        if (shell.io_mode != io::batch_windowless && close_after_error_hook)
            close_after_error_hook();
    } else {
        batch_errors(last_section);
    }
    // A window-less run says it in its closing box.
    if (shell.io_mode != io::batch_windowless && shell.io_mode != 13 && shell.io_mode != 14)
        if (const std::string outside = outside_writes_summary(); !outside.empty())
            report_add(indent(3) + outside);
}
} // namespace
} // namespace batchfile_detail

std::string outside_writes_summary()
{
    batchfile_detail::OutsideWrites& w = batchfile_detail::outside_writes();
    const std::lock_guard hold(w.lock);
    if (w.run_count == 0)
        return {};
    std::string folders;
    for (const std::string& folder : w.run_folders)
        folders += (folders.empty() ? "" : ", ") + folder;
    return std::to_string(w.run_count) + (w.run_count == 1 ? " file" : " files") +
           " written outside the workspace, in " + folders + "; the report lists them";
}

bool register_full_reset(FullReset reset)
{
    return full_reset_hook.fill(reset);
}

void full_reset()
{
    const std::string command = shell.current_command;
    project.file_kind_code = "RST";
    if (full_reset_hook)
        full_reset_hook();
    project.file_kind_code.clear();
    shell.current_command = command;
}

bool register_close_after_error(CloseAfterError close)
{
    return close_after_error_hook.fill(close);
}

bool batch_succeeded()
{
    return project.batch_run_succeeded;
}

bool batch_read_line()
{
    if (project.batch_line_again) {
        project.batch_line_again = false;
        ++project.batch_line_count;
        return true;
    }
    const int number = batchfile_detail::batch_number_positive();
    if (number <= 0 || !file_is_open(number))
        return false;
    std::FILE* stream = file_handle(number);
    const std::int64_t start = std::ftell(stream);
    std::string line;
    if (!file_read_line(number, line))
        return false;
    // An editor's UTF-8 byte-order mark before the header is no text of it.
    if (start == 0 && line.rfind("\xEF\xBB\xBF", 0) == 0)
        line.erase(0, 3);
    project.batch_line = line;
    project.batch_line_start = start;
    project.batch_line_end = std::ftell(stream);
    ++project.batch_line_count;
    return true;
}

void batch_position_reset()
{
    project.batch_line_count = 0;
    project.batch_line_again = false;
    project.batch_line_start = project.batch_line_end = 0;
}

void batch_unread_line()
{
    project.batch_line_again = true;
    --project.batch_line_count;
}

bool batch_more()
{
    if (project.batch_line_again)
        return true;
    const int number = batchfile_detail::batch_number_positive();
    if (number <= 0 || !file_is_open(number))
        return false;
    std::FILE* stream = file_handle(number);
    const int c = std::fgetc(stream);
    if (c == EOF)
        return false;
    std::ungetc(c, stream);
    return true;
}

bool key_holds_text(std::string_view key)
{
    std::string k = to_upper(trim_blanks(std::string(key)));
    if (k.starts_with("# "))
        k.erase(0, 2);
    if (k.ends_with(":"))
        k.pop_back();
    if (k.find("DECIMALS") != std::string::npos || k.starts_with("NUMBER OF"))
        return false;
    // And the keys whose value is one of a command's words (a method, a
    // type, a mode, a unit of a list) or a reference's text, where "1e308"
    // is no word, not a number.
    static const char* const whole[] = {"WEIGHT",
                                        "FORMULA",
                                        "PROJECTION PARAMETER STRING",
                                        "ACCURASY METHOD",
                                        "AGGREGATION METHOD",
                                        "ANALYSIS FOCUSSING ON",
                                        "CENTRES ARE IN",
                                        "COMBINATION METHOD",
                                        "CONNECT METHOD",
                                        "CONTIGUITY CONSTRAINT",
                                        "CONTIGUITY RESTRICTION",
                                        "CONVERSION UNIT",
                                        "DATA TYPE",
                                        "DATA TYPE LABEL ITEM",
                                        "DATABASE MANAGEMENT SYTEM",
                                        "DENDROGRAM LAY-OUT",
                                        "DIRECTION",
                                        "DIRECTIONALITY",
                                        "DISTANCE DECAY FUNCTION",
                                        "GENERALIZE METHOD",
                                        "IMPEDANCE UNIT",
                                        "MAP MEASUREMENT UNIT",
                                        "MATCHING LOCATIONS FROM",
                                        "MODEL CATEGORY",
                                        "MODEL TYPE",
                                        "OBJECT TYPE",
                                        "PALETTE TYPE",
                                        "PROJECT RESET",
                                        "RUN MODE",
                                        "SAVE MODE",
                                        "SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY)",
                                        "SELECTION TYPE",
                                        "SHAPE CONNECTION",
                                        "STOP CRITERION",
                                        "STOP CRITERIUM",
                                        "SUBSET METHOD",
                                        "SYMBOL TYPE",
                                        "SYMBOLOGY TYPE",
                                        "TESSELATION TYPE",
                                        "TESSELLATION TYPE",
                                        "VIEW RESET",
                                        "WRITE RESULTS TO"};
    static const char* const anywhere[] = {"NAME", "FILE", "FOLDER", "FILENAME", "TITLE", "FONT", "TABLE", "LIST"};
    static const char* const last[] = {"OPTION", "FIELD", "AS", "SPACE", "REFERENCE"};
    std::vector<std::string> words;
    for (std::size_t at = 0; at < k.size();) {
        const std::size_t end = k.find_first_of(" -", at);
        if (end != at)
            words.push_back(k.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? k.size() : end + 1;
    }
    const auto in = [](const auto& list, const std::string& word) {
        return std::any_of(std::begin(list), std::end(list), [&](const char* w) { return word == w; });
    };
    return in(whole, k) ||
           std::any_of(words.begin(), words.end(), [&](const std::string& w) { return in(anywhere, w); }) ||
           (!words.empty() && in(last, words.back()));
}

namespace batchfile_detail {
namespace {
// The longest name a file system or a table holds, in bytes.
constexpr std::size_t longest_name = 255;

// The longest value a message shows whole; a longer one that names a file,
// folder, table or field is refused at its key, before a reader of the key
// cuts it to another name (a reader's own check says more of a shorter one).
constexpr std::size_t longest_shown = 1024;

// A value as a message shows it: a long one by its beginning and length,
// so that the line keeps what follows it (the report clips a long line).
std::string shown_value(const std::string& value)
{
    if (value.size() <= longest_shown)
        return value;
    return value.substr(0, 1000) + "... (" + std::to_string(value.size()) + " characters)";
}

// The longest part of `value` between path separators.
std::size_t longest_part(const std::string& value)
{
    std::size_t longest = 0, from = 0;
    for (std::size_t at = 0; at <= value.size(); ++at)
        if (at == value.size() || value[at] == '/' || value[at] == '\\') {
            longest = std::max(longest, at - from);
            from = at + 1;
        }
    return longest;
}

// Whether the key names a file, folder, table or field: a value with a
// part longer than any such name holds would be cut to another name.
bool key_holds_name(const std::string& key)
{
    const std::string k = to_upper(key);
    for (const char* text : {"LIST", "FORMULA", "TITLE", "PARAMETER STRING", "FONT"})
        if (k.find(text) != std::string::npos)
            return false;
    return key_holds_text(key);
}
} // namespace
} // namespace batchfile_detail

std::string batch_value()
{
    const std::string key = trim_blanks(project.batch_line);
    if (!batch_read_line())
        return {};
    std::string value = trim_blanks(project.batch_line);
    // A reader that takes the value as a number refuses it at this key.
    shell.number_source = key;
    shell.number_source_key = true;
    // One check for every command: the run stops at the section, naming
    // key and value, before a command takes the value as 0 or runs on. A
    // name ("1e308" is a file's name as well as any) is no number.
    if (number_text_unusable(value) && shell.abort_flag == 0 && !key_holds_text(key))
        batch_value_refused(key, value, "no number a Single holds; a Single is from -3.402823E+38 to 3.402823E+38");
    else if (shell.abort_flag == 0 && value.size() > batchfile_detail::longest_shown &&
             batchfile_detail::key_holds_name(key) &&
             batchfile_detail::longest_part(value) > batchfile_detail::longest_name)
        batch_value_invalid(key, value,
                            "a name of a file, folder, table or field holds at most " +
                                std::to_string(batchfile_detail::longest_name) + " characters");
    return value;
}

namespace batchfile_detail {
namespace {
// "OUTPUT FILE: roads.bna in CONVERSION SECTION", as a refusal names a key.
std::string named_at(const std::string& key, const std::string& value)
{
    const std::string section = trim_blanks(project.batch_section_name);
    return trim_blanks(key) + " " + shown_value(value) + (section.empty() ? "" : " in " + section + " SECTION");
}
} // namespace
} // namespace batchfile_detail

void batch_value_refused(const std::string& key, const std::string& value, const std::string& why)
{
    batchfile_detail::halt_with(halt::number_out_of_range,
                                batchfile_detail::named_at(key, value) + (why.empty() ? "" : ": " + why));
}

void batch_section_refused(int code, const std::string& detail)
{
    const std::string section = trim_blanks(project.batch_section_name);
    batchfile_detail::halt_with(code, (section.empty() ? "" : section + " SECTION: ") + detail);
}

void batch_value_invalid(const std::string& key, const std::string& value, const std::string& why)
{
    batchfile_detail::halt_with(halt::value_refused, batchfile_detail::named_at(key, value) + ": " + why);
}

void batch_key_missing(const std::string& key, const std::string& why)
{
    const std::string section = trim_blanks(project.batch_section_name);
    batchfile_detail::halt_with(halt::value_refused, trim_blanks(key) + " missing" +
                                                         (section.empty() ? "" : " in " + section + " SECTION") +
                                                         ": " + why);
}

std::string batch_output_path(const std::string& name_key, const std::optional<std::string>& name,
                              const std::string& folder)
{
    // A halt at an earlier key stands, even where a menu trail cleared the flag.
    if (shell.abort_flag != 0 || project.batch_error_code != 0)
        return {};
    const std::string given = name ? trim_blanks(*name) : std::string();
    if (const std::string why = output_name_refusal(given, true); !why.empty()) {
        batch_value_invalid(name_key, given, name ? why : why + " (the section has no such line)");
        return {};
    }
    const std::string path = name_in_folder(folder, given);
    if (const std::string why = output_refusal(path); !why.empty()) {
        batch_value_invalid(name_key, given, why);
        return {};
    }
    command_output_note(batchfile_detail::named_at(name_key, given));
    return path;
}

void batch_output_name_check(const std::string& key, const std::string& name)
{
    const std::string given = trim_blanks(name);
    if (given.empty() || shell.abort_flag != 0)
        return;
    if (const std::string why = output_name_refusal(given, true); !why.empty())
        batch_value_invalid(key, given, why);
    else if (const std::string clash = output_refusal(name_in_folder({}, given)); !clash.empty())
        batch_value_invalid(key, given, clash);
    else
        command_output_note(batchfile_detail::named_at(key, given));
}

namespace batchfile_detail {
namespace {
const bool number_refused_filled =
    number_refused_hook.fill([](const std::string& key, const std::string& value, const std::string& why) {
        if (shell.abort_flag == 0)
            batch_value_refused(key, value, why);
    });
} // namespace
} // namespace batchfile_detail

float batch_single_of(const std::string& key, const std::string& value, const std::string& why)
{
    if (!text_is_numeric(value) && shell.abort_flag == 0)
        batch_value_refused(key, trim_blanks(value), why);
    // A number no Single holds is refused at any key, a name's key too (no
    // value is then a name), never cut to the largest Single.
    else if (number_text_unusable(value) && shell.abort_flag == 0)
        batch_value_refused(key, trim_blanks(value), "no Single holds it");
    return text2single(value);
}

float batch_number()
{
    const std::string key = trim_blanks(project.batch_line);
    return batch_single_of(key, batch_value());
}

std::optional<float> batch_single(const std::string& key)
{
    const std::string value = batch_value();
    if (!text_is_numeric(value)) {
        batch_value_refused(key, value, "it is no number");
        return std::nullopt;
    }
    // A number no Single holds, at a name's key too, is never cut to fit.
    if (number_text_unusable(value)) {
        if (shell.abort_flag == 0)
            batch_value_refused(key, value, "no Single holds it");
        return std::nullopt;
    }
    return text2single(value);
}

bool text2bool()
{
    return to_upper(batch_value()) == "TRUE";
}

bool section_read(const std::string& name, const std::function<bool(const std::string& key)>& on_key)
{
    while (batch_read_line()) {
        const std::string line = trim_blanks(project.batch_line);
        if (line.empty() || line[0] != '#')
            continue;
        if (line == "# BEGIN QUESTION" || line == "# BEGIN REPLY" || line == "# BEGIN MESSAGE") {
            if (line == "# BEGIN QUESTION")
                batchquestion_load();
            else if (line == "# BEGIN REPLY")
                batchreply_load();
            else
                batchmessage_load("MESSAGE");
            if (shell.abort_flag)
                return false;
            continue;
        }
        if (section_end_line(name, line) || section_end_line(project.batch_section_name, line))
            return true;
        if (!on_key(line)) {
            project.batch_error_code = halt::illegal_key;
            shell.abort_flag = -1;
            return false;
        }
    }
    return true;
}

void batchfile_open()
{
    TraceFrame frame("batchfile_open");
    // Where the next line begins: a line given back is read again.
    const std::int64_t resume = project.batch_line_again ? project.batch_line_start : project.batch_line_end;
    const std::string path = path_expand(project.batch_file_path);
    int number = project.batch_file_number;
    // Executors may close every file; the batch file is reopened only then.
    if (number <= 0 || !file_is_open(number) || file_path(number) != path) {
        if (number <= 0 || file_is_open(number))
            number = file_free();
        file_open(number, path, OpenMode::input);
    }
    project.batch_file_number = static_cast<std::int16_t>(number);
    project.batch_line_again = false;
    std::FILE* stream = file_handle(number);
    std::clearerr(stream);
    if (std::ftell(stream) != resume && std::fseek(stream, static_cast<long>(resume), SEEK_SET) != 0)
        raise_io_error(errno, path);
    project.batch_line_start = project.batch_line_end = resume;
}

void batch_file_refused(const std::string& path)
{
    std::error_code error;
    const std::string expanded = file_lookup_nocase(path_expand(trim_blanks(path)));
    // A FIFO, a device, a folder, a link loop or a link to nothing is no
    // file a command reads: said as what it is, never as a missing file.
    if (const std::string what = not_plain_name(expanded); !what.empty()) {
        shell.abort_flag = -1;
        project.batch_error_code = static_cast<std::int16_t>(halt::value_refused);
        project.batch_error_detail = trim_blanks(path) + " is " + what + ", not a plain file";
        return;
    }
    const bool empty =
        std::filesystem::is_regular_file(expanded, error) && std::filesystem::file_size(expanded, error) == 0;
    shell.abort_flag = -1;
    project.batch_error_code = static_cast<std::int16_t>(empty ? halt::file_empty : halt::file_missing);
    project.batch_error_detail = path;
}

std::string batch_error_text(int code)
{
    const std::string nl = crlf;
    const std::string detail = nl + project.batch_error_detail;
    switch (code) {
    case 0: return "Batch file incomplete or invalid parameters were used";
    case halt::illegal_key: return "Illegal key-phrase in batch file:" + nl + trim_blanks(project.batch_line);
    case halt::project_file_undefined: return "Project File Name not defined in batch file";
    case halt::import_file_undefined: return "Import File not defined in batch file project session";
    case halt::map_file_undefined: return "Map File not defined in batch file project session";
    case halt::origin_file_undefined: return "Origin File not defined in batch file project session";
    case halt::destination_file_undefined: return "Destination File not defined in batch file project session";
    case halt::flow_file_undefined: return "Flow File not defined in batch file project session";
    case halt::distance_table_undefined: return "Distance Table not defined in batch file project session";
    case halt::display_file_not_found: return "Display File not found:" + detail;
    case halt::section_cut_off: return "Batch file ends inside section:" + detail;
    case halt::command_not_built: return "Command of this section is not available in this program:" + detail;
    case halt::unknown_section: return "Unknown section in batch file:" + detail;
    case halt::block_not_closed: return "Block not closed in batch file:" + detail;
    case halt::cancelled: return "Cancelled by the user";
    case halt::window_title_not_found: return "Window title not found:" + detail;
    case halt::file_missing: return "File missing from directory:" + detail;
    case halt::file_empty: return "File is empty:" + detail;
    case halt::field_missing: return "Field does not exist:" + detail;
    case halt::field_type_differs: return "Wrong Data Type in batchfile for Field " + project.batch_error_detail;
    case halt::file_not_opened: return "File not yet opened:" + detail;
    case halt::number_out_of_range: return "Invalid number in batch file:" + detail;
    case halt::path_too_long: return "Path too long in batch file:" + detail;
    case halt::value_refused: return "Invalid value in batch file:" + detail;
    default: return {};
    }
}

void batch_errors(const std::string& where)
{
    TraceFrame frame("batch_errors");
    const std::string nl = crlf;
    std::string text = nl + std::string(40, '!') + nl + "Batch processing of file: " + nl + project.batch_file_path +
                       nl + "Halted in: " + to_upper(trim_blanks(where)) + nl + "Due to the following error:" + nl +
                       nl + batch_error_text(project.batch_error_code);
    if (project.batch_error_code == 0)
        project.batch_error_code = halt::reported;
    project.log_quiet = 0;
    project.model_quiet = 0;
    message_wait(text, kind::done);
    shell.abort_flag = 0;
}

void batchfile_effe()
{
    TraceFrame frame("batchfile_effe");
    project.report_indent = 0;
    project.batch_error_code = 0;
    project.batch_error_detail.clear();
    batch_position_reset();
    shell.abort_flag = 0;
    project.batch_run_succeeded = false;
    project.batch_last_section.clear();

    // The header decides how the replay starts.
    const std::string first = batch_read_line() ? trim_blanks(project.batch_line) : std::string();
    if (first.rfind("# -", 0) == 0) {
        full_reset();
    } else if (first.rfind("# +", 0) != 0) {
        message_wait("Incorrect batchfile; header missing", kind::retry);
        shell.abort_flag = -1;
    }
    project.batch_alias = project.batch_file_path;
    batchfile_detail::outside_watch_start();
    struct WatchEnd {
        ~WatchEnd() { batchfile_detail::outside_watch_stop(); }
    } watch_end;

    std::string last_section;
    while (batch_more() && !shell.abort_flag) {
        batch_read_line();
        question_table_clear();
        bool found = false;
        for (;;) {
            const std::string left = trim_blanks(project.batch_line);
            if (left.rfind("# BREAK", 0) == 0 || left.rfind("# END ENV", 0) == 0 || left.rfind("# BEGIN", 0) == 0) {
                found = true;
                break;
            }
            if (left.rfind("# ALIAS", 0) == 0 && left.size() > 8)
                project.batch_alias = left.substr(8);
            if (!batch_read_line())
                break;
        }
        if (!found)
            break;
        const std::string line = trim_blanks(project.batch_line);
        const std::string part = line.size() > 7 ? line.substr(7) : std::string();
        if (!part.empty() && part[0] == ' ')
            report_add(batchfile_detail::indent() + "Processing" + part + "...");
        std::string name;
        const SectionRow* row = section_row(line, &name);
        if (!name.empty())
            last_section = project.batch_last_section = name + " SECTION";
        // A section cut off by the end of the file never runs.
        if (!name.empty() && !batchfile_detail::section_end_ahead(name)) {
            batchfile_detail::halt_with(halt::section_cut_off, name + " SECTION");
            break;
        }
        if (!batch_more())
            break;
        if (row) {
            const bool went_on = batchfile_detail::run_section(*row, name);
            batchfile_detail::outside_writes_report();
            if (!went_on)
                break;
        } else if (!name.empty()) {
            batchfile_detail::halt_with(halt::unknown_section, name + " SECTION");
            break;
        } else if (line.rfind("# BREAK", 0) == 0) {
            Break_BF_effe("");
        } else if (line.rfind("# BEGIN ", 0) == 0) {
            // A block outside any section (a message, a question and its
            // reply, a model's progress report) is passed over whole, so that
            // its text never reads as structure.
            batchmessage_load(trim_blanks(line.substr(8)));
            if (shell.abort_flag)
                last_section = project.batch_last_section = trim_blanks(line.substr(8));
        }
        ui_driver().yield();
        if (shell.abort_flag || project.batch_file_number < 0)
            break;
        batchfile_open();
    }

    if (int number = batchfile_detail::batch_number_positive(); number > 0)
        file_close(number);
    if (switch_present(Switch::Batall) && shell.io_mode == io::batch_menu)
        return;
    if (shell.io_mode != io::batch_windowless && shell.io_mode != 13 && shell.io_mode != 14) {
        project.report_ok_caption = "&Ok";
        project.report_ok_enabled = true;
        project.report_print_save_visible = true;
    }
    batchfile_detail::closing_lines(last_section);
    shell.abort_flag = 0;
    // Its Ok shows before the prompt names it.
    report_window_update(true);
    statusbar_change(-prompt::ok_to_continue);
}

std::string batch_report_path(const std::string& batch_path, bool shell_run)
{
    return file_lookup_nocase(extension_strip(batch_path) + (shell_run ? "_shell.txt" : "_run.txt"), Links::kept);
}

void batchfile_set()
{
    TraceFrame frame("batchfile_set");
    batch_position_reset();
    batchfile_detail::outside_run_start();
    project.batch_file_path = shell.input_file_path;
    batchfile_open();
    if (shell.io_mode == io::batch_windowless) {
        report_file_create(batch_report_path(project.batch_file_path, !switch_present(Switch::RUN)));
        batchfile_effe();
        file_close(project.log_file_number);
        project.log_file_number = 0;
        project.batch_file_number = 0;
        return;
    }
    report_window_show(std::string(product_name) + " Progress Report " + trim_blanks(project.batch_file_path));
}

void batchfile_all()
{
    TraceFrame frame("batchfile_all");
    const std::string input = trim_blanks(shell.input_dataset_name);
    const std::string extension = input.size() >= 3 ? input.substr(input.size() - 3) : input;
    const std::string folder = path_strip_backslash(path_directory(input));
    FileListBox list;
    list.set_path(folder);
    list.set_pattern("*." + extension);
    for (int i = 0; i < list.list_count(); ++i) {
        if (int number = batchfile_detail::batch_number_positive(); number > 0 && file_is_open(number))
            file_close(number);
        project.batch_file_path = path_expand(folder + "/" + list.list(i));
        project.batch_file_number = 0;
        batch_position_reset();
        batchfile_open();
        project.report_caption = std::string(product_name) + " Progress Report " + project.batch_file_path;
        project.report_indent = 0;
        if (i > 0) {
            report_add("   ");
            report_add(std::string(60, '-'));
        }
        report_add("Processing batchfile: " + project.batch_file_path + ";");
        report_add(batchfile_detail::indent(3));
        batchfile_effe();
        if (shell.abort_flag)
            break;
        list.refresh();
    }
    project.report_ok_caption = "&Ok";
    project.report_ok_enabled = true;
    project.report_print_save_visible = true;
    batchfile_detail::closing_lines(project.batch_file_path);
    shell.abort_flag = 0;
    // Its Ok shows before the prompt names it.
    report_window_update(true);
    statusbar_change(-prompt::ok_to_continue);
}

void batch_menu_front_end()
{
    guarded("batch_menu_front_end", [&] {
        CmDlg& dlg = shell.cmdlg;
        dlg.dialog_title = "Run Log in Batchmode";
        dlg.filter = "QuorVan logfile (*.flg)|*.flg";
        dlg.default_ext = ".flg";
        dlg.init_dir = shell.workspace_folder;
        fileshow_open();
        if (shell.abort_flag)
            return;
        shell.io_mode = io::batch_menu;
        // The menus wait while the log runs, as they do for any long command,
        // and the file dialog's prompt goes with the dialog.
        main_deactivate();
        statusbar_change(prompt::wait, false);
        batchfile_set();
        if (shell.io_mode != io::batch_menu)
            main_reactivate();
    });
}

namespace batchfile_detail {
namespace {
const bool front_end_registered = register_batch_front_end(&batch_menu_front_end);
} // namespace
} // namespace batchfile_detail

} // namespace qv
