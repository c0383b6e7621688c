// Boundary clearance, touching points and the circle through three points.
#include "geometry/quorincirc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

namespace quorincirc_detail {
namespace {
// Measures how far a point lies from a polygon's boundary and which boundary features it touches,
// and finds the circle through three such points. A caller appends the boundary points to
// BoundaryTables and runs calc_slopes2 on each entry, after which projectcentre1 can probe any
// number of points without changing the tables. Calc_circle stands apart from the tables and takes
// plain coordinates.
double quorincirc_distance(double x1, double y1, double x2, double y2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}
} // namespace
} // namespace quorincirc_detail

// Values that differ only beyond the seventh digit count as equal: 1000000 and 1000000.0625 both
// print as "1000000".
bool singles_alike_as_text(float a, float b)
{
    char ta[32], tb[32];
    std::snprintf(ta, sizeof ta, "%.7g", static_cast<double>(a));
    std::snprintf(tb, sizeof tb, "%.7g", static_cast<double>(b));
    return std::strcmp(ta, tb) == 0;
}

// All vectors grow together so that one index serves them all. The line values are placeholders
// until calc_slopes2 fills them.
void BoundaryTables::append(float px, float py)
{
    x.push_back(px);
    y.push_back(py);
    segment.push_back(1);
    vertical.push_back(0);
    horizontal.push_back(0);
    slope.push_back(0);
    intercept.push_back(0);
}

// Reads entry i - 1 as well as i, so both points must be appended before the call. A ring's first
// point loses its segment flag, which keeps the previous ring from being joined to it.
void calc_slopes2(std::int32_t k, std::int32_t i, BoundaryTables& t)
{
    if (k == 1) {
        t.segment[i] = 0;
        return;
    }
    t.horizontal[i] = singles_alike(t.y[i - 1], t.y[i]);
    if (!singles_alike(t.x[i - 1], t.x[i])) {
        t.vertical[i] = 0;
        // From (1, 3) to (3, 7) the slope is -4 / -2 = 2 and the intercept 7 - 3 * 2 = 1.
        t.slope[i] = (t.y[i - 1] - t.y[i]) / (t.x[i - 1] - t.x[i]);
        t.intercept[i] = t.y[i] - t.x[i] * t.slope[i];
    } else {
        t.vertical[i] = 1;
        t.slope[i] = 0;
        // A vertical line has no intercept, so the field holds its x instead.
        t.intercept[i] = t.x[i];
    }
}

// Drops a perpendicular from the point to each segment's line, falls back to the nearer end when
// the foot lies outside the segment, and keeps the smallest distance. With full set, a second pass
// over the stored distances looks for two more features.
Probe projectcentre1(float px, float py, bool full, const BoundaryTables& t, TouchPoint& p1, TouchPoint& p2,
                     TouchPoint& p3)
{
    const std::int32_t n = t.n();
    // The work tables of one probe.
    thread_local std::vector<double> foot_x, foot_y;
    thread_local std::vector<float> signed_distance;
    thread_local std::vector<std::int32_t> id;
    foot_x.assign(static_cast<std::size_t>(n) + 1, 0);
    foot_y.assign(static_cast<std::size_t>(n) + 1, 0);
    signed_distance.assign(static_cast<std::size_t>(n) + 1, 0);
    id.assign(static_cast<std::size_t>(n) + 1, 0);

    Probe probe;
    std::int32_t nearest = -1;
    const double x = px, y = py;
    for (std::int32_t i = 2; i <= n; ++i) {
        if (!t.segment[i])
            continue;
        double fx, fy;
        if (t.vertical[i]) {
            fx = t.x[i], fy = y;
        } else if (t.horizontal[i]) {
            fx = x, fy = t.y[i];
        } else {
            // The foot is where the line meets its perpendicular. For y = x and the point (0, 2),
            // m2 is -1, c2 is 2, and the foot is (1, 1). The branches above keep -1 / m away from
            // flat and upright lines.
            const double m = t.slope[i], c = t.intercept[i];
            const double m2 = -1 / m;
            const double c2 = y - x * m2;
            fx = (c2 - c) / (m - m2);
            fy = m2 * fx + c2;
        }
        // The range test compares in Single, the precision of the stored end points.
        const auto sx = static_cast<float>(fx), sy = static_cast<float>(fy);
        const bool on_segment = std::min(t.x[i - 1], t.x[i]) <= sx && sx <= std::max(t.x[i - 1], t.x[i]) &&
                                std::min(t.y[i - 1], t.y[i]) <= sy && sy <= std::max(t.y[i - 1], t.y[i]);
        float d;
        if (on_segment) {
            id[i] = -i;
            d = static_cast<float>(quorincirc_detail::quorincirc_distance(x, y, fx, fy));
        } else {
            const auto d_end = static_cast<float>(quorincirc_detail::quorincirc_distance(x, y, t.x[i], t.y[i]));
            const auto d_start =
                static_cast<float>(quorincirc_detail::quorincirc_distance(x, y, t.x[i - 1], t.y[i - 1]));
            const std::int32_t taken = d_end >= d_start ? i - 1 : i;
            id[i] = d_end >= d_start ? i - 1 : (n > 1 ? i % (n - 1) : i);
            fx = t.x[taken], fy = t.y[taken];
            // The minus sign marks an end point as opposed to a foot inside the segment; the
            // second pass tells them apart by it, and the clearance takes the absolute value.
            d = -(d_end >= d_start ? d_start : d_end);
        }
        foot_x[i] = fx, foot_y[i] = fy;
        signed_distance[i] = d;
        if (!probe.found || std::fabs(d) < probe.clearance) {
            probe.clearance = std::fabs(d);
            probe.found = true;
            nearest = i;
            p1 = {static_cast<float>(fx), static_cast<float>(fy)};
        }
    }
    if (!full || nearest < 0)
        return probe;

    signed_distance[n] = 0;
    id[n] = 0;
    // The second and third features: a foot inside its segment, or an end
    // point that the next entry reaches at the same distance.
    const auto search = [&](std::int32_t skip_id_a, std::int32_t skip_index_a, std::int32_t skip_id_b,
                            std::int32_t skip_index_b, TouchPoint& p) {
        std::int32_t best = -1;
        float s = 0;
        for (std::int32_t i = 1; i <= n - 1; ++i) {
            if (!t.segment[i] || id[i] == skip_id_a || i == skip_index_a || id[i] == skip_id_b || i == skip_index_b)
                continue;
            const float d = signed_distance[i];
            if (!(d >= 0 || singles_alike(d, signed_distance[i + 1])))
                continue;
            if (best < 0 || std::fabs(d) < s) {
                s = std::fabs(d);
                best = i;
                p = {static_cast<float>(foot_x[i]), static_cast<float>(foot_y[i])};
            }
        }
        return best;
    };
    const std::int32_t second = search(id[nearest], nearest, id[nearest], nearest, p2);
    // Foot ids go down to -n, so -(n + 1) matches no entry when there was no second feature.
    const std::int32_t second_id = second >= 0 ? id[second] : -(n + 1);
    search(id[nearest], nearest, second_id, second, p3);
    return probe;
}

// Solves for the point equally far from all three. For (0, 0), (2, 0) and (0, 2), d is 8, the
// centre is (1, 1) and the radius about 1.414.
bool Calc_circle(float x1, float y1, float x2, float y2, float x3, float y3, float& cx, float& cy, float& r)
{
    r = 0;
    const double ax = x1, ay = y1, bx = x2, by = y2, qx = x3, qy = y3;
    const double d = 2 * (ax * (by - qy) + bx * (qy - ay) + qx * (ay - by));
    if (d == 0 || !std::isfinite(d))
        return false;
    const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, q2 = qx * qx + qy * qy;
    const double ux = (a2 * (by - qy) + b2 * (qy - ay) + q2 * (ay - by)) / d;
    const double uy = (a2 * (qx - bx) + b2 * (ax - qx) + q2 * (bx - ax)) / d;
    if (!std::isfinite(ux) || !std::isfinite(uy))
        return false;
    cx = static_cast<float>(ux);
    cy = static_cast<float>(uy);
    r = static_cast<float>(quorincirc_detail::quorincirc_distance(ax, ay, ux, uy));
    return true;
}

} // namespace qv
