// Merged areas against an independent implementation (python3-shapely and
// the GEOS library it loads; skipped when absent): a generated grid of
// cells in a few values, dissolved, must cover per value exactly the union
// of its cells, and its rings must trace exactly the union's boundary.
#include "dissolve/dissolve.h"
#include "platform/outputpass.h"

#include "flowstats/state.h"
#include "geometry/fixture.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace qv {
namespace {

// Takes the cells file and the dissolved BNA file, and prints per value: the value, its record
// count, the area where the two coverings differ and the length where their boundaries differ. A
// record lists its outline, then each embedded ring followed by a return to the outline's start.
// With an outline at points 0 to 4 and a ring at 5 to 9, point 10 is that return, so the next ring
// starts at 9 + 2 = 11. Symmetric difference makes an embedded ring cut a hole in the outline
// around it.
constexpr const char* oracle = R"(import sys
from shapely.geometry import LineString, Polygon, box
from shapely.ops import unary_union
from shapely.validation import make_valid

def rings_of(pts):
    # The outline, then each embedded ring followed by the outline's start.
    m = next(k for k in range(1, len(pts)) if pts[k] == pts[0])
    rings, s = [pts[:m + 1]], m + 1
    while s < len(pts):
        k = next(k for k in range(s + 1, len(pts)) if pts[k] == pts[s])
        rings.append(pts[s:k + 1])
        s = k + 2
    return rings

cells, groups = {}, {}
for line in open(sys.argv[1]):
    v, x, y = line.split()
    cells.setdefault(v, []).append(box(float(x), float(y), float(x) + 1, float(y) + 1))
lines = open(sys.argv[2]).read().split('\n')
i = 0
while i < len(lines) and lines[i].strip():
    label, n = lines[i].strip().rsplit(',', 1)
    pts = [tuple(map(float, l.split(','))) for l in lines[i + 1:i + 1 + int(n)]]
    i += 1 + int(n)
    rings = rings_of(pts)
    region = make_valid(Polygon(rings[0]))
    for r in rings[1:]:
        region = region.symmetric_difference(make_valid(Polygon(r)))
    groups.setdefault(label.strip('"'), []).append((region, rings))
for v, shapes in sorted(groups.items()):
    union = unary_union(cells[v])
    ours = unary_union([s for s, _ in shapes])
    edges = unary_union([LineString(r) for _, rs in shapes for r in rs])
    print(v, len(shapes), ours.symmetric_difference(union).area, edges.symmetric_difference(union.boundary).length)
)";

class DissolveGrid : public test::ProgramTest {};

TEST_F(DissolveGrid, GroupsMatchTheUnionOfTheirCells)
{
    if (!test::python_module_present("shapely.ops"))
        GTEST_SKIP() << "python3-shapely is not installed";
    constexpr int n = 12;
    // A fixed seed gives the same grid on each run, which the count of four groups at the end
    // relies on.
    std::uint64_t state = 47;
    // Unsigned arithmetic wraps at 64 bits by definition. The shift keeps the top 31 bits, so the
    // result fits an int, is never negative and can go straight into a remainder.
    const auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>(state >> 33);
    };
    // Runs of one value, with holes and enclosed cells of other values.
    std::vector<std::string> value(n * n);
    std::string bna, cells;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int k = y * n + x;
            // Two draws in three copy the left neighbour; otherwise half copy the cell one row
            // back, and the rest draw a fresh letter from a to d. Both neighbours are already
            // filled because k rises row by row.
            value[k] = x > 0 && next() % 3 != 0   ? value[k - 1]
                       : y > 0 && next() % 2 == 0 ? value[k - n]
                                                  : std::string(1, static_cast<char>('a' + next() % 4));
            const std::string x0 = std::to_string(x), x1 = std::to_string(x + 1);
            const std::string y0 = std::to_string(y), y1 = std::to_string(y + 1);
            // A closed square of five points, the first repeated. Cell x = 1, y = 1 has k = 13 and
            // becomes "C1013", running from 1,1 round to 1,1.
            bna += "\"C" + std::to_string(1000 + k) + "\",\"\",5\r\n" + x0 + "," + y0 + "\r\n" + x1 + "," + y0 +
                   "\r\n" + x1 + "," + y1 + "\r\n" + x0 + "," + y1 + "\r\n" + x0 + "," + y0 + "\r\n";
            cells += value[k] + " " + x0 + " " + y0 + "\n";
        }
    test::polygon_map(workspace, bna);
    {
        mapfile_open(workspace.file("regions.006"), mapfile_mode::read);
        const HeldRewrite w_as_another_program(workspace.file("REGIONS1.DBF"));
        dbase::TableWriter w(workspace.file("REGIONS1.DBF"),
                             {dbase::character_field("LABEL", 32), dbase::character_field("V", 10)});
        // Areas count from 1 and the rows follow their order. The value is found through the
        // label, "C1013" giving index 13, so nothing here depends on areas keeping the order of
        // the input.
        for (std::int32_t a = 1; a <= member_record_count(mapfile_number::areas); ++a) {
            const std::string label = trim_blanks(area_get(a).label);
            w.append({label, value[static_cast<std::size_t>(std::stoi(label.substr(1)) - 1000)]});
        }
        mapfile_close();
        w.commit();
    }
    test::open_file(open_title::map, workspace.file("regions.006"));
    // The dissolve takes its command, field and output path from these globals, so they must be
    // set before the call.
    shell.current_command = "boundaries";
    flowstats.attribute_field = "V";
    shell.result_file_path = workspace.file("grid.bna");
    dissolve_effe();
    ASSERT_EQ(shell.abort_flag, 0);
    test::write_file(workspace.file("cells.txt"), cells);
    test::write_file(workspace.file("oracle.py"), oracle);
    const std::string out = workspace.file("oracle.txt");
    // A Python exception ends the script with a nonzero status and fails here. That includes a
    // dissolved value that no cell has, which the lookup in cells rejects.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + workspace.file("oracle.py") + " " + workspace.file("cells.txt") + " " +
                           workspace.file("grid.bna") + " > " + out)
                              .c_str()),
              0);
    std::istringstream lines(test::read_file(out));
    std::string v;
    int records = 0, groups = 0;
    double area_off = 0, boundary_off = 0;
    while (lines >> v >> records >> area_off >> boundary_off) {
        ++groups;
        // Cells have unit area, so one cell in the wrong group would give a difference near 1, far
        // above this rounding allowance.
        EXPECT_LT(area_off, 1e-9) << "value " << v;
        EXPECT_LT(boundary_off, 1e-9) << "value " << v;
        EXPECT_GT(records, 0);
    }
    // The script prints only values found in the dissolved file, so a value lost altogether shows
    // up in this count alone.
    EXPECT_EQ(groups, 4);
}

} // namespace
} // namespace qv
