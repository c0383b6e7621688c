// Opening a project, its reference check and the rewrite of a moved workspace.
#include "workspace/projectopen.h"
#include "platform/plainfile.h"

#include "platform/outputpass.h"
#include "platform/file_lookup.h"
#include "platform/filereplace.h"
#include "mapfiles/state.h"
#include "platform/ui_driver.h"
#include "project/questions.h"
#include "project/state.h"
#include "shell/filedialogs.h"
#include "shell/folders.h"
#include "shell/frame.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/hooks.h"
#include "workspace/projectchange.h"
#include "workspace/projectfile.h"
#include "workspace/recentprojects.h"
#include "workspace/references.h"
#include "workspace/state.h"
#include "workspace/utilities.h"
#include "workspace/viewslots.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <unistd.h>

namespace qv {

// Opens a project in stages: a file is chosen, environment_open reads it into the record, its
// references are checked and if need be repaired, and only then is the live project replaced. The
// stages share the workspace state: project_record_backup holds the record as read,
// project_record_repair is the copy being mended, and reference_table holds what the last check
// found. The tables here and reference_fields use one common order, so an index means the same
// reference in each. A repair that reaches the file is read back from it before anything is
// applied. Failure shows in abort_flag, a cancelled repair in references_update_cancelled.
const char* const reference_codes[reference_kinds] = {"WRK", "BMP", "DSF", "DST", "EXP", "FLF",
                                                      "FLT", "IMP", "MAP", "ORI", "SYM"};
const char* const reference_captions[reference_kinds] = {
    "Workspace",  "Bitmap File", "Destination File", "Distance Table", "Export File",   "Flow File",
    "Flow Table", "Import File", "Map File",         "Origin File",    "Symbology File"};

// The order must match reference_codes and reference_captions entry by entry, because
// references_check pairs them by index alone. The pointers lead into `r` itself, so writing
// through them changes the record, and they last only as long as it does.
std::array<std::string*, reference_kinds> reference_fields(ProjectRecord& r)
{
    return {&r.work_space,       &r.background_bitmap_file,
            &r.destination_file, &r.distance_table,
            &r.export_file,      &r.flow_file,
            &r.flow_table,       &r.import_file,
            &r.map_file,         &r.origin_file,
            &r.symbology_file};
}

namespace projectopen_detail {
namespace {

// One trailing separator removed.
std::string strip_separator(std::string text)
{
    if (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    return text;
}

// A reference as the project applies it: a relative name lies in the
// record's own workspace folder.
std::string resolved(const std::string& reference, const std::string& workspace_field)
{
    // Empty and full references come back unchanged. With the workspace "/data/city/", the
    // relative "net/links.dbf" becomes the expansion of "/data/city/net/links.dbf".
    if (reference.empty() || reference_is_full(reference))
        return reference;
    const std::string folder = strip_separator(workspace_field);
    return folder.empty() ? path_expand(reference) : path_expand(folder + "/" + reference);
}

// Gives nothing when the file cannot be opened, which keeps a missing file apart from an empty
// one. references_repair relies on this to know whether there is anything to put back.
std::optional<std::string> file_bytes(const std::string& path)
{
    PlainFileInput in(path);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Puts back the bytes a cancelled repair found in the file.
void file_restore(const std::string& path, const std::string& bytes)
{
    const HeldRewrite own(path);
    file_replace(path, bytes, Replaced::keeps_mode_and_times);
}

void replace_all(std::string& field, const std::string& from, const std::string& to)
{
    // The search runs on the text without its padding, so a replacement that lengthens it can use
    // the blanks of the field.
    std::string text = record_field(field);
    // An empty `from` would be found at every position and the loop below would not end. A field
    // without a match is left untouched, zero bytes included.
    if (from.empty() || text.find(from) == std::string::npos)
        return;
    // The search goes on behind the inserted text, so a new path that contains the old one is not
    // replaced again. With "/a/" to "/a/b/", the text "/a/x" becomes "/a/b/x" and the search
    // resumes at position 5.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    record_store(field, text);
}

// Step 1 of the open: false when no file was chosen.
bool choose_file(int which)
{
    // A `which` of 0 passes both branches and keeps the name already in project_file_name.
    if (which < 0) {
        CmDlg& dlg = shell.cmdlg;
        dlg.filter = "Quorvan Project Files (*.fpf)|*.fpf";
        dlg.file_name = "*.fpf";
        dlg.default_ext = "*.fpf";
        const std::string input = trim_blanks(shell.input_dataset_name);
        // An input name that is blank or holds a zero byte is no usable start folder, so the
        // workspace folder takes its place.
        dlg.init_dir = !input.empty() && input.find('\0') == std::string::npos ? input : shell.workspace_folder;
        std::string title = trim_blanks(shell.current_command);
        dlg.dialog_title = name_capitalize(title);
        // Cleared first, so that a flag left by an earlier command is not taken for a cancelled
        // dialog.
        shell.abort_flag = 0;
        fileshow_open();
        if (shell.abort_flag)
            return false;
        project.project_file_name = trim_blanks(shell.input_dataset_name);
        return true;
    }
    // Recent entries count from 1, the vector from 0: entry 2 is records[1]. A number past the end
    // of the list fails with abort_flag -1 and leaves the project name as it was.
    if (which > 0) {
        const std::vector<std::string> records = recent_records();
        if (which > static_cast<int>(records.size())) {
            shell.abort_flag = -1;
            return false;
        }
        project.project_file_name = trim_right(records[static_cast<std::size_t>(which - 1)]);
    }
    return true;
}

// Needs a references_check beforehand: the path it shows is the rejected workspace, the second
// half of the table's first row.
std::string invalid_workspace_question()
{
    const std::string nl = crlf;
    return "The path used as the project workspace cannot be found on this machine:" + nl +
           workspace.reference_table[0].second + nl + nl +
           "Quorvan can assist you in updating your project file by replacing all" + nl +
           "references to the project workspace with a new user-selected path." + nl + nl +
           "* Press 'Yes' if you want Quorvan to update all references." + nl +
           "* Press 'No' if you want to update each reference yourself." + nl +
           "* Press 'Cancel' if you do not want to update the project file.";
}

// Step 4: false when the open stops with the record as read.
bool references_repair()
{
    WorkspaceState& w = workspace;
    // With all references valid the record stays as environment_open read it, and nothing is asked
    // or written.
    if (references_check())
        return true;
    const std::string path = file_lookup_nocase(path_expand(trim_blanks(project.project_file_name)));
    // A repair cancelled after a rewrite leaves the file as it was.
    const std::optional<std::string> original = file_bytes(path);
    // The workspace is taken from the repair copy. It decides the road: a missing folder can be
    // replaced in all references at once, while an existing one means that single references are
    // at fault.
    const std::string folder = strip_separator(record_field(w.project_record_repair.work_space));
    // Without a workspace there is no old path to replace: each reference is
    // repaired by itself.
    if (folder.empty() || file_exists(folder)) {
        reference_repair_show();
    } else {
        const int answer = question_ask(invalid_workspace_question(), reply::style_yes_no_cancel, "Invalid References");
        if (answer == reply::yes) {
            references_rewrite(path);
            if (w.references_update_cancelled != 0) {
                // No folder was chosen, so the rewrite stopped before writing the file and only
                // the record needs to go back.
                w.project_record = w.project_record_backup;
                return false;
            }
            // A new workspace does not mend references that lay outside the old one or files
            // absent from the new one. The dialog therefore returns until the check passes or the
            // user cancels.
            while (!references_check() && w.references_update_cancelled == 0)
                reference_repair_show();
        } else if (answer == reply::no) {
            reference_repair_show();
        } else {
            w.references_update_cancelled = -1;
        }
    }
    // A cancel stops the open only when no repair was applied. With references_applied set, the
    // open goes on with what the file now holds.
    if (w.references_update_cancelled != 0 && w.references_applied == 0) {
        // The bytes are compared first, so a file the repair never changed is not written again.
        if (original && file_bytes(path) != original)
            file_restore(path, *original);
        w.project_record = w.project_record_backup;
        return false;
    }
    // The repairs were made outside the live record, so it is reset and read afresh from the file.
    // A failure of this read shows in abort_flag, which projects_restore tests next.
    environment_defaults();
    environment_open(false);
    return true;
}
} // namespace
} // namespace projectopen_detail

bool folder_write_test(const std::string& folder)
{
    std::string base = trim_blanks(projectopen_detail::strip_separator(folder));
    if (base.empty())
        base = path_strip_backslash(shell.workspace_folder);
    // The expansion may leave its own text in error_detail_text. The caller's text is put back,
    // since this test answers only through its result.
    const std::string saved = shell.error_detail_text;
    const std::string expanded = path_expand(base);
    shell.error_detail_text = saved;
    return folder_write_probe(expanded) != 0;
}

// Works on project_record_repair, not the live record. Each row of the table gets the reference in
// its first half when good, in its second when bad, and both halves are cleared beforehand so that
// nothing stays from an earlier check.
bool references_check()
{
    WorkspaceState& w = workspace;
    ProjectRecord& record = w.project_record_repair;
    const auto fields = reference_fields(record);
    const std::string workspace_field = record_field(record.work_space);
    bool valid = true;
    for (int k = 0; k < reference_kinds; ++k) {
        auto& [good, bad] = w.reference_table[static_cast<std::size_t>(k)];
        good.clear();
        bad.clear();
        const std::string field = record_field(*fields[static_cast<std::size_t>(k)]);
        const std::string code = reference_codes[k];
        // These bracketed words stand for having no file, in any letter case, so they are not
        // looked up on disk.
        if ((code == "BMP" && to_upper(field) == "[NONE]") || (code == "SYM" && to_upper(field) == "[DEFAULT]")) {
            good = field;
            continue;
        }
        // The workspace is the base for the relative names and is therefore checked as it stands,
        // not resolved against itself.
        const std::string full = code == "WRK" ? field : projectopen_detail::resolved(field, workspace_field);
        const bool missing = !field.empty() && !file_exists(projectopen_detail::strip_separator(full));
        const std::string folder = code == "WRK" ? full : path_directory(full);
        // A file that exists still counts as invalid when its folder cannot be written to.
        const bool invalid = missing || folder_write_test(folder);
        (invalid ? bad : good) = field;
        // An empty reference leaves both halves empty, so it does not make the record invalid even
        // when the folder test fails for it.
        if (good.empty() && !bad.empty())
            valid = false;
    }
    return valid;
}

void references_rewrite(const std::string& path)
{
    guarded("references_rewrite", [&] {
        WorkspaceState& w = workspace;
        ProjectRecord& record = w.project_record_repair;
        const std::string field = record_field(record.work_space);
        // A backslash is used only when the stored path has backslashes and no slash, so that the
        // old path matches the way the references were written.
        const char separator =
            field.find('\\') != std::string::npos && field.find('/') == std::string::npos ? '\\' : '/';
        const std::string old_path = projectopen_detail::strip_separator(field) + separator;
        // Stored with its separator, the workspace field itself matches old_path and is replaced
        // like the others. The separator also guards whole folder names: "/data/city/" is not
        // found in "/data/city2/x".
        record_store(record.work_space, old_path);
        const std::string chosen = writable_folder_select(shell.program_folder);
        // Without a choice the function ends before the file is written, though the repair copy
        // already holds the changed workspace text.
        if (trim_blanks(chosen).empty()) {
            w.references_update_cancelled = -1;
            return;
        }
        const std::string new_path = projectopen_detail::strip_separator(trim_blanks(chosen)) + "/";
        for (std::string* reference : reference_fields(record))
            projectopen_detail::replace_all(*reference, old_path, new_path);
        // The view's source text can name files of the workspace too, but it is not one of the
        // eleven references and needs its own call.
        projectopen_detail::replace_all(record.map_extent_reference, old_path, new_path);
        // Blank entries become the bracketed words that references_check accepts without a file.
        if (record_field(record.symbology_file).empty())
            record_store(record.symbology_file, "[Default]");
        if (record_field(record.background_bitmap_file).empty())
            record_store(record.background_bitmap_file, "[None]");
        project_record_write(record, path_expand(trim_blanks(path)));
        references_check();
    });
}

void projects_restore(int which)
{
    guarded("projects_restore", [&] {
        WorkspaceState& w = workspace;
        if (!projectopen_detail::choose_file(which))
            return;
        environment_open(false);
        // A file that could not be read has nothing to repair or apply.
        if (shell.abort_flag)
            return;
        // Both copies are taken right after the read: one stays untouched for going back, the
        // other is changed by the repair. The two flags are reset with them, or an earlier
        // project's cancel would stop this one.
        w.project_record_backup = w.project_record;
        w.project_record_repair = w.project_record;
        w.references_update_cancelled = 0;
        w.references_applied = 0;
        if (!projectopen_detail::references_repair()) {
            // A replay asked for this project: loading nothing is a failure.
            if (project.batch_file_number > 0) {
                message_wait(std::string(product_name) + " regrets: Project " + trim_blanks(project.project_file_name) +
                                 " was not opened:\r\nits references to files that have gone were not repaired",
                             kind::regret);
                shell.abort_flag = -1;
            }
            return;
        }
        if (shell.abort_flag)
            return;

        // From here on the loaded project is given up; each earlier exit comes before the live
        // state is touched.
        for (bool& checked : mapfiles.selection_menu_checked)
            checked = false;
        if (w.view_is_set != 0)
            mapwindow::draw_effe();
        project_defaults();
        projects_update();
        mapwindow::legend_clear();
        // Marks the view as changed before projectchange_effe runs, since the new project brings
        // its own view.
        w.project_view_changed = -1;
        projectchange_effe();
        for (int n = 0; n < 4; ++n)
            view2active_copy(n);
        // A failed replay ends here. In a run by hand a set abort_flag only skips the refresh, and
        // the edit menu is still enabled.
        if (shell.abort_flag && project.batch_file_number > 0)
            return;
        if (!shell.abort_flag)
            frame_refresh();
        menu_item("MainProjEdit").enabled = true;
    });
}

} // namespace qv
