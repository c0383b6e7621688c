// Program-wide state of the BNA import: the statistics of the last scan, the
// label list of the scan, the cleaning options and the
// counters and work tables that the conversion cycles hand on to each other.
// One instance, `bna`; reset_program_state() restores it.
//
// A line conversion moves the work tables through these states:
//   empty  --bnafile_convert2 (cycle 1)-->  topo + nodes filled
//          --bnafile_convert5 (cycle 2)-->  node blocks allotted in .004
//          --bnafile_convert6 (cycle 3)-->  topo released (edges written)
// A failure or an abort in any cycle releases both tables.
#pragma once

#include "bna/worktables.h"
#include "mapfiles/state.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

// Statistics of a BNA file, in the order the file information lists them.
struct BnaScanStats {
    std::int16_t object_kind = 0; // last object: 1 polygon, 2 line, 3 point, 5 circle or single-point line
    std::int32_t points = 0;
    std::int32_t duplicate_labels = 0;
    std::int32_t curves = 0;
    std::int32_t polygons = 0;
    std::int32_t degenerated = 0;
    std::int32_t single_point_curves = 0;
    std::int32_t circles = 0;
    std::int32_t slivers = 0;
    std::int32_t embedded_regions = 0;
    std::int32_t objects = 0;
    std::int32_t vertices = 0;
    std::int32_t max_embedded_regions = 0;
    std::int32_t unlabelled = 0;
    std::int32_t second_labels = 0;
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

struct BnaCleanOptions {
    float snap_grid = 0; // 0: no snapping
    std::int16_t swap_labels = 0;
    std::int16_t split_islands = 0;
    std::int16_t unique_labels = 0;
    std::int16_t translate = 0;
    float translate_x = 0, translate_y = 0;
    std::int16_t randomise = 0;
    float random_x = 0, random_y = 0;
    // Older logs do not carry these two: a replay of such a log keeps what
    // the dialog last set.
    std::int16_t nodes_only = 0;
    std::int16_t halve_retracing = 0;
};

// The scan keeps at most this many labels in QuorExtend.ListSort.
inline constexpr std::size_t label_list_limit = 65536;

// The long-operation display of the running BNA routine (bna/longop.h).
struct BnaDisplay {
    bool open = false;
    int file = 0;
    long length = 0;
    long next_report = 0; // file position of the next progress report
    std::int64_t next_count = 0;
};

// The error files of the conversion under way, built beside their targets
// (conv_error_files_begin .. conv_error_files_commit): the work file of each,
// empty until its first entry.
struct BnaErrorFiles {
    bool building = false;
    std::string report_work, display_work;
};

struct BnaState {
    BnaScanStats bna_stats;
    BnaErrorFiles error_files;
    BnaCleanOptions bna_clean_options;

    std::int32_t conv_object_count = 0;
    std::int32_t conv_node_count = 0;
    std::int32_t conv_vertex_count = 0;
    // Accepted objects whose first or second label was cut to 32 characters.
    std::int32_t conv_labels_cut = 0;
    std::int32_t conv_single_point_lines = 0; // lines of one point a line conversion passed over
    std::int32_t conv_zero_length_lines = 0;  // lines of points at one place it passed over
    // Second label of each accepted object, from 1 ("[None]" for one label).
    bnaio::Labels loc_array_c;
    std::vector<std::string> loc_array_i;
    // The length of each edge of the line conversion, from 1, for its table.
    HugeVector<float> conv_line_lengths;
    // The lines that cycle 1 accepted, as read, for cycle 3: their points in
    // one run, and the point count and first label (cut to 32 characters)
    // of each, with the nodes cycle 1 gave its first and last point.
    HugeVector<float> line_x, line_y;
    HugeVector<std::int32_t> line_counts;
    HugeVector<std::array<std::int32_t, 2>> line_ends;
    bnaio::Labels line_labels;
    std::vector<std::int32_t> label_order;
    // Rings of each accepted polygon as the ring list numbers them (from 1).
    std::vector<std::int32_t> conv_ring_counts;

    // The edges of the polygon conversion, by edge number from 1: how many
    // walks use the edge.
    std::vector<std::int32_t> edge_work;
    // Edge numbers by (lower, higher, segments), ascending: the candidates
    // of a new edge.
    bnaio::EdgeIndex edge_lookup;
    // The points of the walk since its last node, and the .004 entries of
    // the polygons (index 0 unused).
    std::vector<bnaio::PositionKey> edge_points;
    // The vertices written to .006 by the topology cycle, from record 4:
    // the candidates' points are compared here rather than read back.
    std::vector<VertexRecord> edge_vertices;
    std::vector<std::int32_t> edge_start; // first .006 record of each edge
    std::vector<std::int32_t> edge_list;

    BnaDisplay display;
    bnaio::TopoData topo_data; // "Topo data"
    bnaio::NodeData node_data; // "Node data"
};

extern BnaState bna;

} // namespace qv
