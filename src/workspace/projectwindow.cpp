// The project window's set-up, filling and choosers.
#include "workspace/projectwindow.h"
#include "platform/plainfile.h"

#include "platform/file_lookup.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/state.h"
#include "mapfiles/versions.h"
#include "platform/dbase.h"
#include "project/questions.h"
#include "project/state.h"
#include "shell/folders.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/projectfile.h"
#include "workspace/quorparam.h"
#include "workspace/references.h"
#include "workspace/state.h"
#include "workspace/viewslots.h"

#include <cstdlib>
#include <fstream>

namespace qv {

// The hook is a function-local static, so it is built on first use and can be filled by start-up
// code in another source file whatever the initialisation order. It is returned by reference: the
// code that installs a reader and read_extent, which calls it, share the same object.
Hook<ExtentReader>& view_extent_reader_hook()
{
    static Hook<ExtentReader> hook{"view extent reader"};
    return hook;
}

namespace projectwindow_detail {
namespace {

constexpr int right_button = 2;

// The running command is trimmed and lower-cased before the comparison, so a match depends on
// caption2command giving a lower-case command for the caption. The whole window takes its mode
// from this test, including which prompt it shows and whether Save is offered.
bool is_command(const char* caption)
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(caption));
}

// The window's own prompt: a new project has no file to save into yet, so
// its window offers Save As.
void own_prompt_show()
{
    statusbar_change(is_command("&New Project") ? 42 : 36);
}

// The cast turns a negative number into a very large one, so at() throws for it just as it does
// for a slot past the end. The result is a reference into shared state: a read into the slot
// changes what the later count and flag lookups return.
active_file_slot& view_slot(int n)
{
    return mapfiles.view_file_slots.at(static_cast<std::size_t>(n));
}

// The extent of `name` into view slot n; without the map window the slot
// only takes the name.
void read_extent(const std::string& name, int n)
{
    // Success or failure is reported through shell.abort_flag, not through a return value, and
    // find_location depends on that. The branch without a reader therefore clears the flag itself,
    // so that a value left by an earlier operation does not look like a failed read.
    if (view_extent_reader_hook()) {
        view_extent_reader_hook()(name, n);
        return;
    }
    shell.abort_flag = 0;
    record_store(view_slot(n).file_name, name);
}

// Live slot n copied into view slot n when both name the file, else read.
void fill_view_slot(int n, const std::string& name)
{
    // The emptiness test is needed because two blank slots would compare equal, and a blank slot
    // would then be copied where the file has to be read.
    const std::string live = trim_blanks(mapfiles.active_file_slots.at(static_cast<std::size_t>(n)).file_name);
    if (!live.empty() && trim_blanks(view_slot(n).file_name) == live)
        active2view_copy(n, n, false);
    else
        read_extent(name, n);
}

// The text is subset count, slash, object count, then the noun as passed, so the caller's noun
// must bring its own leading blank. With 12 of 340 objects in the subset and " Line-Objects" the
// result is "12/340 Line-Objects". The slot must be filled before this is called.
std::string counts_text(int n, const char* objects)
{
    const active_file_slot& s = view_slot(n);
    return std::to_string(s.subset_count) + "/" + std::to_string(s.object_count) + objects;
}

// An empty part is refused explicitly because std::string::find reports an empty string as found
// at position 0, which would tick a check box for a file that has no name.
bool contains(const std::string& text, const std::string& part)
{
    return !part.empty() && text.find(part) != std::string::npos;
}

// The check boxes of one file against the extent reference.
void view_checks(const std::string& label, int n, FormCheck& all, FormCheck& subset, const std::string& extent)
{
    // A subset entry also contains the plain label, so the longer text has to be looked for first.
    // With label "towns.006" and an extent holding "towns.006 [Subset]", `all` ends up unticked,
    // and `subset` is ticked if the slot's subset_flag is set. With an extent holding just
    // "towns.006", `all` is ticked. If subset_flag is zero the subset box is left as it was.
    all.enabled = true;
    if (contains(extent, label + " [Subset]"))
        all.checked = false;
    else
        all.checked = contains(extent, label);
    if (view_slot(n).subset_flag != 0) {
        subset.enabled = true;
        if (contains(extent, label + " [Subset]")) {
            subset.checked = true;
            all.checked = false;
        }
    }
}

// The kind of table is read from the last character of its name, so "roads.011" is an airline
// table and "roads.012" a network table. The emptiness test must come first because back() on an
// empty string is undefined. For a network table the wording also depends on
// workspace.disttable_bidirectional, so callers apply the table's description before they ask for
// this text.
std::string distance_content(const std::string& reference, bool empty_text_no_content)
{
    if (reference.empty())
        return empty_text_no_content ? "No content" : "Content Unknown";
    switch (reference.back()) {
    case '1': return "Airline Distance Table";
    case '2':
        return workspace.disttable_bidirectional != 0 ? "Network Distance Table (Directional)"
                                                      : "Network Distance Table";
    default: return "Content Unknown";
    }
}

// A line of a description without its line end.
std::string description_line(std::string line)
{
    // std::getline removes the newline but leaves the carriage return of a CR LF file. The loop
    // drops whichever of the two are at the end, in any number, so that keys can be compared by
    // equality.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// The extension is replaced rather than appended, so "roads.011" and "roads.012" both lead to the
// description "roads.010".
std::string description_path(const std::string& table)
{
    return path_expand(extension_strip(table) + ".010");
}

// The value of a key line of a description: the next line up to its first
// comma, without surrounding quotes.
std::string description_value(const std::string& line)
{
    // Without a comma find returns npos and substr then takes the whole line. A line `"Miles",3`
    // gives `Miles`. The length test matters for a lone quote, which is both first and last
    // character: it is kept as it stands instead of being treated as a pair.
    std::string value = trim_blanks(line.substr(0, line.find(',')));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return value;
}

// A file that cannot be opened raises an error instead of giving an empty list. Callers for which
// a missing description is acceptable must test for the file first, as read_table_description
// does; the others let the error travel to the surrounding guarded block or to their own caller.
std::vector<std::string> description_lines(const std::string& path)
{
    PlainFileInput in(file_lookup_nocase(path));
    if (!in)
        raise_error(err::file_not_found, path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(description_line(line));
    return lines;
}

// Entries must be terminated, not just separated: text after the last line end is not added. "a",
// line end, "b", line end gives two entries, while without the second line end it gives just "a".
// The step of 2 is the length of crlf. The full list is filled first because ViewList_show derives
// the displayed list from it.
void view_list_fill(QuorProjectForm& form, const std::string& extent)
{
    form.view_list_full.clear();
    std::size_t start = 0;
    for (std::size_t end; (end = extent.find(crlf, start)) != std::string::npos; start = end + 2)
        form.view_list_full.push_back(extent.substr(start, end - start));
    form.ViewList_show();
}

} // namespace
} // namespace projectwindow_detail

// The mode is a sum of bits: 1 for points, 2 for polygons, 4 for lines. Mode 5 is 1 + 4 and gives
// "Contains Point/Line-Objects". The mask keeps the index within the eight texts, so higher bits
// are ignored and 9 reads the same as 1. Map file slots use the same field differently: there 1
// means polygons and 2 means lines.
std::string import_content_text(int object_mode)
{
    static const char* const texts[] = {"Content Unknown",
                                        "Contains Point-Objects",
                                        "Contains Polygon-Objects",
                                        "Contains Point/Polygon Objects",
                                        "Contains Line-Objects",
                                        "Contains Point/Line-Objects",
                                        "Contains Line/Polygon-Objects",
                                        "Contains Point/Line/Polygon-Objects"};
    return texts[object_mode & 7];
}

namespace projectwindow_detail {
namespace {
// The unit and direction keys of a description; false for any other key.
bool unit_or_direction_key(const std::string& key, const std::function<std::string()>& value, TableDescription& d)
{
    // `value` is a callback and not a string because calling it moves the caller's line index onto
    // the value line. It may be called only once the key is recognised; otherwise an ordinary line
    // would be swallowed. Returning false tells the caller that nothing was consumed.
    if (key == "impunit$") {
        d.impunit = value();
        d.has_impunit = true;
    } else if (key == "attfield$" || key == "home attfield$") {
        // The result is dropped, but the call is still needed: it steps over the value line, which
        // would otherwise be taken for the next key. The direction follows from which key is
        // present, 0 for "attfield$" and -1 for "home attfield$".
        value();
        d.bidirectional = key == "attfield$" ? 0 : -1;
        d.has_direction = true;
    } else if (key == "direction") {
        // The answer is compared without regard to case or surrounding blanks. Any text but YES
        // gives 0, and so does a missing value line, which arrives as an empty string.
        d.bidirectional = to_upper(trim_blanks(value())) == "YES" ? -1 : 0;
        d.has_direction = true;
    } else {
        return false;
    }
    return true;
}

// Only the settings found in the description are written; for an absent key the workspace keeps
// what it had. A caller that wants a neutral value in that case must set it beforehand, as
// DistanceTable_MouseDown does for the unit.
void description_apply(const TableDescription& d)
{
    if (d.has_impunit)
        workspace.disttable_impunit = d.impunit;
    if (d.has_direction)
        workspace.disttable_bidirectional = d.bidirectional;
}
} // namespace
} // namespace projectwindow_detail

TableDescription read_table_description(const std::string& path)
{
    TableDescription d;
    // A missing description is not an error here. The test comes before description_lines, which
    // would raise, and the caller receives a default TableDescription.
    if (!PlainFileInput(file_lookup_nocase(path)))
        return d;
    const std::vector<std::string> lines = projectwindow_detail::description_lines(path);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto value = [&] {
            // The pre-increment moves the loop's own index onto the value line, and the for
            // statement then steps on to the next key. If the key is the last line, the index
            // reaches the end, the value is an empty string and the loop stops.
            return ++i < lines.size() ? projectwindow_detail::description_value(lines[i]) : std::string();
        };
        projectwindow_detail::unit_or_direction_key(trim_blanks(lines[i]), value, d);
    }
    return d;
}

bool QuorProjectForm::edits_open_project() const
{
    return projectwindow_detail::is_command("&Edit Project");
}

// Each reference is first brought to its full form and only then put into the form that
// ChkFullPath asks for. This makes the same code work in both directions, for switching full paths
// on and for switching them off. WorkSpace must already be set, because short names are resolved
// against it.
void QuorProjectForm::ChkFullPath_Click()
{
    TraceFrame frame("QuorProject:ChkFullPath_Click");
    for (std::string* box :
         {&ImportFile, &MapFile, &DistanceTable, &OriginFile, &DestinationFile, &FlowFile, &ExportFile, &FlowTable}) {
        std::string full = trim_blanks(*box);
        if (full.empty())
            continue;
        reference_fullpath(full, WorkSpace);
        *box = fullpath_yesno(full, WorkSpace, ChkFullPath);
    }
    // "[Default]" and "[None]" name no file.
    for (auto [box, none] : {std::pair{&SymbologyFile, "[Default]"}, std::pair{&BitmapFile, "[None]"}}) {
        std::string full = trim_blanks(*box);
        // Placeholder text is emptied before the path functions see it, since they would treat it
        // as a file name. The last step puts the placeholder back, so an empty box also ends up
        // showing "[Default]" or "[None]".
        if (full.find('[') != std::string::npos)
            full.clear();
        if (!full.empty()) {
            reference_fullpath(full, WorkSpace);
            full = fullpath_yesno(full, WorkSpace, ChkFullPath);
        }
        *box = full.empty() ? none : full;
    }
    // The view list follows the same flag as the boxes, so it has to be rebuilt as well.
    ViewList_show();
}

// The displayed list is rebuilt from view_list_full, so shortening the names loses nothing and
// full paths can be shown again later. With ChkFullPath off, "D:/data/towns.006" is shown as
// "towns.006". The rfind call with position 0 is a starts-with test: lines beginning with a
// bracket are shown whole.
void QuorProjectForm::ViewList_show()
{
    view_list.clear();
    for (const std::string& line : view_list_full)
        view_list.push_back(ChkFullPath || line.rfind('[', 0) == 0 ? line : path_filename(line));
}

// Copies the project record into the form, file by file. The order matters in places: the
// workspace comes first because later references are resolved against it, each view slot is filled
// before its counts and flags are read, and the change flags are cleared at the end.
void project_set(QuorProjectForm& form)
{
    guarded("QuorENGINEER:project_set", [&] {
        const ProjectRecord& r = workspace.project_record;
        const std::string extent = r.map_extent_reference;
        form.WorkSpace = record_field(r.work_space);
        // Assigning the flag does not run its handler, so the handler is called directly to bring
        // the boxes and the view list into line with it.
        if (!form.ChkFullPath) {
            form.ChkFullPath = true;
            form.ChkFullPath_Click();
        }

        form.ImportFile = record_field(r.import_file);
        if (!form.ImportFile.empty()) {
            form.Chkimport.enabled = true;
            // The extent is searched for the reference as the record spells it. The full path is
            // made in a separate variable because reference_fullpath rewrites its argument, and
            // the box should keep the recorded spelling.
            form.Chkimport.checked = projectwindow_detail::contains(extent, form.ImportFile);
            std::string full = form.ImportFile;
            projectwindow_detail::fill_view_slot(slot::import_file, reference_fullpath(full, form.WorkSpace));
            form.LblImportContent = import_content_text(projectwindow_detail::view_slot(slot::import_file).object_mode);
        }

        form.MapFile = trim_blanks(path_expand(record_field(r.map_file)));
        // The record's own field decides whether there is a map, because the box has already been
        // through path_expand. The else branch then clears whatever the expansion left in it.
        if (!record_field(r.map_file).empty()) {
            projectwindow_detail::fill_view_slot(slot::map_file, form.MapFile);
            projectwindow_detail::view_checks(form.MapFile, slot::map_file, form.ChkMap, form.ChkMapSel, extent);
            const int kind = projectwindow_detail::view_slot(slot::map_file).object_mode;
            if (kind == 1)
                form.LblMapContent = projectwindow_detail::counts_text(slot::map_file, " Polygon-Objects");
            else if (kind == 2)
                form.LblMapContent = projectwindow_detail::counts_text(slot::map_file, " Line-Objects");
        } else {
            form.MapFile.clear();
        }

        form.DistanceTable = record_field(r.distance_table);
        if (!form.DistanceTable.empty()) {
            // reference_fullpath changes `table` in place, so the description path below is built
            // from the full name. The outcome of the version check is taken from shell.abort_flag;
            // when that is set the description is not read and the workspace's unit and direction
            // stay as they are. The description must be applied before distance_content, which
            // reads the direction.
            std::string table = form.DistanceTable;
            quorvanfile_check_version("010", reference_fullpath(table, form.WorkSpace));
            if (shell.abort_flag == 0) {
                projectwindow_detail::description_apply(
                    read_table_description(projectwindow_detail::description_path(table)));
            }
            form.LblDistanceContent = projectwindow_detail::distance_content(form.DistanceTable, false);
        }

        // Binds one location's record field, boxes and slot number so that origin and destination
        // go through the same steps. The members are references into the record and the form, so
        // assigning through them changes the form directly, and a Location must not outlive
        // either.
        struct Location {
            const std::string& field;
            std::string& label;
            std::string& content;
            int n;
            FormCheck& all;
            FormCheck& subset;
        };
        for (const Location& l : {Location{r.origin_file, form.OriginFile, form.LblOriginContent, slot::origin_file,
                                           form.ChkOrigin, form.ChkOriginSel},
                                  Location{r.destination_file, form.DestinationFile, form.LblDestinationContent,
                                           slot::destination_file, form.ChkDestination, form.ChkDestinationSel}}) {
            l.label = record_field(l.field);
            if (l.label.empty())
                continue;
            std::string full = l.label;
            // The slot is filled first because view_checks reads its subset flag and counts_text
            // its two counts.
            projectwindow_detail::fill_view_slot(l.n, reference_fullpath(full, form.WorkSpace));
            projectwindow_detail::view_checks(l.label, l.n, l.all, l.subset, extent);
            l.content = projectwindow_detail::counts_text(l.n, " Point-Objects");
        }

        form.FlowFile = record_field(r.flow_file);
        if (!form.FlowFile.empty()) {
            std::string full = form.FlowFile;
            // The table is opened just to turn the recorded field positions into names. It must
            // stay alive while the `name` function below is in use, since that reads from it.
            const dbase::Table table(path_expand(reference_fullpath(full, form.WorkSpace)));
            const auto name = [&](int position) {
                // Positions count from zero and come from the project record, so they need not fit
                // the file as it is now. Indexing with [] does no check of its own, hence the
                // explicit test, which raises an error naming the flow file. With fields A, B, C
                // and positions 0, 1, 2 the text becomes "A from B to C".
                if (position < 0 || position >= table.field_count())
                    raise_error(err::subscript_out_of_range, form.FlowFile);
                return table.fields()[static_cast<std::size_t>(position)].name;
            };
            form.LblFlowContent =
                name(r.flow_field) + " from " + name(r.origin_field) + " to " + name(r.destination_field);
            form.LBLimpfld = number_text(r.flow_field);
            form.LblOrgfld = number_text(r.origin_field);
            form.LblDesfld = number_text(r.destination_field);
        }

        form.ExportFile = record_field(r.export_file);
        form.FlowTable = record_field(r.flow_table);
        form.SymbologyFile = record_field(r.symbology_file);

        // The corners are narrowed to single precision before they become text, so about seven
        // significant digits are meaningful in these boxes.
        form.XMin = single2text(static_cast<float>(r.x_lower_left));
        form.YMin = single2text(static_cast<float>(r.y_lower_left));
        form.XMax = single2text(static_cast<float>(r.x_upper_right));
        form.YMax = single2text(static_cast<float>(r.y_upper_right));
        form.MapUnit = r.map_unit;

        projectwindow_detail::view_list_fill(form, extent);

        form.BitmapFile = record_field(r.background_bitmap_file);
        // At this point the form agrees with the record, so neither changed locations nor
        // unsettled flow fields are outstanding. An error raised further up skips these two lines
        // and leaves the flags as they were.
        workspace.locations_changed = 0;
        mapfiles.flow_fields_pending = 0;
    });
}

// Prepares the window for one of two modes, decided by the current command: New Project starts
// from defaults, and any other command loads the record through project_set.
void quorproject_init(QuorProjectForm& form)
{
    guarded("quorproject_init", [&] {
        projectwindow_detail::own_prompt_show();
        workspace.view_reset_pending = 0;
        // The reset must come before the next line, which enables CBadd only when view_is_set is
        // -1. A new project therefore opens with CBadd disabled, whatever view was set before.
        if (projectwindow_detail::is_command("&New Project"))
            workspace.view_is_set = 0;
        form.CBadd.enabled = workspace.view_is_set == -1;
        form.LblAppFolder = shell.application_folder;
        form.LblDatabase = trim_blanks(tables.dbase_connect_string);
        if (projectwindow_detail::is_command("&New Project")) {
            form.caption = "New Project";
            form.WorkSpace = shell.workspace_folder;
            // The placeholder goes straight into the displayed list while the full list stays
            // empty, so it is not mistaken for a file of the view.
            form.view_list_full.clear();
            form.view_list = {"[No view set yet]"};
            form.CBsave.visible = false;
        } else {
            project_set(form);
            form.CBsave.enabled = true;
            form.caption = "Edit Project " + trim_blanks(project.project_file_name);
        }
        if (!trim_blanks(workspace.project_view.map_unit).empty())
            form.MapUnit = record_field(workspace.project_record.map_unit);
        // front() needs Assistant to hold at least one entry, and LoadAssistent therefore has to
        // run before the click is simulated.
        form.LoadAssistent();
        form.Assistant_Click(form.Assistant.front());
    });
}

// The form is a local object that is destroyed on return, so show_form must be done with it when
// it comes back. The is_open test covers a form that was closed during its own set-up; such a form
// is not shown.
void quorproject_show()
{
    QuorProjectForm form;
    quorproject_init(form);
    if (form.is_open())
        ui_driver().show_form(form);
}

// The file choosers.

namespace projectwindow_detail {
namespace {

// The common sequence's dialog: false when cancelled (abort_flag -1).
bool choose_file(QuorProjectForm& form, const std::string& reference, bool holds_file, const std::string& title,
                 const std::string& filter, std::string& chosen, const std::string& default_ext = {},
                 const std::string& offered = {})
{
    // The starting folder is chosen in steps: the folder of the current file if the box holds one,
    // then the form's workspace if that gave nothing, then the program's workspace folder.
    // `offered` is used as the initial name only when the box holds no file. On cancel `chosen` is
    // left untouched.
    CmDlg dialog;
    dialog.dialog_title = title;
    dialog.filter = filter;
    dialog.default_ext = default_ext;
    if (holds_file)
        dialog.init_dir = path_directory(reference);
    if (dialog.init_dir.empty())
        dialog.init_dir = !form.WorkSpace.empty() ? form.WorkSpace : shell.workspace_folder;
    dialog.file_name = holds_file ? trim_blanks(reference) : offered;
    dialog.flags = 2062;
    dialog.cancel_error = true;
    // Cleared before the dialog opens, so that a non-zero value afterwards belongs to this choice
    // and not to an earlier operation.
    shell.abort_flag = 0;
    // The open dialog's prompt while it is up, the window's own after it.
    statusbar_change(37);
    const bool taken = ui_driver().show_open(dialog);
    // The prompt is restored before the cancel test, so it comes back on both ways out.
    own_prompt_show();
    if (!taken) {
        shell.abort_flag = -1;
        return false;
    }
    chosen = dialog.file_name;
    return true;
}

// Buttons are only switched on here; choosing the old file again does not switch them off. `old`
// must already be trimmed, because only the label is trimmed for the comparison. Save and Reset
// belong to an opened project, so a new one gets Save As alone.
void change_test(QuorProjectForm& form, const std::string& label, const std::string& old)
{
    if (trim_blanks(label) != old) {
        form.CBsaveAs.enabled = true;
        if (form.edits_open_project()) {
            form.CBsave.enabled = true;
            form.CbReset.enabled = true;
        }
    }
}

std::string extension()
{
    return tables.db_extension;
}

// This can set the flag but does not clear it, so a change found for one location survives a later
// check of the other; project_set clears it. The label is copied first because reference_fullpath
// rewrites its argument and the box must keep its form.
void check_locations_changed(QuorProjectForm& form, const std::string& label, const std::string& recorded)
{
    std::string full = label;
    if (trim_blanks(reference_fullpath(full, form.WorkSpace)) != record_field(recorded))
        workspace.locations_changed = -1;
}

// Origin (slot 2) and destination (slot 3) after a choice or a removal.
void location_after(QuorProjectForm& form, int n, const std::string& old)
{
    // Brings the form into line with the new label: refresh the slot and its texts, or reset the
    // box when the label is empty, then clear what depends on the location, then update the
    // buttons and the change flag. `old` is the trimmed label from before the choice.
    const bool origin = n == slot::origin_file;
    std::string& label = origin ? form.OriginFile : form.DestinationFile;
    std::string& content = origin ? form.LblOriginContent : form.LblDestinationContent;
    FormCheck& all = origin ? form.ChkOrigin : form.ChkDestination;
    FormCheck& subset = origin ? form.ChkOriginSel : form.ChkDestinationSel;
    // The distance table, flow file and flow table belong to a particular pair of origin and
    // destination files. Once either of the two changes they no longer fit, so all three are
    // cleared together with the texts describing them.
    const auto drop_dependents = [&] {
        form.DistanceTable.clear();
        form.FlowFile.clear();
        form.FlowTable.clear();
        form.LblFlowContent = "No Content";
        form.LblDistanceContent = "No content";
    };
    if (!label.empty()) {
        std::string full = label;
        reference_fullpath(full, form.WorkSpace);
        // The file is read again only if the slot holds a different one. The read has to come
        // before the next two steps, since the subset flag and the counts are taken from the slot.
        if (trim_blanks(full) != trim_blanks(view_slot(n).file_name))
            read_extent(full, n);
        subset.enabled = view_slot(n).subset_flag != 0;
        content = counts_text(n, " Point-Objects");
        form.CBCloseAll.enabled = true;
        all.enabled = true;
    } else {
        // Assigning a fresh FormCheck resets the tick and the enabled state together.
        all = FormCheck{};
        drop_dependents();
    }
    if (trim_blanks(label) != old) {
        if (!origin)
            form.CbReset.enabled = true;
        drop_dependents();
    }
    change_test(form, label, old);
    const ProjectRecord& r = workspace.project_record;
    check_locations_changed(form, label, origin ? r.origin_file : r.destination_file);
}

void import_after(QuorProjectForm& form, const std::string& old)
{
    if (!form.ImportFile.empty()) {
        form.LblImportContent = "Content Unknown";
        form.CBCloseAll.enabled = true;
        form.Chkimport.enabled = true;
    } else {
        form.Chkimport = FormCheck{};
    }
    // The content text is worked out only when the choice changed, and the file is read only when
    // the slot does not already hold it. `full` is compared rather than the label because the
    // label may be a short name.
    if (trim_blanks(form.ImportFile) != old) {
        if (!form.ImportFile.empty()) {
            std::string full = form.ImportFile;
            reference_fullpath(full, form.WorkSpace);
            if (trim_blanks(full) != trim_blanks(view_slot(slot::import_file).file_name))
                read_extent(full, slot::import_file);
            form.LblImportContent = import_content_text(view_slot(slot::import_file).object_mode);
        } else {
            form.LblImportContent = "No Content";
        }
    }
    change_test(form, form.ImportFile, old);
}

// A simple chooser: the dialog on a left click, `removed` on a right one.
template <class After>
void simple_chooser(QuorProjectForm& form, int button, std::string& label, const std::string& removed,
                    const std::string& placeholder, const std::string& title, const std::string& filter, After&& after,
                    const std::string& default_ext = {}, const std::string& offered = {})
{
    // The old label is saved before anything changes it, and after.end receives it to detect a
    // change. A right click skips the dialog and the check and goes directly to after.end. A
    // cancelled dialog or a refused file returns early, leaving the label untouched and after.end
    // uncalled.
    const std::string old = trim_blanks(label);
    guarded(title, [&] {
        if (button == right_button) {
            label = removed;
        } else {
            // A placeholder such as "[Default]" counts as no file; otherwise the dialog would take
            // its starting folder and initial name from it.
            const bool holds = !label.empty() && label != placeholder;
            std::string chosen;
            if (!choose_file(form, label, holds, title, filter, chosen, default_ext, offered))
                return;
            // The check is optional. It is tested first because calling an empty std::function
            // throws.
            if (after.check && !after.check(chosen))
                return;
            label = fullpath_yesno(chosen, form.WorkSpace, form.ChkFullPath);
        }
        after.end(old);
    });
}

// The two steps a chooser adds to simple_chooser. `check` may be left empty to accept whatever was
// picked; returning false refuses the file before the label changes. `end` must be filled, because
// it is called without a test.
struct After {
    std::function<bool(const std::string&)> check;
    std::function<void(const std::string&)> end;
};

} // namespace
} // namespace projectwindow_detail

void QuorProjectForm::ImportFile_MouseDown(int button)
{
    // Set here because import_after writes its own text only when the label changes, so a right
    // click on a box that is already empty would otherwise leave the earlier text.
    if (button == projectwindow_detail::right_button)
        LblImportContent = "No content";
    projectwindow_detail::simple_chooser(*this, button, ImportFile, "", "", "Open Import File",
                                         "Import File (*.BNA)|*.bna",
                                         projectwindow_detail::After{{}, [this](const std::string& old) {
                                                                         projectwindow_detail::import_after(*this, old);
                                                                     }});
}

void QuorProjectForm::MapFile_MouseDown(int button)
{
    // The end step resets the check box for an empty map but writes no content text, so the text
    // is set here before the chooser runs.
    if (button == projectwindow_detail::right_button)
        LblMapContent = "No content";
    // The version check runs on the picked path before MapFile is assigned, so a map that is not
    // usable leaves the current one in place. Capturing `this` is enough, since both functions run
    // within this call.
    projectwindow_detail::After after{
        [](const std::string& chosen) { return quorvanfile_check_version("006", chosen) == VersionCheck::usable; },
        [this](const std::string& old) {
            if (!MapFile.empty()) {
                std::string full = MapFile;
                reference_fullpath(full, WorkSpace);
                if (trim_blanks(full) != trim_blanks(projectwindow_detail::view_slot(slot::map_file).file_name))
                    projectwindow_detail::read_extent(full, slot::map_file);
                // Read after the slot has been refreshed, because the flag belongs to the file the
                // slot holds. The object mode below depends on the same order.
                ChkMapSel.enabled = projectwindow_detail::view_slot(slot::map_file).subset_flag != 0;
                const int kind = projectwindow_detail::view_slot(slot::map_file).object_mode;
                if (kind == 1)
                    LblMapContent = projectwindow_detail::counts_text(slot::map_file, " Polygon-Objects");
                else if (kind == 2)
                    LblMapContent = projectwindow_detail::counts_text(slot::map_file, " Line-Objects");
                CBCloseAll.enabled = true;
                ChkMap.enabled = true;
            } else {
                ChkMap = FormCheck{};
            }
            projectwindow_detail::change_test(*this, MapFile, old);
        }};
    projectwindow_detail::simple_chooser(*this, button, MapFile, "", "", "Open Quorvan Map File",
                                         "Quorvan Map file *.00x|*.006", after);
}

void QuorProjectForm::OriginFile_MouseDown(int button)
{
    // location_after clears the boxes and the dependents of a removed file but not this file's own
    // content text, which is why it is set here. The destination chooser does the same.
    if (button == projectwindow_detail::right_button)
        LblOriginContent = "No Content";
    projectwindow_detail::simple_chooser(
        *this, button, OriginFile, "", "", "Open Origin File",
        "Origin Files (*." + projectwindow_detail::extension() + ")|???????1." + projectwindow_detail::extension(),
        projectwindow_detail::After{{}, [this](const std::string& old) {
                                        projectwindow_detail::location_after(*this, slot::origin_file, old);
                                    }});
}

void QuorProjectForm::DestinationFile_MouseDown(int button)
{
    if (button == projectwindow_detail::right_button)
        LblDestinationContent = "No Content";
    // The pattern asks for seven characters followed by 1, as in "abcdefg1", with the current
    // database extension. Origin files share it, while flow files are looked for with a 2 in that
    // position.
    projectwindow_detail::simple_chooser(
        *this, button, DestinationFile, "", "", "Open Destination File",
        "Destination Files (*." + projectwindow_detail::extension() + ")|???????1." + projectwindow_detail::extension(),
        projectwindow_detail::After{{}, [this](const std::string& old) {
                                        projectwindow_detail::location_after(*this, slot::destination_file, old);
                                    }});
}

void QuorProjectForm::ExportFile_MouseDown(int button)
{
    // The shared chooser is used here too, so the name goes through the same dialog as the other
    // files. "*.BNA" is offered as the initial name only while no export file is set, and ".bna"
    // is passed as the default extension.
    projectwindow_detail::simple_chooser(
        *this, button, ExportFile, "", "", "Save Desire Lines As", "BNA Format (*.bna)|*.bna",
        projectwindow_detail::After{{},
                                    [this](const std::string& old) {
                                        if (!ExportFile.empty())
                                            CBCloseAll.enabled = true;
                                        projectwindow_detail::change_test(*this, ExportFile, old);
                                    }},
        ".bna", "*.BNA");
}

void QuorProjectForm::SymbologyFile_MouseDown(int button)
{
    // The placeholder is passed twice: as the text a right click puts in the box, and as the text
    // that counts as no file. Both must match the spelling used in ChkFullPath_Click and
    // WorkSpace_Click, which treat it specially. The bitmap chooser follows the same rule with
    // "[None]".
    projectwindow_detail::simple_chooser(
        *this, button, SymbologyFile, "[Default]", "[Default]", "Open Symbology File",
        "Quorvan Symbology file *.fsf|*.fsf",
        projectwindow_detail::After{
            {}, [this](const std::string& old) { projectwindow_detail::change_test(*this, SymbologyFile, old); }});
}

void QuorProjectForm::BitmapFile_MouseDown(int button)
{
    projectwindow_detail::simple_chooser(
        *this, button, BitmapFile, "[None]", "[None]", "Open Bitmap Registration File",
        "Quorvan Bitmap Registration File *.fmr|*.fmr",
        projectwindow_detail::After{
            {}, [this](const std::string& old) { projectwindow_detail::change_test(*this, BitmapFile, old); }});
}

// The workspace folder.

void QuorProjectForm::WorkSpace_Click()
{
    guarded("QuorProject.WorkSpace_Click", [&] {
        const std::string old = WorkSpace;
        std::string start = path_strip_backslash(trim_blanks(WorkSpace));
        if (trim_blanks(WorkSpace).empty())
            start = path_strip_backslash(shell.workspace_folder);
        const FolderChoice choice =
            ui_driver().browse_for_folder(start, "Select a folder to use as the project workspace:");
        std::string folder = trim_blanks(choice.path);
        // An empty path can mean two things. After a cancel the window stays silent; otherwise the
        // user is told to pick a folder. The workspace is unchanged either way.
        if (folder.empty()) {
            if (!choice.cancelled)
                message_wait("Please select a folder.", kind::ok);
            return;
        }
        // Before the write test, which puts a file into the folder.
        if (const std::string refused = workspace_too_long(path_expand(folder)); !refused.empty()) {
            message_wait(refused, kind::ok);
            return;
        }
        // The test starts as passed, and a zero afterwards means the folder cannot be written to.
        // A copy of the name is handed over because `folder` is used again below.
        std::int16_t write_test = -1;
        std::string checked = folder;
        directory_check(checked, write_test);
        if (write_test == 0) {
            message_wait(std::string("The selected folder/drive cannot be accessed for writing purposes due to "
                                     "network or user restrictions.") +
                             crlf + crlf + choice.path + crlf + crlf + "Please select a writable folder.",
                         kind::ok);
            return;
        }
        // The end is stripped before the slash is added, to avoid doubling it. The comparison with
        // the folder part from splitname further down relies on this form.
        const std::string base = path_strip_backslash(path_expand(folder)) + "/";
        WorkSpace = trim_blanks(base);
        if (!WorkSpace.empty()) {
            CBsaveAs.enabled = true;
            CBsave.enabled = true;
        }
        // The comparison ignores case, so picking the same folder in another spelling moves no
        // references.
        if (to_upper(base) != to_upper(old)) {
            const std::string old_base = path_expand(path_strip_backslash(old));
            for (std::string* reference :
                 {&MapFile, &DistanceTable, &OriginFile, &DestinationFile, &FlowFile, &SymbologyFile, &BitmapFile}) {
                if (reference->empty() || *reference == "[Default]" || *reference == "[None]")
                    continue;
                // A short reference was relative to the old workspace, so it must be completed
                // with the old folder; otherwise it would silently point into the new one. With
                // old folder "D:/a" and new folder "D:/b", "towns.006" becomes "D:/a/towns.006".
                if (!reference_is_full(*reference))
                    *reference = path_expand(old_base + "/" + *reference);
                // With full paths off, a file that lies in the new workspace is cut back to its
                // name: "D:/b/roads.012" becomes "roads.012" once "D:/b/" is the workspace. Files
                // elsewhere keep their full path, since a bare name would be looked up in the
                // workspace.
                if (!ChkFullPath) {
                    std::string dir, name;
                    splitname(*reference, dir, name);
                    if (to_upper(dir) == to_upper(base))
                        *reference = name;
                }
            }
        }
        if (trim_blanks(WorkSpace) != shell.workspace_folder) {
            CBsaveAs.enabled = true;
            if (edits_open_project()) {
                CBsave.enabled = true;
                CbReset.enabled = true;
            }
        }
    });
}

// The distance table.

namespace projectwindow_detail {
namespace {

// Looks for a location file named by the description; true when found.
bool find_location(QuorProjectForm& form, bool origin, const std::string& value, bool recorded_path,
                   const std::string& table_folder)
{
    // Up to three places are tried in order: the table's own folder, the workspace, and the path
    // written in the description. Only the file name of `value` is used for the first two, so a
    // set of files that was moved together is still found.
    const int n = origin ? slot::origin_file : slot::destination_file;
    std::string candidate = path_expand(table_folder + path_filename(value));
    reference_fullpath(candidate, form.WorkSpace);
    // The written path is kept as a last resort only for keys that record one, and only if it
    // differs from the first candidate, so the same place is not tried twice.
    std::string alternative = recorded_path && value != candidate ? value : std::string();
    const auto found_at = [&](const std::string& name) {
        // If the slot already holds the file it counts as found without a read. The flag is then
        // cleared by hand, because the return value is taken from it and it may still be set from
        // an earlier try.
        if (trim_blanks(name) != trim_blanks(view_slot(n).file_name))
            read_extent(name, n);
        else
            shell.abort_flag = 0;
        return shell.abort_flag == 0;
    };
    bool found = found_at(candidate);
    if (!found && form.WorkSpace != table_folder) {
        candidate = path_expand(path_strip_backslash(form.WorkSpace) + "/" + path_filename(candidate));
        reference_fullpath(candidate, form.WorkSpace);
        if (alternative == candidate)
            alternative.clear();
        found = found_at(candidate);
    }
    if (!found && !alternative.empty()) {
        candidate = alternative;
        reference_fullpath(candidate, form.WorkSpace);
        found = found_at(candidate);
    }
    // The form is updated from `candidate`, which holds the name that succeeded, and the counts
    // come from the slot that found_at has just confirmed or filled.
    if (found) {
        (origin ? form.LblOriginContent : form.LblDestinationContent) = counts_text(n, " Point-Objects");
        (origin ? form.OriginFile : form.DestinationFile) = fullpath_yesno(candidate, form.WorkSpace, form.ChkFullPath);
        (origin ? form.ChkOrigin : form.ChkDestination).enabled = true;
        return true;
    }
    message_wait("Can't open distance table because file " + path_filename(candidate) + crlf +
                     "is not found in workspace nor in expected folder:" + crlf + path_directory(candidate),
                 kind::ok);
    return false;
}

// Goes through the description key by key, finds the two location files and collects the unit and
// direction. DistanceTable must already hold the new table: the question about missing connections
// names it, and the table is withdrawn by clearing it.
void read_description(QuorProjectForm& form, const std::string& chosen)
{
    std::string folder, name;
    splitname(chosen, folder, name);
    const std::vector<std::string> lines = description_lines(description_path(chosen));
    // Besides being shown, this exact text marks a location as not found yet. It is tested in the
    // loop and again at the end, so all these places must use the same spelling and case.
    form.LblDestinationContent = "No content";
    form.LblOriginContent = "No content";
    TableDescription description;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string key = trim_blanks(lines[i]);
        const std::function<std::string()> value = [&] {
            return ++i < lines.size() ? description_value(lines[i]) : std::string();
        };
        const bool origin_key = key == "originfile$" || key == "rowfile$";
        const bool destination_key = key == "destinationfile$" || key == "colfile$";
        if (origin_key || destination_key) {
            // The value is taken before the duplicate test, so that a skipped key does not leave
            // its value line to be read as a key. Once a location has its content text, a second
            // key for it is ignored; for example "rowfile$" after "originfile$" has no effect if
            // the latter was found.
            const std::string v = value();
            const std::string& content = origin_key ? form.LblOriginContent : form.LblDestinationContent;
            if (content != "No content")
                continue;
            const bool recorded = key == "originfile$" || key == "destinationfile$";
            // A missing file ends the reading, except for "colfile$", after which the loop goes
            // on. Either way the location keeps the text "No content", and the closing test then
            // drops the table.
            if (!find_location(form, origin_key, v, recorded, folder) && key != "colfile$")
                break;
        } else if (key == "rowrec" || key == "colrec") {
            // These values are not used, but they must be stepped over to keep keys and values in
            // pace.
            value();
        } else if (key == "noxs") {
            // There are three outcomes. A value of 0 keeps the table without a question, 12 asks
            // the user whether to accept 12 missing connections, and text that is no number drops
            // the table with a message.
            const std::string v = value();
            const std::optional<float> missing = distfile::header_number(v);
            bool kept = true;
            if (!missing) {
                // A count that is no number is a damaged header, not "none missing".
                message_wait(distfile::header_damage({key, v}, path_filename(description_path(chosen))), kind::ok);
                kept = false;
            } else if (*missing > 0) {
                kept = question_ask("Network distance matrix " + path_filename(form.DistanceTable) + " misses" +
                                        print_form(*missing) + " connections" + crlf + crlf +
                                        "Are you sure you want to add this distance matrix to the current project?",
                                    reply::style_yes_no, "Add Distance Matrix") == reply::yes;
            }
            if (!kept) {
                form.DistanceTable.clear();
                form.LblDistanceContent = "No content";
            }
        } else {
            unit_or_direction_key(key, value, description);
        }
    }
    description_apply(description);
    // The table is kept only if both locations were found and no abort is pending. All three
    // conditions are checked here because the loop can end early or go on after a failure.
    if (form.LblDestinationContent == "No content" || form.LblOriginContent == "No content" || shell.abort_flag != 0) {
        form.DistanceTable.clear();
        form.LblDistanceContent = "No content";
    }
}

} // namespace
} // namespace projectwindow_detail

void QuorProjectForm::DistanceTable_MouseDown(int button)
{
    const std::string old = trim_blanks(DistanceTable);
    // The unit is set to unknown first because description_apply leaves it alone when the
    // description has no unit key, and the previous table's unit would otherwise be kept.
    workspace.disttable_impunit = "[Unknown]";
    guarded("QuorProject.DistanceTable_MouseDown", [&] {
        if (button == projectwindow_detail::right_button) {
            DistanceTable.clear();
            LblDistanceContent = "No content";
        } else {
            std::string chosen;
            if (!projectwindow_detail::choose_file(
                    *this, DistanceTable, !DistanceTable.empty(), "Open Distance Table",
                    "All Distance Tables (*.011,*.012)|*.011;*.012|Airline Distance Tables "
                    "(*.011)|*.011|Network Distance Tables (*.012)|*.012",
                    chosen))
                return;
            // A table named by its header or an index opens by its matrix;
            // any other name is refused, naming the matrix to choose.
            if (const std::string matrix = distance_table_matrix(chosen);
                !matrix.empty() && names_distance_table_member(chosen))
                chosen = matrix;
            if (quorvanfile_check_version("010", chosen) != VersionCheck::usable)
                return;
            const std::string r = fullpath_yesno(chosen, WorkSpace, ChkFullPath);
            // Choosing the same table again, in whatever case, does not read its description a
            // second time. For a new table the box is assigned before the call, since
            // read_description refers to it and may clear it.
            if (!r.empty() && to_upper(r) != to_upper(DistanceTable)) {
                DistanceTable = r;
                CBCloseAll.enabled = true;
                projectwindow_detail::read_description(*this, chosen);
            } else {
                DistanceTable = r;
            }
            // Comes after read_description for two reasons: the direction must already be applied,
            // and a table that was withdrawn leaves the box empty, which gives "No content" here.
            LblDistanceContent = projectwindow_detail::distance_content(DistanceTable, true);
        }
        projectwindow_detail::change_test(*this, DistanceTable, old);
        const ProjectRecord& rec = workspace.project_record;
        // read_description may have replaced both location files, so both are compared with the
        // record. The second check is needed only if the first found no change, since one
        // difference is enough to set the flag.
        projectwindow_detail::check_locations_changed(*this, DestinationFile, rec.destination_file);
        if (workspace.locations_changed == 0)
            projectwindow_detail::check_locations_changed(*this, OriginFile, rec.origin_file);
    });
}

// Fills the origin and destination from the description of a given table. In contrast to
// read_description it looks only in the table's own folder, asks no questions and does not set
// DistanceTable. An abort pending on entry leaves the form untouched.
void QuorProjectForm::AddDistTable(const std::string& table_path)
{
    if (shell.abort_flag != 0)
        return;
    CBCloseAll.enabled = true;
    std::string folder, name;
    splitname(table_path, folder, name);
    const std::vector<std::string> lines =
        projectwindow_detail::description_lines(path_expand(folder + extension_strip(name) + ".010"));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string key = trim_blanks(lines[i]);
        const auto value = [&] {
            return ++i < lines.size() ? projectwindow_detail::description_value(lines[i]) : std::string();
        };
        const bool origin = key == "originfile$" || key == "rowfile$";
        if (key == "impunit$") {
            workspace.disttable_impunit = value();
        } else if (origin || key == "destinationfile$" || key == "colfile$") {
            const int n = origin ? slot::origin_file : slot::destination_file;
            // The folder written in the description is dropped and the table's folder is put in
            // its place, so a description naming "D:/old/towns1.dbf" leads to "towns1.dbf" beside
            // the table.
            std::string file = path_expand(folder + path_filename(value()));
            reference_fullpath(file, WorkSpace);
            if (trim_blanks(file) != trim_blanks(projectwindow_detail::view_slot(n).file_name))
                projectwindow_detail::read_extent(file, n);
            std::string& label = origin ? OriginFile : DestinationFile;
            (origin ? LblOriginContent : LblDestinationContent) =
                projectwindow_detail::counts_text(n, " Point-Objects");
            label = fullpath_yesno(file, WorkSpace, ChkFullPath);
            (origin ? ChkOrigin : ChkDestination).enabled = !label.empty();
        }
    }
    // back() on an empty string is undefined, so an empty name is given a blank, which falls
    // through to "Content Unknown". Otherwise the last digit decides, as in distance_content.
    const char last = name.empty() ? ' ' : name.back();
    LblDistanceContent = last == '1'   ? "Airline Distance Table"
                         : last == '2' ? "Network Distance Table"
                                       : "Content Unknown";
}

// The flow table and the flow file.

namespace projectwindow_detail {
namespace {

// False, with the message, while an origin or destination file is missing.
bool locations_named(const QuorProjectForm& form, bool flow_file)
{
    // Both files must be named before flows can be chosen. The message says which one is missing,
    // or asks for both.
    const bool origin = !form.OriginFile.empty();
    const bool destination = !form.DestinationFile.empty();
    if (origin && destination)
        return true;
    std::string first;
    if (!origin && !destination)
        first = "Open Origin and Destination Files before";
    else if (!origin)
        first = "Open an Origin File before";
    else
        first = "Open a Destination File before";
    // A missing location whose box is disabled cannot be chosen directly, so for a flow file the
    // advice changes to opening a distance table, which supplies both locations. One such box is
    // enough to change the message.
    if (flow_file && ((!origin && !form.OriginFile_enabled) || (!destination && !form.DestinationFile_enabled)))
        first = "Open a Distance Table before";
    message_wait(first + crlf + (flow_file ? "attempting to open a Flow File" : "attempting to open a Flow Table"),
                 kind::at);
    return false;
}

} // namespace
} // namespace projectwindow_detail

void QuorProjectForm::FlowTable_MouseDown(int button)
{
    const std::string old = trim_blanks(FlowTable);
    guarded("QuorProject.FlowTable_MouseDown", [&] {
        // Removing the table needs no origin or destination, so that test applies only to a left
        // click. It comes before the dialog, so the user does not pick a file in vain.
        if (button == projectwindow_detail::right_button) {
            FlowTable.clear();
        } else {
            if (!projectwindow_detail::locations_named(*this, false))
                return;
            std::string chosen;
            if (!projectwindow_detail::choose_file(*this, FlowTable, !FlowTable.empty(), "Open Flow Table",
                                                   "Flow Tables (*.013)|*.013", chosen))
                return;
            if (quorvanfile_check_version("013", chosen) != VersionCheck::usable)
                return;
            FlowTable = fullpath_yesno(chosen, WorkSpace, ChkFullPath);
        }
        if (!FlowTable.empty())
            CBCloseAll.enabled = true;
        projectwindow_detail::change_test(*this, FlowTable, old);
    });
}

void QuorProjectForm::FlowFile_MouseDown(int button)
{
    const std::string old = trim_blanks(FlowFile);
    guarded("QuorProject.FlowFile_MouseDown", [&] {
        if (button == projectwindow_detail::right_button) {
            // The three field positions return to 0, 1 and 2 for flow, origin and destination, so
            // that nothing of the removed file's choice remains.
            FlowFile.clear();
            LBLimpfld = "0";
            LblOrgfld = "1";
            LblDesfld = "2";
            LblFlowContent = "No content";
        } else {
            if (!projectwindow_detail::locations_named(*this, true))
                return;
            std::string chosen;
            if (!projectwindow_detail::choose_file(*this, FlowFile, !FlowFile.empty(), "Open Flow File",
                                                   "Flow Files (*." + projectwindow_detail::extension() +
                                                       ")|???????2." + projectwindow_detail::extension(),
                                                   chosen))
                return;
            FlowFile = fullpath_yesno(chosen, WorkSpace, ChkFullPath);
        }
        if (!FlowFile.empty())
            CBCloseAll.enabled = true;
        // An unchanged file stops here, so the fields dialog does not open again and the field
        // choice made earlier stands.
        if (trim_blanks(FlowFile) == old)
            return;
        CBsaveAs.enabled = true;
        // The fields count as unsettled from now on. Only the branch below that knows the names
        // and has unchanged locations sets this back to 0; a removed file or an aborted dialog
        // leaves it at -1.
        mapfiles.flow_fields_pending = -1;
        if (!FlowFile.empty()) {
            std::string full = FlowFile;
            // With full paths on the box already holds the full name; otherwise it is completed in
            // a copy, so the box keeps its short form. The three field names are then cleared so
            // that the dialog does not start with those of the previous file.
            tables.field_source_file = ChkFullPath ? FlowFile : reference_fullpath(full, WorkSpace);
            flow_fields.flowsize_field.clear();
            flow_fields.origin_ref_field.clear();
            flow_fields.destination_ref_field.clear();
            quorparam_set();
            // Back in this window from the fields dialog.
            projectwindow_detail::own_prompt_show();
            // quorparam_set reports through shell.abort_flag. If it was aborted the file is
            // dropped again, since a flow file is of no use without its fields.
            if (shell.abort_flag != 0) {
                FlowFile.clear();
                LblFlowContent = "No Content";
            } else {
                // The index list is ordered origin, destination, flow size, while the labels put
                // the flow first; hence 2, 0, 1.
                LBLimpfld = number_text(flow_fields.field_list_index[2]);
                LblOrgfld = number_text(flow_fields.field_list_index[0]);
                LblDesfld = number_text(flow_fields.field_list_index[1]);
                // When the locations differ from the saved record, the text promises a check after
                // saving and the flag stays at -1. With unchanged locations the three names are
                // shown directly, as in "A from B to C".
                if (workspace.locations_changed != 0) {
                    LblFlowContent = "Content will be checked following <Save>";
                    mapfiles.flow_fields_pending = -1;
                } else {
                    LblFlowContent = trim_blanks(flow_fields.flowsize_field) + " from " +
                                     trim_blanks(flow_fields.origin_ref_field) + " to " +
                                     trim_blanks(flow_fields.destination_ref_field);
                    mapfiles.flow_fields_pending = 0;
                }
            }
        }
        if (edits_open_project()) {
            CBsave.enabled = true;
            CbReset.enabled = true;
        }
    });
}

} // namespace qv
