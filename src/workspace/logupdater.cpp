// The log-file updater.
#include "workspace/logupdater.h"
#include "platform/plainfile.h"

#include "platform/file_lookup.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "project/questions.h"
#include "project/state.h"
#include "shell/filedialogs.h"
#include "shell/folders.h"
#include "shell/frame.h"
#include "project/iomode.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace qv {

namespace logupdater_detail {
namespace {
// Replaces the folders that path values name in command logs. cmdSelect_Click lets LineReading
// pick the path values out of each chosen log and gathers their folders in lists_, from which the
// rows are built. cmdBrowse_Click and the clear and copy commands change a row and its entry in
// lists_ together through set_new. cmdApply_Click then sends each log through UpdateLogFile, which
// looks the values up in lists_ again. After an apply the rows stay frozen until a new selection,
// and shell.abort_flag carries a cancel between the dialogs, the Cancel button and the loop.
const char* const file_keys[] = {"FUSION REPORT:", "FUSION REPORT", "TABLE NAME:", "DENDROGRAM:", "FILE NAME:",
                                 "REFERENCE:",     "SAVE AS:",      "SPACE:",      "TABLE:",      "FILE:"};

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

// A full path: a drive letter and ":", or a folder of this system.
bool path_value(const std::string& text)
{
    // The size test comes first because an empty text has no text[1]. Just the second character is
    // looked at, so C:\in\a.dbf and C:a.dbf both count, while a relative name such as in/a.dbf
    // does not and is read as a key line.
    return (text.size() >= 2 && text[1] == ':') || (!text.empty() && text[0] == '/');
}

bool same_text(const std::string& a, const std::string& b)
{
    return to_upper(a) == to_upper(b);
}

// A path value that the updater takes: its folder, and how it is rebuilt.
struct TakenValue {
    std::string folder;
    std::string file;      // after the folder's separator, for file values
    char separator = '/';  // the one after the folder
    bool whole = false;    // the value is the folder itself
    bool trailing = false; // the value ended with a separator
    std::size_t lead = 0;  // blanks before the value
};

// Reads one line: sets the key for key and text lines; a taken path value
// comes back. Lines of message blocks are neither.
class LineReading {
public:
    std::optional<TakenValue> read(const std::string& raw)
    {
        const std::string text = trim_blanks(raw);
        // Lines of a block are skipped up to and including "# END MESSAGE". The key read before
        // the block stays in force after it.
        if (in_message_) {
            in_message_ = text != "# END MESSAGE";
            return std::nullopt;
        }
        if (text == "# BEGIN MESSAGE") {
            in_message_ = true;
            return std::nullopt;
        }
        if (text.empty())
            return std::nullopt;
        if (!path_value(text)) {
            // The first character is dropped whatever it is, so "#FILE NAME:" gives the key "FILE
            // NAME:". The key holds for each path value below it until the next line that is no
            // path.
            key_ = trim_blanks(text.substr(1));
            return std::nullopt;
        }
        const std::string key = to_upper(key_);
        TakenValue value;
        value.trailing = is_separator(text.back());
        bool taken = key.find("FOLDER") != std::string::npos || value.trailing;
        for (const char* ending : file_keys)
            taken = taken || ends_with(key, ending);
        if (!taken)
            return std::nullopt;
        value.lead = raw.find_first_not_of(' ');
        value.whole = ends_with(key, "SPACE:") || key.find("FOLDER") != std::string::npos;
        if (value.trailing) {
            value.separator = text.back();
            value.folder = text.substr(0, text.size() - 1);
        } else if (value.whole) {
            value.folder = text;
        } else {
            const auto at = text.find_last_of("/\\");
            // A drive letter without a folder names no folder to move.
            if (at == std::string::npos)
                return std::nullopt;
            // D:\in\flows.dbf splits at its last separator of either kind into folder D:\in and
            // file flows.dbf.
            value.separator = text[at];
            value.folder = text.substr(0, at);
            value.file = text.substr(at + 1);
        }
        return value;
    }
    const std::string& key() const { return key_; }

private:
    std::string key_;
    bool in_message_ = false;
};

const LogKeyEntry* key_entry(const LogFolders& lists, const std::string& key)
{
    for (const LogKeyEntry& entry : lists.keys) {
        if (same_text(entry.key, key))
            return &entry;
    }
    return nullptr;
}

const LogFolderEntry* folder_entry(const LogFolders& lists, const std::string& key_id, const std::string& folder)
{
    for (const LogFolderEntry& entry : lists.folders) {
        // A folder under two keys gives two entries, so each can get its own new folder. Case is
        // ignored: C:\Data and c:\data share the entry, which keeps the spelling met first.
        if (entry.key_id == key_id && same_text(entry.original, folder))
            return &entry;
    }
    return nullptr;
}

std::vector<std::string> read_lines(const std::string& path)
{
    PlainFileInput in(file_lookup_nocase(path));
    if (!in)
        raise_io_error(errno, path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF line in place, and write_lines adds its
        // own, so a kept one would be doubled.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Written beside the log and renamed over it only when complete.
void write_lines(const std::string& path, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    file_replace(path, text);
}
} // namespace
} // namespace logupdater_detail

void log_folders_scan(const std::vector<std::string>& lines, LogFolders& lists)
{
    // A fresh reading per call starts without a key and outside a message block, so nothing leaks
    // in from the log scanned before. The lists do carry over, which merges the logs of one
    // selection.
    logupdater_detail::LineReading reading;
    for (const std::string& line : lines) {
        const std::optional<logupdater_detail::TakenValue> value = reading.read(line);
        if (!value)
            continue;
        const LogKeyEntry* key = logupdater_detail::key_entry(lists, reading.key());
        if (!key) {
            lists.keys.push_back({"H" + std::to_string(lists.keys.size() + 1), reading.key()});
            // The pointer is taken after push_back, since growing the vector can move its entries.
            key = &lists.keys.back();
        }
        if (logupdater_detail::folder_entry(lists, key->id, value->folder))
            continue;
        // The new folder starts as the original, so a row that is left alone is rewritten with the
        // folder listed for it.
        lists.folders.push_back(
            {key->id, "F" + std::to_string(lists.folders.size() + 1), value->folder, value->folder});
    }
}

std::vector<std::string> log_folders_update(const std::vector<std::string>& lines, const LogFolders& lists,
                                            const std::function<void()>& mismatch)
{
    std::vector<std::string> out;
    out.reserve(lines.size());
    logupdater_detail::LineReading reading;
    for (const std::string& line : lines) {
        const std::optional<logupdater_detail::TakenValue> value = reading.read(line);
        if (!value) {
            out.push_back(line);
            continue;
        }
        const LogKeyEntry* key = logupdater_detail::key_entry(lists, reading.key());
        const LogFolderEntry* entry = key ? logupdater_detail::folder_entry(lists, key->id, value->folder) : nullptr;
        if (!entry) {
            mismatch();
            out.push_back(line);
            continue;
        }
        // A folder of this system takes this system's separator.
        const char separator = entry->new_folder.find('/') != std::string::npos ? '/' : value->separator;
        // The line "  D:\in\flows.dbf" with the new folder /data has lead 2 and becomes "
        // /data/flows.dbf"; with E:\new it becomes "  E:\new\flows.dbf". Blanks after the value
        // are not put back.
        std::string rebuilt = std::string(value->lead, ' ') + entry->new_folder;
        if (value->trailing)
            rebuilt += separator;
        else if (!value->whole)
            rebuilt += std::string(1, separator) + value->file;
        out.push_back(rebuilt);
    }
    return out;
}

QuorActuForm::QuorActuForm()
{
    shell.abort_flag = 0;
    selection_folder = shell.workspace_folder;
}

void QuorActuForm::ScanLogFile(const std::string& path)
{
    log_folders_scan(logupdater_detail::read_lines(path), lists_);
}

void QuorActuForm::UpdateLogFile(const std::string& path)
{
    guarded("UpdateLogFile", [&] {
        // The order matters: the copy is made first, the lines are read from it, and only then is
        // the log replaced. For run.flg the copy is run.bak, and a later update of the same log
        // writes over it.
        const std::string backup = extension_strip(path) + ".bak";
        file_copy_over(path, backup);
        const std::vector<std::string> lines = log_folders_update(logupdater_detail::read_lines(backup), lists_, [] {
            message_wait("Mismatch of original foldernames with the new foldernames." + std::string(crlf) +
                             "Quorvan will continue trying to update.",
                         kind::ok);
        });
        logupdater_detail::write_lines(path, lines);
    });
}

void QuorActuForm::cmdSelect_Click()
{
    guarded("cmdSelect_Click", [&] {
        shell.abort_flag = 0;
        updating_ = false;
        CmDlg& dlg = shell.cmdlg;
        const std::string input = trim_blanks(shell.input_dataset_name);
        if (!trim_blanks(selection_folder).empty())
            dlg.init_dir = selection_folder;
        else if (!input.empty() && input.find('\0') == std::string::npos)
            dlg.init_dir = path_directory(input);
        else
            dlg.init_dir = shell.workspace_folder;
        dlg.file_name.clear();
        dlg.dialog_title = "Select Log File(s)";
        dlg.filter = "Quorvan Log Files (*.flg) |*.flg";
        dlg.default_ext.clear();
        dlg.file_names.clear();
        shell.file_dialog_multiselect = true;
        struct Single {
            // The destructor puts the flag back on each way out, an exception included, so that
            // later file dialogs offer a single choice again.
            ~Single() { shell.file_dialog_multiselect = false; }
        } single;
        fileshow_open();
        if (shell.abort_flag)
            return;
        std::vector<std::string> chosen = dlg.file_names;
        if (chosen.empty() && !trim_blanks(dlg.file_name).empty())
            chosen.push_back(trim_blanks(dlg.file_name));
        if (chosen.empty())
            return;
        // One folder, that of the first file, stands for the whole selection; the other files keep
        // just their names and are looked for there.
        selection_folder = path_strip_backslash(path_directory(chosen.front()));
        lstFiles.clear();
        for (const std::string& path : chosen)
            lstFiles.push_back(path_filename(path));
        lblNumFiles = "File(s): " + std::to_string(lstFiles.size());
        lblFolder = "Folder: " + selection_folder;
        rows.clear();
        selected = -1;
        cmdApply_tip = "Apply changes to selected logfile(s).";
        cmdApply_enabled = false;
        cmdShow_enabled = true;
        applied_ = false;
        // The lists are emptied once and then filled from all the logs before any row is built, so
        // a folder met in several logs under one key gives one row.
        lists_ = LogFolders{};
        for (const std::string& name : lstFiles)
            ScanLogFile(selection_folder + "/" + name);
        for (const LogKeyEntry& key : lists_.keys) {
            std::string text = to_lower(key.key);
            // The ids become row keys: entry_of finds a folder's entry by them, and the first
            // letter tells a key row from a folder row.
            rows.push_back({key.id, name_capitalize(text), {}, true});
            for (const LogFolderEntry& folder : lists_.folders) {
                if (folder.key_id == key.id)
                    rows.push_back({folder.row_id, "     " + folder.original, {}, false});
            }
        }
        row_commands();
    });
}

void QuorActuForm::cmdShow_Click()
{
    files_shown = !files_shown;
    cmdShow_caption = files_shown ? "&Hide Selection" : "S&how Selection";
}

LogFolderEntry* QuorActuForm::entry_of(const LogUpdaterRow& row)
{
    for (LogFolderEntry& entry : lists_.folders) {
        if (entry.row_id == row.row_key)
            return &entry;
    }
    return nullptr;
}

void QuorActuForm::set_new(std::size_t row, const std::string& folder)
{
    LogUpdaterRow& r = rows[row];
    r.new_folder = folder;
    // An empty folder clears what the row shows but sets the entry back to its original, so the
    // rewrite puts the old folder back. Key rows have no entry, and nothing in the lists changes
    // for them.
    if (LogFolderEntry* entry = entry_of(r))
        entry->new_folder = folder.empty() ? entry->original : folder;
}

void QuorActuForm::row_commands()
{
    const bool folder_row = selected >= 0 && selected < static_cast<int>(rows.size()) &&
                            rows[static_cast<std::size_t>(selected)].row_key.rfind("F", 0) == 0;
    if (!folder_row) {
        cmdBrowse_enabled = cmdClear_enabled = cmdClearAll_enabled = cmdCopyAll_enabled = cmdCopyMatch_enabled = false;
        return;
    }
    // cmdApply_Click has turned these commands off; returning here keeps them off until the next
    // selection.
    if (applied_)
        return;
    cmdBrowse_enabled = true;
    const bool has_new = !rows[static_cast<std::size_t>(selected)].new_folder.empty();
    cmdClear_enabled = cmdClearAll_enabled = cmdCopyAll_enabled = cmdCopyMatch_enabled = has_new;
}

void QuorActuForm::lvwFolders_ItemClick(int row)
{
    if (applied_)
        return;
    selected = row;
    row_commands();
}

void QuorActuForm::cmdBrowse_Click()
{
    if (selected < 0 || selected >= static_cast<int>(rows.size()) || !cmdBrowse_enabled)
        return;
    if (trim_blanks(browse_start_folder_).empty())
        browse_start_folder_ = shell.workspace_folder;
    const std::string folder = path_strip_backslash(browse_for_folder(browse_start_folder_, "Select new folder:"));
    // An empty answer is either a cancel, which passes in silence, or a folder that was refused,
    // which is told.
    if (folder.empty()) {
        if (shell.browse_cancelled == 0)
            message_wait("This folder cannot be used by Quorvan. Please select a different folder.", kind::ok);
        return;
    }
    set_new(static_cast<std::size_t>(selected), folder);
    browse_start_folder_ = folder;
    if (!applied_)
        cmdApply_enabled = true;
    row_commands();
}

void QuorActuForm::cmdClear_Click()
{
    if (selected < 0 || selected >= static_cast<int>(rows.size()))
        return;
    set_new(static_cast<std::size_t>(selected), "");
    row_commands();
}

void QuorActuForm::cmdClearAll_Click()
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        set_new(i, "");
    row_commands();
}

void QuorActuForm::cmdCopyAll_Click()
{
    if (selected < 0 || selected >= static_cast<int>(rows.size()))
        return;
    const std::string folder = rows[static_cast<std::size_t>(selected)].new_folder;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].row_key.rfind("F", 0) == 0)
            set_new(i, folder);
    }
}

void QuorActuForm::cmdCopyMatch_Click()
{
    if (selected < 0 || selected >= static_cast<int>(rows.size()))
        return;
    const LogUpdaterRow chosen = rows[static_cast<std::size_t>(selected)];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The row text is compared without case, so the same folder under other keys gets the new
        // folder too. Key rows lack the five leading blanks and do not match.
        if (logupdater_detail::same_text(rows[i].text, chosen.text))
            set_new(i, chosen.new_folder);
    }
}

void QuorActuForm::cmdApply_Click()
{
    guarded("cmdApply_Click", [&] {
        shell.quormain.busy_pointer = true;
        cmdApply_enabled = cmdSelect_enabled = cmdShow_enabled = cmdCopyMatch_enabled = cmdCopyAll_enabled =
            cmdClear_enabled = cmdClearAll_enabled = cmdBrowse_enabled = false;
        updating_ = true;
        const std::size_t n = lstFiles.size();
        for (std::size_t i = 0; i < n; ++i) {
            caption = base_caption_ + " - Updating " + std::to_string(i + 1) + "/" + std::to_string(n);
            // Yielding lets clicks in while the loop runs. cmdCancel_Click then sets abort_flag to
            // -1, which is looked at here, between two files, so a cancel does not cut into the
            // rewriting of a log.
            ui_driver().yield();
            if (shell.abort_flag == -1) {
                const std::string nl = crlf;
                const int answer = question_ask(
                    "Cancelling the updating process will stop the updating, but will not undo the changes that "
                    "were made." +
                        nl + "(Status: " + std::to_string(i) + " out of " + std::to_string(n) + " file(s) updated)" +
                        nl + nl + "Are you sure you want to cancel the updating proces?",
                    reply::style_yes_no, "Cancel Update Logfile");
                if (answer == reply::yes)
                    break;
                shell.abort_flag = 0;
            }
            UpdateLogFile(selection_folder + "/" + lstFiles[i]);
        }
    });
    // These lines stand after the guarded block so that a full run and a cancelled one both reach
    // them. Either way applied_ is set, since some logs may already hold the new folders and no
    // longer match the lists.
    updating_ = false;
    applied_ = true;
    cmdSelect_enabled = true;
    cmdShow_enabled = true;
    caption = base_caption_;
    shell.quormain.busy_pointer = false;
    shell.abort_flag = 0;
}

void QuorActuForm::cmdCancel_Click()
{
    // Closing during an update would take the window away under the running loop, so the click
    // only raises the flag that the loop reads.
    if (updating_) {
        shell.abort_flag = -1;
        return;
    }
    close();
}

void mainoptiiomode8_Go()
{
    guarded("mainoptiiomode8_Go", [] {
        if (project.batch_file_number != 0)
            return;
        QuorActuForm form;
        ui_driver().show_form(form);
        frame_refresh();
    });
}

namespace logupdater_detail {
namespace {
// The constant exists for its initialiser, which hands the function over during static
// initialisation, so no other code has to call it by name.
const bool updater_registered = register_log_updater(&mainoptiiomode8_Go);
} // namespace
} // namespace logupdater_detail

} // namespace qv
