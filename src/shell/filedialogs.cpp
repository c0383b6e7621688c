// File open and save dialogs.
#include "shell/filedialogs.h"

#include "platform/file_lookup.h"
#include "platform/outputpass.h"
#include "shell/messages.h"
#include "shell/outputrule.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/recordsink.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/ui_driver.h"

namespace qv {

// Set up at compile time through constinit, so another source file can fill it from its own static
// initialiser whatever the start-up order. Until it is filled, active_files() gives an empty list
// and no name is refused as an active file.
constinit Hook<ActiveFilesSource> active_files_hook{"active files source"};

namespace filedialogs_detail {
namespace {

// The open values go in pairs with max_file_size in fileshow_open: this one with 260, the
// many-files one with 10000.
constexpr std::int32_t open_one_flags = 6158;
constexpr std::int32_t open_many_flags = 793102;
// Used only for the hull commands, where fileshow_save puts its own append or overwrite question
// once a name is chosen. It differs from save_flags in a single bit, 2.
constexpr std::int32_t save_hull_flags = 2060;
constexpr std::int32_t save_flags = 2062;
// Longest path, in bytes, that fileshow_open accepts for input_dataset_name; a longer one is
// refused there with a message.
constexpr std::size_t dataset_width = 512;

bool is_hull_command()
{
    // The current command is lower-cased before the test, so a caption matches only if
    // caption2command also yields lower-case text.
    const std::string command = to_lower(trim_blanks(shell.current_command));
    for (const char* caption : {"Boundary Hull around &Map File", "Boundary &Hull around Origin File",
                                "Boundary &Hull around Destination File"}) {
        if (command == caption2command(caption))
            return true;
    }
    return false;
}

// Commands without a source file: their target is never refused as one.
bool has_no_source()
{
    // A match makes fileshow_save empty input_dataset_name once a target is accepted, and it is
    // still empty when the caller gets control back.
    const std::string command = to_lower(trim_blanks(shell.current_command));
    for (const char* caption : {"&Full Log", "I&ncremental Log", "&Construct Delauney Network (TIN)"}) {
        if (command == caption2command(caption))
            return true;
    }
    return false;
}

std::string cut(std::string text, std::size_t width)
{
    // Counts bytes, not characters; a text that already fits comes back unchanged.
    if (text.size() > width)
        text.resize(width);
    return text;
}

// Every dialog reads a typed relative name in the workspace folder.
const bool typed_folder = typed_name_folder_hook.fill(
    []() -> std::string { return to_native_separators(path_strip_backslash(trim_blanks(shell.workspace_folder))); });
// The kind of the project's active file named `path` ("Map File", ...), or
// "" when it names none.
std::string active_kind_of(const std::string& path)
{
    // The comparison is by text only, ignoring case and outer blanks: "c:\a.dbf" matches
    // "C:\A.DBF", but a relative spelling of the same file does not. Blank entries in the list are
    // skipped, so a blank path never matches an unset active file. The first match gives the kind.
    const std::string upper = to_upper(trim_blanks(path));
    for (const auto& [kind_name, active] : active_files())
        if (!trim_blanks(active).empty() && to_upper(trim_blanks(active)) == upper)
            return kind_name;
    return {};
}
// Whether fileshow_save refuses `chosen` as it stands: an active file of
// the project, the command's source, or a name the output rule refuses.
bool save_choice_refused(const std::string& chosen)
{
    // A blank choice is not refused. Otherwise the cheap text comparisons come first, and only a
    // name that passes them is expanded and put to the output rule.
    const std::string given = trim_blanks(chosen);
    if (given.empty())
        return false;
    if (!active_kind_of(given).empty() || given == trim_blanks(shell.input_dataset_name))
        return true;
    return !output_refusal(path_expand(given), shell.input_dataset_name).empty();
}

// The dialog asks before its question whether to replace a file.
const bool refusal_first = save_choice_refused_hook.fill(save_choice_refused);
} // namespace
} // namespace filedialogs_detail

bool register_active_files_source(ActiveFilesSource source)
{
    return active_files_hook.fill(source);
}

ActiveFileList active_files()
{
    return active_files_hook ? active_files_hook() : ActiveFileList{};
}

// Results come back through shell. On success with one file, input_dataset_name and
// input_file_path hold the expanded path. On cancel or an overlong name abort_flag is -1,
// input_file_path is empty and input_dataset_name keeps its earlier value.
void fileshow_open()
{
    guarded("fileshow_open", [&] {
        statusbar_change(37);
        shell.input_file_path.clear();
        shell.abort_flag = 0;
        CmDlg& dlg = shell.cmdlg;
        if (shell.file_dialog_multiselect) {
            dlg.flags = filedialogs_detail::open_many_flags;
            dlg.max_file_size = 10000;
        } else {
            dlg.flags = filedialogs_detail::open_one_flags;
            dlg.max_file_size = 260;
        }
        dlg.cancel_error = true;
        // Drops a name left from an earlier use of the shared dialog when it lacks the wanted
        // extension. The search respects case and looks anywhere in the name: with ".dbf",
        // "roads.dbf" stays while "roads.bna" and "ROADS.DBF" are cleared.
        if (!dlg.default_ext.empty() && dlg.file_name.find(dlg.default_ext) == std::string::npos)
            dlg.file_name.clear();
        trace_at(200);
        if (!ui_driver().show_open(dlg)) {
            shell.abort_flag = -1;
            return;
        }
        // With several files allowed, the choice stays in the dialog record for the caller to
        // read; input_file_path remains empty and abort_flag 0.
        if (shell.file_dialog_multiselect)
            return;
        // The folder is what is left of the full name without the title: "C:\maps\roads.dbf" has
        // 17 characters, the title "roads.dbf" 9, so the first 8, "C:\maps\", remain. The size
        // test keeps the unsigned subtraction from wrapping when the title is the longer one.
        const std::size_t title_length = dlg.file_title.size();
        std::string folder = dlg.file_name.size() >= title_length
                                 ? dlg.file_name.substr(0, dlg.file_name.size() - title_length)
                                 : std::string();
        const std::string chosen = path_expand(trim_blanks(folder) + "/" + trim_blanks(dlg.file_title));
        // A name cut to fit would name another file.
        if (chosen.size() > filedialogs_detail::dataset_width) {
            message_wait("Filename exceeds maximum length" + std::string(crlf) + "File can't be opened", kind::regret);
            shell.abort_flag = -1;
            return;
        }
        shell.input_dataset_name = chosen;
        shell.input_file_path = trim_blanks(shell.input_dataset_name);
    });
}

// Asks for a target until it names a file other than the source. The caller sets
// input_dataset_name and the dialog's folder, name and extension beforehand. Success is the test
// at the head of the loop, which fills output_file_path; a cancelled dialog sets abort_flag to -1
// and leaves output_file_path as it was.
void fileshow_save()
{
    guarded("fileshow_save", [&] {
        statusbar_change(33);
        CmDlg& dlg = shell.cmdlg;
        dlg.cancel_error = true;
        // The dialog's command names its source; what it noted ends here.
        const CommandInputsForget forget;
        const bool hull = filedialogs_detail::is_hull_command();
        dlg.flags = hull ? filedialogs_detail::save_hull_flags : filedialogs_detail::save_flags;
        // Starting with the target equal to the source makes the test at the head of the loop
        // fail, which is what brings up the dialog the first time.
        shell.result_file_path = shell.input_dataset_name;
        bool first_pass = true;
        // These three keep the reason for the last refusal for the message of the next round. A
        // pattern skips the other two checks and may leave old values in them, so it has to be
        // tested first.
        std::string refused_kind;
        std::string clash;
        std::string pattern;
        std::string proposed;
        for (;;) {
            if (!names_one_file(shell.result_file_path, shell.input_dataset_name)) {
                shell.output_file_path = trim_blanks(shell.result_file_path);
                return;
            }
            if (!first_pass) {
                if (!pattern.empty())
                    message_wait(pattern + " is a pattern, not a file name" + crlf + crlf +
                                     "Please enter a name for the file",
                                 kind::retry);
                else if (!clash.empty())
                    message_wait("Can't write " + trim_blanks(dlg.file_name) + ":" + crlf + clash + crlf + crlf +
                                     "Please select different file name",
                                 kind::retry);
                else if (!refused_kind.empty())
                    message_wait("Can't overwrite current " + refused_kind + crlf + trim_blanks(dlg.file_name) + crlf +
                                     crlf + "Please select different file name",
                                 kind::retry);
                else
                    message_wait(std::string("Source and Target Files must be different") + crlf +
                                     "Please reselect Target name",
                                 kind::retry);
                // Restored only after the messages, which quote the refused name from
                // dlg.file_name.
                dlg.file_name = proposed;
            }
            if (dlg.default_ext == ".dbf") {
                std::string target = trim_blanks(shell.result_file_path);
                const auto dot = target.find_last_of('.');
                if (dot != std::string::npos)
                    target = target.substr(0, dot);
                target += ".dbf";
                std::string name = path_filename(target);
                // Over 11 characters means a stem of at least eight before ".dbf". A digit 1 to 3
                // in eighth place becomes A to C, so "network1.dbf" is proposed as "networkA.dbf"
                // and does not take the digit ending tested after the dialog.
                if (name.size() > 11) {
                    char& c = name[7];
                    if (c >= '1' && c <= '3')
                        c = static_cast<char>('A' + (c - '1'));
                    dlg.file_name = name;
                }
            }
            // A proposal never names a file the command reads or the
            // project holds: the user names the output.
            if (const std::string proposal = name_in_folder(dlg.init_dir, dlg.file_name);
                !trim_blanks(dlg.file_name).empty() && (!filedialogs_detail::active_kind_of(proposal).empty() ||
                                                        !output_refusal(proposal, shell.input_dataset_name).empty()))
                dlg.file_name.clear();
            // Taken after the proposal is final, because both the next round and the digit-ending
            // test below compare against what the user was shown.
            proposed = dlg.file_name;
            trace_at(400);
            if (!ui_driver().show_save(dlg)) {
                shell.abort_flag = -1;
                return;
            }
            std::string chosen = trim_blanks(dlg.file_name);
            // A name with wildcards filters a list; no file is written under it.
            pattern = path_filename(chosen).find_first_of("*?") != std::string::npos ? path_filename(chosen) : "";
            if (!pattern.empty()) {
                first_pass = false;
                continue;
            }
            // Looks at the proposal, not at the user's choice. A proposal of five characters or
            // fewer, or a cleared one, gives no ending, and the choice is then kept as typed.
            const std::string tail = proposed.size() > 5 ? to_lower(proposed.substr(proposed.size() - 5)) : "";
            if (tail == "1.dbf" || tail == "2.dbf" || tail == "3.dbf") {
                // The system's location, flow and line tables keep their
                // digit: a stem of seven characters and the proposed ending.
                std::string stem = trim_blanks(extension_strip(path_filename(chosen)).substr(0, 7));
                // Short stems are filled with zeros and long ones were cut to seven. With a
                // proposal ending in "1.dbf", "ab.dbf" becomes "ab000001.dbf" and "longname.dbf"
                // becomes "longnam1.dbf". This comes before the refusal checks so that they judge
                // the final name.
                stem.resize(7, '0');
                chosen = path_expand(path_directory(chosen) + stem + proposed.substr(proposed.size() - 5));
                dlg.file_name = chosen;
            }
            refused_kind = filedialogs_detail::active_kind_of(chosen);
            // The source named as it is keeps its own words below.
            clash = refused_kind.empty() && trim_blanks(chosen) != trim_blanks(shell.input_dataset_name)
                        ? output_refusal(path_expand(chosen), shell.input_dataset_name)
                        : "";
            // Going round before result_file_path is assigned leaves it naming the source, so the
            // loop cannot end on a refused name.
            if (!clash.empty()) {
                first_pass = false;
                continue;
            }
            if (refused_kind.empty()) {
                shell.result_file_path = filedialogs_detail::cut(chosen, filedialogs_detail::dataset_width);
                if (filedialogs_detail::has_no_source())
                    shell.input_dataset_name.clear();
            }
            first_pass = false;
            // Reached only for a name no active file holds. Yes sets append_output_flag to -1 and
            // No to 0, and the head of the loop then decides; any other reply leads back to the
            // dialog.
            if (hull && refused_kind.empty() && file_found_nocase(chosen)) {
                const int answer = record_sink().question(
                    "File " + chosen + " already exists, do you want to Append (=Yes) or Overwrite (=No) or Cancel",
                    reply::style_yes_no_cancel, "Select Output Mode");
                if (answer == reply::yes) {
                    shell.append_output_flag = -1;
                } else if (answer == reply::no) {
                    shell.append_output_flag = 0;
                } else {
                    shell.input_dataset_name = shell.result_file_path;
                    // Nothing was refused here, so the dialog opens again without a message.
                    first_pass = true;
                }
            }
        }
    });
}

} // namespace qv
