// Cycle 1 of the BNA conversions: every object of the kind being converted
// is read, its point sequence cleaned (repeated points, back-and-forth
// spikes), and every remaining point becomes a row of "Topo data" keyed by its
// position; ring starts, ring closings and object ends get node numbers from
// "Node data". The polygon conversion also writes the label file and orders
// the polygons by label.
#pragma once

#include "bna/bna_format.h"
#include "bna/worktables.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr int ring_stack_depth = 1020;
inline constexpr const char* no_second_label = "[None]";

// Cycle 1 (and, for polygons, the area and ring inventories). Leaves the work
// tables open on success; closes them and sets abort_flag on a failure.
void bnafile_convert2(std::string& input_path, std::string& output_path);
// Releases the lines that cycle 1 keeps for cycle 3.
void drop_line_cache();
// The node of the position `key` of the row being written.
void bna2map_newnode(std::int32_t& counter, std::int32_t& node, const bnaio::PositionKey& key);

namespace bnaio {

// One object of a BNA file as the conversions see it.
struct ConvObject {
    std::string first_label;  // trimmed
    std::string second_label; // trimmed; "[None]" for a header with one label
    std::int32_t count = 0;
    bool label_refused = false; // the header starts with the double-quote-comma pair
};

// Reads the points of an object whose header counts `count` (either sign).
// The arrays grow as points arrive: a count is trusted only as far as the
// file bears it out, so a damaged header ends as a fault of the file (62)
// rather than as an allocation of gigabytes.
void read_points(Reader& reader, std::int32_t count, std::vector<float>& x, std::vector<float>& y);

// Parses a conversion header; a header without the pair, ending with it or
// counting 0 points is a fault of the file (RunError 13 naming the line).
ConvObject conv_header(const std::string& line, std::int64_t line_number);

// Whether the line conversion makes an edge of this object: a line of two
// or more points, labelled, not all at its first point. Takes the values as
// read; points are compared by their 7-digit values.
bool line_accepted(const ConvObject& object, const std::vector<float>& x, const std::vector<float>& y);

bool polygon_accepted(const ConvObject& object, const std::vector<float>& x, const std::vector<float>& y);

// Removes repeated points and back-and-forth spikes, in place.
void clean_points(std::vector<float>& x, std::vector<float>& y);

} // namespace bnaio
} // namespace qv
