// The two dissolves on topology already in memory: merging the areas of one
// group into polygons with embedded rings, and joining lines of one value
// across nodes where exactly those two lines meet. Both give BNA records;
// the executors (dissolve.h) read the map and write the records.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

struct BnaRecord {
    std::string label;
    std::string second; // line records only
    bool line = false;  // a line record: two labels and a negative count
    std::vector<float> x, y;
};

// Writes the records as BNA text (CR LF).
std::string bna_text(const std::vector<BnaRecord>& records);

// An area map: vertices, edges and the signed edge entries of each area's
// rings, all from index 1 (element 0 unused).
struct AreaTopology {
    std::vector<float> x, y;
    std::vector<std::pair<std::int32_t, std::int32_t>> edges; // first, last vertex
    std::vector<std::vector<std::int32_t>> areas;             // signed edges of all rings
};

struct BoundaryResult {
    std::vector<BnaRecord> records;
    // Not empty when a group's edges do not close into rings: the point
    // where the chain broke, as x and y texts.
    std::string broken_at;
};

// Areas take part when `taking_part[a]`; `groups[a]` (0 = none) and
// `texts[g]` come from the dissolve field. Outer rings are the largest by
// box; a ring whose first point lies inside an outer ring (even-odd, map
// coordinates) is written as its embedded ring, reversed and followed by
// the outer ring's first point.
BoundaryResult dissolve_boundaries(const AreaTopology& t, const std::vector<char>& taking_part,
                                   const std::vector<std::int32_t>& groups, const std::vector<std::string>& texts);

// A line map: vertices, lines with their vertex range and end nodes, and
// each node's range of the signed edge list, all from index 1.
struct LineTopology {
    std::vector<float> x, y;
    std::vector<std::int32_t> first_vertex, last_vertex, start_node, end_node;
    std::vector<std::int32_t> node_first, node_last, edge_pointers;
};

// Lines whose texts agree (all 32 characters) are joined at every node
// where exactly those two meet, never a line with itself. A chain is one
// record in the stored direction of its lowest-numbered line, labelled with
// that line's id and the value; a closed ring of such lines is written from
// its lowest-numbered line.
std::vector<BnaRecord> dissolve_pseudo_nodes(const LineTopology& t, const std::vector<std::string>& texts,
                                             const std::vector<std::int32_t>& ids);

} // namespace qv
