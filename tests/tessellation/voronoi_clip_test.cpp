// Cells cut to a ring group: by hand where a cell edge runs along an
// outline edge or crosses an island, and against GEOS for many locations.
#include "support/test_env.h"
#include "tessellation/voronoi_cell.h"
#include "tessellation/voronoi_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

namespace qv {
namespace {

// Tests the cutting of a cell to a ring group, where the first ring is the outline and the others
// are islands. The helpers build closed rings and add up the area of the returned pieces, relying
// on outlines running clockwise and islands anticlockwise. The first test compares piece counts
// and areas with values worked out by hand. The second builds real Voronoi cells for random
// locations, clips each one, writes the pieces to a text file and has a Python script compare them
// with an independent intersection.
Ring ring(std::vector<std::pair<double, double>> points)
{
    Ring r;
    // The first point is repeated at the end, which signed_area needs, as it adds no closing edge
    // of its own.
    points.push_back(points.front());
    for (const auto& [x, y] : points)
        r.x.push_back(x), r.y.push_back(y);
    return r;
}

double signed_area(const Ring& r)
{
    // Shoelace sum: positive for an anticlockwise ring and negative for a clockwise one. A unit
    // square run clockwise gives -1.
    double sum = 0;
    for (std::size_t i = 1; i < r.x.size(); ++i)
        sum += r.x[i - 1] * r.y[i] - r.x[i] * r.y[i - 1];
    return sum / 2;
}

// The area the pieces cover: outlines clockwise, islands anticlockwise.
double area_of(const std::vector<Piece>& pieces)
{
    double area = 0;
    for (const Piece& p : pieces) {
        // Subtracting turns the negative area of a clockwise outline into a gain and the positive
        // area of an island into a loss. A ring running the wrong way therefore spoils the total,
        // so direction is tested along with size.
        area -= signed_area(p.outline);
        for (const Ring& island : p.islands)
            area -= signed_area(island);
    }
    return area;
}

// A C open to the right around a notch at 60..100 x 40..60, clockwise.
const Ring c_shape = ring({{0, 0}, {0, 100}, {100, 100}, {100, 60}, {60, 60}, {60, 40}, {100, 40}, {100, 0}});

TEST(VoronoiClip, EdgesAlongTheOutlineAndCrossedIslandsGiveTheAreaInside)
{
    struct Case {
        const char* what;
        Ring cell;
        std::vector<Ring> group;
        std::size_t pieces;
        double area;
    };
    const Ring island = ring({{20, 20}, {40, 20}, {40, 40}, {20, 40}});   // anticlockwise
    const Ring crossing = ring({{50, 70}, {70, 70}, {70, 90}, {50, 90}}); // across x = 60
    // The notch removes y 40..60 from x = 60 on. The cell 60..110 x 30..70 keeps two strips of 40
    // x 10, together 800. Starting at x = 50 instead adds 10 x 40 = 400 and joins the strips into
    // one piece of 1200. In the crossing case, half of the island, 10 x 20 = 200, lies in the
    // cell.
    const Case cases[] = {
        {"cell on the notch's lines", ring({{60, 40}, {60, 60}, {110, 60}, {110, 40}}), {c_shape}, 0, 0},
        {"cell cut in two by the notch", ring({{60, 30}, {60, 70}, {110, 70}, {110, 30}}), {c_shape}, 2, 800},
        {"cell round the notch's end", ring({{50, 30}, {50, 70}, {110, 70}, {110, 30}}), {c_shape}, 1, 1200},
        {"whole cell holds an island", ring({{10, 10}, {10, 50}, {50, 50}, {50, 10}}), {c_shape, island}, 1, 1200},
        {"island across the cell's edge",
         ring({{60, 60}, {60, 100}, {100, 100}, {100, 60}}),
         {c_shape, crossing},
         1,
         1600 - 200},
        {"cell wholly inside", ring({{1, 1}, {1, 2}, {2, 2}, {2, 1}}), {c_shape}, 1, 1},
    };
    for (const Case& c : cases) {
        // The first vertex of every cell here is its lower left corner, so this small offset gives
        // a location just inside the cell.
        const std::vector<Piece> pieces = clip_cell(c.cell, c.group, c.cell.x[0] + 1e-3, c.cell.y[0] + 1e-3, 1e-9);
        EXPECT_EQ(pieces.size(), c.pieces) << c.what;
        EXPECT_NEAR(area_of(pieces), c.area, 1e-9) << c.what;
    }
}

// Locations in a C with two islands, on a half-unit grid so that many cell
// edges run along outline edges; each location's pieces against GEOS's
// intersection of shapely's Voronoi cell with the area.
void against_geos(const test::TempFolder& folder, int n)
{
    // The script below spells out the same three rings, so a change here has to be made there as
    // well.
    const std::vector<Ring> group{c_shape, ring({{20, 20}, {40, 20}, {40, 40}, {20, 40}}),
                                  ring({{20, 60}, {40, 80}, {20, 80}})};
    std::mt19937 random(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> u(0, 100);
    std::vector<double> x{0}, y{0};
    // Slot 0 is a filler, so the loop runs until the vector holds n + 1 entries.
    while (static_cast<int>(x.size()) <= n) {
        // Doubling, rounding and halving snaps to half units: 33.3 becomes 66.6, then 67, then
        // 33.5.
        const double px = std::round(u(random) * 2) / 2, py = std::round(u(random) * 2) / 2;
        bool inside = ring_holds(group[0], px, py);
        for (std::size_t r = 1; r < group.size(); ++r)
            inside = inside && !ring_holds(group[r], px, py);
        bool again = false;
        for (std::size_t k = 1; k < x.size(); ++k)
            again = again || (x[k] == px && y[k] == py);
        // Besides repeats and places outside the area, locations on x = 0, y = 0 and the notch's
        // lines are turned away, even where such a line runs on through the inside of the C.
        if (inside && !again && px > 0 && py > 0 && px != 60 && py != 40 && py != 60)
            x.push_back(px), y.push_back(py);
    }
    std::vector<std::int32_t> groups(x.size(), 1);
    groups[0] = 0;
    VoronoiCells cells(x, y, groups);
    std::ofstream points(folder.file("points.txt")), ours(folder.file("pieces.txt"));
    points.precision(17), ours.precision(17);
    std::vector<double> cx, cy;
    for (std::int32_t j = 1; j <= n; ++j) {
        const std::size_t js = static_cast<std::size_t>(j);
        points << x[js] << ' ' << y[js] << '\n';
        VoronoiCell cell;
        // The exact margin of the frame does not show in the result, because the area itself ends
        // at 0 and 100. The script can therefore use a frame of its own.
        cells.build(j, {0, 100, 0, 100}, 0.5, 0.5, cell);
        cell.points(cx, cy);
        // A cell may fall into several pieces. Each gets a line starting with the location's
        // number, by which the script gathers them again.
        for (const Piece& piece : clip_cell(Ring{cx, cy}, group, x[js], y[js], 1e-7)) {
            ours << j;
            // This loop runs once, for the outline. It must come first, since the script takes the
            // first ring as the shell and the rest as holes.
            for (const Ring* r = &piece.outline; r; r = nullptr) {
                ours << '|';
                for (std::size_t k = 0; k < r->x.size(); ++k)
                    ours << r->x[k] << ' ' << r->y[k] << ' ';
            }
            for (const Ring& island : piece.islands) {
                ours << '|';
                for (std::size_t k = 0; k < island.x.size(); ++k)
                    ours << island.x[k] << ' ' << island.y[k] << ' ';
            }
            ours << '\n';
        }
    }
    points.close(), ours.close();
    std::ofstream script(folder.file("check.py"));
    // Where a cell merely touches the area along an edge or at a corner, the intersection also
    // yields lines or points, so parts without area are dropped before comparing. Each piece must
    // be valid, the number of pieces must match, areas may differ by 0.01 and shapes by 0.0001.
    script << R"(import sys
import warnings
warnings.simplefilter("ignore")
from shapely.geometry import MultiPoint, Point, Polygon, box
from shapely.ops import voronoi_diagram, unary_union
from shapely.strtree import STRtree
area = Polygon([(0,0),(0,100),(100,100),(100,60),(60,60),(60,40),(100,40),(100,0)],
               [[(20,20),(40,20),(40,40),(20,40)], [(20,60),(40,80),(20,80)]])
frame = box(-0.25, -0.25, 100.25, 100.25)
pts = [tuple(map(float, l.split())) for l in open(sys.argv[1])]
ours = {}
for l in open(sys.argv[2]):
    parts = l.strip().split('|')
    rings = []
    for p in parts[1:]:
        v = list(map(float, p.split()))
        rings.append(list(zip(v[0::2], v[1::2])))
    ours.setdefault(int(parts[0]), []).append(Polygon(rings[0], rings[1:]))
cells = list(voronoi_diagram(MultiPoint(pts), envelope=frame).geoms)
tree = STRtree(cells)
bad = 0
for i, p in enumerate(pts):
    c = [c for c in tree.query(Point(p)) if c.contains(Point(p))][0].intersection(area)
    polygons = [g for g in getattr(c, 'geoms', [c]) if g.area > 0]
    c = unary_union(polygons)
    pieces = ours.get(i + 1, [])
    o = unary_union(pieces) if pieces else Polygon()
    if any(not q.is_valid for q in pieces) or abs(c.area - o.area) > 1e-6 * 100 * 100 \
            or c.hausdorff_distance(o) > 1e-6 * 100 or len(pieces) != len(getattr(c, 'geoms', [c])):
        bad += 1
        print(i + 1, p, c.area, o.area, len(pieces), c.wkt[:200])
print("bad", bad)
sys.exit(1 if bad else 0)
)";
    script.close();
    const std::string command = "/usr/bin/python3 " + folder.file("check.py") + " " + folder.file("points.txt") + " " +
                                folder.file("pieces.txt") + " > " + folder.file("out.txt") + " 2>&1";
    // The script prints a line for each mismatch, so the message is limited to the first 3000
    // characters.
    EXPECT_EQ(std::system(command.c_str()), 0) << test::read_file(folder.file("out.txt")).substr(0, 3000);
}

TEST(VoronoiClip, PiecesEqualGeosIntersectionsOfTheCellsWithTheArea)
{
    if (!test::python_module_present("shapely.ops"))
        GTEST_SKIP() << "shapely is not installed";
    test::TempFolder folder;
    against_geos(folder, 200);
    // The number of locations is also the seed, so the larger run draws from a different random
    // sequence.
    against_geos(folder, 2000);
}

} // namespace
} // namespace qv
