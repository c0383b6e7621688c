// Our results against an independent implementation (python3-shapely and
// the GEOS library it loads, through shapely's public interface only; skipped
// when absent): the polygon of 10,000 random points on a generated map with a
// lake and an island, and the inscribed circles of generated polygons with
// holes, which may never be larger than the maximum inscribed circle shapely
// finds within its tolerance.
#include "fixture.h"
#include "geometry/incircle.h"
#include "geometry/pointtools.h"
#include "shell/numtext.h"
#include "support/test_env.h"
#include "tables/quorsave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace qv {
namespace {

using Ring = std::vector<std::pair<double, double>>;
// A polygon as both sides of the comparison get it. At least one ring is required, and rings are
// kept open: the first point is not repeated at the end, because bna_of adds the closing point
// itself.
struct Shape {
    // The label is the key by which results are matched. It must hold no quote, semicolon or
    // blank, since these separate fields in the BNA text, in shapes.txt and in the script's
    // output.
    std::string label;
    std::vector<Ring> rings; // the outline, then its holes
};

// A small deterministic generator of its own, so the map never changes.
struct Lcg {
    // The seed is given by aggregate initialization, as in Lcg{41}, and the same seed yields the
    // same sequence on each run.
    std::uint64_t state;
    double next()
    {
        // The product is meant to overflow: unsigned arithmetic wraps modulo 2^64, which the
        // language defines.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Dropping 11 bits leaves 53, as many as a double holds exactly. Dividing by 2^53 =
        // 9007199254740992 gives a value from 0 up to but not including 1.
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    }
};

// Nine significant digits are enough to bring a single precision value back unchanged, so the
// script reads the same position the program gets. The longest such text is well under 32
// characters.
std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// BNA records: the outline closed, each hole closed, then back through the
// hole starts to the outline's start.
std::string bna_of(const std::vector<Shape>& shapes)
{
    std::string text;
    for (const Shape& s : shapes) {
        std::vector<std::pair<double, double>> points;
        for (const Ring& r : s.rings) {
            points.insert(points.end(), r.begin(), r.end());
            points.push_back(r.front());
        }
        // After the last hole is closed the path already stands at that hole's start, so the way
        // back begins one ring earlier. With an outline and two holes it adds the first hole's
        // start, then the outline's. An outline of 12 points with holes of 4 and 3 gives 13 + 5 +
        // 4 + 2 = 24 points. A shape without holes adds nothing here.
        for (std::size_t i = s.rings.size() - 1; i-- > 0;)
            points.push_back(s.rings[i].front());
        // The point count stands in the record's header, so it is written only after the closing
        // and returning points have been added.
        text += "\"" + s.label + "\",\"x\"," + std::to_string(points.size()) + "\r\n";
        for (const auto& [x, y] : points)
            text += number(x) + "," + number(y) + "\r\n";
    }
    return text;
}

// One line per shape for the script: label;x y,x y|x y,... (rings by "|").
std::string shapes_file(const std::vector<Shape>& shapes)
{
    // Rings are written open because shapely closes them itself. Their order matters: the script
    // takes the first as the shell and the others as holes.
    std::string text;
    for (const Shape& s : shapes) {
        text += s.label + ";";
        for (std::size_t r = 0; r < s.rings.size(); ++r) {
            if (r > 0)
                text += "|";
            for (std::size_t i = 0; i < s.rings[r].size(); ++i)
                text += (i ? "," : "") + number(s.rings[r][i].first) + " " + number(s.rings[r][i].second);
        }
        text += "\n";
    }
    return text;
}

// Runs the script with its output sent to a file in the test's folder and returns that output line
// by line. A nonzero exit gives an empty list, which the callers catch by comparing sizes before
// they index it.
std::vector<std::string> run_script(const test::TempFolder& folder, const std::string& script)
{
    test::write_file(folder.file("oracle.py"), script);
    const std::string out = folder.file("oracle.out");
    const std::string command = "/usr/bin/python3 " + folder.file("oracle.py") + " > " + out;
    if (std::system(command.c_str()) != 0)
        return {};
    std::vector<std::string> lines;
    std::istringstream in(test::read_file(out));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Expects base to be set already and leaves shapes as a list of (label, Polygon) pairs in the
// order of the file. The scripts of both tests are appended to it.
const char* read_shapes = "from shapely.geometry import Polygon, Point\n"
                          "shapes = []\n"
                          "for line in open(base + 'shapes.txt'):\n"
                          "    label, rings = line.rstrip('\\n').split(';')\n"
                          "    rs = [[tuple(map(float, p.split())) for p in r.split(',')] for r in rings.split('|')]\n"
                          "    shapes.append((label, Polygon(rs[0], rs[1:])))\n";

class Oracle : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before the program's own set-up is started, and the test
        // body is then not run.
        if (!test::python_module_present("shapely.geometry"))
            GTEST_SKIP() << "python3-shapely is not installed";
        ProgramTest::SetUp();
    }
    // Sets base before the reader uses it. The trailing slash is needed because the scripts simply
    // join file names to it.
    std::string script_head() const { return "base = '" + workspace.str() + "/'\n" + read_shapes; }
};

TEST_F(Oracle, RandomPointsFindTheSamePolygonsAsShapely)
{
    // A jittered grid of 8 x 8 cells sharing their corners; one cell with a
    // lake, one whose lake holds an island of its own.
    constexpr int n = 8;
    Lcg random{41};
    // The 64 cells take their corners from one table of 9 x 9 points. Neighbours therefore share
    // exact edges, with no gap or overlap in which two answers could both be right.
    std::vector<std::vector<std::pair<double, double>>> corner(n + 1, std::vector<std::pair<double, double>>(n + 1));
    // The shift is a multiple of 0.25 between -20 and 20: a random 0.75 gives 0.25 * 160 = 40, and
    // 40 / 4 = 10. Quarters are exact in binary and in the text, so both sides see the same
    // corners. The braces fix the order of the two draws, x before y.
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
            corner[i][j] = {i * 100 + std::round((random.next() - 0.5) * 160) / 4,
                            j * 100 + std::round((random.next() - 0.5) * 160) / 4};
    std::vector<Shape> shapes;
    const auto square = [](double cx, double cy, double h) {
        return Ring{{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}};
    };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            Shape s{"C" + std::to_string(i) + "_" + std::to_string(j),
                    {{corner[i][j], corner[i + 1][j], corner[i + 1][j + 1], corner[i][j + 1]}}};
            // The lake reaches 15 from the cell's middle, from 35 to 65 within the cell, while
            // corners move by at most 20, so it stays inside. In cell (5,5) it spans 535 to 565
            // and leaves room for the island from 542 to 558.
            if ((i == 2 && j == 3) || (i == 5 && j == 5))
                s.rings.push_back(square(i * 100 + 50, j * 100 + 50, 15));
            shapes.push_back(s);
        }
    }
    shapes.push_back({"Island", {square(550, 550, 8)}});
    test::polygon_map(workspace, bna_of(shapes));
    test::write_file(workspace.file("shapes.txt"), shapes_file(shapes));

    std::vector<std::pair<double, double>> points;
    std::string points_text;
    for (int k = 0; k < 10000; ++k) {
        // The range -20 to 820 goes 20 beyond the grid's 0 to 800, so that some points miss the
        // map. Narrowing to float happens before the value is stored, so the table and points.txt
        // get the same number.
        const auto x = static_cast<float>(-20 + 840 * random.next());
        const auto y = static_cast<float>(-20 + 840 * random.next());
        points.emplace_back(x, y);
        points_text += number(x) + " " + number(y) + "\n";
    }
    test::location_table(workspace.file("ORIGS001.DBF"), points);
    test::write_file(workspace.file("points.txt"), points_text);
    test::open_file(open_title::map, workspace.file("regions.006"));
    test::open_file(open_title::origin, workspace.file("ORIGS001.DBF"));
    ASSERT_EQ(shell.abort_flag, 0);
    ui.queue_form("QuorSave", [](ModalForm& f) { static_cast<QuorSaveForm&>(f).Command1_Click(); });
    CreaPIP_Go(5);
    ASSERT_EQ(shell.abort_flag, 0);
    const std::vector<std::string> ours = test::column(workspace.file("ORIGS001.DBF"), "PIPLABEL1");

    // shapely's contains is false on a boundary, whereas PIP_proc assigns some boundary points to
    // an area. The comparison therefore relies on these seeded points not lying on an edge. The
    // shapes do not overlap, so taking the first hit loses nothing.
    const std::vector<std::string> theirs =
        run_script(workspace, script_head() + "for line in open(base + 'points.txt'):\n"
                                              "    p = Point(*map(float, line.split()))\n"
                                              "    hits = [l for l, s in shapes if s.contains(p)]\n"
                                              "    print(hits[0] if hits else 'No Allocation')\n");
    // A script that failed gives an empty list and stops the test here, before the loop indexes
    // theirs.
    ASSERT_EQ(theirs.size(), points.size());
    ASSERT_EQ(ours.size(), points.size());
    int lakes = 0, islands = 0, outside = 0;
    for (std::size_t k = 0; k < points.size(); ++k) {
        EXPECT_EQ(ours[k], theirs[k]) << "point " << points[k].first << "," << points[k].second;
        // The window is the unshifted square of cell (2,3). Cells meet without gaps there, so an
        // unallocated point inside it can only be in that cell's lake.
        lakes += theirs[k] == "No Allocation" && points[k].first > 200 && points[k].first < 300 &&
                 points[k].second > 300 && points[k].second < 400;
        islands += theirs[k] == "Island";
        // Counts each unallocated point, lake points included, which is why the check below
        // compares it with lakes and not with zero.
        outside += theirs[k] == "No Allocation";
    }
    EXPECT_GT(lakes, 0) << "some points fall in the lake";
    EXPECT_GT(islands, 0) << "some on the island";
    EXPECT_GT(outside, lakes) << "some outside the map";
}

TEST_F(Oracle, InscribedCirclesNeverExceedGeosMaximumInscribedCircle)
{
    Lcg random{7};
    std::vector<Shape> shapes;
    for (int k = 0; k < 12; ++k) {
        // Twelve shapes stand in four columns and three rows, 300 apart; k = 7 is at (900,300).
        // They reach about 100 from their centres, so they do not touch.
        const double cx = 300.0 * (k % 4), cy = 300.0 * (k / 4);
        Ring outline;
        for (int a = 0; a < 12; ++a) {
            // The vertices go round the centre in steps of 30 degrees at distances from 60 to 100,
            // so the outline is irregular but cannot cross itself.
            const double angle = a * 3.14159265358979 / 6, r = 60 + 40 * random.next();
            outline.emplace_back(std::round(cx + r * std::cos(angle)), std::round(cy + r * std::sin(angle)));
        }
        // The square hole lies beside the centre, so the largest circle has to avoid it. Its
        // farthest corner is about 36 from the centre and that of the triangle below about 42,
        // while the outline's edges stay more than 50 away.
        Shape s{"G" + std::to_string(k),
                {outline, {{cx + 15, cy - 10}, {cx + 35, cy - 10}, {cx + 35, cy + 10}, {cx + 15, cy + 10}}}};
        // Odd shapes get a second hole, which also tests the way back through several hole starts
        // in bna_of.
        if (k % 2)
            s.rings.push_back({{cx - 30, cy - 30}, {cx - 10, cy - 30}, {cx - 20, cy - 12}});
        shapes.push_back(s);
    }
    test::polygon_map(workspace, bna_of(shapes));
    test::write_file(workspace.file("shapes.txt"), shapes_file(shapes));
    test::open_file(open_title::map, workspace.file("regions.006"));
    ASSERT_EQ(shell.abort_flag, 0);
    shell.command_line = "/FIX 7";
    // OK is clicked without choosing an option, so the run uses the one the dialog opens on, 300
    // trials.
    ui.queue_form("qrvCircIN", [](ModalForm& f) { static_cast<QrvCircINForm&>(f).CbOK_Click(); });
    ui.queue_file(workspace.file("CIRC0001.DBF"));
    CreaPIP_Go(0);
    ASSERT_EQ(shell.abort_flag, 0);
    const std::vector<std::string> labels = test::column(workspace.file("CIRC0001.DBF"), "LABEL");
    const std::vector<std::string> radii = test::column(workspace.file("CIRC0001.DBF"), "RADIUS");

    // The script gets the same value that the comparison allows for: shapely may stop its search
    // this far from the best centre.
    constexpr double tolerance = 0.05;
    const std::vector<std::string> theirs =
        run_script(workspace, script_head() + "tolerance = " + number(tolerance) +
                                  "\n"
                                  // The circle itself where shapely has it (2.0 on); before that
                                  // the pole of inaccessibility, whose distance to the boundary
                                  // is the radius.
                                  "try:\n"
                                  "    from shapely import maximum_inscribed_circle\n"
                                  "    def radius(s): return maximum_inscribed_circle(s, tolerance).length\n"
                                  "except ImportError:\n"
                                  "    from shapely.ops import polylabel\n"
                                  "    def radius(s): return s.boundary.distance(polylabel(s, tolerance))\n"
                                  "for label, s in shapes:\n"
                                  "    print(label, radius(s))\n");
    ASSERT_EQ(theirs.size(), shapes.size());
    ASSERT_EQ(labels.size(), shapes.size());
    for (const std::string& line : theirs) {
        std::istringstream in(line);
        std::string label;
        double radius = 0;
        in >> label >> radius;
        // Rows are matched by label because the table need not follow the order of the shapes. A
        // label that is not found gives labels.size(), which the next check stops before it is
        // used as an index.
        const auto at = std::find(labels.begin(), labels.end(), label) - labels.begin();
        ASSERT_LT(static_cast<std::size_t>(at), labels.size()) << label;
        const float ours = text2single(radii[static_cast<std::size_t>(at)]);
        // A true inscribed circle cannot exceed the maximum, so the slack covers shapely's
        // tolerance and 1e-4 for rounding. The lower bound keeps a search that returns tiny
        // circles from passing.
        EXPECT_LE(ours, radius + tolerance + 1e-4) << label;
        EXPECT_GE(ours, 0.8 * radius) << label << ": 300 trials come near";
    }
}

} // namespace
} // namespace qv
