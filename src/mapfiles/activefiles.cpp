// Dropping active files. The project record and the menus follow the
// variables here; they are written by the project commands, not by us.
#include "mapfiles/activefiles.h"

#include "mapfiles/state.h"
#include "shell/filedialogs.h"
#include "shell/iomode.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/trace.h"

namespace qv {

namespace {
void reset_flow_file()
{
    mapfiles.flow_file_path.clear();
    mapfiles.flow_origin_field.clear();
    mapfiles.flow_destination_field.clear();
    mapfiles.flow_size_field.clear();
    mapfiles.selection_menu_checked[selection_menu::flow] = false;
}
} // namespace

void closefile_effe()
{
    guarded("closefile_effe", [] {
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
            mapfiles.map_kind = map_kind_code::none;
        } else if (code == file_kind::origin_file) {
            mapfiles.origin_file_path.clear();
            slots[slot::origin_file].subset_flag = 0;
        } else if (code == file_kind::destination_file) {
            mapfiles.destination_file_path.clear();
            slots[slot::destination_file].subset_flag = 0;
        } else if (code == file_kind::flow_file) {
            reset_flow_file();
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
            mapfiles.distance_table_path.clear();
            mapfiles.flow_table_path.clear();
            reset_flow_file();
        }
        environment_change();
    });
}

namespace {
// The save dialog keeps results off the project's active files.
const bool lists_active_files = register_active_files_source([] {
    const std::pair<const char*, const std::string*> kinds[] = {
        {"Import File", &mapfiles.bna_file_path},    {"Map File", &mapfiles.map_file_path},
        {"Origin File", &mapfiles.origin_file_path}, {"Destination File", &mapfiles.destination_file_path},
        {"Flow File", &mapfiles.flow_file_path},
    };
    ActiveFileList files;
    const std::string saved = shell.error_detail_text;
    for (const auto& [kind, path] : kinds)
        files.emplace_back(kind, path->empty() ? std::string() : path_expand(*path));
    shell.error_detail_text = saved;
    return files;
});
} // namespace

std::string slot_file_name(std::string_view path)
{
    std::string name(path.substr(0, slot_name_width));
    name.resize(slot_name_width, ' ');
    return name;
}

} // namespace qv
