// Central error handler.
#include "shell/errors.h"

#include "platform/folderlist.h"

#include "shell/cmdline.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/recordsink.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"

#include <filesystem>
#include <sys/stat.h>

namespace qv {

namespace errors_detail {
namespace {
struct ContextText {
    std::string text;
    bool replaces = false;
    bool clears_number = false;
    bool clears_detail = false;
};

std::string regret_tail()
{
    return std::string(crlf) + crlf + "The makers of " + product_name + " " + shell.version_text +
           " regret any inconvenience caused" + crlf + "by the occurrence of this problem.";
}

std::string install_problem(const std::string& code, const std::string& file, bool conflicting)
{
    std::string text = code + " - Windows installation problem" + crlf + crlf + file;
    if (conflicting)
        text += std::string(crlf) + "or conflicting version installed by other product";
    return text;
}

ContextText context_text(int code, int number, const std::string& description, const std::string& detail)
{
    const std::string P = product_name;
    const std::string V = shell.version_text;
    const std::string D = trim_blanks(detail);
    const std::string nl = crlf;
    switch (code) {
    case 0:
        if (number > 0)
            return {"Zorvel error: " + number_text(number) + " - " + description, true};
        return {nl, true};
    case 4: return {"04 - corrupt QUORVAN.00? file set" + nl + nl + "Files are incomplete or missing: "};
    case 21:
        return {"21 - Problems with the regional settings on PC" + nl + "     Try changing regional settings to UK" +
                nl + nl};
    case 50: return {"50 - Could not create database:" + nl};
    case 52:
        if (D == "Restruc")
            return {"52 - File(set) to be restuctured possibly Read/Only" + nl, false, true};
        return {"52 - " + P + " " + V + " already running" + nl};
    case 60: return {"60 - keyfields in selected files don't match." + nl};
    case 61:
        return {"61 - Directory " + trim_blanks(shell.application_folder) + ", as specified" + nl +
                    "in this project section, does not exist on this computer" + nl,
                false, true};
    case 62:
        return {"62 - Source field " + D + " does (no longer)" + nl + "exist in file " +
                    trim_blanks(shell.target_table_path) + nl,
                false, true, true};
    case 201: return {"201 - Mapinfo.MIF file is corrupt" + nl};
    case 202: return {"202 - Mapinfo.MID file is corrupt or missing" + nl};
    case 203:
        return {"203 - Mapinfo.MIF file should be accompanied by Mapinfo datafile with same name and extension .MID" +
                nl};
    case 211: return {"211 - Moss.EE file is corrupt" + nl};
    case 212: return {"212 - Shapefile set is incomplete" + nl};
    case 213:
        return {"213 - Topological problem" + nl + nl + "Due to rare topological properties " + P +
                    " can't convert:" + nl + detail + regret_tail(),
                false, false, true};
    case 214:
        return {"214 - Topological problem" + nl + nl + "The number of islands/lakes exceeds the system limit:" + nl +
                    D + regret_tail(),
                false, true, true};
    case 216:
        return {"216 - Data out of Range" + nl + nl + "XY-coordinate values out of range when procesing object:", false,
                true};
    case 231: return {"231 - Mapinfo.MBI file is corrupt" + nl};
    case 248:
        return {"248 - Topological problem" + nl + nl +
                    "Shape file contains objects (lakes/islands) that are too small to process correctly" + nl +
                    "Probably these objects are slivers remaining after a dissolve operation" + nl + nl +
                    "Regrettably Quorvan can't handle these objects; please repair the file with" + nl +
                    "the original GISsoftware before repeating the full import procedure",
                false, true, true};
    case 301: return {"301 - Vavaz.BNA file is corrupt" + nl};
    case 401:
        return {"401" + nl + "You either zoomed in too deep or are trying" + nl +
                    "to plot a map way outside the current view" + nl + nl + "Please reset the view" + nl + nl,
                false, false, true};
    case 501:
        return {install_problem("501", "MSCHRT20.OCX not found in Windows System(32) folder", true) + nl +
                    "Please (re)install and/or register the OCX." + nl,
                false, true, true};
    case 502:
        return {install_problem("502", "COMDLG32.OCX not found in Windows System(32) folder", true) + nl +
                    "Please (re)install and/or register the OCX." + nl,
                false, true, true};
    case 503:
        return {install_problem("503", "DBGRID32.OCX not found in Windows System(32) folder", false) + nl + nl +
                    "Please (re)install and/or register the OCX." + nl,
                false, true, true};
    case 505:
        return {install_problem("505", "Library GDI32.dll not found in Windows System(32) folder", false) + nl + nl +
                    "Please (re)install and/or register the DLL." + nl,
                false, true, true};
    case 507:
        return {install_problem("507", "Zorvel40032.DLL in Windows System(32) folder not installed properly", true) +
                    nl + "Please (re)install and/or register the DLL." + nl,
                false, true, true};
    case 508:
        return {"508 - Windows installation problem" + nl + nl +
                    "MSXBSE35.DLL in Windows System(32) folder not installed properly" + nl +
                    "or conflicting version installed by other product." + nl + nl +
                    "Please (re)install and/or register the DLL." + nl,
                false, true, true};
    case 1001: return {"1001 - Reply to wrong question in batch file" + nl};
    default: return {};
    }
}

// A text with every journal marker's name (".~<NAME>.commit", the name in
// capitals) given as the file it stands beside, in that file's own case when
// the folder holds it: the user named that file, never the marker.
std::string markers_as_targets(std::string text)
{
    constexpr std::string_view suffix = ".commit";
    for (std::size_t at = text.find(".~"); at != std::string::npos; at = text.find(".~", at + 1)) {
        if (at > 0 && text[at - 1] != '/' && text[at - 1] != '\\' && text[at - 1] != ' ' && text[at - 1] != '\n')
            continue;
        const std::size_t end = text.find(suffix, at + 2);
        if (end == std::string::npos || end == at + 2 || text.find_first_of("/\\\r\n", at + 2) < end)
            continue;
        std::string name = text.substr(at + 2, end - at - 2);
        std::size_t from = at;
        while (from > 0 && text[from - 1] != ' ' && text[from - 1] != '\n' && text[from - 1] != ':')
            --from;
        // A journal named as such is the file the text is about.
        if (std::string_view(text).substr(0, from).ends_with("journal "))
            continue;
        const std::string folder = text.substr(from, at - from);
        if (!folder.empty())
            for (const FolderEntry& entry : folder_list(folder).value_or(std::vector<FolderEntry>{}))
                if (to_upper(entry.name) == to_upper(name)) {
                    name = entry.name;
                    break;
                }
        text.replace(at, end + suffix.size() - at, name);
    }
    return text;
}

// A text with every work file's name (".~w<pid>-<n>-<name><suffix>", an
// output being written beside its target) given as its target's name: the
// user named the target and will look for it, never for the hidden file.
// One that stands, and a second name, are files the user finds as named.
std::string work_files_as_targets(std::string text)
{
    const auto digits = [&](std::size_t at) {
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        return end;
    };
    for (std::size_t at = text.find(".~"); at != std::string::npos; at = text.find(".~", at + 1)) {
        if (at > 0 && text[at - 1] != '/' && text[at - 1] != '\\' && text[at - 1] != ' ' && text[at - 1] != '\n')
            continue;
        const std::size_t pid_at = at + 2 + (at + 2 < text.size() && text[at + 2] == 'w' ? 1 : 0);
        const std::size_t pid_end = digits(pid_at);
        if (pid_end == pid_at || pid_end >= text.size() || text[pid_end] != '-')
            continue;
        const std::size_t n_end = digits(pid_end + 1);
        if (n_end == pid_end + 1 || n_end >= text.size() || text[n_end] != '-')
            continue;
        std::size_t name_end = text.find_first_of("\r\n", n_end + 1);
        if (name_end == std::string::npos)
            name_end = text.size();
        if (const std::size_t tyd = text.find(".tyd", n_end + 1); tyd < name_end)
            name_end = tyd + 4;
        std::string name = text.substr(n_end + 1, name_end - n_end - 1);
        // A work file that stands (one left behind), or a second name that
        // holds a replaced file's old bytes, is named as it stands.
        std::size_t from = at;
        while (from > 0 && text[from - 1] != ' ' && text[from - 1] != '\n' && text[from - 1] != ':' &&
               text[from - 1] != '(')
            --from;
        // Looked at where the program took it from, whatever the current folder.
        struct stat st {};
        const std::string path = path_expand(text.substr(from, name_end - from));
        if (name.find(".was") != std::string::npos || ::lstat(path.c_str(), &st) == 0)
            continue;
        for (const std::string_view suffix : {".set.tyd", ".tyd"})
            if (name.size() > suffix.size() && name.ends_with(suffix) &&
                name.substr(0, name.size() - suffix.size()).find('.') != std::string::npos) {
                name.resize(name.size() - suffix.size());
                break;
            }
        text.replace(at, name_end - at, name);
    }
    return text;
}

// The absolute path a file error's description names after its text
// ("Permission denied: /a/b"), or none.
// Whether a description of a file access error gives a cause of its own, in a
// sentence beyond the error's name and the path it names: the general
// advice of the error would then be a second cause, often a false one.
bool gives_its_cause(int number, const std::string& description)
{
    const std::string lead = error_description(number);
    if (!description.starts_with(lead))
        return true;
    const std::string rest = description.substr(lead.size());
    const std::size_t path_at = rest.starts_with(": ") ? 2 : 0;
    for (const char* said : {" is ", " cannot ", " could not ", " was ", ": ", ". ", "; ", ", "})
        if (rest.find(said, path_at) != std::string::npos)
            return true;
    return rest.ends_with('.');
}

std::string refused_path(int number, const std::string& description)
{
    const std::string lead = error_description(number) + ": ";
    if (!description.starts_with(lead))
        return {};
    const std::string path = description.substr(lead.size(), description.find_first_of("\r\n") - lead.size());
    const bool absolute = path.starts_with('/') || (path.size() > 2 && path[1] == ':');
    return absolute ? path : std::string();
}

// The drive form of a permission error: a drive letter from an older file,
// or the folder of a POSIX path.
std::string drive_of(const std::string& detail)
{
    if (detail.size() >= 2 && detail[1] == ':')
        return to_upper(detail.substr(0, 2));
    return path_parent(detail);
}
} // namespace
} // namespace errors_detail

ErrorOutcome error_message_build(int number, const std::string& given)
{
    const std::string P = product_name;
    const std::string nl = crlf;
    // A full disk met while a journal was written names the output it was
    // for; elsewhere a journal's name is what the user must act on.
    const auto as_targets = [number](const std::string& text) {
        const std::string named = errors_detail::work_files_as_targets(text);
        return number == err::disk_full ? errors_detail::markers_as_targets(named) : named;
    };
    const std::string description = as_targets(given);
    ErrorOutcome out;
    out.number = number;
    out.context = shell.error_context;
    out.detail = as_targets(shell.error_detail_text);
    std::string& M = out.message;

    M = P + " General ERROR ";
    // The location ends its line: a context's text after it would read as
    // one number with it ("300" and "04 - ..." as "30004").
    if (shell.io_mode == io::batch_windowless || shell.io_mode_saved == io::batch_windowless)
        M += nl + description + number_text(number) + nl + call_trace.current_name +
             number_text(call_trace.trace_location) + nl;
    if (out.context > 200 && out.context < 400)
        M = P + " Conversion ERROR ";

    // A failure of the machine (a full disk, an I/O fault, a write refused,
    // no memory) is told as what it is: a context's text explains a problem
    // of the data (a topology, a corrupt file), which this is not.
    const bool machine = out.context != 0 && (number == err::disk_full || number == err::device_io_error ||
                                              number == err::permission_denied || number == err::out_of_memory);
    const errors_detail::ContextText added =
        machine ? errors_detail::ContextText{}
                : errors_detail::context_text(out.context, number, description, out.detail);
    if (added.replaces)
        M = added.text;
    else
        M += added.text;
    if (added.clears_number)
        out.number = 0;
    if (added.clears_detail)
        out.detail.clear();

    // A missing field's description names the field and its table; a detail
    // left from before would name another file.
    if (out.number == err::field_not_found)
        out.detail.clear();
    // A damaged file's description names the file; a detail that names
    // another one (the matrix, when its sort index is damaged) blames the
    // wrong file.
    if (out.number == err::unreadable_table && !trim_blanks(out.detail).empty() &&
        description.find(path_filename(trim_blanks(out.detail))) == std::string::npos)
        out.detail.clear();
    // So does a file error whose description names its file: the detail is
    // then the last path handled before, such as the run's report.
    const bool file_error = out.number == err::file_not_found || out.number == err::disk_full ||
                            out.number == err::bad_file_name || out.number == err::path_not_found ||
                            out.number == err::path_file_access || out.number == err::device_io_error;
    if (file_error && description.find('/') != std::string::npos && !trim_blanks(out.detail).empty() &&
        description.find(path_filename(trim_blanks(out.detail))) == std::string::npos)
        out.detail.clear();
    const std::string D = trim_blanks(out.detail);
    if (!D.empty())
        M += nl + D + nl;

    const std::string N = number_text(out.number);
    switch (out.number) {
    case 0:
    case err::file_not_found: break;
    case err::disk_full:
        M = "No more storage capacity on drive ";
        if (!shell.workspace_folder.empty())
            M += path_strip_backslash(shell.workspace_folder) + ":" + nl;
        M += nl + "Zorvel error: " + N + " - " + description;
        out.context = 0;
        break;
    case err::bad_file_name:
    case err::path_not_found:
        if (!M.ends_with(nl))
            M += nl;
        M += "Filename error; can't open file/directory" + nl;
        break;
    case err::device_unavailable:
        M = "Requested device not available at the moment";
        out.context = context::file_write;
        out.routine_blanked = true;
        break;
    case err::permission_denied: {
        // A refusal that knows its cause (whose file it is, what mark it
        // bears) says so: a write-protected drive would be false.
        if (errors_detail::gives_its_cause(number, description) &&
            description.starts_with(error_description(number) + ": ")) {
            M = description;
            out.context = context::file_write;
            out.routine_blanked = true;
            break;
        }
        // The path the refused call named is the one to blame: the detail
        // is only the last path handled before (the run's report, an input),
        // in another folder than an output folder that cannot be written.
        if (const std::string refused = errors_detail::refused_path(number, description); !refused.empty())
            out.detail = refused;
        const std::string blamed = trim_blanks(out.detail);
        if (blamed.size() <= 2)
            break;
        if (blamed[1] == ':' || blamed[0] == '/')
            M = "Either drive " + errors_detail::drive_of(blamed) + " is WRITE-protected, or file" + nl +
                path_expand(blamed) + " is in use by another application";
        else
            M = "Zorvel error: " + N + " - " + description;
        out.context = context::file_write;
        out.routine_blanked = true;
        break;
    }
    case err::path_file_access:
        // The refusal names the file and what it is: a conversion's heading
        // alone would name neither.
        if (M.find(description) == std::string::npos)
            M += nl + description + nl;
        // A set refused by its journal, or a commit refused before it began
        // (its files as they were): the description gives the cause's own
        // advice, which the general one would contradict.
        if (!errors_detail::gives_its_cause(number, description))
            M += nl + "Target disk/folder/file possibly 'Read Only' or in file use by other program" + nl;
        break;
    case err::device_io_error: // a fault of the disk or device, not of the program
    case err::text_too_long:
    case err::field_not_found:
    case err::unreadable_table:
    case err::numeric_overflow:
    case err::conversion:
    case err::input_past_end: M += nl + description + nl; break; // a file's data, not the program
    case err::printer_error:
        M = "Printer error 482 on " + shell.printer_device_name + nl + "Restore connection before retrying" + nl;
        out.context = context::printer;
        out.number = 0;
        break;
    case err::no_such_object: {
        const auto quote = description.find(" '");
        const std::string two_lines = quote == std::string::npos
                                          ? description
                                          : description.substr(0, quote) + nl + trim_blanks(description.substr(quote));
        M += nl + two_lines + nl;
        break;
    }
    default:
        M = "Programming error" + N + ": Contact " + support_address + "!" + nl + nl + " - " + description + nl + D;
        break;
    }

    if (trim_blanks(out.detail).empty() && out.context > 0)
        out.detail = "Zorvel error: " + number_text(out.number) + " - " + description;

    const std::string name = trim_right(call_trace.current_name);
    if (!out.routine_blanked && !name.empty() && out.number > 0) {
        M += nl + nl + "Error occurred in routine " + name;
        if (call_trace.trace_location > 0)
            M += " at location" + number_text(call_trace.trace_location);
        const int d = call_trace.depth;
        if (d < 21) {
            for (int k = d; k >= d - 2; --k) {
                if (k < 2 || k > trace_slots - 1)
                    continue;
                const TraceSlot& slot = call_trace.slots[static_cast<std::size_t>(k)];
                M += nl + "Called from routine " + trim_right(slot.name);
                if (slot.location > 0)
                    M += " at location" + number_text(slot.location);
            }
        }
    }
    return out;
}

namespace errors_detail {
namespace {
void report(int number, const std::string& description)
{
    record_sink().model_quiet_end();
    shell.error_number = static_cast<std::int16_t>(number);
    const bool dev = switch_present(Switch::Dev);
    if (dev && trim_blanks(shell.error_detail_text) != "Restruc")
        developer_stop_now();
    if (dev && shell.error_context > 1000)
        developer_stop_now();
    statusbar_change(prompt::ok_when_done);

    const ErrorOutcome out = error_message_build(number, description);
    shell.error_context = static_cast<std::int16_t>(out.context);
    shell.error_detail_text = out.detail;
    shell.error_number = static_cast<std::int16_t>(out.number);
    if (out.routine_blanked)
        call_trace.current_name = std::string(trace_name_width, ' ');

    if (record_sink().batch_file_number() < 1) {
        const std::string detail = trim_blanks(shell.error_detail_text);
        shell.error_detail_text = detail;
        const bool regret = (out.context < 100 || out.context > 500) && detail != "Restruc";
        message_wait(out.message, regret ? kind::regret : kind::done);
    } else {
        message_wait(std::string(product_name) + " " + shell.version_text + " non-fatal error: " + crlf + out.message,
                     kind::done);
        record_sink().halt_reported();
    }

    // An unattended run ends here, and ends as a failure.
    if (switch_present(Switch::SHELL) || switch_present(Switch::RUN)) {
        shell.abort_flag = -1;
        shell.exit_status = 1;
        throw ProgramEnd{shell.exit_status};
    }

    statusbar_change(prompt::idle);
    shell.error_number = 0;
    shell.abort_flag = -1;
    main_reactivate();
    trace_pop();
    if (TraceFrame* frame = innermost_trace_frame())
        frame->popped_by_handler();
}
} // namespace
} // namespace errors_detail

void error_report()
{
    errors_detail::report(0, {});
}

void error_report(const RunError& error)
{
    errors_detail::report(error.number(), error.description());
}

void raise_condition(const std::string& detail, std::optional<int> context)
{
    if (context)
        shell.error_context = static_cast<std::int16_t>(*context);
    shell.error_detail_text = detail;
    throw RunError(err::none);
}

void error_report(const RunError& error, const FailureReport& how)
{
    if (how.context)
        shell.error_context = static_cast<std::int16_t>(*how.context);
    if (how.detail)
        shell.error_detail_text = *how.detail;
    if (how.with_number)
        error_report(error);
    else
        error_report();
}

namespace guard_detail {
KeptFailure::KeptFailure()
    : context_(shell.error_context), detail_(shell.error_detail_text), abort_flag_(shell.abort_flag)
{
}

void KeptFailure::restore() const
{
    shell.error_context = static_cast<std::int16_t>(context_);
    shell.error_detail_text = detail_;
    shell.abort_flag = static_cast<std::int16_t>(abort_flag_);
}
} // namespace guard_detail

} // namespace qv
