// The local grid frame: grid columns and rows of a stretched and a square
// frame with their rounding and unmappable values, fixed coordinates on the
// scale of the larger bound, adjacency and line crossings.
#include "mapfiles/gridframe.h"

#include "mapfiles/region.h"
#include "mapfiles/state.h"
#include "platform/run_error.h"
#include "platform/state_registry.h"
#include "shell/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

// Puts a bounding box into mapfiles.area_rec and derives the scale of a stretched or square frame
// from it, which the grid and fixed-coordinate conversions under test then use. Each call resets
// the program state first, so an aborted conversion does not carry over into the next case. The
// tests of the growing box, adjacency and line crossings need no frame, and those of ring borders
// and regions work on their own point lists.
void frame_of(float xmin, float ymin, float xmax, float ymax, bool square = false)
{
    reset_program_state();
    AreaRecord& area = mapfiles.area_rec;
    area.xmin = xmin, area.ymin = ymin, area.xmax = xmax, area.ymax = ymax;
    if (square)
        local_parameters_square();
    else
        local_parameters_strech();
}

TEST(GridFrame, MapsTheBoxOntoTheGridAndMarksWhatFallsOff)
{
    struct Case {
        const char* what;
        float box[4];
        bool square;
        bool x_axis;
        float value;
        // Expected column or row; -32000 is the result for a value that cannot be mapped.
        int grid;
        bool aborts;
    };
    // Columns are (x - xmin) / width * 32000, so 25 of 100 gives 8000, and rows count down from
    // ymax. 102 gives 32640, which still fits 16 bits, but 103 would give 32960 and aborts. The
    // box of 32000 makes one unit one column, which shows the rounding directly. In the square
    // frame both axes share the scale of the longer one, so a height of 50 against a width of 100
    // reaches only row 16000.
    const Case cases[] = {
        {"xmin is column 0", {0, 0, 100, 50}, false, true, 0, 0, false},
        {"xmax is column 32000", {0, 0, 100, 50}, false, true, 100, 32000, false},
        {"a quarter of the width", {0, 0, 100, 50}, false, true, 25, 8000, false},
        {"ymax is row 0", {0, 0, 100, 50}, false, false, 50, 0, false},
        {"ymin is row 32000", {0, 0, 100, 50}, false, false, 0, 32000, false},
        {"half to the even column below", {0, 0, 32000, 32000}, false, true, 2.5f, 2, false},
        {"half to the even column above", {0, 0, 32000, 32000}, false, true, 3.5f, 4, false},
        {"outside the box, still on the grid", {0, 0, 100, 50}, false, true, 102, 32640, false},
        {"past 32767", {0, 0, 100, 50}, false, true, 103, -32000, true},
        {"far west", {0, 0, 100, 50}, false, true, -103, -32000, true},
        {"no width", {5, 0, 5, 50}, false, true, 5, -32000, true},
        {"square frame: the short axis spans less", {0, 0, 100, 50}, true, false, 0, 16000, false},
        {"square frame: the long axis spans all", {0, 0, 100, 50}, true, true, 100, 32000, false},
    };
    for (const Case& c : cases) {
        frame_of(c.box[0], c.box[1], c.box[2], c.box[3], c.square);
        const int grid = c.x_axis ? local_grid_x(c.value) : local_grid_y(c.value);
        EXPECT_EQ(grid, c.grid) << c.what;
        EXPECT_EQ(shell.abort_flag, c.aborts ? -1 : 0) << c.what;
    }
}

TEST(GridFrame, FixedCoordinatesTakeTheScaleOfTheLargerBound)
{
    struct Case {
        const char* what;
        float low, high, value;
        std::int32_t fixed;
    };
    // The factor is a power of ten chosen by the bound of larger magnitude: 10 for 123456.7, 10000
    // for 99, a million for 5. With -1e6 it is 1, so 0.25 rounds to 0. For 12.345678 the factor
    // 10000 gives 123456.78 and so 123457.
    const Case cases[] = {
        {"xmax 123456.7: ten times, rounded", 0, 123456.7f, 12345.67f, 123457},
        {"below 9 the factor is a million", 0, 5, 1.5f, 1500000},
        {"a large negative minimum sets the scale", -1e6f, 0.5f, -1e6f, -1000000},
        {"and keeps small values in range", -1e6f, 0.5f, 0.25f, 0},
        {"seven digits, then the scale", 0, 99.f, 12.345678f, 123457},
    };
    for (const Case& c : cases) {
        // Both axes get the same bounds, so the x and y conversions must agree.
        frame_of(c.low, c.low, c.high, c.high);
        mapfiles.area_rec.xmin = c.low, mapfiles.area_rec.xmax = c.high;
        EXPECT_EQ(coord_fix_x(c.value), c.fixed) << c.what;
        EXPECT_EQ(coord_fix_y(c.value), c.fixed) << c.what;
    }
    frame_of(0, 0, 1, 1);
    // 3e9 exceeds 2147483647 before any scaling. Unlike the grid conversions, this one throws and
    // does not report through the abort flag.
    EXPECT_THROW(coord_fix_x(3e9f), RunError) << "beyond the Long range goes to the caller's handler";
}

TEST(GridFrame, BoxGrowsOnlyPastItsBounds)
{
    reset_program_state();
    mapfiles.work_extent = {1, 2, 1, 2};
    // A point already inside changes nothing. The next one moves xmin to -1 and ymax to 5, and the
    // third moves xmax to 3 and ymin to 0.
    local_minmax(1, 2);
    local_minmax(-1, 5);
    local_minmax(3, 0);
    // Comparisons with NaN are false, so no x bound may move, and 1 lies within the y range
    // already.
    local_minmax(std::numeric_limits<float>::quiet_NaN(), 1);
    const WorkExtent& e = mapfiles.work_extent;
    EXPECT_EQ(e.xmin, -1);
    EXPECT_EQ(e.ymin, 0);
    EXPECT_EQ(e.xmax, 3);
    EXPECT_EQ(e.ymax, 5);
}

TEST(GridFrame, AdjacentPointsAndLineCrossings)
{
    // The arguments are both columns, then both rows: here (5, 7) and (5, 8), one step apart. Read
    // as two x, y pairs they would not be neighbours.
    EXPECT_TRUE(grid_points_adjacent(5, 5, 7, 8));
    EXPECT_FALSE(grid_points_adjacent(5, 6, 7, 8)) << "a diagonal step";
    EXPECT_FALSE(grid_points_adjacent(5, 7, 7, 7));
    EXPECT_TRUE(grid_points_adjacent(4, 4, 9, 9)) << "equal points";

    // Marker values that show the outputs are left alone when there is no crossing.
    float x = 99, y = 99;
    EXPECT_FALSE(linecross_calc(1, 0, 1, 5, 1, 2, 1, 9, x, y)) << "two verticals, even the same line";
    EXPECT_FALSE(linecross_calc(0, 0, 1, 1, 2, 2, 3, 3, x, y)) << "equal slopes, even coinciding";
    EXPECT_EQ(x, 99);
    // The lines are y = x and y = 10 - x. They are treated as endless, so the crossing at (5, 5)
    // counts although neither segment reaches it.
    ASSERT_TRUE(linecross_calc(0, 0, 1, 1, 10, 0, 11, -1, x, y)) << "found outside both segments";
    EXPECT_FLOAT_EQ(x, 5);
    EXPECT_FLOAT_EQ(y, 5);
    // A vertical has no slope and needs its own path: x is taken as 2 and y from the other line, 1
    // + 2 / 2 = 2. The call after it swaps the lines to cover a vertical in second place.
    ASSERT_TRUE(linecross_calc(2, -1, 2, 1, 0, 1, 4, 3, x, y));
    EXPECT_FLOAT_EQ(x, 2);
    EXPECT_FLOAT_EQ(y, 2);
    ASSERT_TRUE(linecross_calc(0, 1, 4, 3, 2, -1, 2, 1, x, y));
    EXPECT_FLOAT_EQ(x, 2);
    EXPECT_FLOAT_EQ(y, 2);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Map rings are tested as (x, -y): the west and north borders belong to a
// ring, the east and south ones do not, so a point on a shared side lies in
// exactly one of two neighbours.
TEST(RegionBorders, SharedSidesBelongToOneRingOnly)
{
    // Takes the south-west and north-east corners with y upwards and negates y. The first corner
    // is not repeated; the closing side is implied.
    const auto ring = [](double x0, double y0, double x1, double y1) {
        return std::vector<MapPoint>{{x0, -y0}, {x1, -y0}, {x1, -y1}, {x0, -y1}};
    };
    const auto west = ring(0, 0, 10, 10), east = ring(10, 0, 20, 10), north = ring(0, 10, 10, 20);
    struct Case {
        double x, y;
        bool in_west, in_east, in_north;
    };
    // (10, 5) lies on the side shared by west and east and counts for east, as its west border.
    // (5, 10) is the north border of west and the south border of north, so it counts for west. At
    // (10, 10) all three rings meet and only east claims the point.
    const Case cases[] = {
        {5, 5, true, false, false},   {10, 5, false, true, false}, {0, 5, true, false, false},
        {5, 10, true, false, false},  {5, 0, false, false, false}, {10, 10, false, true, false},
        {20, 5, false, false, false}, {5, 20, false, false, true},
    };
    for (const Case& c : cases) {
        const MapPoint p{c.x, -c.y};
        EXPECT_EQ(ring_crossings_odd(west, p), c.in_west) << c.x << "," << c.y;
        EXPECT_EQ(ring_crossings_odd(east, p), c.in_east) << c.x << "," << c.y;
        EXPECT_EQ(ring_crossings_odd(north, p), c.in_north) << c.x << "," << c.y;
    }
    // On the grid the same rule: rows grow southwards.
    const std::vector<GridPoint> cell = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(ring_crossings_odd(cell, GridPoint{0, 0}));
    // Column 10 is the east side; row 10 in the next check is the south side, since rows grow
    // downwards.
    EXPECT_FALSE(ring_crossings_odd(cell, GridPoint{10, 5}));
    EXPECT_FALSE(ring_crossings_odd(cell, GridPoint{5, 10}));
}

TEST(RegionBorders, IslandsCombineByExclusiveOr)
{
    Region region;
    // The first ring replaces the region and each later one toggles what it covers. (10, 10) lies
    // in one ring, (30, 30) in two and (50, 50) in three; an odd number means inside.
    region.add({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, Region::Op::copy);
    region.add({{20, 20}, {80, 20}, {80, 80}, {20, 80}}, Region::Op::combine_xor);
    region.add({{40, 40}, {60, 40}, {60, 60}, {40, 60}}, Region::Op::combine_xor);
    EXPECT_TRUE(region.contains({10, 10}));
    EXPECT_FALSE(region.contains({30, 30})) << "in the lake";
    EXPECT_TRUE(region.contains({50, 50})) << "on the island in the lake";
    EXPECT_FALSE(region.contains({150, 50}));
}

} // namespace
} // namespace qv
