// Attaching origins and destinations to the loaded network: to the nearest
// node (`centers2nod`) or to the nearest point of the nearest usable edge
// (`centers2edg`), giving per location one or two nodes and the cost of
// reaching each. The line method also lists every attachment in
// QuorExtend.ListSort, sorted by edge and position along it, for the feed
// links.
#pragma once

#include "network/state.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

float point_distance(double x1, double y1, double x2, double y2);
// Mode 1 the distance to the edge's box, 2 the second nearest corner, any
// other the farthest corner.
float edge_box_distance(float x, float y, std::int32_t edge, int mode);

struct EdgePoint {
    float fraction = 0;      // of the edge's length, from its first vertex
    float distance = 0;      // of the location from the edge
    float x = 0, y = 0;      // the attachment point
    std::int32_t vertex = 0; // .006 record of the segment's first vertex
    float from_vertex = 0;
    float along = 0;
};
EdgePoint getdist2edge(float x, float y, std::int32_t edge);

// The nearest positioned node (ties to the lower number); a map without a
// positioned node is refused (reported, abort_flag set) with node -1.
void findnode(float x, float y, std::int32_t& node, float& distance);
// The nearest usable edge (ties to the lower number) with the attachment
// appended to ListSort; edge -1 when no edge is usable.
void findedge(const std::string& label, float x, float y, const std::vector<float>& first,
              const std::vector<float>& second, const std::vector<float>& access, std::int32_t& edge, float& fraction,
              float& distance);

// Codes: "all" every record, "R"/"C" the selected origins or destinations.
void centers2nod(const std::string& table, const std::string& code, Attachments& a, std::int32_t& count, float factor,
                 float& max_offnet);
// Codes: "RC"/"CR" every record, "R", "C", "r", "c" the selected ones; the
// first letter's case chooses the direction rule.
void centers2edg(const std::string& table, const std::string& code, const std::vector<float>& first,
                 const std::vector<float>& second, const std::vector<float>& access, Attachments& a,
                 std::int32_t& count, float factor, float& max_offnet);

} // namespace qv
