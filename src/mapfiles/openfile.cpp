// The File Open executor and its FILE OPEN log section.
#include "mapfiles/openfile.h"

#include "platform/state_registry.h"

#include "mapfiles/mapsetbuild.h"

#include "mapfiles/activefiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/loaders.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapfiles/versions.h"
#include "platform/file_lookup.h"
#include "platform/filekey.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/report.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/folders.h"
#include "shell/iomode.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace qv {

namespace openfile_detail {
namespace {

// The flow fields a FILE OPEN section names for the flow file it opens;
// taken by the next open and forgotten after it.
struct NamedFlowFields {
    std::string size, origin, destination;
    bool any() const { return !size.empty() || !origin.empty() || !destination.empty(); }
};
NamedFlowFields named_flow_fields;
const bool named_flow_fields_reset = register_state_reset([] { named_flow_fields = {}; });

bool number_field(const dbase::Field& field)
{
    return field.type == dbase::type::numeric || field.type == dbase::type::floating;
}

// Without the flow-field dialog (an unattended run, or a program without
// it) the fields named by the section, or else remembered, are taken when
// the file has them all. Otherwise the fields are told by their types: of
// the first three, the one number field is the size and the other two are
// the labels in table order; with no number field among them the order of
// the flow tables the program writes is taken (size, origin label,
// destination label, sizes in text fields), where a label read as a size is
// refused by the scan. Two or three number fields could be sizes or coded
// labels alike: refused, naming the keys that say which is which.
void quorparam_default()
{
    MapfilesState& m = mapfiles;
    dbase::Recordset file = data_table_open(m.flow_file_path);
    const auto& fields = file.fields();
    if (fields.size() < 3) {
        message_wait("Not enough fields present in " + trim_blanks(path_expand(m.flow_file_path)), kind::ok);
        statusbar_change(prompt::idle);
        shell.abort_flag = -1;
        return;
    }
    const auto has = [&](const std::string& name) {
        return !trim_blanks(name).empty() && file.table().field_index(trim_blanks(name)) >= 0;
    };
    const std::string table_name = to_upper(path_filename(trim_blanks(m.flow_file_path)));
    const NamedFlowFields named = std::exchange(named_flow_fields, {});
    if (named.any()) {
        for (const auto& [key, name] : {std::pair{"# FLOW FIELD:", named.size},
                                        {"# ORIGIN FIELD:", named.origin},
                                        {"# DESTINATION FIELD:", named.destination}}) {
            if (!has(name)) {
                batch_value_invalid(key, name, "flow file " + table_name + " has no such field");
                return;
            }
        }
        m.flow_size_field = named.size.substr(0, flow_field_width);
        m.flow_origin_field = named.origin.substr(0, flow_field_width);
        m.flow_destination_field = named.destination.substr(0, flow_field_width);
        return;
    }
    if (has(m.flow_origin_field) && has(m.flow_destination_field) && has(m.flow_size_field))
        return;
    std::vector<std::size_t> numbers;
    for (std::size_t i = 0; i < 3; ++i)
        if (number_field(fields[i]))
            numbers.push_back(i);
    if (numbers.size() > 1) {
        std::string names;
        for (std::size_t k = 0; k < numbers.size(); ++k)
            names += (k == 0 ? "" : k + 1 == numbers.size() ? " and " : ", ") + trim_blanks(fields[numbers[k]].name);
        message_wait("Flow file " + table_name + " holds the number fields " + names +
                         " among its first three: which is the flow size cannot be told from the table." +
                         std::string(crlf) +
                         "Name its fields in the FILE OPEN SECTION with the keys # FLOW FIELD:, # ORIGIN FIELD: "
                         "and # DESTINATION FIELD:",
                     kind::regret);
        if (project.batch_file_number > 0 && project.batch_error_code == 0)
            project.batch_error_code = halt::reported;
        statusbar_change(prompt::idle);
        shell.abort_flag = -1;
        return;
    }
    const std::size_t size = numbers.empty() ? 0 : numbers.front();
    const std::size_t origin = size == 0 ? 1 : 0;
    const std::size_t destination = size == 2 ? 1 : 2;
    m.flow_size_field = fields[size].name.substr(0, flow_field_width);
    m.flow_origin_field = fields[origin].name.substr(0, flow_field_width);
    m.flow_destination_field = fields[destination].name.substr(0, flow_field_width);
}

// A service that this program does not hold: said, and the command stops.
void not_available(const std::string& what)
{
    message_wait(what + " is not available in this program", kind::regret);
    shell.abort_flag = -1;
}

void project_fields_clear()
{
    MapfilesState& m = mapfiles;
    m.map_file_path.clear();
    m.origin_file_path.clear();
    m.destination_file_path.clear();
    m.flow_file_path.clear();
    m.distance_table_path.clear();
    m.flow_table_path.clear();
    m.bna_file_path.clear();
    m.active_bitmap_file = "[None]";
    m.active_symbology_file = "[Default]";
    m.map_kind = map_kind_code::none;
}

OpenFileServiceSlots& services()
{
    static OpenFileServiceSlots s{
        {"environment save", [](const std::string&) {}},
        {"projects restore", [] { not_available("Opening a project"); }},
        {"project clear", &project_fields_clear},
        {"flow-field dialog", [] { guarded("quorparam_set", quorparam_default); }},
        {"table header load", [](const std::string& table) { distance_header_init(table); }},
        {"conversion", [] { not_available("This conversion"); }},
        {"file information", [](const std::string&) { not_available("File information"); }},
        {"Pareto dominance dialog", [] { not_available("The Pareto dominance set"); }},
        {"location dialogs unload", [] {}},
    };
    return s;
}

bool command_is(const std::string& command, const char* title)
{
    return command == to_lower(title);
}

bool caption_is(const std::string& command, const char* caption)
{
    return command == caption2command(std::string_view(caption));
}

// A table names the place files it was made from; the project keeps its own
// reference to a file it holds already. True when `live` named another file
// than `before`.
bool location_changed(const std::string& before, std::string& live)
{
    if (trim_blanks(before).empty() ? !trim_blanks(live).empty() : !names_one_file(before, live))
        return true;
    live = before;
    return false;
}

void openfile_reset_flow_file()
{
    mapfiles.flow_file_path.clear();
    mapfiles.flow_origin_field.clear();
    mapfiles.flow_destination_field.clear();
    mapfiles.flow_size_field.clear();
}

void environment_save(const std::string& code)
{
    services().environment_save(code);
}

// A loader failed or was cancelled: the half-opened kind is closed.
void close_failed(const char* code)
{
    mapfiles.file_kind_code = code;
    const std::int16_t saved = shell.abort_flag;
    closefile_effe();
    statusbar_change(prompt::idle);
    shell.abort_flag = saved ? saved : -1;
}

// The dependants of the location files: tables and flows refer to them by
// row and column.
void drop_location_dependants(bool distance, bool flow_table)
{
    if (distance)
        mapfiles.distance_table_path.clear();
    if (flow_table)
        mapfiles.flow_table_path.clear();
    openfile_reset_flow_file();
    mapfiles.selection_menu_checked[selection_menu::flow] = false;
    services().location_dialogs_unload();
}

// Whether the file passed its version check. Declining an offered upgrade,
// and any refusal outside a batch, ends the command as usual; a file that a
// replay needs and the check refused halts the replay, which has failed.
bool version_accepted(const char* kind, const std::string& chosen)
{
    const VersionCheck check = quorvanfile_check_version(kind, chosen);
    if (check == VersionCheck::usable)
        return true;
    if (check == VersionCheck::refused && project.batch_file_number > 0) {
        if (project.batch_error_code == 0)
            project.batch_error_code = halt::reported;
        shell.abort_flag = -1;
        return false;
    }
    shell.abort_flag = 0;
    return false;
}

void open_map(const std::string& chosen)
{
    trace_at(420);
    if (!version_accepted("006", chosen))
        return;
    mapfiles.map_file_path = chosen;
    mapfile_load();
    if (shell.abort_flag) {
        close_failed(file_kind::map_file);
        return;
    }
    mapfiles.map_kind = mapfiles.map_file_version >= 0 ? map_kind_code::area : map_kind_code::line;
    environment_save(file_kind::map_file);
    mapfiles.selection_menu_checked[selection_menu::map] = false;
    mapfiles.active_file_slots[slot::map_file].subset_flag = 0;
    shell.abort_flag = 0;
}

void open_locations(const std::string& chosen, bool origins)
{
    MapfilesState& m = mapfiles;
    trace_at(origins ? 430 : 440);
    std::string path = chosen;
    dbf1file_load(origins ? "R" : "C", path, origins ? m.origin_count : m.destination_count);
    if (shell.abort_flag) {
        close_failed(origins ? file_kind::origin_file : file_kind::destination_file);
        return;
    }
    std::string& active = origins ? m.origin_file_path : m.destination_file_path;
    if (!names_one_file(chosen, active)) {
        drop_location_dependants(true, true);
        for (const char* code : {file_kind::flow_file, file_kind::distance_table, file_kind::flow_table})
            environment_save(code);
    }
    active = chosen;
    if (origins) {
        m.selection_menu_checked[selection_menu::origin] = false;
        m.origin_selection_label = "  All origins";
    } else {
        // A flow file matched the old destinations; it is dropped even when
        // the name stays.
        openfile_reset_flow_file();
        m.selection_menu_checked[selection_menu::destination] = false;
        m.destination_selection_label = "  All destinations";
    }
    environment_save(origins ? file_kind::origin_file : file_kind::destination_file);
    m.active_file_slots[origins ? slot::origin_file : slot::destination_file].subset_flag = 0;
}

void open_flow_file(const std::string& chosen)
{
    MapfilesState& m = mapfiles;
    trace_at(450);
    m.flow_file_path = chosen;
    shell.abort_flag = 0;
    services().quorparam_set();
    // Fields the user did not confirm are not scanned.
    if (!shell.abort_flag)
        flow_calc_stat();
    if (shell.abort_flag) {
        close_failed(file_kind::flow_file);
        return;
    }
    m.flow_selection_options_edit = MapfilesState{}.flow_selection_options_edit;
    m.flow_selection_options = MapfilesState{}.flow_selection_options;
    m.flow_selection_options[13] = m.flow_size_max;
    m.flow_fields_pending = 0;
    environment_save(file_kind::flow_file);
    m.selection_menu_checked[selection_menu::flow] = false;
    // The fields taken are said, and written with the open, so that a
    // replay reads the flow file as it was read now.
    message2report("Flow file " + to_upper(path_filename(trim_blanks(m.flow_file_path))) + ": flow size field " +
                   trim_blanks(m.flow_size_field) + ", origin field " + trim_blanks(m.flow_origin_field) +
                   ", destination field " + trim_blanks(m.flow_destination_field));
    if (log_writing()) {
        log_key("FLOW FIELD:");
        log_text_value(trim_blanks(m.flow_size_field));
        log_key("ORIGIN FIELD:");
        log_text_value(trim_blanks(m.flow_origin_field));
        log_key("DESTINATION FIELD:");
        log_text_value(trim_blanks(m.flow_destination_field));
    }
}

// Reloads the location file of one kind when a table names another one.
// False when the load failed.
bool reload_locations(bool origins)
{
    MapfilesState& m = mapfiles;
    dbf1file_load(origins ? "R" : "C", origins ? m.origin_file_path : m.destination_file_path,
                  origins ? m.origin_count : m.destination_count);
    if (shell.abort_flag)
        return false;
    if (origins)
        m.origin_selection_label = "  All origins";
    else
        m.destination_selection_label = "  All destinations";
    environment_save(origins ? file_kind::origin_file : file_kind::destination_file);
    return true;
}

void open_distance_table(const std::string& chosen)
{
    MapfilesState& m = mapfiles;
    trace_at(460);
    // A table is opened by its matrix; its header read as cells would pass
    // for a damaged table.
    const std::string extension = to_upper(chosen.substr(extension_strip(chosen).size()));
    if (extension != ".011" && extension != ".012" && extension != ".013") {
        message_wait(std::string(product_name) + " regrets: " + chosen +
                         " is no distance table matrix;\r\nopen the table by its member .011, .012 or .013",
                     kind::regret);
        shell.abort_flag = -1;
        return;
    }
    if (!version_accepted("010", chosen))
        return;
    trace_at(462);
    m.distance_table_path = chosen;
    const std::string origin = m.origin_file_path;
    const std::string destination = m.destination_file_path;
    const std::string connect = tables.dbase_connect_string;
    services().location_dialogs_unload();
    trace_at(464);
    services().variable_init(chosen);
    if (shell.abort_flag)
        return;
    environment_save(file_kind::distance_table);
    const bool connect_changed = trim_blanks(connect) != trim_blanks(tables.dbase_connect_string);
    const bool origin_changed = location_changed(origin, m.origin_file_path) || connect_changed;
    const bool destination_changed = location_changed(destination, m.destination_file_path) || connect_changed;
    if (origin_changed) {
        trace_at(466);
        if (!reload_locations(true)) {
            close_failed(file_kind::origin_file);
            return;
        }
    }
    if (destination_changed) {
        trace_at(470);
        if (!reload_locations(false)) {
            trace_at(476);
            close_failed(file_kind::destination_file);
            return;
        }
        trace_at(472);
    }
    trace_at(474);
    if (origin_changed || destination_changed) {
        trace_at(480);
        drop_location_dependants(false, true);
        environment_save(file_kind::flow_file);
        environment_save(file_kind::flow_table);
    }
    shell.abort_flag = 0;
}

void open_flow_table(const std::string& chosen)
{
    MapfilesState& m = mapfiles;
    if (!version_accepted("013", chosen))
        return;
    m.flow_table_path = chosen;
    const std::string origin = m.origin_file_path;
    const std::string destination = m.destination_file_path;
    services().variable_init(chosen);
    if (shell.abort_flag)
        return;
    environment_save(file_kind::flow_table);
    const bool origin_changed = location_changed(origin, m.origin_file_path);
    const bool destination_changed = location_changed(destination, m.destination_file_path);
    // The table's locations replace the project's: a failed load leaves no
    // consistent project.
    const auto clear_project = [] {
        services().project_clear();
        statusbar_change(prompt::idle);
        shell.abort_flag = -1;
    };
    if (origin_changed && !reload_locations(true))
        return clear_project();
    if (destination_changed && !reload_locations(false))
        return clear_project();
    if (origin_changed || destination_changed) {
        drop_location_dependants(true, false);
        environment_save(file_kind::flow_file);
        environment_save(file_kind::distance_table);
    }
    shell.abort_flag = 0;
}

} // namespace
} // namespace openfile_detail

void set_open_file_services(const OpenFileServices& given)
{
    OpenFileServiceSlots& s = openfile_detail::services();
    const auto take = [](auto& to, const auto& from) {
        if (from)
            to.fill(from);
    };
    take(s.environment_save, given.environment_save);
    take(s.projects_restore, given.projects_restore);
    take(s.project_clear, given.project_clear);
    take(s.quorparam_set, given.quorparam_set);
    take(s.variable_init, given.variable_init);
    take(s.convert_set, given.convert_set);
    take(s.info_header, given.info_header);
    take(s.pareto_dialog, given.pareto_dialog);
    take(s.location_dialogs_unload, given.location_dialogs_unload);
}

OpenFileServiceSlots& open_file_services()
{
    return openfile_detail::services();
}

void openfile_dump()
{
    if (!log_writing())
        return;
    const std::string input = trim_blanks(shell.input_dataset_name);
    log_key("FILE OPEN OPTION:");
    log_text_value(trim_blanks(shell.current_command));
    log_key("FILE NAME:");
    log_text_value(trim_blanks(path_filename(input)));
    log_key("FOLDER NAME:");
    log_text_value(trim_blanks(path_directory(input)));
}

namespace openfile_detail {
namespace {

// The chosen file as the active-file slots keep it: its name alone when it
// lies in the workspace folder, else its whole path, so that a file chosen
// or replayed from another folder is opened there and not in the workspace.
std::string chosen_reference(const std::string& dataset)
{
    const std::string name = trim_blanks(path_filename(dataset));
    if (trim_blanks(path_directory(dataset)).empty())
        return name;
    const std::string full = path_expand(dataset);
    const std::string saved_detail = shell.error_detail_text;
    const std::string in_workspace = path_expand(name);
    shell.error_detail_text = saved_detail;
    // A file of the workspace folder is kept by its name, however the folder
    // was spelt.
    return same_file(path_directory(full), path_directory(in_workspace)) ? name : full;
}

} // namespace
} // namespace openfile_detail

namespace openfile_detail {
namespace {
// Whether the executor opens something for `command` (current_command in
// lower case); an option it does not know would open nothing, silently.
bool option_known(const std::string& command)
{
    for (const char* title : {open_title::bna, open_title::map, open_title::origin, open_title::destination,
                              open_title::flow, open_title::distance_table, open_title::flow_table})
        if (command_is(command, title))
            return true;
    for (const char* caption : {"&Open Project", "&Arcview (Shape) -> BNA", "&Moss -> BNA", "Map&Info (MIF) -> BNA",
                                "&dBASE -> Quorvan Table", "Run Log in &Batchmode", "View &File", "&View Table"})
        if (caption_is(command, caption))
            return true;
    return false;
}
} // namespace
} // namespace openfile_detail

void openfile_effe()
{
    std::optional<LogSection> section;
    guarded("openfile_effe", [&] {
        section.emplace("FILE OPEN");
        openfile_dump();
        trace_at(400);
        const std::string command = to_lower(trim_blanks(shell.current_command));
        const std::string chosen = openfile_detail::chosen_reference(trim_blanks(shell.input_dataset_name));
        shell.abort_flag = 0;

        if (openfile_detail::caption_is(command, "&Open Project")) {
            project.project_file_name = path_expand(trim_blanks(shell.input_dataset_name));
            openfile_detail::services().projects_restore();
        } else if (openfile_detail::command_is(command, open_title::bna)) {
            trace_at(410);
            mapfiles.bna_file_path = chosen;
            openfile_detail::environment_save(file_kind::import_file);
            mapfiles.active_file_slots[slot::import_file].subset_flag = 0;
        } else if (openfile_detail::command_is(command, open_title::map)) {
            openfile_detail::open_map(chosen);
        } else if (openfile_detail::command_is(command, open_title::origin)) {
            openfile_detail::open_locations(chosen, true);
        } else if (openfile_detail::command_is(command, open_title::destination)) {
            openfile_detail::open_locations(chosen, false);
        } else if (openfile_detail::command_is(command, open_title::flow)) {
            openfile_detail::open_flow_file(chosen);
        } else if (openfile_detail::command_is(command, open_title::distance_table)) {
            openfile_detail::open_distance_table(chosen);
        } else if (openfile_detail::command_is(command, open_title::flow_table)) {
            openfile_detail::open_flow_table(chosen);
        } else if (openfile_detail::caption_is(command, "&Arcview (Shape) -> BNA") ||
                   openfile_detail::caption_is(command, "&Moss -> BNA") ||
                   openfile_detail::caption_is(command, "Map&Info (MIF) -> BNA") ||
                   openfile_detail::caption_is(command, "&dBASE -> Quorvan Table")) {
            openfile_detail::services().convert_set();
        } else if (openfile_detail::caption_is(command, "Run Log in &Batchmode")) {
            // A batch started from a replayed section would take over the
            // runner's file and its place in it.
            if (project.batch_file_number != 0) {
                message_wait("A batch file cannot be run from within a batch file:" + std::string(crlf) +
                                 trim_blanks(shell.input_dataset_name),
                             kind::regret);
                shell.abort_flag = -1;
                return;
            }
            statusbar_change(9);
            shell.input_file_path = trim_blanks(shell.input_dataset_name);
            batchfile_set();
        } else if (openfile_detail::caption_is(command, "View &File") ||
                   openfile_detail::caption_is(command, "&View Table")) {
            // The information window starts the next file choice before it
            // returns; this section is closed first so that none nest.
            section->close();
            openfile_detail::services().info_header(trim_blanks(shell.input_dataset_name));
            shell.abort_flag = 0;
            return;
        }
        statusbar_change(prompt::idle);
    });
    if (shell.abort_flag)
        statusbar_change(prompt::idle);
    environment_change();
}

void openfile_load()
{
    TraceFrame frame("openfile_load");
    std::string name;
    std::string folder;
    bool named = false;
    bool folder_missing = false;
    openfile_detail::named_flow_fields = {};
    const bool read = section_read("FILE OPEN", [&](const std::string& key) {
        if (key == "# FILE OPEN OPTION:") {
            const std::string option = batch_value();
            if (shell.abort_flag)
                return true;
            menubutton_dump(option);
            if (!openfile_detail::option_known(to_lower(trim_blanks(shell.current_command))))
                batch_value_invalid(key, option, "no file is opened so");
        } else if (key == "# FILE NAME:") {
            name = batch_value();
            named = true;
            if (name.empty() && !shell.abort_flag)
                batch_value_invalid(key, name, "a file is opened by its name");
        } else if (key == "# FOLDER NAME:") {
            std::string given = batch_value();
            // A refused value stays the halt's; an empty folder is the workspace.
            if (shell.abort_flag || given.empty())
                return true;
            std::int16_t write_test = 0;
            const std::int16_t saved = shell.abort_flag;
            directory_check(given, write_test);
            folder_missing = folder_missing || shell.abort_flag != 0;
            shell.abort_flag = saved;
            folder = given;
            if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
                folder += "/";
        } else if (key == "# FLOW FIELD:") {
            openfile_detail::named_flow_fields.size = trim_blanks(batch_value());
        } else if (key == "# ORIGIN FIELD:") {
            openfile_detail::named_flow_fields.origin = trim_blanks(batch_value());
        } else if (key == "# DESTINATION FIELD:") {
            openfile_detail::named_flow_fields.destination = trim_blanks(batch_value());
        } else {
            return false;
        }
        return true;
    });
    if (!read || shell.abort_flag)
        return;
    const std::string path = name_in_folder(folder, name);
    if (folder_missing || !named || name.empty()) {
        // Without a folder or a name the section names no file; the previous
        // choice is not reopened in its place.
        shell.abort_flag = -1;
        project.batch_error_code = halt::file_missing;
        project.batch_error_detail = path;
        return;
    }
    shell.input_dataset_name = trim_blanks(path);
    // A set whose commit a kill cut short is whole again before it is looked for.
    if (to_upper(path).ends_with(".006"))
        mapfile_recover(path);
    float size = 0;
    filename_check(shell.input_dataset_name, size);
    if (size <= 0)
        batch_file_refused(shell.input_dataset_name);
}

namespace openfile_detail {
namespace {
const bool file_open_row = connect_section("FILE OPEN", &openfile_load, &openfile_effe);

void check_failed(const std::string& text)
{
    message_wait(text, kind::retry);
    shell.abort_flag = -1;
}
} // namespace
} // namespace openfile_detail

void importfile_check()
{
    shell.abort_flag = 0;
    if (trim_blanks(mapfiles.bna_file_path).empty())
        openfile_detail::check_failed("Sorry, Import File must first be activated in current project");
}

void Mapfile_check(std::int16_t kind)
{
    shell.abort_flag = 0;
    if (trim_blanks(mapfiles.map_file_path).empty())
        openfile_detail::check_failed("Sorry, Map File must first be activated in current project");
    else if (kind == 2 && mapfiles.map_kind == map_kind_code::area)
        openfile_detail::check_failed("Sorry, Current Map File does not contain Line-objects");
    else if (kind == 1 && mapfiles.map_kind == map_kind_code::line)
        openfile_detail::check_failed("Sorry, Current Map File does not contain Polygon-objects");
}

void Destinationfile_check()
{
    shell.abort_flag = 0;
    if (trim_blanks(mapfiles.destination_file_path).empty())
        openfile_detail::check_failed("Sorry, Destination File must first be activated in current project");
}

void Originfile_check()
{
    shell.abort_flag = 0;
    if (trim_blanks(mapfiles.origin_file_path).empty())
        openfile_detail::check_failed("Sorry, Origin File must first be activated in current project");
}

void Flowfile_check()
{
    shell.abort_flag = 0;
    if (trim_blanks(mapfiles.flow_file_path).empty())
        openfile_detail::check_failed("Sorry, Flow File must first be activated in current project");
}

} // namespace qv
