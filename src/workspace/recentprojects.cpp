// The recent-projects list and the File menu's recent items.
#include "workspace/recentprojects.h"
#include "platform/plainfile.h"

#include "workspace/projectfile.h"

#include "platform/outputpass.h"
#include "platform/file_lookup.h"
#include "platform/filekey.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "project/state.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/hooks.h"
#include "workspace/projectfile.h"
#include "workspace/projectrecord.h"
#include "workspace/state.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace qv {

namespace recentprojects_detail {
namespace {
std::string padded(const std::string& path)
{
    return record_text(path, recent_record_length);
}

// The list written beside it and renamed over it: a failure at any point
// leaves the old list as it was.
void recent_list_write(const std::vector<std::string>& entries)
{
    const std::string path = recent_list_path();
    shell.error_detail_text.clear();
    shell.error_context = context::missing_folder;
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ec))
        raise_io_error(ENOENT, path);
    shell.error_context = context::none;
    std::string bytes;
    for (const std::string& entry : entries)
        bytes += padded(entry);
    project_file_hold_for_run(path);
    const HeldRewrite own(Rewriter::project_list_save);
    file_replace(path, bytes);
}

std::string entry_text(const std::string& record)
{
    return trim_right(record);
}

// The records but those naming a project `first` or an earlier record
// names, however each was written (a path or a name in the workspace, in
// another letter case, through ".." or a link): one entry a file.
std::vector<std::string> distinct_after(const std::string& first, const std::vector<std::string>& records)
{
    std::vector<std::string> kept{first};
    std::vector<std::string> seen{path_expand(entry_text(first))};
    for (const std::string& record : records) {
        const std::string file = path_expand(entry_text(record));
        if (std::any_of(seen.begin(), seen.end(), [&](const std::string& one) { return same_file(one, file); }))
            continue;
        seen.push_back(file);
        kept.push_back(record);
    }
    return kept;
}
} // namespace
} // namespace recentprojects_detail

std::string recent_list_path()
{
    const std::string saved = shell.error_detail_text;
    const std::string path = path_expand(path_strip_backslash(shell.application_folder) + "/Quorvan.fpl");
    shell.error_detail_text = saved;
    return file_lookup_nocase(path);
}

std::vector<std::string> recent_records(int most)
{
    const std::string path = recent_list_path();
    std::vector<std::string> records;
    std::FILE* file = open_plain_stream(path, "rb");
    if (!file) {
        if (errno == ENOENT)
            return records;
        raise_io_error(errno, path);
    }
    std::string record(recent_record_length, ' ');
    // Only records wholly inside the file count.
    while (static_cast<int>(records.size()) < most &&
           std::fread(record.data(), 1, record.size(), file) == record.size())
        records.push_back(record);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed)
        raise_io_error(error, path);
    return records;
}

void projects_init()
{
    guarded("projects_init", [] {
        RecentMenu menu;
        // The list only fills the File menu: one that cannot be read (a
        // journal of it refused) leaves the menu empty and is told, in the
        // report of an unattended run too, whose report is not open yet.
        std::vector<std::string> records;
        try {
            records = recent_records();
        } catch (const RunError& e) {
            project.pending_report_lines.push_back(e.description());
            message_wait(e.description(), kind::at);
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            menu.separator_visible = true;
            RecentMenuItem& item = menu.items[i];
            item.visible = true;
            item.enabled = true;
            item.caption = "&" + std::to_string(i + 1) + ". " + trim_blanks(records[i]);
        }
        if (!records.empty())
            project.project_file_name = recentprojects_detail::entry_text(records.front());
        workspace.recent_menu = menu;
        recent_menu_changed();
    });
}

void projects_update()
{
    guarded("projects_update", [] {
        shell.error_detail_text.clear();
        trace_at(200);
        // As at start-up, a list that cannot be read is told and left as
        // it stands: the project opened or saved stands, and no folder is
        // said to be missing that is there.
        std::vector<std::string> records;
        try {
            records = recent_records();
        } catch (const RunError& e) {
            message_wait(e.description(), kind::at);
            return;
        }
        trace_at(300);
        const std::string current =
            recentprojects_detail::padded(recentprojects_detail::entry_text(project.project_file_name));
        trace_at(400);
        recentprojects_detail::recent_list_write(recentprojects_detail::distinct_after(current, records));
        trace_at(500);
        // The chosen recent item is entry 1 now, and the command names it.
        std::string& command = shell.current_command;
        if (!command.empty() && (command[0] == '2' || command[0] == '3' || command[0] == '4'))
            command[0] = '1';
        trace_at(600);
        projects_init();
        trace_at(700);
    });
}

void projects_remove()
{
    guarded("projects_remove", [] {
        const std::vector<std::string> records = recent_records();
        const std::string removed =
            recentprojects_detail::padded(recentprojects_detail::entry_text(project.project_file_name));
        std::vector<std::string> entries = recentprojects_detail::distinct_after(removed, records);
        entries.erase(entries.begin());
        recentprojects_detail::recent_list_write(entries);
        projects_init();
    });
}

} // namespace qv
