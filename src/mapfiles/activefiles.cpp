// Dropping active files. The project record's fields follow through the
// project library's hook; the menus follow the variables here.
#include "mapfiles/activefiles.h"

#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/filedialogs.h"
#include "shell/iomode.h"
#include "shell/paths.h"
#include "shell/text.h"
#include "shell/state.h"
#include "shell/trace.h"
#include "platform/run_error.h"

namespace qv {

// Keeps the variables of the project's active files consistent when one is dropped, and does the
// slot copying and the checks that other commands build on. Dropping goes by the kind code in the
// shared state: first the kind's own variables, then what depends on them, then the project record
// through the hook, and last the environment. The view slots are changed through bounds-checked
// access, so a wrong slot number raises an error before anything is written.
constinit Hook<ProjectRecordClose> project_record_close_hook{"project record close"};

// Can be called from another file's static initialiser: the hook is constinit and so exists before
// any of those run.
bool register_project_record_close(ProjectRecordClose close)
{
    return project_record_close_hook.fill(close);
}

namespace activefiles_detail {
namespace {
// The three field names belong to the flow file and go with its path, or they would be applied to
// the next file chosen. Shared by closing the flow file itself and by closing origins or
// destinations.
void reset_flow_file()
{
    mapfiles.flow_file_path.clear();
    mapfiles.flow_origin_field.clear();
    mapfiles.flow_destination_field.clear();
    mapfiles.flow_size_field.clear();
    mapfiles.selection_menu_checked[selection_menu::flow] = false;
}
} // namespace
} // namespace activefiles_detail

void closefile_effe()
{
    guarded("closefile_effe", [] {
        // Only the first three characters count, as the codes are compared whole. A code that
        // matches no branch clears nothing here, yet the hook and environment_change still run.
        const std::string code = mapfiles.file_kind_code.substr(0, 3);
        auto& slots = mapfiles.active_file_slots;
        if (code == file_kind::workspace) {
            shell.workspace_folder = shell.application_folder;
        } else if (code == file_kind::import_file) {
            mapfiles.bna_file_path.clear();
            slots[slot::import_file].subset_flag = 0;
        } else if (code == file_kind::map_file) {
            mapfiles.map_file_path.clear();
            mapfiles.selection_menu_checked[selection_menu::map] = false;
            slots[slot::map_file].subset_flag = 0;
            // The kind describes the map just dropped, so it goes back to none together with the
            // path.
            mapfiles.map_kind = map_kind_code::none;
        } else if (code == file_kind::origin_file) {
            mapfiles.origin_file_path.clear();
            slots[slot::origin_file].subset_flag = 0;
        } else if (code == file_kind::destination_file) {
            mapfiles.destination_file_path.clear();
            slots[slot::destination_file].subset_flag = 0;
        } else if (code == file_kind::flow_file) {
            activefiles_detail::reset_flow_file();
        } else if (code == file_kind::distance_table) {
            mapfiles.distance_table_path.clear();
        } else if (code == file_kind::flow_table) {
            mapfiles.flow_table_path.clear();
        } else if (code == file_kind::bitmap) {
            mapfiles.active_bitmap_file = "[None]";
        } else if (code == file_kind::symbology) {
            mapfiles.active_symbology_file = "[Default]";
        }
        // Tables and flows refer to the old locations by row and column.
        if (code == file_kind::origin_file || code == file_kind::destination_file) {
            // Closing "ORG" therefore also empties the distance table, the flow table and the flow
            // file with its fields, while the destination file stays active.
            mapfiles.distance_table_path.clear();
            mapfiles.flow_table_path.clear();
            activefiles_detail::reset_flow_file();
        }
        // The hook may be unfilled, in which case only the variables here change. It gets the
        // three-character code, after the variables have been cleared.
        if (project_record_close_hook)
            project_record_close_hook(code);
        environment_change();
    });
}

namespace activefiles_detail {
namespace {
// A menu replay stopped by an error keeps only the map file set open.
const bool closes_after_error = register_close_after_error(&Close_all_but_mapfile);

// The save dialog keeps results off the project's active files.
const bool lists_active_files = register_active_files_source([] {
    // Pointers to the paths, read each time the list is asked for, so it shows the files active at
    // that moment.
    const std::pair<const char*, const std::string*> kinds[] = {
        {"Import File", &mapfiles.bna_file_path},    {"Map File", &mapfiles.map_file_path},
        {"Origin File", &mapfiles.origin_file_path}, {"Destination File", &mapfiles.destination_file_path},
        {"Flow File", &mapfiles.flow_file_path},
    };
    ActiveFileList files;
    // Expanding a path may overwrite the error detail; it is put back so that asking for the list
    // doesn't disturb a message in progress.
    const std::string saved = shell.error_detail_text;
    for (const auto& [kind, path] : kinds)
        files.emplace_back(kind, path->empty() ? std::string() : path_expand(*path));
    shell.error_detail_text = saved;
    return files;
});

} // namespace
} // namespace activefiles_detail

std::string slot_file_name(std::string_view path)
{
    // Cut first, then padded: a path of 20 characters gets 236 blanks, and one of 300 loses its
    // last 44.
    std::string name(path.substr(0, slot_name_width));
    name.resize(slot_name_width, ' ');
    return name;
}

active_file_slot& slot_at(std::array<active_file_slot, 4>& slots, int n)
{
    // The number is tested while still signed, so that -1 is refused and not turned into a huge
    // index.
    if (n < 0 || n >= static_cast<int>(slots.size()))
        raise_error(9, "Subscript out of range: slot " + std::to_string(n));
    return slots[static_cast<std::size_t>(n)];
}

void slot_clear(active_file_slot& slot)
{
    // Blanks at full width and not an empty string, in keeping with the names slot_file_name
    // makes.
    slot.file_name = std::string(slot_name_width, ' ');
    slot.subset_flag = 0;
    slot.object_count = 0;
    slot.subset_count = 0;
}

void slot_copy(active_file_slot& to, const active_file_slot& from, bool drop_subset)
{
    to.file_name = from.file_name;
    to.object_mode = from.object_mode;
    to.xmin = from.xmin;
    to.xmax = from.xmax;
    to.ymin = from.ymin;
    to.ymax = from.ymax;
    to.object_count = from.object_count;
    // Without its selection the copy's subset equals the whole: from a slot of 120 objects with 30
    // selected, the copy gets a subset count of 120, the full extent and flag 0.
    if (drop_subset) {
        to.subset_flag = 0;
        to.subset_xmin = from.xmin;
        to.subset_xmax = from.xmax;
        to.subset_ymin = from.ymin;
        to.subset_ymax = from.ymax;
        to.subset_count = from.object_count;
        return;
    }
    to.subset_flag = from.subset_flag;
    to.subset_xmin = from.subset_xmin;
    to.subset_xmax = from.subset_xmax;
    to.subset_ymin = from.subset_ymin;
    to.subset_ymax = from.subset_ymax;
    to.subset_count = from.subset_count;
}

void viewclear(int n)
{
    guarded("viewclear", [&] { slot_clear(slot_at(mapfiles.view_file_slots, n)); });
}

void view2view_copy(int to, int from, int drop_subset)
{
    guarded("view2view_copy", [&] {
        auto& slots = mapfiles.view_file_slots;
        // Taken by value, so the copy also works when both numbers name the same slot;
        // view2view_copy(2, 2, 1) just drops the selection of slot 2.
        const active_file_slot source = slot_at(slots, from);
        slot_copy(slot_at(slots, to), source, drop_subset != 0);
    });
}

bool active_files_required(std::initializer_list<ActiveFile> files)
{
    const MapfilesState& m = mapfiles;
    for (const ActiveFile file : files) {
        // Pairs each needed file with its path and halt code. A value outside the enumeration
        // gives a null path, which the test below passes over.
        const auto [path, code] = [&]() -> std::pair<const std::string*, int> {
            switch (file) {
            case ActiveFile::map: return {&m.map_file_path, halt::map_file_undefined};
            case ActiveFile::origin: return {&m.origin_file_path, halt::origin_file_undefined};
            case ActiveFile::destination: return {&m.destination_file_path, halt::destination_file_undefined};
            case ActiveFile::flow: return {&m.flow_file_path, halt::flow_file_undefined};
            case ActiveFile::flow_table: return {&m.flow_table_path, halt::flow_file_undefined};
            case ActiveFile::distance_table: return {&m.distance_table_path, halt::distance_table_undefined};
            }
            return {nullptr, halt::none};
        }();
        // A path of blanks counts as unset. The order of the list decides what is reported: with
        // origin and distance table both blank and origin named first, the batch gets
        // origin_file_undefined.
        if (path && trim_blanks(*path).empty()) {
            project.batch_error_code = static_cast<std::int16_t>(code);
            shell.abort_flag = -1;
            return false;
        }
    }
    return true;
}

} // namespace qv
