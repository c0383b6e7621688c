// The plane geometry of the inscribed circle: the circle through three
// points, the probe's clearance and touching points, and the seven-digit
// comparison.
#include "geometry/quorincirc.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

// Checks three pieces of plane geometry against points worked out by hand: the circle through
// three points, the boundary features nearest to a probe, and the comparison that calls two floats
// alike. The circle test passes bare coordinates, while the probe tests first let ring_tables
// append points and derive slopes, then hand the finished tables to projectcentre1. The clearance
// comes back in the returned Probe and the touching points through reference arguments.
TEST(CalcCircle, CentreAndRadiusOrRefusal)
{
    struct Case {
        const char* what;
        float p[6];
        bool circle;
        float cx, cy, r;
    };
    const Case cases[] = {
        {"two points as far from the origin as each other", {5, 0, -3, 4, -3, -4}, true, 0, 0, 5},
        {"right angle", {0, 0, 4, 0, 0, 2}, true, 2, 1, std::sqrt(5.0f)},
        {"all on one level", {0, 1, 2, 1, 7, 1}, false, 0, 0, 0},
        {"collinear and sloping", {0, 0, 1, 1, 3, 3}, false, 0, 0, 0},
        {"two coinciding points", {1, 2, 1, 2, 4, 0}, false, 0, 0, 0},
        {"one vertical pair", {0, 0, 0, 2, 2, 0}, true, 1, 1, std::sqrt(2.0f)},
    };
    for (const Case& c : cases) {
        // The outputs start at -7, which no case expects, so a refusal can be told apart: the
        // radius must become 0 while the centre keeps its -7.
        float cx = -7, cy = -7, r = -7;
        const bool found = Calc_circle(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], cx, cy, r);
        EXPECT_EQ(found, c.circle) << c.what;
        if (!c.circle) {
            EXPECT_EQ(r, 0) << c.what;
            EXPECT_EQ(cx, -7) << c.what << ": the centre is left as it was";
            continue;
        }
        EXPECT_NEAR(cx, c.cx, 1e-5) << c.what;
        EXPECT_NEAR(cy, c.cy, 1e-5) << c.what;
        EXPECT_NEAR(r, c.r, 1e-5) << c.what;
    }
}

// A ring as the executor builds it: points with a closing copy.
BoundaryTables ring_tables(std::initializer_list<std::pair<float, float>> rings_points, BoundaryTables t = {})
{
    // k restarts at 1 with each ring while the table keeps growing, so calc_slopes2 gets both
    // counts. The append comes first because t.n() has to include the new point.
    std::int32_t k = 0;
    for (const auto& [x, y] : rings_points) {
        ++k;
        t.append(x, y);
        calc_slopes2(k, t.n(), t);
    }
    return t;
}

TEST(ProjectCentre, ClearanceIsTheNearestFeatureOfEveryRing)
{
    // A square 0..10 with a square hole 6..8.
    BoundaryTables t = ring_tables({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    // Passing t back in keeps the square and adds the hole behind it as a second ring.
    t = ring_tables({{6, 6}, {8, 6}, {8, 8}, {6, 8}, {6, 6}}, t);
    TouchPoint p1, p2{-1, -1}, p3{-1, -1};
    Probe probe = projectcentre1(2, 3, true, t, p1, p2, p3);
    ASSERT_TRUE(probe.found);
    EXPECT_FLOAT_EQ(probe.clearance, 2);
    EXPECT_FLOAT_EQ(p1.x, 0) << "the foot on the left side";
    EXPECT_FLOAT_EQ(p1.y, 3);
    EXPECT_FLOAT_EQ(p2.x, 2) << "the second feature: the bottom side";
    EXPECT_FLOAT_EQ(p2.y, 0);

    // The square's sides are 5 away, but the hole's corner (6, 6) is one unit off on both axes:
    // sqrt(1 + 1) = 1.414.
    probe = projectcentre1(5, 5, false, t, p1, p2, p3);
    EXPECT_FLOAT_EQ(probe.clearance, std::sqrt(2.0f)) << "the hole's corner is nearer than any side";
    EXPECT_FLOAT_EQ(p1.x, 6);
    EXPECT_FLOAT_EQ(p1.y, 6);

    probe = projectcentre1(4, 0, false, t, p1, p2, p3);
    EXPECT_TRUE(probe.found) << "a point on the boundary has clearance 0, which is not 'none yet'";
    EXPECT_EQ(probe.clearance, 0);
}

// The foot of (13, 4) would fall at x = 13, past the end at 10, so the distance runs to (10, 0):
// sqrt(9 + 16) = 5. The sloping segment gives the same 5 from (-3, -4) to its start.
TEST(ProjectCentre, BeyondASegmentsEndTheNearerEnd)
{
    const BoundaryTables t = ring_tables({{0, 0}, {10, 0}});
    TouchPoint p1, p2, p3;
    Probe probe = projectcentre1(13, 4, false, t, p1, p2, p3);
    EXPECT_FLOAT_EQ(probe.clearance, 5);
    EXPECT_FLOAT_EQ(p1.x, 10);
    const BoundaryTables slope = ring_tables({{0, 0}, {4, 4}});
    probe = projectcentre1(-3, -4, false, slope, p1, p2, p3);
    EXPECT_FLOAT_EQ(p1.x, 0);
    EXPECT_FLOAT_EQ(p1.y, 0);
    EXPECT_FLOAT_EQ(probe.clearance, 5);
}

TEST(ProjectCentre, SegmentsAlikeBeyondSevenDigitsAreVerticalOrHorizontal)
{
    EXPECT_TRUE(singles_alike(1.0f, 1.00000001f));
    // These are two different floats that agree in seven digits, 123456.7, whereas 1.000001
    // differs from 1 in the seventh. The tolerance is relative, so even 1e-30 is not alike to 0.
    EXPECT_TRUE(singles_alike(123456.71f, 123456.72f));
    EXPECT_FALSE(singles_alike(1.0f, 1.000001f));
    EXPECT_FALSE(singles_alike(0.0f, 1e-30f));
    // The literal 5.0000001f rounds to 5 as a float, so the segment is the vertical x = 5 and the
    // clearance from x = 8 is 3. Its flag sits at the index of its second point.
    const BoundaryTables t = ring_tables({{5, 0}, {5.0000001f, 10}});
    EXPECT_TRUE(t.vertical[2]);
    TouchPoint p1, p2, p3;
    EXPECT_FLOAT_EQ(projectcentre1(8, 4, false, t, p1, p2, p3).clearance, 3);
}

} // namespace
} // namespace qv
