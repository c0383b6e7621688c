// Workspace and file utilities.
#include "workspace/utilities.h"

#include "platform/files.h"
#include "shell/filedialogs.h"
#include "shell/folders.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/state.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace qv {

// Fills a combo box from the workspace folder, clears the way for an output file, and has the user
// pick a writable folder. The three functions do not call each other, but all take their settings
// from the shared shell state. check_outputfile reports a refusal through shell.abort_flag, so its
// caller has to look at the flag before writing. writable_folder_select instead keeps asking until
// it has a usable folder or a cancel.
void LoadFileCombo(ListControl& combo, const std::string& pattern)
{
    guarded("LoadFileCombo", [&] {
        const std::string folder = path_strip_backslash(trim_blanks(shell.workspace_folder));
        dir_change(folder);
        combo.clear();
        FileListBox files;
        files.set_pattern(pattern);
        files.set_path(folder.empty() ? "." : folder);
        std::vector<std::string> names;
        for (int i = 0; i < files.list_count(); ++i)
            names.push_back(files.list(i));
        // Compared in upper case, so "b.bna" comes after "A.bna" and before "C.bna".
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return to_upper(a) < to_upper(b); });
        for (std::string& name : names)
            combo.add(std::move(name));
    });
}

void check_outputfile()
{
    guarded("check_outputfile", [] {
        const std::string result = trim_blanks(shell.result_file_path);
        if (result.empty())
            return;
        // The expanded path serves both the comparison and the deletion, so the file that was
        // checked is the file that is removed.
        const std::string full = path_expand(result);
        // However either is spelt: the one file is never removed.
        for (const auto& [role, path] : active_files()) {
            if (path.empty() || !names_one_file(path, full))
                continue;
            message_wait("Can't overwrite file:" + path_filename(result) + crlf +
                             "Because it currently used in the project as " + role,
                         kind::regret);
            // Returns before the deletion below, and also before the append test: an active file
            // is refused even when output would only be appended.
            shell.abort_flag = -1;
            return;
        }
        if (shell.append_output_flag != 0)
            return;
        // A file that does not exist is no error, since the aim is just that none is left; any
        // other failure is raised.
        if (::unlink(full.c_str()) != 0 && errno != ENOENT)
            raise_io_error(errno, full);
    });
}

std::string writable_folder_select(const std::string& start_folder)
{
    return guarded("writable_folder_select", [&]() -> std::string {
        // Trims blanks and a closing separator on both sides, so that "/data/" and "/data" are
        // compared as the same name.
        const auto same_folder = [](const std::string& a, const std::string& b) {
            return names_one_file(path_strip_backslash(trim_blanks(a)), path_strip_backslash(trim_blanks(b)));
        };
        for (;;) {
            std::string folder = browse_for_folder(trim_blanks(start_folder), "Select a folder with write-access:");
            // Only an empty name together with the cancel flag ends the search; an empty name
            // alone brings a message and the browser again.
            if (folder.empty() && shell.browse_cancelled != 0) {
                workspace.references_update_cancelled = -1;
                return {};
            }
            if (folder.empty()) {
                message_wait("This folder cannot be used by Quorvan. Please select a different folder.", kind::ok);
                continue;
            }
            if (same_folder(folder, shell.input_dataset_name)) {
                message_wait("You selected the same folder. Please select a different folder.", kind::ok);
                continue;
            }
            // The chosen folder becomes the project's workspace.
            if (const std::string refused = workspace_too_long(path_expand(folder)); !refused.empty()) {
                message_wait(refused, kind::ok);
                continue;
            }
            std::int16_t write_test = -1;
            // The check works on a copy, so the folder returned is exactly the one the browser
            // gave.
            std::string probe = folder;
            directory_check(probe, write_test);
            const bool usable = shell.abort_flag == 0 && write_test != 0;
            // Cleared whatever the result, so a rejected folder neither spoils the next round nor
            // reaches the caller as an abort.
            shell.abort_flag = 0;
            if (usable)
                return folder;
        }
    });
}

} // namespace qv
