// The point-set computations of the footprint commands: the farthest pair
// and the smallest enclosing circle of a group, its convex hull walked
// clockwise from the farthest pair, and the step along a segment that the
// line generalisation takes. Points are 1-based: x[1..n], y[1..n].
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

struct BoundingCircle {
    // The points on the circle (i3 = 0 when two define it).
    std::int32_t i1 = 0, i2 = 0, i3 = 0;
    double x = 0, y = 0, radius = 0;
};

// Direction from point 1 to point 2 in degrees, counter-clockwise from the
// x axis, in -90..270; -90 for two equal points.
float direction_angle(float x1, float y1, float x2, float y2);

// With `pair_only` it stops after the farthest pair (the first pair in index
// order of the largest distance; radius holds its squared distance).
// Otherwise the smallest circle holding every point: the circle on the
// farthest pair when it holds them all (i3 = 0), else the smallest circle
// through three of them. n = 1: the point itself, radius 0, i1 = i2 = 1.
// `corners`, when given, receives the hull's corners for calc_hull_param.
BoundingCircle calc_mbc_param(std::int32_t n, const std::vector<float>& x, const std::vector<float>& y,
                              bool pair_only = false, std::vector<std::int32_t>* corners = nullptr);

// The convex hull walked clockwise from point s (a hull corner, the first
// point of the farthest pair) and back to it: the indices of its corners,
// the first again at the end. Points on an edge and repeated points are
// left out; when all points lie on one line the ring runs s, p2, s.
// `corners` are those calc_mbc_param gave for the same points, if at hand.
std::vector<std::int32_t> calc_hull_param(std::int32_t n, const std::vector<float>& x, const std::vector<float>& y,
                                          std::int32_t s, std::int32_t p2,
                                          const std::vector<std::int32_t>* corners = nullptr);

// The point `step` along the segment from (x1, y1) towards (x2, y2); for
// equal points (x1, y1 + step).
void newpnt(float x1, float x2, float y1, float y2, float step, float& x, float& y);

} // namespace qv
