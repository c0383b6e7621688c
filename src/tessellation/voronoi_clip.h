// A convex Voronoi cell cut to the ring group of the area that holds its
// location: the outer ring with the islands that follow it in the ring
// list. The cut is exact in map coordinates: edges that run along each
// other count once where both regions lie on the same side and not at all
// where they face each other, so cells on a grid-aligned map share their
// area without gaps. Each island goes with the piece that holds it; an
// island the cell's edge crosses becomes part of the piece's outline.
#pragma once

#include <vector>

namespace qv {

// A closed ring: the last point repeats the first.
struct Ring {
    std::vector<double> x, y;
};

struct Piece {
    Ring outline;              // clockwise
    std::vector<Ring> islands; // anticlockwise, inside the outline
};

// The pieces of `cell` (closed, clockwise, convex) inside `group` (outer
// ring clockwise first, then islands anticlockwise; y upwards), in order
// of the cell's boundary. (inside_x, inside_y) is a point of the cell
// inside the group, the location. Points closer than `tolerance` to a line
// count as on it.
std::vector<Piece> clip_cell(const Ring& cell, const std::vector<Ring>& group, double inside_x, double inside_y,
                             double tolerance);

// Even-odd test of a point against a closed ring.
bool ring_holds(const Ring& ring, double x, double y);

} // namespace qv
