// The conversion of a BNA file of lines into a line map: after the vertex
// inventory (cycle 1), the nodes get their blocks of the edge list and the
// places where lines overlap or pass through a node are reported (cycle 2),
// every line becomes one edge with its vertices and the edge-list entries of
// its two nodes (cycle 3), and the edges get their boxes and lengths in the
// line attribute table (cycle 4).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Writes the header records 1 to 3 of .006 of the open set.
void bnafile_convert3();
void bnafile_convert5(std::string& input_path, std::string& output_path, std::int32_t& warnings);
void bnafile_convert6(std::string& input_path, std::string& output_path, std::int32_t& warnings);
// Cycle 4; the attribute table is named from `output_path`, the map file set.
void bnafile_convert7(std::string& input_path, std::string& output_path);

// The line conversion driver: a new line map file set at `output_path` from
// the lines of the BNA file at `input_path`. On a failure, an abort or a
// "No" to its question the new set is deleted again.
void BNA2QV_line_effe(std::string& input_path, std::string& output_path);

// The length of a polyline as the line table stores it.
float line_length(const float* x, const float* y, std::int32_t count);

} // namespace qv
