// Voronoi cells: the frame rectangle, the cuts, the candidates drawn from
// the bucket grids against a plain construction that sorts every other
// location for every cell, and the cells against shapely's diagram.
#include "mapview/drawing.h"
#include "support/test_env.h"
#include "tessellation/regulartess.h"
#include "tessellation/voronoi_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace qv {
namespace {

// Tests Voronoi cell construction in three ways: small layouts with cells worked out by hand, a
// slow reference construction, and an external geometry library. Locations are held in parallel
// vectors whose slot 0 is a filler, so location numbers start at 1, and a group number decides
// which locations may cut each other's cells. VoronoiCells is made once from these vectors, then
// builds one cell per location number. Cells are mostly compared as text, so vertex order and
// starting vertex must agree as well as shape, with coordinates equal to the digits that
// tile_number_text prints.
std::string text_of(const std::vector<double>& x, const std::vector<double>& y)
{
    std::string out;
    for (std::size_t i = 0; i < x.size(); ++i)
        out += "(" + tile_number_text(x[i]) + "," + tile_number_text(y[i]) + ")";
    return out;
}

// The cell of location j built the plain way: every other location of the
// group in slot order (location 1 standing in slot j), the row and column
// passes, an insertion sort by distance, hidden candidates by pairs, and
// cuts until the next candidate is farther than twice the farthest vertex.
std::string reference_cell(std::vector<double> x, std::vector<double> y, std::vector<std::int32_t> group,
                           std::int32_t j, const FrameBox& box)
{
    const auto n = static_cast<std::int32_t>(x.size() - 1);
    // The location is moved to slot 1 in copies, since the vectors are passed by value. The swap
    // also fixes the slot order of the others, which later decides between equal distances.
    std::swap(x[1], x[static_cast<std::size_t>(j)]);
    std::swap(y[1], y[static_cast<std::size_t>(j)]);
    std::swap(group[1], group[static_cast<std::size_t>(j)]);
    const double x1 = x[1], y1 = y[1];
    double nx[4], ny[4];
    // Indexes 0 to 3 stand for above, right, below and left. The frame supplies the starting
    // values, and the two passes replace them with real neighbours that are nearer.
    frame_neighbours(x1, y1, box, 0, 0, nx, ny);
    std::vector<double> dist(x.size(), 0), bearing(x.size(), -1);
    const auto passes = [&](std::int32_t m) { return group[static_cast<std::size_t>(m)] == group[1]; };
    for (std::int32_t m = 2; m <= n; ++m) {
        const std::size_t i = static_cast<std::size_t>(m);
        if (passes(m) && y[i] == y1) {
            // The value -1 marks a location on the same row as dealt with, so the sorting loop
            // below skips it. A duplicate of the location itself is marked too, but passes neither
            // strict comparison and so changes nothing.
            dist[i] = -1;
            if (x1 < x[i] && x[i] < nx[1])
                nx[1] = x[i];
            if (nx[3] < x[i] && x[i] < x1)
                nx[3] = x[i];
        }
    }
    for (std::int32_t m = 2; m <= n; ++m) {
        const std::size_t i = static_cast<std::size_t>(m);
        if (passes(m) && x[i] == x1) {
            dist[i] = -1;
            if (y1 < y[i] && y[i] < ny[0])
                ny[0] = y[i];
            if (ny[2] < y[i] && y[i] < y1)
                ny[2] = y[i];
        }
    }
    VoronoiCell cell;
    // The nearest row and column neighbours give the starting rectangle. For (25,25) with a
    // neighbour at (75,25), its right side is at x = 50, halfway between them.
    cell.start(x1, y1, nx, ny);
    // Two fillers make the candidates start at index 2, because slot 1 is the location itself.
    std::vector<std::int32_t> order{0, 0};
    for (std::int32_t m = 2; m <= n; ++m) {
        const std::size_t i = static_cast<std::size_t>(m);
        if (!passes(m) || dist[i] != 0)
            continue;
        dist[i] = std::sqrt((y[i] - y1) * (y[i] - y1) + (x[i] - x1) * (x[i] - x1));
        bearing[i] = segment_angle(static_cast<float>(x[i]), static_cast<float>(y[i]), static_cast<float>(x1),
                                   static_cast<float>(y1));
        order.push_back(m);
        // The strict comparison leaves candidates at equal distance in slot order, which fixes the
        // order of their cuts.
        for (std::size_t k = order.size() - 1; k > 2 && dist[i] < dist[static_cast<std::size_t>(order[k - 1])]; --k)
            std::swap(order[k], order[k - 1]);
    }
    // This is the index of the last candidate, not the number of candidates, so the loops below
    // run up to and including it.
    const std::size_t count = order.size() - 1;
    for (std::size_t a = 2; a < count; ++a) {
        for (std::size_t b = a + 1; b <= count; ++b) {
            const std::size_t ia = static_cast<std::size_t>(order[a]), ib = static_cast<std::size_t>(order[b]);
            // Bearings are compared in single precision, so candidates whose directions differ by
            // less than that count as lying on one ray.
            if (static_cast<float>(bearing[ia]) != static_cast<float>(bearing[ib]))
                continue;
            // A negative sign hides a candidate while its distance stays readable through abs.
            // Seen from (25,25), the location (85,85) is hidden by (75,75). When both distances
            // are equal as floats, the earlier candidate is the one hidden.
            if (static_cast<float>(std::abs(dist[ib])) > static_cast<float>(std::abs(dist[ia])))
                dist[ib] = -std::abs(dist[ib]);
            else
                dist[ia] = -std::abs(dist[ia]);
        }
    }
    std::size_t t = 2;
    while (t <= count && dist[static_cast<std::size_t>(order[t])] < 0)
        ++t;
    // A bisector runs at half the candidate's distance, so once that reaches the farthest vertex,
    // neither this candidate nor a later one can cut anything off. The limit is read again on each
    // turn because a cut can bring the farthest vertex nearer.
    while (t <= count && 2 * cell.max_dist() > std::abs(dist[static_cast<std::size_t>(order[t])])) {
        const std::size_t i = static_cast<std::size_t>(order[t]);
        cell.cut(x[i], y[i]);
        ++t;
        while (t <= count && dist[static_cast<std::size_t>(order[t])] < 0)
            ++t;
    }
    std::vector<double> cx, cy;
    cell.points(cx, cy);
    return text_of(cx, cy);
}

std::string built_cell(VoronoiCells& cells, std::int32_t j, const FrameBox& box)
{
    VoronoiCell cell;
    cells.build(j, box, 0, 0, cell);
    std::vector<double> cx, cy;
    cell.points(cx, cy);
    return text_of(cx, cy);
}

// The view 0..100 widened by 0.5 on each side. The values are minimum and maximum of one axis,
// then of the other, unlike the order in view_extent.
const FrameBox view_frame{-0.5, 100.5, -0.5, 100.5};

TEST(VoronoiCell, OneLocationTakesTheFrameFromItsTopRightCornerClockwise)
{
    const std::vector<double> x{0, 30}, y{0, 60};
    VoronoiCells cells(x, y, {0, 1});
    EXPECT_EQ(built_cell(cells, 1, view_frame), "(100.5,100.5)(100.5,-.5)(-.5,-.5)(-.5,100.5)(100.5,100.5)");
}

TEST(VoronoiCell, FourLocationsGiveQuadrantsReachingTheFrame)
{
    const std::vector<double> x{0, 25, 25, 75, 75}, y{0, 25, 75, 25, 75};
    VoronoiCells cells(x, y, {0, 1, 1, 1, 1});
    EXPECT_EQ(built_cell(cells, 1, view_frame), "(50,50)(50,-.5)(-.5,-.5)(-.5,50)(50,50)");
    EXPECT_EQ(built_cell(cells, 4, view_frame), "(100.5,100.5)(100.5,50)(50,50)(50,100.5)(100.5,100.5)");
}

TEST(VoronoiCell, CutsJoinTheBisectorsAndLocationsMeetOnlyInTheirGroup)
{
    // (10,10) and (30,20): the bisector y = -2x + 55 cuts the frame of 0..40.
    const std::vector<double> x{0, 10, 30, 12}, y{0, 10, 20, 11};
    const FrameBox box{0, 40, 0, 40};
    VoronoiCells cells(x, y, {0, 1, 1, 2});
    // The corner (40,40) is cut off, so the ring starts at the new vertex on the top edge: -2 *
    // 7.5 + 55 = 40.
    EXPECT_EQ(built_cell(cells, 1, box), "(7.5,40)(27.5,0)(0,0)(0,40)(7.5,40)");
    // The count includes the location itself. Location 3 is nearer to location 1 than location 2
    // is, but it belongs to group 2 and leaves the cell alone.
    EXPECT_EQ(cells.neighbour_count(1), 2);
    EXPECT_EQ(cells.neighbour_count(3), 1);
    EXPECT_EQ(built_cell(cells, 3, box), "(40,40)(40,0)(0,0)(0,40)(40,40)");
}

TEST(VoronoiCell, ACutThroughAVertexKeepsThatVertexOnce)
{
    // The bisector of (25,25) and (75,75) runs through the corners (0,100)
    // and (100,0) of the frame; of three on one ray the far two are hidden.
    const std::vector<double> x{0, 25, 75, 85, 95}, y{0, 25, 75, 85, 95};
    VoronoiCells cells(x, y, {0, 1, 1, 1, 1});
    const FrameBox box{0, 100, 0, 100};
    EXPECT_EQ(built_cell(cells, 1, box), "(0,100)(100,0)(0,0)(0,100)");
    EXPECT_EQ(built_cell(cells, 1, box), reference_cell(x, y, {0, 1, 1, 1, 1}, 1, box));
}

// Random locations on a coarse grid (many on one row, column, ray or
// distance) and in general position.
void random_locations(int n, bool coarse, unsigned seed, std::vector<double>& x, std::vector<double>& y,
                      std::vector<std::int32_t>& group)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(0.5, 99.5);
    x.assign(1, 0), y.assign(1, 0), group.assign(1, 0);
    for (int i = 0; i < n; ++i) {
        double px = u(random), py = u(random);
        // Rounding leaves 11 values per axis, 0.5 to 100.5, so 121 places. With 400 locations in
        // two groups, some in the same group must coincide.
        if (coarse)
            px = std::round(px / 10) * 10 + 0.5, py = std::round(py / 10) * 10 + 0.5;
        // Coordinates pass through single precision, so the doubles handed on hold float values.
        x.push_back(static_cast<float>(px)), y.push_back(static_cast<float>(py));
        group.push_back(1 + static_cast<std::int32_t>(random() % 3 == 0));
    }
}

TEST(VoronoiCell, TheBucketGridsCutEveryCellAsThePlainConstructionDoes)
{
    for (const bool coarse : {true, false}) {
        for (const int n : {60, 400}) {
            std::vector<double> x, y;
            std::vector<std::int32_t> group;
            random_locations(n, coarse, static_cast<unsigned>(n) + coarse, x, y, group);
            VoronoiCells cells(x, y, group);
            for (std::int32_t j = 1; j <= n; ++j)
                ASSERT_EQ(built_cell(cells, j, view_frame), reference_cell(x, y, group, j, view_frame))
                    << "location " << j << " of " << n << (coarse ? " on a grid" : "");
        }
    }
}

// The cells of `n` random locations against shapely's Voronoi diagram cut
// to the frame: equal areas and vertices within a millionth of the width.
void against_shapely(const test::TempFolder& folder, int n)
{
    std::vector<double> x, y;
    std::vector<std::int32_t> group;
    random_locations(n, false, 7u + static_cast<unsigned>(n), x, y, group);
    // The external diagram knows no groups, so all locations are put into group 1. Slot 0 keeps
    // its filler value.
    std::fill(group.begin() + 1, group.end(), 1);
    VoronoiCells cells(x, y, group);
    std::ofstream points(folder.file("points.txt")), ours(folder.file("cells.txt"));
    // Seventeen significant digits carry a double through text without loss.
    points.precision(17), ours.precision(17);
    for (std::int32_t j = 1; j <= n; ++j) {
        points << x[static_cast<std::size_t>(j)] << ' ' << y[static_cast<std::size_t>(j)] << '\n';
        VoronoiCell cell;
        cells.build(j, view_frame, 0, 0, cell);
        std::vector<double> cx, cy;
        cell.points(cx, cy);
        for (std::size_t k = 0; k < cx.size(); ++k)
            ours << (k ? " " : "") << cx[k] << ' ' << cy[k];
        // One line per cell, in location order, lets the script match cells[i] with point i.
        ours << '\n';
    }
    // Both files must be closed before the script reads them, or their last lines could still be
    // buffered.
    points.close(), ours.close();
    std::ofstream script(folder.file("check.py"));
    // The script finds each library cell by the point it contains, not by its position in the
    // result. Vertices may differ by 1e-6 * 101, about 0.0001, and areas by 101 times that, about
    // 0.01. Any mismatch makes the exit code 1.
    script << R"(import sys
from shapely.geometry import MultiPoint, Point, Polygon, box
from shapely.ops import voronoi_diagram
from shapely.strtree import STRtree
frame = box(-0.5, -0.5, 100.5, 100.5)
pts = [tuple(map(float, l.split())) for l in open(sys.argv[1])]
ours = []
for l in open(sys.argv[2]):
    v = list(map(float, l.split()))
    ours.append(Polygon(list(zip(v[0::2], v[1::2]))))
cells = [c.intersection(frame) for c in voronoi_diagram(MultiPoint(pts), envelope=frame).geoms]
tree = STRtree(cells)
tol = 1e-6 * 101
bad = 0
for i, p in enumerate(pts):
    c = [c for c in tree.query(Point(p)) if c.contains(Point(p))][0]
    o = ours[i]
    if abs(c.area - o.area) > tol * 101 or c.hausdorff_distance(o) > tol or not o.is_valid:
        bad += 1
        print(i + 1, c.area, o.area, c.hausdorff_distance(o))
print("bad", bad)
sys.exit(1 if bad else 0)
)";
    script.close();
    // Error output goes into the same file, so a Python traceback also shows up in the failure
    // message.
    const std::string command = "/usr/bin/python3 " + folder.file("check.py") + " " + folder.file("points.txt") + " " +
                                folder.file("cells.txt") + " > " + folder.file("out.txt") + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << test::read_file(folder.file("out.txt"));
}

TEST(VoronoiCell, CellsEqualShapelysDiagramCutToTheFrame)
{
    if (!test::python_module_present("shapely.ops"))
        GTEST_SKIP() << "shapely is not installed";
    test::TempFolder folder;
    against_shapely(folder, 200);
    against_shapely(folder, 2000);
}

} // namespace
} // namespace qv
