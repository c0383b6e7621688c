// The files held, for the output rule (shell/outputrule.h), each in its
// role of held_roles: the project's active files, the project file with its
// symbology, bitmap and export files, the workspace's list of projects; and
// the run's own, the log it replays and the log or report it writes.
#include "mapfiles/activefiles.h"
#include "mapfiles/state.h"
#include "platform/files.h"
#include "project/state.h"
#include "shell/filedialogs.h"
#include "shell/outputrule.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "workspace/state.h"

namespace qv {
namespace heldfiles_detail {
namespace {

// A reference of the project: blank, or "[Default]" and "[None]", hold no file.
std::string held_reference(const std::string& text)
{
    const std::string given = trim_blanks(text);
    return given.empty() || given.front() == '[' ? std::string() : path_expand(given);
}

HeldFiles project_held_files()
{
    const std::string saved = shell.error_detail_text;
    HeldFiles files = active_files();
    files.emplace_back("Distance Table", mapfiles.distance_table_path);
    files.emplace_back("Flow Table", mapfiles.flow_table_path);
    files.emplace_back("Project File", held_reference(project.project_file_name));
    files.emplace_back("Symbology File", held_reference(mapfiles.active_symbology_file));
    files.emplace_back("Bitmap File", held_reference(mapfiles.active_bitmap_file));
    files.emplace_back("Export File", held_reference(workspace.active_export_file));
    // The list's name as it is built, not looked up: a look-up would first
    // finish its journal, which no write of another file waits for.
    if (!trim_blanks(shell.application_folder).empty())
        files.emplace_back("Project List",
                           path_expand(path_strip_backslash(shell.application_folder) + "/Quorvan.fpl"));
    // The log read on while it replays, and the one written as the run goes
    // (the window's log, or a run's report): no output may put another file
    // in their place, by whatever name.
    if (project.batch_file_number != 0 && !trim_blanks(project.batch_file_path).empty())
        files.emplace_back("Replayed Log", path_expand(trim_blanks(project.batch_file_path)));
    if (project.log_file_number > 0 && file_is_open(project.log_file_number) &&
        !trim_blanks(project.log_file_name).empty())
        files.emplace_back(shell.io_mode == io::batch_windowless ? "Run Report" : "Recorded Log",
                           path_expand(trim_blanks(project.log_file_name)));
    shell.error_detail_text = saved;
    return files;
}

const bool lists_held_files = held_files_hook.fill(project_held_files);

} // namespace
} // namespace heldfiles_detail
} // namespace qv
