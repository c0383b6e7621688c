// The plane geometry of the largest-inscribed-circle search: the boundary
// of one polygon as a table of segments with their line equations, the
// probe that finds a point's clearance (distance to the nearest boundary
// feature) with up to three touching points, and the circle through three
// points. Single precision where the tables store values, double where
// the probe computes feet.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qv {

// Two Singles compare alike when their general forms with seven
// significant digits are the same text. Texts of seven digits differ
// unless the values lie within a unit of the seventh digit; only such
// pairs are written out.
bool singles_alike_as_text(float a, float b);
inline bool singles_alike(float a, float b)
{
    if (a == b)
        return true;
    const double scale = std::max(std::fabs(static_cast<double>(a)), std::fabs(static_cast<double>(b)));
    return std::fabs(static_cast<double>(a) - b) <= 2e-6 * scale && singles_alike_as_text(a, b);
}

// The boundary of one polygon, ring after ring, indexed 1..n (element 0
// unused); each ring's points in walking order and a closing copy of its
// first point. `segment(i)` is true when a segment runs from i - 1 to i.
struct BoundaryTables {
    std::vector<float> x{0}, y{0};
    std::vector<char> segment{0}, vertical{0}, horizontal{0};
    std::vector<float> slope{0}, intercept{0};
    std::int32_t n() const { return static_cast<std::int32_t>(x.size()) - 1; }
    void clear() { *this = BoundaryTables{}; }
    // Appends point i = n + 1 with its segment flag set.
    void append(float px, float py);
};

// Fills the line of entry i, the point at ring position k (1 for a ring's
// first point, which starts no segment).
void calc_slopes2(std::int32_t k, std::int32_t i, BoundaryTables& t);

struct TouchPoint {
    float x = 0;
    float y = 0;
};

// The clearance of (px, py): the distance to the nearest point of any
// segment, P1 that point; with `full` also P2 and P3 on two further
// features (left as they were when there is none). `found` tells a
// clearance of 0 on the boundary from no segment at all.
struct Probe {
    float clearance = 0;
    bool found = false;
};
Probe projectcentre1(float px, float py, bool full, const BoundaryTables& t, TouchPoint& p1, TouchPoint& p2,
                     TouchPoint& p3);

// Centre and radius of the circle through three points; false (cx, cy
// untouched, r 0) when two points coincide or all three lie on one line.
bool Calc_circle(float x1, float y1, float x2, float y2, float x3, float y3, float& cx, float& cy, float& r);

} // namespace qv
