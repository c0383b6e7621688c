// Writes one edge of the open map file set as BNA lines: whole, or cut at
// the points where origins and destinations were attached to it, with a
// two-point feed link from each location to its attachment point. The
// attachments are the entries of QuorExtend.ListSort, sorted by edge,
// segment and position along the segment:
//   " EEEEEEEEE SSSSSSSSS PPPPPPPP.pppp ax ay distance lx ly Klabel"
// (edge, first vertex of the segment, position, attachment point, distance,
// location, K "R" origin or "C" destination followed by the location label).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// `list_position` < 0 writes the edge whole; otherwise it indexes the first
// entry that may belong to this edge and on return the first entry of a
// later edge.
void edge2bna(int file_number, std::int32_t& edge_number, std::string& label, std::int32_t& list_position);

} // namespace qv
