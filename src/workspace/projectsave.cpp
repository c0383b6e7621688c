// The project window's Save, Save As, Close All and Reset: the window becomes
// the project record and the project file, and the project is applied.
#include "workspace/projectwindow.h"

#include "mapfiles/state.h"
#include "platform/ui_driver.h"
#include "project/state.h"
#include "shell/filedialogs.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/outputrule.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/hooks.h"
#include "workspace/projectchange.h"
#include "workspace/projectfile.h"
#include "workspace/recentprojects.h"
#include "workspace/references.h"
#include "workspace/state.h"
#include "workspace/viewslots.h"

#include <cmath>
#include <cstdlib>

namespace qv {

// Turns the project window into the project record, writes the record to the project file and
// applies the result to the running program. Save and Save As both bring the labels to full paths
// and check their lengths, then run environment_update, and go on to projectchange_effe and
// projects_update only while abort_flag is 0. Save As must also settle project_file_name first,
// because environment_update writes to that name. Close All changes nothing but the window's
// labels, so it takes effect only with a later save. The hook supplies the view scale from which
// environment_update derives how far a corner must move to count as changed.
Hook<ViewScaleReader>& view_scale_reader_hook()
{
    static Hook<ViewScaleReader> hook{"view scale reader"};
    return hook;
}

namespace projectsave_detail {
namespace {

// Text without leading digits gives 0 and anything behind the digits is ignored, so "12 x" gives
// 12.
int whole_number(const std::string& text)
{
    return static_cast<int>(std::strtol(trim_blanks(text).c_str(), nullptr, 10));
}

// A corner changes when it moves by more than a tenth of a picture unit;
// without a view scale, only when its label reads differently.
bool corner_store(double& corner, const std::string& label, float tolerance)
{
    const float typed = label_single(label);
    // The label shows a rounded corner, so an untouched label can differ slightly from the stored
    // double. Comparing within the tolerance, or as text in the label's own form, keeps that
    // rounding from counting as a change.
    const bool moved = tolerance > 0 ? std::fabs(typed - corner) > tolerance
                                     : trim_blanks(label) != single2text(static_cast<float>(corner));
    // A corner that did not move keeps its stored double, which is more precise than the label's
    // float.
    if (moved)
        corner = typed;
    return moved;
}

// Every reference label in full, as the save stores them.
void full_paths(QuorProjectForm& form)
{
    if (form.ChkFullPath)
        return;
    // The box is ticked before its handler is called, in the order a real click would have. A box
    // already ticked is left alone, as another click would be one too many.
    form.ChkFullPath = true;
    form.ChkFullPath_Click();
}

void save_and_apply(QuorProjectForm& form)
{
    // A refusal met in the window earlier (a file the chooser would not
    // take) stops nothing here: what is written is applied and logged too.
    shell.abort_flag = 0;
    // Failure comes back through abort_flag only, so it must be 0 before this call and tested
    // after it.
    environment_update(form);
    if (shell.abort_flag != 0)
        return;
    projectchange_effe();
    projects_update();
}

} // namespace
} // namespace projectsave_detail

// Reports only the first path that is too long and sets abort_flag to -1. It changes no label and
// no record, so it can run before anything is stored.
bool project_references_fit(const QuorProjectForm& form)
{
    // The workspace counts with its separator, as its log section replays it.
    std::string why = path_too_long(path_add_separator(path_expand(form.WorkSpace)));
    std::string caption = "Work space (folder/directory)";
    const std::pair<const char*, const std::string*> files[] = {
        {"Symbology File", &form.SymbologyFile},
        {"Flow Table", &form.FlowTable},
        {"Flow Export File", &form.ExportFile},
        {"Flow File", &form.FlowFile},
        {"Origin File", &form.OriginFile},
        {"Distance Table", &form.DistanceTable},
        {"Map File", &form.MapFile},
        {"Import File", &form.ImportFile},
        {"Destination File", &form.DestinationFile},
        {"Background Bitmap", &form.BitmapFile},
    };
    for (const auto& [label, file] : files) {
        // The test comes before the next path is looked at, so `caption` still names the one that
        // failed. A workspace that is too long ends the loop at once with its own caption.
        if (!why.empty())
            break;
        why = path_too_long(trim_blanks(*file));
        caption = label;
    }
    if (why.empty())
        return true;
    message_wait("Path too long in project window:" + std::string(crlf) + caption + crlf + why, kind::regret);
    shell.abort_flag = -1;
    return false;
}

// Stores the window field by field in the live record and writes the file last. The length check
// stands before the first store, so a refused window leaves the record whole; a write that fails
// comes after the record in memory has already changed.
void environment_update(QuorProjectForm& form)
{
    if (!project_references_fit(form))
        return;
    guarded("QuorENGINEER:environment_update", [&] {
        ProjectRecord& r = workspace.project_record;
        // The record takes the running program's version, whatever version the file had when it
        // was read.
        r.version = text2single(std::string_view(shell.version_text));
        record_store(r.work_space, path_expand(form.WorkSpace));

        // For files that have a view slot: the slot is refreshed only when the name differs from
        // the stored one and is not blank. An unchanged file keeps its slot as it is, and a
        // cleared one is only stored.
        const auto file = [&](std::string& field, const std::string& label, int n) {
            const std::string value = trim_blanks(label);
            if (record_field(field) == value)
                return;
            record_store(field, value);
            if (!value.empty())
                view2active_copy(n);
        };
        file(r.import_file, form.ImportFile, slot::import_file);
        file(r.map_file, form.MapFile, slot::map_file);
        record_store(r.distance_table, trim_blanks(form.DistanceTable));
        file(r.origin_file, form.OriginFile, slot::origin_file);
        file(r.destination_file, form.DestinationFile, slot::destination_file);

        record_store(r.flow_file, trim_blanks(form.FlowFile));
        // Without a flow file the three ordinals keep their old values, since there is no table
        // they could refer to.
        if (!trim_blanks(form.FlowFile).empty()) {
            r.flow_field = static_cast<std::int16_t>(projectsave_detail::whole_number(form.LBLimpfld));
            r.origin_field = static_cast<std::int16_t>(projectsave_detail::whole_number(form.LblOrgfld));
            r.destination_field = static_cast<std::int16_t>(projectsave_detail::whole_number(form.LblDesfld));
        }
        record_store(r.export_file, trim_blanks(form.ExportFile));
        record_store(r.flow_table, trim_blanks(form.FlowTable));
        record_store(r.symbology_file, trim_blanks(form.SymbologyFile));

        // Without a reader the scale stays 0, so both tolerances are 0 and corner_store compares
        // the labels as text.
        std::pair<float, float> scale{0.0f, 0.0f};
        if (view_scale_reader_hook())
            scale = view_scale_reader_hook()();
        // The sign of the scale does not matter here. A scale of -50 gives a tolerance of 5, so a
        // corner typed 4 units away is left and one typed 6 units away is stored.
        const float x_tolerance = std::fabs(scale.first) * 0.1f;
        const float y_tolerance = std::fabs(scale.second) * 0.1f;
        workspace.project_view_changed = 0;
        bool changed = projectsave_detail::corner_store(r.x_lower_left, form.XMin, x_tolerance);
        // The call stands to the left of `||` so that it always runs. The other way round, the
        // first changed corner would keep the rest from being stored.
        changed = projectsave_detail::corner_store(r.x_upper_right, form.XMax, x_tolerance) || changed;
        changed = projectsave_detail::corner_store(r.y_lower_left, form.YMin, y_tolerance) || changed;
        changed = projectsave_detail::corner_store(r.y_upper_right, form.YMax, y_tolerance) || changed;
        if (changed)
            workspace.project_view_changed = -1;

        record_store(r.map_unit, form.MapUnit);
        // The impedance unit comes from the workspace state, where the map unit above comes from
        // the window.
        record_store(r.impedance_unit, workspace.disttable_impunit);
        // Each line of the list ends in CR LF, the last one too: "A" and "B" give "A", CR LF, "B",
        // CR LF.
        std::string extent;
        for (const std::string& line : form.view_list)
            extent = trim_blanks(extent) + line + crlf;
        // The first entry of a window without a view is no reference.
        if (form.view_list.size() == 1 && form.view_list.front() == "[No view set yet]")
            extent.clear();
        record_store(r.map_extent_reference, extent);

        record_store(r.background_bitmap_file, trim_blanks(form.BitmapFile));
        // Only a view that changed makes the legend outdated, so this has to follow the four
        // corner comparisons.
        if (workspace.project_view_changed == -1)
            mapwindow::legend_clear();
        // An empty label keeps the folder in use.
        if (!form.LblAppFolder.empty())
            shell.application_folder = form.LblAppFolder;

        if (!form.LblDatabase.empty()) {
            record_store(r.database_system, form.LblDatabase);
            // The first letter alone decides, and case counts: "d" or "F" stores "dbf", "P" stores
            // "db". Another letter leaves the extension as it was, though the system name has been
            // stored.
            const char first = form.LblDatabase.front();
            if (first == 'd' || first == 'F')
                record_store(r.database_extension, "dbf");
            else if (first == 'P')
                record_store(r.database_extension, "db");
        }
        // Last, so that the file receives all fields of the record together.
        project_record_write(r, path_expand(trim_blanks(project.project_file_name)));
    });
}

// Works on the window only; the record and the project file stay as they are. Each cleared file
// also resets the checks and content labels shown for it, so that no row describes a file no
// longer named. The bitmap is set to "[None]" and not to blank, the word the reference check
// knows.
void project_closeall(QuorProjectForm& form, bool keep_import_and_map)
{
    if (!keep_import_and_map) {
        form.ImportFile.clear();
        form.Chkimport = FormCheck{};
        form.LblImportContent = "No content";
        form.MapFile.clear();
        form.ChkMap = FormCheck{};
        form.ChkMapSel = FormCheck{};
        form.LblMapContent = "No content";
        form.BitmapFile = "[None]";
    }
    form.DistanceTable.clear();
    form.LblDistanceContent = "No content";
    form.OriginFile.clear();
    form.ChkOrigin = FormCheck{};
    form.ChkOriginSel = FormCheck{};
    form.DestinationFile.clear();
    form.ChkDestination = FormCheck{};
    form.ChkDestinationSel = FormCheck{};
    form.FlowFile.clear();
    form.ExportFile.clear();
    form.FlowTable.clear();
    form.LblFlowContent = "No Content";
}

void QuorProjectForm::CBsave_Click()
{
    guarded("QuorProject:CBsave_Click", [&] {
        // The button's caption tells plain saving from saving and starting the chosen task.
        const bool go = CBsave.caption == "&Go";
        projectsave_detail::full_paths(*this);
        // Without a project file name nothing is stored: the window just closes, and the task
        // still starts if the caption asks for it.
        if (!trim_blanks(project.project_file_name).empty()) {
            // A refused save leaves the window open to change the path.
            if (!project_references_fit(*this))
                return;
            projectsave_detail::save_and_apply(*this);
        }
        statusbar_change(1);
        close();
        // Started after the window has closed, so the task finds the saved project and not a
        // window still open.
        if (go)
            assistant_task_start(Assistant_text);
    });
}

namespace projectsave_detail {
namespace {

// Why the chosen task cannot start yet, a line each; empty when it can.
std::string save_and_go_refusals(const QuorProjectForm& form)
{
    // Reasons are gathered, not returned at the first, so that the user sees all of them in one
    // message.
    std::string reasons;
    const std::string task = trim_blanks(form.Assistant_text);
    // These two tasks need an import file with an object_mode of 4 or more. A blank import file
    // gives no reason here.
    if (!trim_blanks(form.ImportFile).empty() &&
        (task == "Create a Public Transport Network Import File" ||
         task == "Create a Public Transport Network Station/Stop File") &&
        mapfiles.view_file_slots.at(slot::import_file).object_mode < 4)
        reasons += std::string("Import File does not contain curve/line objects") + crlf;
    // A "[" in the first entry marks a placeholder such as "[No view set yet]". It counts as a
    // refusal only while the set button is enabled.
    if (!form.view_list.empty() && form.view_list.front().find('[') != std::string::npos && form.CBset.enabled)
        reasons += std::string("View not set yet") + crlf;
    return reasons;
}

} // namespace
} // namespace projectsave_detail

void QuorProjectForm::CBsaveAs_Click()
{
    guarded(
        "QuorProject:CBsaveAs_Click",
        [&] {
            const bool save_and_go = CBsaveAs.caption == "Save && &Go";
            if (save_and_go) {
                // Asked before the labels are expanded, so a refused task leaves the window
                // exactly as it was.
                const std::string reasons = projectsave_detail::save_and_go_refusals(*this);
                if (!reasons.empty()) {
                    message_wait(trim_blanks(Assistant_text) + " can't yet be executed:" + crlf + crlf + reasons,
                                 kind::retry);
                    return;
                }
            }
            projectsave_detail::full_paths(*this);
            // Refused before a name is asked for: the window stays as it was.
            if (!project_references_fit(*this))
                return;
            // The context covers the naming and the dialog. It must return to 0 on each way out:
            // after a cancel, after a choice, and in the second function given to guarded.
            shell.error_context = 502;
            CmDlg& dialog = shell.cmdlg;
            dialog = CmDlg{};
            dialog.filter = "Quorvan Project Files (*.fpf)|*.fpf";
            dialog.init_dir = !trim_blanks(WorkSpace).empty() ? trim_blanks(WorkSpace) : shell.workspace_folder;
            const std::string remembered = shell.workspace_folder;
            // numbered_filename_next is not given a folder, so the workspace folder is pointed at
            // the dialog's start folder for this one call. It is put back on both ways out, or a
            // throw would leave the program in the wrong workspace.
            shell.workspace_folder = path_expand(dialog.init_dir);
            try {
                dialog.file_name = numbered_filename_next("QVprj", ".fpf", ".fpf");
            } catch (...) {
                shell.workspace_folder = remembered;
                throw;
            }
            shell.workspace_folder = remembered;
            dialog.default_ext = ".fpf";
            dialog.dialog_title = "Save Quorvan Project File As";
            statusbar_change(32);
            // Old values of the flag and the input name are removed, since a set flag after the
            // dialog is read as a cancel.
            shell.abort_flag = 0;
            shell.input_dataset_name.clear();
            // The project file never replaces a file the window names: the
            // project would hold itself in place of that file. Its own file
            // it may.
            command_rebuilds_held(Rewriter::project_save);
            // Entries with a "[" are words such as "[None]" and not files, so they are not noted.
            for (const std::string* file : {&ImportFile, &MapFile, &DistanceTable, &OriginFile, &DestinationFile,
                                            &FlowFile, &ExportFile, &FlowTable, &SymbologyFile, &BitmapFile})
                if (trim_blanks(*file).find('[') == std::string::npos)
                    command_input_note(*file);
            fileshow_save();
            const std::string chosen = trim_blanks(shell.result_file_path);
            // A cancel leaves project_file_name and the record alone, and the window stays open.
            if (chosen.empty() || shell.abort_flag != 0) {
                shell.error_context = 0;
                statusbar_change(1);
                return;
            }
            shell.error_context = 0;
            // Must come before environment_update, which writes the record to the file of this
            // name.
            project.project_file_name = chosen;
            environment_update(*this);
            // The window stays open after a failed save, but the project keeps the newly chosen
            // name.
            if (shell.abort_flag != 0)
                return;
            menu_item("MainProjEdit").enabled = true;
            projectchange_effe();
            projects_update();
            close();
            if (save_and_go)
                assistant_task_start(Assistant_text);
        },
        [] { shell.error_context = 0; });
}

// With false, the import file, map file and bitmap are cleared along with the rest.
void QuorProjectForm::CBCloseAll_Click()
{
    project_closeall(*this, false);
}

void QuorProjectForm::CbReset_Click()
{
    project_set(*this);
}

void QuorProjectForm::Form_KeyPress(int key_ascii)
{
    // 27 is the Escape key, which closes the window as its close box does.
    if (key_ascii == 27)
        close_box();
}

// Leaves without storing anything: edits made in the window since the last save do not reach the
// record.
void QuorProjectForm::close_box()
{
    statusbar_change(1);
    close();
}

} // namespace qv
