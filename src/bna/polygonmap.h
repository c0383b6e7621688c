// The conversion of a BNA file of polygons into an area map, after the
// vertex inventory (cycles 1 to 3): positions are grouped and nodes added
// where the neighbouring polygons change (cycles 4 and 5), the walks are cut
// into edges stored once however many polygons share them, and into rings
// (cycle 6), edges used by more than two walks are reported as slivers
// (cycle 7), embedded regions are marked (cycle 8), and the areas get their
// sizes, boxes and gravity points and the attribute table (cycle 9).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The most polygons one conversion takes: each needs a two-character code
// other than the two highest.
inline constexpr std::int32_t max_polygons = 65534;
// The words of every refusal of more polygons than that, by a reader or by a
// writer of a map file set; what would have made them follows.
inline constexpr const char* polygon_limit_text = "The number of polygons exceeds the system limit of 65,534:";

// The two-character code of polygon number p (1 .. max_polygons).
std::string polygon_code(std::int32_t p);

void bna2pol_nodegroup(std::string& input_path, std::string& output_path, std::int32_t& errors);
void bna2pol_nodeadd(std::string& input_path, std::string& output_path);

void bna2pol_topology(std::string& input_path, std::string& output_path, std::int32_t& edge_count,
                      std::int32_t& area_count);
// Makes or finds the edge of the current edge point list, from node `start`
// to node `end` over n segments; `edge` is its signed number in the walk.
void bna2map_newedge(std::int32_t& edge_count, std::int32_t& vertex_count, std::int32_t start, std::int32_t end,
                     std::int32_t n, std::int32_t& edge);
// Divides the .004 entries first .. last of one polygon into rings.
void bna2map_area_split(std::int32_t& ring_count, std::int32_t first, std::int32_t last);
void bna2pol_slivers(std::string& input_path, std::string& output_path, std::int32_t& errors, std::int32_t edge_count);

void bna2pol_islands(std::string& input_path, std::string& output_path, std::int32_t area_count);
// The attribute table is named from result_file_path; the caller shows the
// cycle's status message, which this routine removes.
void bna2pol_sizes(std::int32_t& area_count);

// The polygon conversion driver: a new area map file set at `output_path`
// from the polygons of the BNA file at `input_path`. On a failure, an abort
// or a "No" to its question the new set is deleted again.
void BNA2QV_polygon_effe(std::string& input_path, std::string& output_path);

} // namespace qv
