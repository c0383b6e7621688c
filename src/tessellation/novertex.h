// A tile file saved as an area map file set with full topology: points
// with equal Single coordinates are one node, sides between the same two
// nodes one edge, stored once and referenced by both neighbouring rings.
// Each record is a ring; consecutive records of one label form one area (a
// cell cut into pieces). Matching is done by sorting in memory.
#pragma once

#include "tessellation/tessellation.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The topology of a list of tiles. Nodes are numbered by x, then y;
// edges by their lower node, then their higher node; edge m runs from its
// lower to its higher node and owns vertex records 2m + 2 and 2m + 3.
struct TileTopology {
    std::vector<float> node_x{0}, node_y{0};          // 1..nodes
    std::vector<std::int32_t> edge_lo{0}, edge_hi{0}; // 1..edges
    std::vector<std::int32_t> edge_list;              // signed, all rings in order
    std::vector<std::int32_t> ring_first, ring_last;  // per record, 1-based into edge_list
    // Per area: its label and its first and last ring (1-based).
    std::vector<std::string> area_label;
    std::vector<std::int32_t> area_first_ring, area_last_ring;
    std::int32_t nodes() const { return static_cast<std::int32_t>(node_x.size()) - 1; }
    std::int32_t edges() const { return static_cast<std::int32_t>(edge_lo.size()) - 1; }
};
TileTopology tile_topology(const std::vector<Tile>& tiles);

// Writes the tile file `tile_file_name` (a name in the folder of
// result_file_path) as the map file set named after result_file_path (its
// file name upper-cased) in that folder, with work_extent as the header
// extent. The active map stays as it was. abort_flag -1 on a failure,
// which has been reported, and nothing of the new set is left.
void novertex(const std::string& tile_file_name, std::int32_t& tile_count);

// The map file set novertex writes for `result_path`, its name as given:
// "<folder>/<name>.00X".
std::string tessellation_set_name(const std::string& result_path);

} // namespace qv
