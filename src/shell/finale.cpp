// Orderly end of the program and deletion of work files.
#include "shell/finale.h"

#include "platform/filekey.h"
#include "shell/cmdline.h"
#include "shell/errors.h"
#include "shell/paths.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/folderlist.h"
#include "platform/faults.h"
#include "platform/journal.h"
#include "platform/run_error.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace qv {

namespace finale_detail {
namespace {
std::vector<WorkDatabaseClose>& closers()
{
    static std::vector<WorkDatabaseClose> list;
    return list;
}

// Whether a plain file (or a link, removed itself) of the user who runs the
// program stands at `path`: what another user keeps in a shared folder is
// that user's to remove.
bool own_file(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && st.st_uid == ::geteuid();
}

// The plain files of `folder` whose names match, in the listing's order;
// with `own_only`, only those of the user who runs the program: a shared
// folder's scratch files of other users are theirs to remove.
std::vector<std::string> matching_files(const std::string& folder, const std::vector<FolderEntry>& listed,
                                        const std::string& name_pattern, const WorkFileKeep& keep, bool own_only)
{
    std::vector<std::string> names;
    for (const FolderEntry& entry : listed) {
        const std::string& name = entry.name;
        if (!wildcard_match(name, name_pattern))
            continue;
        // A symbolic link is removed itself, never what it points to.
        const bool plain = entry_is_link(folder, entry) || entry_is_plain_file(folder, entry);
        if (!plain || keep.kept(name))
            continue;
        if (own_only && !own_file((folder.empty() ? "./" : folder) + name))
            continue;
        names.push_back(name);
    }
    return names;
}

void try_step(void (*step)())
{
    try {
        step();
    } catch (const RunError&) {
    } catch (const ProgramEnd&) {
    }
}
} // namespace
} // namespace finale_detail

bool register_work_database_close(WorkDatabaseClose close)
{
    finale_detail::closers().push_back(close);
    return true;
}

void filelist_kill(const std::string& pattern_in)
{
    guarded("filelist_kill", [&] {
        if (switch_present(Switch::NOKILL))
            return;
        const std::string pattern = to_native_separators(pattern_in);
        if (pattern.empty() || pattern.back() == '/' || pattern.back() == ':')
            return;
        trace_at(200);
        std::string folder;
        std::string name_pattern = pattern;
        const auto slash = pattern.find_last_of('/');
        if (slash != std::string::npos) {
            folder = pattern.substr(0, slash + 1);
            name_pattern = pattern.substr(slash + 1);
        } else if (pattern.size() >= 2 && pattern[1] == ':') {
            // A drive letter names nothing here.
            return;
        }
        trace_at(500);
        // A journal left in the folder is finished first; the work files it
        // still names, and those of another running copy, stay.
        journal_settle_folder(folder);
        // Read once the journals are finished, for what they leave and what
        // they put in place.
        // Only the names the sweep may take and the journals that keep some of
        // them: a folder of many thousand other names is not copied.
        // A name whose last letter cannot end a match is passed over at
        // one look: a crowded folder's names are mostly such.
        const bool literal_end = !name_pattern.empty() && name_pattern.back() != '*' && name_pattern.back() != '?';
        std::array<bool, 256> may_end{};
        for (int c = 0; c < 256; ++c)
            may_end[c] = !literal_end || std::tolower(c) == std::tolower(static_cast<unsigned char>(name_pattern.back()));
        // (A journal's name begins with a dot.)
        const std::optional<std::vector<FolderEntry>> listed = folder_list(folder, [&](std::string_view name) {
            return (!name.empty() && may_end[static_cast<unsigned char>(name.back())] &&
                    wildcard_match(name, name_pattern)) ||
                   (name.starts_with('.') && journal_file_name(std::string(name)));
        });
        const WorkFileKeep keep(folder, listed);
        fault_reached(FaultPoint::sweep);
        // The sweep of scratch files ("*.tyd"), unlike the removal of a
        // set the user named, takes only the runner's own, and one it may
        // not remove fails nothing.
        const bool sweep = ends_with(to_lower(pattern), ".tyd");
        const std::vector<std::string> names =
            listed ? finale_detail::matching_files(folder, *listed, name_pattern, keep, sweep)
                   : std::vector<std::string>{};
        if (sweep) {
            for (const std::string& name : names) {
                shell.error_detail_text = name;
                const std::string lock_file = folder + extension_change(name, "ldb");
                std::error_code ec;
                if (finale_detail::own_file(lock_file))
                    fs::remove(lock_file, ec);
            }
        }
        trace_at(600);
        for (const std::string& name : names) {
            shell.error_detail_text = folder + name;
            // One that another copy's sweep took meanwhile is gone as asked.
            if (std::remove((folder + name).c_str()) != 0 && errno != ENOENT && !sweep) {
                shell.error_context = context::delete_files;
                raise_io_error(errno, folder + name);
            }
        }
        trace_at(700);
    });
}

void finale()
{
    call_trace.current_name = trace_fixed_name("finale");
    finale_detail::try_step([] { file_close_all(); });
    trace_at(200);
    for (WorkDatabaseClose close : finale_detail::closers()) {
        try {
            close();
        } catch (const RunError&) {
        }
    }
    trace_at(450);
    // A set whose undo failed in this run is put back before the sweeps,
    // wherever it lies.
    finale_detail::try_step([] { journal_settle_left(); });
    // The work files of this program only: "*.tyd" in its two folders,
    // never the current folder of a moment.
    finale_detail::try_step([] {
        if (!trim_blanks(shell.workspace_folder).empty())
            filelist_kill(path_strip_backslash(trim_blanks(shell.workspace_folder)) + "/*.tyd");
    });
    trace_at(500);
    finale_detail::try_step([] {
        // The program's folder once, where it is the workspace too.
        const std::string folder = path_strip_backslash(trim_blanks(shell.application_folder));
        if (!folder.empty() && !same_file(folder, path_strip_backslash(trim_blanks(shell.workspace_folder))))
            filelist_kill(folder + "/*.tyd");
    });
    trace_at(800);
    // No folder is listed after this: the watches go now, not at the exit.
    folder_watches_end();
    throw ProgramEnd{shell.exit_status};
}

} // namespace qv
