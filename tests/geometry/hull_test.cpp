// Farthest pair, smallest enclosing circle and hull of small groups, and
// generated groups against python3-shapely (skipped when absent).
#include "geometry/hull.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>

namespace qv {
namespace {

using Points = std::vector<std::pair<float, float>>;

// Tests the farthest pair, the enclosing circle and the hull ring, first on hand-worked cases,
// then against brute force on small grids and against Shapely on larger groups. Arrays puts an
// unused element at index 0, so point k sits at index k, the numbering that results and rings use.
// Hulls take two steps: calc_mbc_param with its last argument true stops at the farthest pair, and
// that pair's i1 and i2 go to calc_hull_param, whose ring starts and ends at i1. Generators use
// fixed seeds, so every run sees the same groups.
struct Arrays {
    std::vector<float> x{0}, y{0};
    explicit Arrays(const Points& points)
    {
        for (const auto& [px, py] : points) {
            x.push_back(px);
            y.push_back(py);
        }
    }
    std::int32_t n() const { return static_cast<std::int32_t>(x.size()) - 1; }
};

TEST(Hull, CirclesAndRingsOfSmallGroups)
{
    struct Case {
        const char* name;
        Points points;
        // Numbers of the points that fix the circle; i3 is 0 when two points are enough, as in the
        // obtuse triangle, where (5,1) lies inside the circle of radius 5 about (5,0).
        std::int32_t i1, i2, i3;
        double x, y, r;
        // Clockwise and closed; left empty where no hull is asked for. Points on one line give a
        // ring that goes out and back, such as 1, 2, 1.
        std::vector<std::int32_t> ring;
    };
    // The triangle worked through: its centre is (2,k) with 4 + k*k = (3 - k)*(3 - k), so k = 5/6
    // and the radius is 3 - 5/6 = 13/6.
    const Case cases[] = {
        {"square and centre",
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5F, 0.5F}},
         1,
         3,
         0,
         0.5,
         0.5,
         std::sqrt(0.5),
         {1, 4, 3, 2, 1}},
        {"triangle", {{0, 0}, {4, 0}, {2, 3}}, 1, 2, 3, 2, 5.0 / 6, 13.0 / 6, {1, 3, 2, 1}},
        // Two points equally far from the origin.
        {"equal distances from the origin",
         {{3, 4}, {5, 0}, {-4, -1}},
         1,
         2,
         3,
         8.0 / 19,
         4.0 / 19,
         std::hypot(3 - 8.0 / 19, 4 - 4.0 / 19),
         {2, 3, 1, 2}},
        {"all on one circle about the origin", {{5, 0}, {-3, 4}, {-3, -4}}, 1, 2, 3, 0, 0, 5, {1, 3, 2, 1}},
        // Points on edges, one on the last edge of the walk.
        {"points on edges",
         {{0.5F, 0}, {0, 0}, {1, 1}, {0, 1}, {1, 0}},
         2,
         3,
         0,
         0.5,
         0.5,
         std::sqrt(0.5),
         {2, 4, 3, 5, 2}},
        {"obtuse triangle", {{0, 0}, {10, 0}, {5, 1}}, 1, 2, 0, 5, 0, 5, {1, 3, 2, 1}},
        {"repeated points", {{2, 2}, {0, 0}, {2, 2}, {0, 0}}, 1, 2, 0, 1, 1, std::sqrt(2.0), {1, 2, 1}},
        {"on one line", {{0, 0}, {2, 0}, {1, 0}}, 1, 2, 0, 1, 0, 1, {1, 2, 1}},
        {"one point", {{7, 8}}, 1, 1, 0, 7, 8, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Arrays a(c.points);
        const BoundingCircle circle = calc_mbc_param(a.n(), a.x, a.y);
        EXPECT_EQ(circle.i1, c.i1);
        EXPECT_EQ(circle.i2, c.i2);
        EXPECT_EQ(circle.i3, c.i3);
        EXPECT_NEAR(circle.x, c.x, 1e-6);
        EXPECT_NEAR(circle.y, c.y, 1e-6);
        EXPECT_NEAR(circle.radius, c.r, 1e-6);
        if (c.ring.empty())
            continue;
        // The pair has to be asked for again, because the circle's i1 and i2 need not be the
        // farthest points. In the "equal distances" case the circle reports 1, 2, 3, but the
        // squared distances are 20, 74 and 82, so the pair is 2 and 3 and the ring starts at 2.
        const BoundingCircle pair = calc_mbc_param(a.n(), a.x, a.y, true);
        EXPECT_EQ(calc_hull_param(a.n(), a.x, a.y, pair.i1, pair.i2), c.ring);
    }
}

TEST(Hull, FarthestPairKeepsTheFirstOfEqualDistances)
{
    // (1, 3) and (2, 4) are equally far apart; the pair only stops there.
    const Arrays a({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    const BoundingCircle pair = calc_mbc_param(a.n(), a.x, a.y, true);
    EXPECT_EQ(pair.i1, 1);
    EXPECT_EQ(pair.i2, 3);
    EXPECT_EQ(pair.i3, 0);
    // Stopping at the pair leaves neither the root nor the half taken: 1 + 1 = 2 here, where the
    // full call gives a radius of sqrt(0.5) for the same corners.
    EXPECT_DOUBLE_EQ(pair.radius, 2.0) << "the squared distance";
}

TEST(Hull, DirectionAnglesAndSteps)
{
    struct Angle {
        float x2, y2, degrees;
    };
    // Angles run from -90 up to below 270, not from -180 to 180: down and left is 225, down and
    // right is -45. Straight down is -90, and so are two coinciding points, which have no
    // direction.
    for (const Angle& c : {Angle{1, 0, 0}, Angle{1, 1, 45}, Angle{0, 1, 90}, Angle{-1, 0, 180}, Angle{-1, -1, 225},
                           Angle{0, -1, -90}, Angle{1, -1, -45}, Angle{0, 0, -90}})
        EXPECT_NEAR(direction_angle(0, 0, c.x2, c.y2), c.degrees, 1e-4) << c.x2 << "," << c.y2;
    float x = 0, y = 0;
    // The arguments are both x values, then both y values, then the step. From (0,0) towards (3,4)
    // the distance is 5, so a step of 1 lands on (0.6,0.8).
    newpnt(0, 3, 0, 4, 1, x, y);
    EXPECT_NEAR(x, 0.6, 1e-6);
    EXPECT_NEAR(y, 0.8, 1e-6);
    // Start and target coincide at (2,5), and the point still moves, one step up in y.
    newpnt(2, 2, 5, 5, 1, x, y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 6);
    newpnt(2, 0, 5, 5, 1.5F, x, y);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(y, 5);
}

// Small integer grids give repeated points, points on edges and equal x in
// plenty, with -0 beside 0 and negative coordinates; the corners, which of
// repeated points stands for them, and the farthest pair are worked out by
// brute force, exactly.
TEST(Hull, GridGroupsWithRepeatedPointsAgreeWithBruteForce)
{
    std::uint64_t state = 78;
    auto next = [&](int range) {
        // Takes the upper bits, since the low bits of such a generator repeat after short periods.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((state >> 33) % static_cast<std::uint64_t>(range));
    };
    for (int g = 0; g < 40; ++g) {
        Points points;
        // Sizes run from 3 to 81 points and ranges from 3 to 11. Group 36 puts 75 points on a grid
        // of 3 by 3, so repeats are certain there.
        const int n = 3 + g * 2, range = 3 + g % 9;
        for (int i = 0; i < n; ++i) {
            const float px = static_cast<float>(next(range) - range / 2);
            const float py = static_cast<float>(next(range) - 1);
            // Every second point with x = 0 gets -0, which equals 0 but has other bits, so points
            // must be matched by value.
            points.emplace_back(px == 0 && i % 2 ? -0.0F : px, py);
        }
        const Arrays a(points);
        SCOPED_TRACE(testing::Message() << "group " << g << " of " << n << " points");
        // The first of each set of repeated points; a corner is one that no
        // triangle or segment of the other such points holds.
        std::vector<std::int32_t> firsts;
        for (std::int32_t i = 1; i <= a.n(); ++i)
            if (std::none_of(firsts.begin(), firsts.end(),
                             [&](std::int32_t f) { return a.x[f] == a.x[i] && a.y[f] == a.y[i]; }))
                firsts.push_back(i);
        // Positive when o, p, q turn counterclockwise and 0 when they are on one line. The tests
        // for exactly 0 below hold only because the coordinates are small integers; fractions
        // could round.
        auto cross = [&](std::int32_t o, std::int32_t p, std::int32_t q) {
            return (static_cast<double>(a.x[p]) - a.x[o]) * (static_cast<double>(a.y[q]) - a.y[o]) -
                   (static_cast<double>(a.y[p]) - a.y[o]) * (static_cast<double>(a.x[q]) - a.x[o]);
        };
        // With u and v the same point the cross product is 0 and the box shrinks to that point, so
        // no other point passes.
        auto on_segment = [&](std::int32_t p, std::int32_t u, std::int32_t v) {
            return cross(u, v, p) == 0 && std::min(a.x[u], a.x[v]) <= a.x[p] && a.x[p] <= std::max(a.x[u], a.x[v]) &&
                   std::min(a.y[u], a.y[v]) <= a.y[p] && a.y[p] <= std::max(a.y[u], a.y[v]);
        };
        auto held = [&](std::int32_t p) {
            for (std::int32_t u : firsts)
                for (std::int32_t v : firsts) {
                    if (u == p || v == p)
                        continue;
                    if (on_segment(p, u, v))
                        return true;
                    for (std::int32_t w : firsts) {
                        // A flat triangle has to be skipped: for a point anywhere on its line all
                        // three products are 0, so (3,0) would count as held by (0,0), (1,0) and
                        // (2,0).
                        if (w == p || cross(u, v, w) == 0)
                            continue;
                        const double c1 = cross(u, v, p), c2 = cross(v, w, p), c3 = cross(w, u, p);
                        // Both signs are accepted because u, v, w come in every order, clockwise
                        // as well as counterclockwise.
                        if ((c1 >= 0 && c2 >= 0 && c3 >= 0) || (c1 <= 0 && c2 <= 0 && c3 <= 0))
                            return true;
                    }
                }
            return false;
        };
        std::vector<std::int32_t> corners;
        for (std::int32_t p : firsts)
            if (!held(p))
                corners.push_back(p);
        // Starting below 0 lets a group whose points all coincide still yield the pair 1 and 2,
        // and the strict comparison keeps the first of equal distances.
        double best = -1;
        std::int32_t i1 = 0, i2 = 0;
        for (std::int32_t i = 1; i <= a.n(); ++i)
            for (std::int32_t j = i + 1; j <= a.n(); ++j) {
                const double dx = static_cast<double>(a.x[i]) - a.x[j], dy = static_cast<double>(a.y[i]) - a.y[j];
                if (dx * dx + dy * dy > best) {
                    best = dx * dx + dy * dy;
                    i1 = i;
                    i2 = j;
                }
            }
        const BoundingCircle pair = calc_mbc_param(a.n(), a.x, a.y, true);
        EXPECT_EQ(pair.i1, i1);
        EXPECT_EQ(pair.i2, i2);
        const std::vector<std::int32_t> ring = calc_hull_param(a.n(), a.x, a.y, pair.i1, pair.i2);
        // Fewer than three corners means that all points lie on one line or coincide, so there is
        // no area to go round.
        if (corners.size() < 3) {
            EXPECT_EQ(ring, (std::vector<std::int32_t>{i1, i2, i1}));
            continue;
        }
        // Clockwise from the first of the pair: by falling angle about the
        // corners' centre, turned to start there.
        double cx = 0, cy = 0;
        for (std::int32_t c : corners) {
            cx += a.x[c] / static_cast<double>(corners.size());
            cy += a.y[c] / static_cast<double>(corners.size());
        }
        // The mean of three or more corners lies strictly inside the hull, so no two corners share
        // an angle. For the unit square numbered 1 to 4 counterclockwise from (0,0), falling
        // angles give 4, 3, 2, 1; turned to start at 1 and closed, that is 1, 4, 3, 2, 1.
        std::sort(corners.begin(), corners.end(), [&](std::int32_t p, std::int32_t q) {
            return std::atan2(a.y[p] - cy, a.x[p] - cx) > std::atan2(a.y[q] - cy, a.x[q] - cx);
        });
        const auto start = std::find_if(corners.begin(), corners.end(), [&](std::int32_t c) {
            return a.x[c] == a.x[i1] && a.y[c] == a.y[i1];
        });
        ASSERT_NE(start, corners.end()) << "the farthest pair starts at a corner";
        std::rotate(corners.begin(), start, corners.end());
        corners.front() = i1;
        corners.push_back(i1);
        EXPECT_EQ(ring, corners);
    }
}

TEST(Hull, GeneratedGroupsAgreeWithShapely)
{
    if (!test::python_module_present("shapely"))
        GTEST_SKIP() << "python3-shapely is not installed";
    const std::string dir = ::testing::TempDir();
    const std::string points_file = dir + "/hull_points.txt", out_file = dir + "/hull_oracle.txt";
    std::uint64_t state = 46;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift leaves 53 bits, and dividing by 2 to the power 53 gives a value from 0 up to
        // but not including 1, without rounding.
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    std::vector<Arrays> groups;
    std::ofstream out(points_file);
    for (int g = 0; g < 20; ++g) {
        Points points;
        const int n = 5 + g * 37;
        for (int i = 0; i < n; ++i) {
            // Discs, squares and thin ellipses in turn.
            const double a = next() * 6.283185307179586, r = std::sqrt(next()) * 100;
            // The root in r spreads points evenly over the disc instead of crowding them at the
            // centre. Ellipses are discs with y scaled by 0.05, so 100 by 5 in half axes.
            const double px = g % 3 == 1 ? next() * 200 - 100 : r * std::cos(a);
            const double py = g % 3 == 1 ? next() * 200 - 100 : r * std::sin(a) * (g % 3 == 2 ? 0.05 : 1);
            points.emplace_back(static_cast<float>(px + 1000), static_cast<float>(py - 500));
        }
        // Nine digits bring a float back exactly, which the comparison of corner sets below needs.
        for (std::size_t i = 0; i < points.size(); ++i)
            out << (i ? "," : "") << std::setprecision(9) << points[i].first << " " << points[i].second;
        out << "\n";
        groups.emplace_back(points);
    }
    // Closed here so that everything is on disk before Python reads it.
    out.close();
    // Writes one line per group: corner count, radius, then the corners without the closing one.
    // Where Shapely has no minimum_bounding_radius, the GEOS function is called directly. The hull
    // must be a polygon, since a group on one line has no exterior.
    const std::string script =
        "import sys, shapely\n"
        "from shapely.geometry import MultiPoint\n"
        "with open(sys.argv[2], 'w') as o:\n"
        "  for line in open(sys.argv[1]):\n"
        "    m = MultiPoint([tuple(map(float, p.split())) for p in line.strip().split(',')])\n"
        "    h = m.convex_hull\n"
        "    ring = list(h.exterior.coords)[:-1]\n"
        "    if hasattr(shapely, 'minimum_bounding_radius'):\n"
        "      r = shapely.minimum_bounding_radius(m)\n"
        "    else:\n"
        "      import ctypes\n"
        "      from shapely.geos import lgeos\n"
        "      f = lgeos._lgeos.GEOSMinimumBoundingCircle_r\n"
        "      f.restype = ctypes.c_void_p\n"
        "      f.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_double), ctypes.c_void_p]\n"
        "      rr = ctypes.c_double()\n"
        "      lgeos.GEOSGeom_destroy(f(lgeos.geos_handle, m._geom, ctypes.byref(rr), None))\n"
        "      r = rr.value\n"
        "    o.write('%d %.12g ' % (len(ring), r) + ' '.join('%.9g %.9g' % c for c in ring) + '\\n')\n";
    const std::string script_file = dir + "/hull_oracle.py";
    std::ofstream(script_file) << script;
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script_file + " " + points_file + " " + out_file).c_str()), 0);
    std::ifstream in(out_file);
    // Groups are read back in the order they were written; nothing in the output names them, so
    // the two loops must keep step.
    for (const Arrays& a : groups) {
        std::size_t corners = 0;
        double radius = 0;
        in >> corners >> radius;
        // Sets are compared because Shapely may start its ring elsewhere or go the other way
        // round; closure and direction are checked separately below.
        std::set<std::pair<float, float>> expected;
        for (std::size_t i = 0; i < corners; ++i) {
            double px = 0, py = 0;
            in >> px >> py;
            expected.insert({static_cast<float>(px), static_cast<float>(py)});
        }
        const BoundingCircle circle = calc_mbc_param(a.n(), a.x, a.y);
        EXPECT_NEAR(circle.radius, radius, radius * 1e-6) << a.n() << " points";
        const BoundingCircle pair = calc_mbc_param(a.n(), a.x, a.y, true);
        const std::vector<std::int32_t> ring = calc_hull_param(a.n(), a.x, a.y, pair.i1, pair.i2);
        std::set<std::pair<float, float>> got;
        for (std::size_t i = 0; i + 1 < ring.size(); ++i)
            got.insert({a.x[ring[i]], a.y[ring[i]]});
        EXPECT_EQ(got, expected) << a.n() << " points";
        EXPECT_EQ(ring.front(), ring.back());
        // Clockwise: a negative signed area.
        double area = 0;
        // The sum is twice the signed area: the unit square walked as (0,0), (0,1), (1,1), (1,0)
        // gives -2.
        for (std::size_t i = 0; i + 1 < ring.size(); ++i)
            area += static_cast<double>(a.x[ring[i]]) * a.y[ring[i + 1]] -
                    static_cast<double>(a.x[ring[i + 1]]) * a.y[ring[i]];
        EXPECT_LT(area, 0);
    }
}

} // namespace
} // namespace qv
