// Applying and saving a project.
#include "workspace/projectchange.h"

#include "mapfiles/activefiles.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/loaders.h"
#include "mapfiles/openfile.h"
#include "mapfiles/state.h"
#include "mapfiles/versions.h"
#include "platform/files.h"
#include "project/logwriter.h"
#include "project/questions.h"
#include "project/state.h"
#include "shell/filedialogs.h"
#include "shell/folders.h"
#include "shell/iomode.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/hooks.h"
#include "workspace/projectfile.h"
#include "workspace/projectsection.h"
#include "workspace/state.h"
#include "workspace/utilities.h"
#include "workspace/viewslots.h"

#include <algorithm>
#include <filesystem>

namespace qv {

namespace projectchange_detail {
namespace {
// Brings the running program in line with the project record and keeps the record in line with
// what is open. projectchange_effe runs environment_effe, which settles the workspace first and
// then takes the references one by one: in most steps an unchanged one is left alone, an empty one
// closes its kind, a missing one is dropped with a message, and a new one is loaded. The steps
// talk through shell.abort_flag, workspace.locations_changed and workspace.project_view_changed,
// so their order counts. In the other direction, project_record_close blanks fields and
// project_record_hold_open_files copies the open paths into the record.
bool batch_running()
{
    return project.batch_file_number > 0;
}

// Tests the mode the program works in, where batch_running tests for a batch file in progress. The
// two read different state and cannot stand in for each other.
bool batch_mode()
{
    return shell.io_mode == io::batch_menu || shell.io_mode == io::batch_windowless;
}

void close_kind(const char* code)
{
    // closefile_effe takes no argument: the kind to close is passed in this shared field, which
    // therefore has to be set first.
    mapfiles.file_kind_code = code;
    closefile_effe();
}

// Whether a reference names a file with content.
bool present(const std::string& reference)
{
    // Starting at 0 makes a reference count as missing when filename_check leaves the size alone.
    // A file of size 0 counts as missing too.
    float size = 0;
    filename_check(reference, size);
    return size >= 1;
}

// The start of a refusal of a record no one wrote.
std::string damaged_project()
{
    // The text ends in "its " for the caller to go on from. For /work/demo.prj it gives "Project
    // file DEMO.PRJ is damaged: its ".
    return "Project file " + to_upper(path_filename(trim_blanks(project.project_file_name))) + " is damaged: its ";
}

void dropped(const char* text, const std::string& reference, const char* code)
{
    // Callers clear the live path before they come here and pass a copy of the reference, so the
    // text does not depend on the record field, which a close may blank.
    message_wait(std::string(text) + crlf + trim_right(reference) + crlf + crlf + "File will be removed from project",
                 kind::regret);
    close_kind(code);
}

// A loader that failed closes its kind; the application goes on with the
// next reference.
void failed_load(const char* code)
{
    close_kind(code);
    // Cleared after the close, so that neither the failed load nor the close leaves a flag that
    // the next step would take for its own failure.
    shell.abort_flag = 0;
}

// Step 2: false when the application ends here (abort_flag -1).
bool workspace_apply()
{
    ProjectRecord& record = workspace.project_record;
    trace_at(200);
    // A field that is empty or begins with a null character was never filled in and counts as no
    // workspace. The application folder then serves, without the folder checks below and without
    // being stored in the record.
    shell.workspace_folder = record.work_space.empty() || record.work_space[0] == '\0'
                                 ? std::string()
                                 : path_expand(record_field(record.work_space));
    if (trim_blanks(shell.workspace_folder).empty()) {
        shell.workspace_folder = shell.application_folder;
        return true;
    }
    // A workspace that is a file is no folder to choose again: the record is
    // damaged, not moved.
    std::error_code ignored;
    // The overload with an error code does not throw: a path that does not exist gives false and
    // goes on to directory_check, which deals with missing folders.
    if (std::filesystem::is_regular_file(path_strip_backslash(shell.workspace_folder), ignored)) {
        // Read before the close, because project_record_close blanks this field for the workspace
        // kind and the message still has to name it.
        const std::string named = record_field(record.work_space);
        close_kind(file_kind::workspace);
        data_file_error(damaged_project() + "workspace \"" + named + "\" is a file, not a folder");
    }
    std::string folder = shell.workspace_folder;
    std::int16_t write_test = -1;
    // environment_effe cleared abort_flag at its start, so a flag set after this call is read as a
    // folder that is no longer valid. A write test of 0 means that the folder is there but
    // read-only.
    directory_check(folder, write_test);
    const auto give_up = [] {
        close_kind(file_kind::workspace);
        // Set after the close so that the close cannot undo it. The false result then makes
        // environment_effe return before any file is touched.
        shell.abort_flag = -1;
        return false;
    };
    std::string chosen;
    if (shell.folder_not_writable != 0)
        return give_up();
    if (shell.abort_flag != 0) {
        const int answer = question_ask(
            "Reference to workspace is no longer valid on this machine and may result in invalid references to "
            "project files." +
                std::string(crlf) + record_field(record.work_space) + crlf + crlf +
                "Would you like to select a different folder as workspace?",
            reply::style_yes_no, "Invalid Workspace");
        if (answer != reply::yes)
            return give_up();
        chosen = writable_folder_select(trim_blanks(shell.input_dataset_name));
    } else if (write_test == 0) {
        // The refused folder goes into input_dataset_name, which is then expanded and handed to
        // the folder choice.
        shell.input_dataset_name = shell.workspace_folder;
        message_wait("Folder is read-only:" + std::string(crlf) + shell.workspace_folder + crlf + crlf +
                         "Please select a different folder.",
                     kind::ok);
        chosen = writable_folder_select(path_expand(shell.input_dataset_name));
    } else {
        return true;
    }
    // A cancelled choice leaves no workspace to work in: as if declined.
    if (trim_blanks(chosen).empty())
        return give_up();
    // The invalid folder may have left the flag set. Now that a folder is chosen, a leftover could
    // make projectchange_effe return early in a batch.
    shell.abort_flag = 0;
    shell.workspace_folder = path_expand(trim_blanks(chosen));
    // The choice goes into the record as well, so that write_record saves it and the next project
    // change does not ask again.
    record_store(record.work_space, shell.workspace_folder);
    return true;
}

void import_apply()
{
    const std::string reference = record_field(workspace.project_record.import_file);
    // The same reference means that the file is already open, so it is not read again. The other
    // steps begin with the same test.
    if (reference == trim_right(mapfiles.bna_file_path))
        return;
    if (reference.empty())
        return close_kind(file_kind::import_file);
    if (!present(reference)) {
        mapfiles.bna_file_path.clear();
        return dropped("Reference to Import File no longer valid:", reference, file_kind::import_file);
    }
    // The path is set before the loader runs, since the loader gets no argument to tell it which
    // file to read.
    mapfiles.bna_file_path = reference;
    mapwindow::bnafile_mbr();
    view2active_copy(slot::import_file);
}

void map_apply()
{
    trace_at(300);
    const std::string reference = record_field(workspace.project_record.map_file);
    if (reference == trim_right(mapfiles.map_file_path))
        return;
    if (reference.empty())
        return close_kind(file_kind::map_file);
    if (!present(reference)) {
        mapfiles.map_file_path.clear();
        return dropped("Reference to Map File no longer valid:", reference, file_kind::map_file);
    }
    mapfiles.map_file_path = reference;
    // Cleared so that the tests below see only what the version check and the load report, not a
    // flag left by an earlier step.
    shell.abort_flag = 0;
    quorvanfile_check_version("006", reference);
    if (shell.abort_flag) {
        mapfiles.map_file_path.clear();
        return failed_load(file_kind::map_file);
    }
    mapfile_load();
    if (shell.abort_flag)
        return failed_load(file_kind::map_file);
    // The sign of the version tells the kind of map: -6 is a line map, while 0 and 6 are area
    // maps.
    mapfiles.map_kind = mapfiles.map_file_version < 0 ? map_kind_code::line : map_kind_code::area;
}

void locations_apply(bool origins)
{
    trace_at(origins ? 450 : 500);
    MapfilesState& m = mapfiles;
    const std::string reference =
        record_field(origins ? workspace.project_record.origin_file : workspace.project_record.destination_file);
    std::string& live = origins ? m.origin_file_path : m.destination_file_path;
    const char* code = origins ? file_kind::origin_file : file_kind::destination_file;
    if (reference == trim_right(live))
        return;
    // Set for a closed or missing file as well as for a new one. flow_apply reads it to decide
    // whether the flows must be scanned at once, and environment_effe resets it after that.
    workspace.locations_changed = -1;
    if (reference.empty())
        return close_kind(code);
    if (!present(reference)) {
        live.clear();
        return dropped(origins ? "Reference to Origin File no longer valid:"
                               : "Reference to Destination File no longer valid:",
                       reference, code);
    }
    // Places are read from a table: a reference to the map or any other
    // kind of file would be read as one under another name.
    const std::string ext = data_file_extension().empty() ? std::string("DBF") : data_file_extension();
    const std::string name = path_filename(reference);
    const auto dot = name.rfind('.');
    // Only the part after the last dot counts, without case. With DBF as the extension,
    // towns.old.dbf passes, while towns.map and a bare towns are refused.
    if (dot == std::string::npos || to_upper(name.substr(dot + 1)) != to_upper(ext)) {
        live.clear();
        close_kind(code);
        data_file_error(damaged_project() + (origins ? "Origin" : "Destination") + " File reference \"" + reference +
                        "\" is no table: a table's name ends in ." + to_upper(ext));
    }
    live = reference;
    shell.abort_flag = 0;
    // One routine loads both kinds; the letter and the count passed in tell it which. The
    // selection labels go back to "All" afterwards even if the load failed, since the flag is
    // tested after them.
    dbf1file_load(origins ? "R" : "C", live, origins ? m.origin_count : m.destination_count);
    if (origins)
        m.origin_selection_label = "  All origins";
    else
        m.destination_selection_label = "  All destinations";
    if (shell.abort_flag)
        failed_load(code);
}

// False when a missing table stops the application of a batch.
bool distance_apply()
{
    trace_at(540);
    const std::string reference = record_field(workspace.project_record.distance_table);
    if (reference == trim_right(mapfiles.distance_table_path))
        return true;
    if (reference.empty()) {
        close_kind(file_kind::distance_table);
        return true;
    }
    if (!present(reference)) {
        mapfiles.distance_table_path.clear();
        dropped("Reference to Distance Table no longer valid:", reference, file_kind::distance_table);
        // Set after dropped, whose close might change the flag. In a batch the false result ends
        // environment_effe, and the flag makes projectchange_effe return too; otherwise the steps
        // go on without the table.
        shell.abort_flag = -1;
        return !batch_running();
    }
    shell.abort_flag = 0;
    quorvanfile_check_version("010", reference);
    if (shell.abort_flag) {
        mapfiles.distance_table_path.clear();
        failed_load(file_kind::distance_table);
        return true;
    }
    // The path becomes live only once the version is accepted; a refused table clears the live
    // path instead, so the earlier table does not stay in use.
    mapfiles.distance_table_path = reference;
    open_file_services().variable_init(reference);
    if (shell.abort_flag)
        failed_load(file_kind::distance_table);
    return true;
}

// The flow file's three field names from its table: by the record's
// ordinals, or the first three fields when the ordinals name no distinct
// fields. False when the table has too few fields for them.
bool flow_fields_from_table()
{
    const ProjectRecord& record = workspace.project_record;
    MapfilesState& m = mapfiles;
    dbase::Recordset table = data_table_open(m.flow_file_path);
    const auto& fields = table.fields();
    // Positions count from 0. A record with 4, 0, 1 takes the fifth field as size, the first as
    // origin and the second as destination. One whose origin and destination are equal, as in 0,
    // 0, 0, names no usable pair and falls back to 0, 1, 2.
    const bool distinct = record.origin_field != record.destination_field;
    const int size = distinct ? record.flow_field : 0;
    const int origin = distinct ? record.origin_field : 1;
    const int destination = distinct ? record.destination_field : 2;
    const int count = static_cast<int>(fields.size());
    const auto inside = [&](int n) { return n >= 0 && n < count; };
    // A table of two fields with the fallback 0, 1, 2 fails here, as 2 is not below 2. The test
    // comes before any name is stored, so the names in use stay as they were.
    if (!inside(size) || !inside(origin) || !inside(destination)) {
        message_wait("Not enough fields present in " + trim_blanks(path_expand(m.flow_file_path)), kind::ok);
        return false;
    }
    const auto name = [&](int n) { return fields[static_cast<std::size_t>(n)].name.substr(0, flow_field_width); };
    m.flow_size_field = name(size);
    m.flow_origin_field = name(origin);
    m.flow_destination_field = name(destination);
    return true;
}

void flow_apply()
{
    trace_at(600);
    MapfilesState& m = mapfiles;
    const std::string reference = record_field(workspace.project_record.flow_file);
    if (reference == trim_right(m.flow_file_path))
        return;
    // The fields count as pending from here on. Only a complete scan at the end of this function
    // clears the mark; the early return for the fields dialog leaves it set.
    m.flow_fields_pending = -1;
    if (reference.empty())
        return close_kind(file_kind::flow_file);
    if (!present(reference)) {
        m.flow_file_path.clear();
        m.flow_size_field.clear();
        m.flow_origin_field.clear();
        m.flow_destination_field.clear();
        return dropped("Reference to Flow File no longer valid:", reference, file_kind::flow_file);
    }
    m.flow_file_path = reference;
    if (workspace.locations_changed == 0 && !batch_running()) {
        // Its totals wait for the fields dialog, but its fields are known now:
        // those in use when the table has them, else the record's positions.
        // A command before the dialog would read a field of no name.
        const std::vector<std::string> names = flow_table_fields(reference);
        const auto has = [&](const std::string& field) {
            return !trim_blanks(field).empty() &&
                   std::find(names.begin(), names.end(), trim_blanks(field)) != names.end();
        };
        // An empty list of names means that the table gave no fields, and then the names in use
        // are left as they are.
        if (!names.empty() && !(has(m.flow_size_field) && has(m.flow_origin_field) && has(m.flow_destination_field)))
            flow_fields_from_table();
        return;
    }
    shell.abort_flag = 0;
    // In a batch, differing origin and destination names count as already given and are kept.
    // Equal ones, two empty names included, are looked up through the record's positions.
    const bool names_from_log =
        batch_running() && trim_blanks(m.flow_origin_field) != trim_blanks(m.flow_destination_field);
    if (!names_from_log && !flow_fields_from_table())
        return failed_load(file_kind::flow_file);
    // Both option sets go back to the defaults of a fresh MapfilesState, so limits chosen for the
    // earlier flow file do not filter this one.
    m.flow_selection_options_edit = MapfilesState{}.flow_selection_options_edit;
    m.flow_selection_options = MapfilesState{}.flow_selection_options;
    flow_calc_stat();
    if (shell.abort_flag)
        return failed_load(file_kind::flow_file);
    // This has to follow both the reset above, which would overwrite it, and flow_calc_stat, so
    // that the element takes the maximum of the new file.
    m.flow_selection_options[13] = m.flow_size_max;
    m.selection_menu_checked[selection_menu::flow] = false;
    m.flow_fields_pending = 0;
}

void flow_table_apply()
{
    trace_at(740);
    const std::string reference = record_field(workspace.project_record.flow_table);
    if (reference == trim_right(mapfiles.flow_table_path))
        return;
    if (reference.empty())
        return close_kind(file_kind::flow_table);
    if (!present(reference)) {
        mapfiles.flow_table_path.clear();
        return dropped("Reference to Flow Table no longer valid:", reference, file_kind::flow_table);
    }
    // Unlike the distance table, this one gets no version check here, and a missing one does not
    // stop a batch.
    mapfiles.flow_table_path = reference;
    shell.abort_flag = 0;
    open_file_services().variable_init(reference);
    if (shell.abort_flag)
        failed_load(file_kind::flow_table);
}

void symbology_apply()
{
    trace_at(800);
    const std::string reference = trim_right(record_field(workspace.project_record.symbology_file));
    if (reference == trim_right(mapfiles.active_symbology_file))
        return;
    // An empty field stands for "[Default]", the same name that project_record_close stores. The
    // file is not tested with present().
    mapfiles.active_symbology_file = reference.empty() ? std::string("[Default]") : reference;
    Symbology_effe();
}

void bitmap_apply()
{
    trace_at(900);
    ProjectRecord& record = workspace.project_record;
    std::string reference = record_field(record.background_bitmap_file);
    // Replaced before the comparison, so an empty field and "[None]" count as the same and cause
    // no redraw.
    if (reference.empty())
        reference = "[None]";
    if (reference == trim_blanks(mapfiles.active_bitmap_file))
        return;
    workspace.project_view_changed = -1;
    if (reference != "[None]" && !present(reference)) {
        message_wait("Reference to Bitmap File no longer valid:" + std::string(crlf) + reference + crlf + crlf +
                         "File will be removed from project",
                     kind::regret);
        // No kind is closed here, so the record is corrected directly; otherwise write_record
        // would save the lost reference again.
        reference = "[None]";
        record_store(record.background_bitmap_file, reference);
    }
    mapfiles.active_bitmap_file = reference;
    mapwindow::backbitmap_set();
}

void view_apply()
{
    trace_at(1100);
    if (workspace.project_view_changed == 0)
        return;
    const std::string& reference = workspace.project_record.map_extent_reference;
    // A stored extent is used unless it contains "[N", as "[None]" does, or holds nothing but a
    // line break. In those cases the picture is cleared and no view counts as set.
    if (reference.find("[N") == std::string::npos && record_field(reference) != crlf) {
        workspace.network_option_flag = 0;
        const std::int16_t quiet = project.log_quiet;
        project.log_quiet = -1;
        // The log is kept quiet while the view is drawn. The destructor restores the earlier value
        // even if drawing throws, so later commands are logged as before.
        struct Restore {
            std::int16_t value;
            ~Restore() { project.log_quiet = value; }
        } restore{quiet};
        mapwindow::view_effe();
        if (trim_blanks(mapfiles.active_bitmap_file) != "[None]")
            mapwindow::backbitmap_effe();
        return;
    }
    mapwindow::map_picture_clear();
    workspace.view_is_set = 0;
}

void write_record()
{
    // A project that has no name yet has no file to go to and is passed over.
    if (!trim_blanks(project.project_file_name).empty())
        project_record_write();
}

// Step 5 of projectchange_effe: the project's name in brackets in place of
// a shown project or of the mode suffix, which follows it again.
void caption_name()
{
    std::string& caption = shell.quormain.caption;
    const auto bracket = caption.find('[');
    const auto paren = caption.find('(');
    // npos is the largest value, so min picks whichever mark was found. "App [old] (Batch)" is cut
    // at 4, giving the base "App" and the suffix " (Batch)", and becomes "App [new] (Batch)".
    const auto cut = std::min(bracket, paren);
    const std::string suffix = paren == std::string::npos ? std::string() : " " + caption.substr(paren);
    const std::string base = cut == std::string::npos ? caption : trim_right(caption.substr(0, cut));
    caption = base + " [" + trim_blanks(project.project_file_name) + "]" + suffix;
}
} // namespace
} // namespace projectchange_detail

void export_file_apply()
{
    trace_at(700);
    WorkspaceState& w = workspace;
    const std::string reference = trim_right(record_field(w.project_record.export_file));
    // The open file is closed on every pass, even when the reference turns out to be unchanged
    // further down.
    if (w.export_file_number > 0) {
        file_close(w.export_file_number);
        w.export_file_number = 0;
    }
    if (reference.empty()) {
        w.network_option_flag = 0;
        w.active_export_file.clear();
        return;
    }
    // A name no one gives (a changed byte of the project file: one that
    // begins with a blank or holds a control character) would make a file of
    // that name in the workspace.
    const bool damaged = reference[0] == ' ' || static_cast<unsigned char>(reference[0]) == 0xA0 ||
                         std::any_of(reference.begin(), reference.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    if (damaged) {
        std::string shown;
        // The message shows at most 60 characters, with "?" for each one outside printable ASCII.
        // A name of 75 characters shows its first 60, then "..." and the full count.
        for (const char c : reference.substr(0, 60))
            shown += static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F ? '?' : c;
        // The record, the flag and the active name are cleared before the error is raised, so the
        // damaged name is not kept.
        record_store(w.project_record.export_file, "");
        w.network_option_flag = 0;
        w.active_export_file.clear();
        data_file_error(projectchange_detail::damaged_project() + "Export File reference \"" + trim_right(shown) +
                        (reference.size() > 60 ? "..." : "") + "\" (" + std::to_string(reference.size()) +
                        " characters) is no file name");
    }
    // Set before the test for an unchanged file, because view_apply may have put the flag back to
    // 0 since the last pass.
    w.network_option_flag = -1;
    // The file the drawings already go to keeps what they wrote.
    if (reference == trim_right(w.active_export_file))
        return;
    // Drawings never overwrite a file the project reads.
    const std::string full = path_expand(reference);
    // The project file is tested apart from the active files. Both sides are compared with
    // names_one_file rather than as text, and empty paths are skipped, since a role without a file
    // cannot clash.
    bool project_file =
        !trim_blanks(project.project_file_name).empty() && names_one_file(full, project.project_file_name);
    for (const auto& [role, path] : active_files())
        project_file = project_file || (!path.empty() && names_one_file(path, full));
    if (project_file) {
        message_wait("Export file is a file of the project and is not used for drawings:" + std::string(crlf) +
                         reference,
                     kind::regret);
        record_store(w.project_record.export_file, "");
        w.network_option_flag = 0;
        w.active_export_file.clear();
        return;
    }
    w.active_export_file = reference;
    // Only a newly named file gets here, so it starts as not yet written.
    w.export_file_written = false;
    message_wait("All screen drawings of:" + std::string(crlf) + "desire lines and/or" + crlf +
                     "point data from 'show topology'" + crlf + "will be stored in file:" + crlf + crlf + reference +
                     crlf + crlf + "until this file is closed in the project or " + product_name + " is stopped",
                 kind::ok);
}

void environment_effe()
{
    guarded("environment_effe", [] {
        ProjectRecord& record = workspace.project_record;
        shell.abort_flag = 0;
        // The connection string and the extension are taken over together, and before any of the
        // steps below opens a table.
        if (record_field(record.database_system) != trim_blanks(tables.dbase_connect_string)) {
            tables.dbase_connect_string = record_field(record.database_system);
            tables.db_extension = record_field(record.database_extension);
        }
        // The workspace comes first, and a declined or unusable one ends the whole application
        // here: no file is opened or closed and the record is not written by this function.
        if (!projectchange_detail::workspace_apply())
            return;
        trace_at(200);
        projectchange_detail::import_apply();
        projectchange_detail::map_apply();
        projectchange_detail::locations_apply(true);
        projectchange_detail::locations_apply(false);
        if (!projectchange_detail::distance_apply())
            return;
        // Comes after both location steps, since it reads the mark they set; the mark is reset
        // only once the flows have seen it.
        projectchange_detail::flow_apply();
        workspace.locations_changed = 0;
        export_file_apply();
        projectchange_detail::flow_table_apply();
        projectchange_detail::symbology_apply();
        projectchange_detail::bitmap_apply();

        trace_at(1000);
        // Slots 0 to 3 are copied to the view slots of the same number. The last argument is true
        // for a slot without a subset.
        for (int n = 0; n < 4; ++n)
            active2view_copy(n, n, mapfiles.active_file_slots[static_cast<std::size_t>(n)].subset_flag == 0);
        // The record is written before the view is drawn, so the corrected references are on disk
        // by the time drawing starts.
        projectchange_detail::write_record();
        projectchange_detail::view_apply();
        trace_at(1200);
        environment_change();
    });
}

void projectchange_effe()
{
    guarded("projectchange_effe", [] {
        // The project is dumped to the log before it is applied, so the log holds the references
        // as they were asked for, not as they are after missing files are dropped.
        const bool logged = project.log_file_number > 0 && log_writing();
        if (logged)
            project_dump();
        environment_effe();
        if (workspace.view_reset_pending != 0 && projectchange_detail::batch_mode()) {
            const std::int16_t saved = shell.abort_flag;
            BatchView_effe();
            // A flag raised before the batch view wins over what BatchView_effe leaves: -1 before
            // stays -1. If it was 0, the flag set by BatchView_effe is kept.
            shell.abort_flag = saved ? saved : shell.abort_flag;
            workspace.view_reset_pending = 0;
        }
        trace_at(1200);
        // The flag alone does not stop an interactive change: without a batch or an unwritable
        // folder, the caption, the menu and the record are still brought up to date.
        if (shell.abort_flag && (shell.folder_not_writable != 0 || projectchange_detail::batch_running()))
            return;
        projectchange_detail::caption_name();
        menu_item("MainProjEdit").enabled = true;
        shell.cmdlg.file_name.clear();
        shell.cmdlg.init_dir = shell.workspace_folder;
        trace_at(1400);
        projectchange_detail::write_record();
        // Reset last, since view_apply has needed the mark by now; the next change starts without
        // it.
        workspace.project_view_changed = 0;
    });
}

void project_record_close(const std::string& code)
{
    ProjectRecord& r = workspace.project_record;
    const auto blank = [](std::string& field) { record_store(field, ""); };
    const auto flow_file = [&] {
        blank(r.flow_file);
        // 0, 1 and 2 are the same positions that flow_fields_from_table falls back to: the first
        // three fields.
        r.flow_field = 0;
        r.origin_field = 1;
        r.destination_field = 2;
    };
    if (code == file_kind::workspace) {
        blank(r.work_space);
    } else if (code == file_kind::import_file) {
        blank(r.import_file);
    } else if (code == file_kind::map_file) {
        blank(r.map_file);
    } else if (code == file_kind::origin_file || code == file_kind::destination_file) {
        // The distance table, the flow table and the flow file go with either location file. When
        // this runs during locations_apply, the later steps find empty fields and close those
        // kinds as well.
        blank(code == file_kind::origin_file ? r.origin_file : r.destination_file);
        blank(r.distance_table);
        blank(r.flow_table);
        flow_file();
    } else if (code == file_kind::flow_file) {
        flow_file();
    } else if (code == file_kind::distance_table) {
        blank(r.distance_table);
    } else if (code == file_kind::flow_table) {
        blank(r.flow_table);
    } else if (code == file_kind::bitmap) {
        // The bitmap and the symbology get a name instead of a blank, the one that bitmap_apply
        // and symbology_apply use for no file of one's own.
        record_store(r.background_bitmap_file, "[None]");
    } else if (code == file_kind::symbology) {
        record_store(r.symbology_file, "[Default]");
    }
}

void project_record_hold_open_files()
{
    ProjectRecord& r = workspace.project_record;
    const MapfilesState& m = mapfiles;
    // Worked out before the fields are stored, because storing the flow file below would make the
    // two equal every time.
    const bool same_flow_file = record_field(r.flow_file) == trim_blanks(m.flow_file_path);
    record_store(r.import_file, trim_right(m.bna_file_path));
    record_store(r.map_file, trim_right(m.map_file_path));
    record_store(r.origin_file, trim_right(m.origin_file_path));
    record_store(r.destination_file, trim_right(m.destination_file_path));
    record_store(r.distance_table, trim_right(m.distance_table_path));
    record_store(r.flow_table, trim_right(m.flow_table_path));
    record_store(r.flow_file, trim_right(m.flow_file_path));
    const auto defaults = [&] {
        r.flow_field = 0;
        r.origin_field = 1;
        r.destination_field = 2;
    };
    if (trim_blanks(m.flow_file_path).empty())
        return defaults();
    // The positions of the fields in use, so that a record applied or read
    // again takes the same ones; a table gone since is its scan's to tell.
    // Fields not read yet (the flow file is scanned when first used) keep
    // the positions the record holds for the same file, and so do the fields
    // whose positions were found last time: a view need not read the table.
    struct Found {
        std::string path, size, origin, destination;
        std::int16_t flow_field = 0, origin_field = 0, destination_field = 0;
        bool operator==(const Found&) const = default;
    };
    // Kept between calls, so that repeated calls with the same file, names and positions return
    // without opening the table.
    static Found last;
    const auto found = [&] {
        return Found{trim_blanks(m.flow_file_path),
                     trim_blanks(m.flow_size_field),
                     trim_blanks(m.flow_origin_field),
                     trim_blanks(m.flow_destination_field),
                     r.flow_field,
                     r.origin_field,
                     r.destination_field};
    };
    // The snapshot includes the record's positions, so a record changed elsewhere no longer equals
    // the last one and its positions are looked up again.
    if (same_flow_file && (trim_blanks(m.flow_size_field).empty() || found() == last))
        return;
    const std::vector<std::string> names = flow_table_fields(m.flow_file_path);
    // When the table of the same file gives no fields, the positions already in the record are
    // kept rather than reset.
    if (same_flow_file && names.empty())
        return;
    // The defaults go in first, so a field that flow_field_positions leaves alone does not keep a
    // position from the earlier state.
    defaults();
    flow_field_positions(r, names);
    // Taken after the positions are set, so that the next call compares with the new ones.
    last = found();
}

namespace projectchange_detail {
namespace {
// Registers project_record_close during static initialisation; the constant itself is only there
// to run the call.
const bool record_follows_closes = register_project_record_close(&project_record_close);
} // namespace
} // namespace projectchange_detail

} // namespace qv
