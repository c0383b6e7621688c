// Farthest pair, smallest enclosing circle and convex hull of a point group.
// The hull first: both the farthest pair and the smallest circle are decided
// by its corners alone, which keeps large groups fast.
#include "geometry/hull.h"

#include "shell/trace.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <utility>

namespace qv {

namespace hull_detail {
namespace {

double cross(double ox, double oy, double ax, double ay, double bx, double by)
{
    return (ax - ox) * (by - oy) - (ay - oy) * (bx - ox);
}

// A key whose unsigned order is the order of the floats (-0 with 0); not
// for NaN.
std::uint32_t float_key(float value)
{
    std::uint32_t bits = 0;
    if (value != 0)
        std::memcpy(&bits, &value, sizeof bits);
    return bits >> 31 ? ~bits : bits | 0x80000000U;
}

// The indices 1..n ordered by x, then y, then index. A radix sort on the
// coordinates' keys, a byte at a time from the lowest, keeps the indices'
// order among equal points; false when a coordinate is NaN, which has no
// place in that order.
bool radix_order(std::int32_t n, const std::vector<float>& x, const std::vector<float>& y,
                 std::vector<std::int32_t>& order)
{
    struct Keyed {
        std::uint64_t key;
        std::int32_t i;
    };
    std::vector<Keyed> from(static_cast<std::size_t>(n)), to(static_cast<std::size_t>(n));
    std::uint64_t all_and = ~std::uint64_t{0}, all_or = 0;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (std::isnan(x[i]) || std::isnan(y[i]))
            return false;
        const std::uint64_t key = std::uint64_t{float_key(x[i])} << 32 | float_key(y[i]);
        from[static_cast<std::size_t>(i - 1)] = {key, i};
        all_and &= key;
        all_or |= key;
    }
    for (int shift = 0; shift < 64; shift += 8) {
        // A byte that all keys share moves nothing.
        if (((all_and ^ all_or) >> shift & 0xFF) == 0)
            continue;
        std::size_t start[256] = {};
        for (const Keyed& k : from)
            ++start[k.key >> shift & 0xFF];
        std::size_t next = 0;
        for (std::size_t& s : start)
            next += std::exchange(s, next);
        for (const Keyed& k : from)
            to[start[k.key >> shift & 0xFF]++] = k;
        from.swap(to);
    }
    order.resize(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < from.size(); ++k)
        order[k] = from[k].i;
    return true;
}

// The strict corners of the hull, counter-clockwise from the lowest-left
// point; of repeated points the lowest index stands for them all.
std::vector<std::int32_t> hull_corners(std::int32_t n, const std::vector<float>& x, const std::vector<float>& y)
{
    std::vector<std::int32_t> order;
    if (!radix_order(n, x, y, order)) {
        // Sorted with their coordinates beside them: an order looked up
        // through the index would wait on memory at every comparison.
        struct Point {
            float x, y;
            std::int32_t i;
        };
        std::vector<Point> points(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i)
            points[static_cast<std::size_t>(i)] = {x[i + 1], y[i + 1], i + 1};
        std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
            if (a.x != b.x)
                return a.x < b.x;
            if (a.y != b.y)
                return a.y < b.y;
            return a.i < b.i;
        });
        order.resize(static_cast<std::size_t>(n));
        for (std::size_t k = 0; k < points.size(); ++k)
            order[k] = points[k].i;
    }
    order.erase(std::unique(order.begin(), order.end(),
                            [&](std::int32_t a, std::int32_t b) { return x[a] == x[b] && y[a] == y[b]; }),
                order.end());
    if (order.size() < 3)
        return order;
    std::vector<std::int32_t> hull(2 * order.size());
    std::size_t k = 0;
    auto turn = [&](std::int32_t o, std::int32_t a, std::int32_t b) {
        return cross(x[o], y[o], x[a], y[a], x[b], y[b]);
    };
    for (std::int32_t p : order) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], p) <= 0)
            --k;
        hull[k++] = p;
    }
    const std::size_t lower = k + 1;
    for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], *it) <= 0)
            --k;
        hull[k++] = *it;
    }
    hull.resize(k - 1);
    return hull;
}

double squared(double dx, double dy)
{
    return dx * dx + dy * dy;
}

// Inside as the search has always judged it: the radius and the distance
// compared as singles, so a point on the circle is inside.
bool inside(const BoundingCircle& c, float px, float py)
{
    return static_cast<float>(c.radius) >= static_cast<float>(std::sqrt(squared(px - c.x, py - c.y)));
}

bool inside_exact(const BoundingCircle& c, double px, double py)
{
    const double d = std::sqrt(squared(px - c.x, py - c.y));
    return d <= c.radius * (1 + 1e-12) + 1e-300;
}

BoundingCircle on_two(std::int32_t a, std::int32_t b, const std::vector<float>& x, const std::vector<float>& y)
{
    BoundingCircle c;
    c.i1 = a;
    c.i2 = b;
    c.x = (static_cast<double>(x[a]) + x[b]) / 2;
    c.y = (static_cast<double>(y[a]) + y[b]) / 2;
    c.radius = std::sqrt(squared(static_cast<double>(x[a]) - x[b], static_cast<double>(y[a]) - y[b])) / 2;
    return c;
}

// The circle through three points; collinear points give the circle on the
// two farthest apart of them.
BoundingCircle on_three(std::int32_t a, std::int32_t b, std::int32_t c, const std::vector<float>& x,
                        const std::vector<float>& y)
{
    const double bx = static_cast<double>(x[b]) - x[a], by = static_cast<double>(y[b]) - y[a];
    const double cx = static_cast<double>(x[c]) - x[a], cy = static_cast<double>(y[c]) - y[a];
    const double d = 2 * (bx * cy - by * cx);
    if (d == 0) {
        BoundingCircle best = on_two(a, b, x, y);
        for (const BoundingCircle& other : {on_two(a, c, x, y), on_two(b, c, x, y)})
            if (other.radius > best.radius)
                best = other;
        return best;
    }
    const double b2 = squared(bx, by), c2 = squared(cx, cy);
    const double ux = (cy * b2 - by * c2) / d, uy = (bx * c2 - cx * b2) / d;
    BoundingCircle circle;
    circle.i1 = a;
    circle.i2 = b;
    circle.i3 = c;
    circle.x = x[a] + ux;
    circle.y = y[a] + uy;
    circle.radius = std::sqrt(squared(ux, uy));
    return circle;
}

// The smallest circle holding `points` (distinct hull corners), by the
// incremental method over a fixed shuffle, so every run gives the same.
BoundingCircle smallest_circle(std::vector<std::int32_t> points, const std::vector<float>& x,
                               const std::vector<float>& y)
{
    std::mt19937 shuffle(1);
    std::shuffle(points.begin(), points.end(), shuffle);
    BoundingCircle c = on_two(points[0], points[0], x, y);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const std::int32_t p = points[i];
        if (inside_exact(c, x[p], y[p]))
            continue;
        c = on_two(points[0], p, x, y);
        for (std::size_t j = 0; j < i; ++j) {
            const std::int32_t q = points[j];
            if (inside_exact(c, x[q], y[q]))
                continue;
            c = on_two(q, p, x, y);
            for (std::size_t k = 0; k < j; ++k) {
                const std::int32_t r = points[k];
                if (!inside_exact(c, x[r], y[r]))
                    c = on_three(r, q, p, x, y);
            }
        }
    }
    return c;
}

} // namespace
} // namespace hull_detail

float direction_angle(float x1, float y1, float x2, float y2)
{
    if (x1 == x2)
        return y1 < y2 ? 90.0F : -90.0F;
    const double s = (static_cast<double>(y1) - y2) / (static_cast<double>(x1) - x2);
    double a = std::atan(s);
    if (s == 0)
        a = x1 < x2 ? 0 : std::numbers::pi;
    else if (x1 > x2)
        a += std::numbers::pi;
    return static_cast<float>(a * 180 / std::numbers::pi);
}

BoundingCircle calc_mbc_param(std::int32_t n, const std::vector<float>& x, const std::vector<float>& y, bool pair_only,
                              std::vector<std::int32_t>* hull)
{
    TraceFrame frame("calc_mbc_param");
    BoundingCircle c;
    if (n == 1) {
        c.i1 = c.i2 = 1;
        c.x = x[1];
        c.y = y[1];
        return c;
    }
    trace_at(8000);
    // The farthest pair is among the corners; in index order the first pair
    // of the largest distance wins, and (1, 2) while all points coincide.
    std::vector<std::int32_t> corners = hull_detail::hull_corners(n, x, y);
    if (hull)
        *hull = corners;
    std::sort(corners.begin(), corners.end());
    double best = -1;
    std::int32_t i1 = 1, i2 = 2;
    for (std::size_t h = 0; h + 1 < corners.size(); ++h)
        for (std::size_t l = h + 1; l < corners.size(); ++l) {
            const std::int32_t a = corners[h], b = corners[l];
            const double d = hull_detail::squared(static_cast<double>(x[a]) - x[b], static_cast<double>(y[a]) - y[b]);
            if (d > best) {
                best = d;
                i1 = a;
                i2 = b;
            }
        }
    c = hull_detail::on_two(i1, i2, x, y);
    if (pair_only) {
        c.radius = std::max(best, 0.0);
        return c;
    }
    trace_at(8010);
    bool all_inside = true;
    for (std::int32_t j = 1; j <= n && all_inside; ++j)
        all_inside = hull_detail::inside(c, x[j], y[j]);
    if (all_inside || n <= 2)
        return c;
    trace_at(8110);
    BoundingCircle exact = hull_detail::smallest_circle(corners, x, y);
    std::array<std::int32_t, 3> on = {exact.i1, exact.i2, exact.i3};
    std::sort(on.begin(), on.begin() + (exact.i3 == 0 ? 2 : 3));
    exact.i1 = on[0];
    exact.i2 = on[1];
    exact.i3 = exact.i3 == 0 ? 0 : on[2];
    return exact;
}

std::vector<std::int32_t> calc_hull_param(std::int32_t n, const std::vector<float>& x, const std::vector<float>& y,
                                          std::int32_t s, std::int32_t p2, const std::vector<std::int32_t>* known)
{
    TraceFrame frame("calc_hull_param");
    std::vector<std::int32_t> corners = known ? *known : hull_detail::hull_corners(n, x, y);
    if (corners.size() < 3)
        return {s, p2, s};
    // Counter-clockwise from the corners' construction: turned round, then
    // started at the corner that stands for s.
    std::reverse(corners.begin(), corners.end());
    auto start =
        std::find_if(corners.begin(), corners.end(), [&](std::int32_t c) { return x[c] == x[s] && y[c] == y[s]; });
    if (start == corners.end())
        start = corners.begin();
    std::rotate(corners.begin(), start, corners.end());
    corners.front() = s;
    corners.push_back(s);
    return corners;
}

void newpnt(float x1, float x2, float y1, float y2, float step, float& x, float& y)
{
    TraceFrame frame("newpnt");
    if (x1 == x2) {
        x = x1;
        y = y1 > y2 ? y1 - step : y1 + step;
    } else if (y1 == y2) {
        y = y1;
        x = x1 > x2 ? x1 - step : x1 + step;
    } else {
        const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
        const double length = std::sqrt(dx * dx + dy * dy);
        x = static_cast<float>(x1 + dx * step / length);
        y = static_cast<float>(y1 + dy * step / length);
    }
}

} // namespace qv
