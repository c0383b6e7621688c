// Program-wide state of the map file set and the data files: the version and
// object count of the set opened last, the shared record buffers, the active
// files with their slots, and the outputs of the loaders and the flow scan.
// One instance, `mapfiles`; reset_program_state() restores it and empties
// "RC data" (mapfiles/rcdata.h).
//
// Who moves what:
//   map_file_version, map_object_count   mapfile_open / mapfile_create
//   active_file_slots[1], work_extent     mapfile_load
//   active_file_slots[2], [3]             dbf1file_load
//   flow statistics                       flow_calc_stat (from start values each call)
//   active files, map_kind, subset flags  the open executor sets, closefile_effe clears
#pragma once

#include "mapfiles/records.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

inline constexpr std::size_t slot_name_width = 256;
inline constexpr std::size_t flow_field_width = 10;

// Slots of active_file_slots and view_file_slots.
namespace slot {
inline constexpr int import_file = 0;
inline constexpr int map_file = 1;
inline constexpr int origin_file = 2;
inline constexpr int destination_file = 3;
} // namespace slot

struct active_file_slot {
    std::string file_name = std::string(slot_name_width, ' ');
    std::int16_t object_mode = 0; // map: 1 area, 2 line; import: bits 1 points, 2 polygons, 4 lines
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    std::int32_t object_count = 0;
    std::int16_t subset_flag = 0; // -1 while a selection of the objects is active
    float subset_xmin = 0, subset_xmax = 0, subset_ymin = 0, subset_ymax = 0;
    std::int32_t subset_count = 0;
};

// The working bounding box, in this field order.
struct WorkExtent {
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// MapKind: 0 none, 1 area map, 2 line map.
namespace map_kind_code {
inline constexpr std::int16_t none = 0;
inline constexpr std::int16_t area = 1;
inline constexpr std::int16_t line = 2;
} // namespace map_kind_code

// Menu items whose check mark shows an active selection, by index.
namespace selection_menu {
inline constexpr int map = 0; // MainSeleMap "Select objects &Map File"
inline constexpr int origin = 1;
inline constexpr int destination = 2;
inline constexpr int flow = 3;
} // namespace selection_menu

struct MapfilesState {
    // The set opened last: positive version an area map, negative a line map.
    float map_file_version = 0;
    std::int32_t map_object_count = 0;

    // Record buffers shared by the readers and writers of the open set.
    VertexRecord vertex_rec;
    AreaRecord area_rec;
    NodeRecord node_rec;
    NodeRecord ring_rec;
    EdgeRecord edge_rec;
    std::int32_t ring_ref = 0;
    std::int32_t edge_ref = 0;

    // Active files, by file-name part; empty means none.
    std::string bna_file_path;
    std::string map_file_path;
    std::string origin_file_path;
    std::string destination_file_path;
    std::string flow_file_path;
    std::string flow_origin_field; // at most 10 characters each
    std::string flow_destination_field;
    std::string flow_size_field;
    std::string distance_table_path;
    std::string flow_table_path;
    std::string active_bitmap_file = "[None]";
    std::string active_symbology_file = "[Default]";
    std::string file_kind_code; // FileKindCode that closefile_effe closes

    std::array<active_file_slot, 4> active_file_slots{};
    std::array<active_file_slot, 4> view_file_slots{};
    std::int16_t map_kind = map_kind_code::none;
    std::array<bool, 4> selection_menu_checked{};
    std::string origin_selection_label = "  All origins";
    std::string destination_selection_label = "  All destinations";
    std::string map_selection_label;

    WorkExtent work_extent;
    float selected_size_total = 0; // summed size of the selected areas
    std::int32_t origin_count = 0;
    std::int32_t destination_count = 0;

    // Flow selection options, working copy: 0 any tripend, 1 to or from
    // selected tripends, 2 between selected tripends, 3 intrazonal included,
    // 4 intrazonal excluded, 5 to 10 scale and bounds.
    std::array<bool, 11> flow_selection_options_edit{true, false, false, true, false, false, false, false, true, true};
    // The committed flow selection options: 0 to 10 as above, 11 the lower
    // bound, 12 the upper bound (-1 none), 13 the scale reference of flow
    // sizes (the largest flow when the file was opened).
    std::array<float, 14> flow_selection_options{-1, 0, 0, -1, 0, 0, 0, 0, -1, -1, 0, 0, -1, 0};
    std::int16_t flow_fields_pending = 0; // -1 while a flow file awaits its fields

    // Flow statistics of the active flow file (flow_calc_stat).
    float flow_total = 0;
    float flow_size_max = 0;
    float flow_size_min = 0;
    float intrazonal_flow_total = -1; // -1: no considered intrazonal flow
    float intrazonal_flow_min = 0;
    float intrazonal_flow_max = 0;
    float origin_total_max = 0;
    float destination_total_max = 0;
    float flow_width_reference = 0;
    std::array<float, 4> reference_flow_points{}; // origin x, y, destination x, y
    float reference_flow_length = -1;             // -1: drawing computes it anew

    // The "type" of the last ".010" header read by info_010h: 11 airline,
    // 12 network, 13 interaction matrix.
    std::int16_t info_table_type = 0;
};

extern MapfilesState mapfiles;

} // namespace qv
