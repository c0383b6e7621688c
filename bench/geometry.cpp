// The geometric tools on the polygon benchmarks' map (100 x 100 cells of
// 100 vertices): 100,000 random points matched to their cells, and every
// cell's inscribed circle at 300 trials. Each reports, when python3-shapely
// is installed, the time of the same work there (prepared polygons in an
// STRtree; GEOS's maximum inscribed circle) and our ratio to it.
#include "bench_support.h"
#include "bna/polygonmap.h"
#include "geometry/incircle.h"
#include "geometry/pip.h"
#include "geometry/state.h"
#include "mapfiles/openfile.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "shell/text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Times point matching and inscribed circles on one grid map, and runs comparable work in Python
// on the same coordinates. Each benchmark has open_cells build and open the map in its own folder,
// then loops over the program's computation. Afterwards python_seconds runs a script in that
// folder, which reads the cells from the BNA text left there by open_cells. The map must therefore
// be opened before either side can work.
constexpr int point_count = 100000;

// Relies on `base`, which python_seconds writes ahead of it. Each cell is a header line ending in
// its vertex count, followed by that many coordinate lines, so the reader steps n + 1 lines at a
// time: 101 for a count of 100. It stops at an empty line or at the end of the text.
const char* read_cells =
    "from shapely.geometry import Polygon, Point\n"
    "import time, ctypes\n"
    "polys = []\n"
    "lines = open(base + 'cells.bna').read().splitlines()\n"
    "i = 0\n"
    "while i < len(lines) and lines[i]:\n"
    "    n = int(lines[i].rsplit(',', 1)[1])\n"
    "    polys.append(Polygon([tuple(map(float, l.split(','))) for l in lines[i + 1:i + 1 + n]]))\n"
    "    i += n + 1\n";

// Seconds the script prints, or -1 without shapely.
double python_seconds(const qv::bench::BenchFolder& folder, const std::string& body)
{
    // A trial import comes first, so a machine without the library gives -1 in the report and the
    // benchmark still finishes.
    if (std::system("/usr/bin/python3 -c 'import shapely.geometry' >/dev/null 2>&1") != 0)
        return -1;
    const std::string script = folder.file("timing.py"), out = folder.file("timing.out");
    // The body must print its own elapsed time. Starting Python and reading the cells then stay
    // out of the figure, as the body starts its clock after them.
    std::ofstream(script) << "base = '" << folder.str() << "/'\n" << read_cells << body;
    if (std::system(("/usr/bin/python3 " + script + " > " + out).c_str()) != 0)
        return -1;
    double seconds = -1;
    std::ifstream(out) >> seconds;
    return seconds;
}

// The map converted once into `folder` and opened.
void open_cells(qv::ScriptedUi& ui, const qv::bench::BenchFolder& folder)
{
    qv::bench::program_reset(ui, folder);
    const std::string bna = folder.file("cells.bna");
    // Converts only when the folder has no readable cells.006 yet. The program is reset again
    // afterwards, so the opening below does not start from state the conversion left.
    if (!std::ifstream(folder.file("cells.006"))) {
        qv::bench::write_polygon_grid(bna);
        std::string in = bna, out = folder.file("cells.006");
        qv::BNA2QV_polygon_effe(in, out);
        qv::bench::program_reset(ui, folder);
    }
    qv::shell.current_command = qv::to_lower(qv::open_title::map);
    qv::shell.input_dataset_name = folder.file("cells.006");
    qv::openfile_effe();
}

void BM_PointInPolygon(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("pip");
    qv::ScriptedUi ui;
    open_cells(ui, folder);
    std::mt19937 random(41);
    std::uniform_real_distribution<double> x_of(249900, 260100), y_of(459900, 470100);
    // One element more than the points, because points are numbered from 1 and element 0 stays
    // unused; ring and area below follow the same numbering.
    std::vector<double> x(point_count + 1), y(point_count + 1);
    std::string points;
    for (int l = 1; l <= point_count; ++l) {
        // Rounding to float gives both sides equal coordinates. Floats of this size are multiples
        // of 1/64 or 1/32, which the six decimals of to_string write out exactly.
        x[l] = static_cast<float>(x_of(random)), y[l] = static_cast<float>(y_of(random));
        points += std::to_string(x[l]) + " " + std::to_string(y[l]) + "\n";
    }
    std::ofstream(folder.file("points.txt")) << points;
    std::int32_t matched = 0;
    for (auto _ : state) {
        std::vector<std::int32_t> ring(point_count + 1), area(point_count + 1);
        // Selects the Iorder index before the matching starts; this and the allocation of the two
        // result arrays are part of the measured time.
        qv::rc_table.set_index(qv::RcIndex::Iorder);
        qv::PIP_proc(ring, area, x, y, point_count);
        // Cleared for each pass, so the counter shows the matches of one pass and not the sum of
        // three.
        matched = 0;
        for (int l = 1; l <= point_count; ++l)
            matched += area[l] > 0;
    }
    state.counters["points"] = point_count;
    state.counters["matched"] = matched;
    state.counters["points_per_second"] = benchmark::Counter(
        static_cast<double>(point_count) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The tree narrows each point to candidate cells, and the prepared polygon decides, stopping
    // at the first hit. Prepared polygons are looked up by object identity, so the query has to
    // return the very objects in `polys`. Points and tree are built before the clock starts.
    const double shapely = python_seconds(folder, "from shapely.strtree import STRtree\n"
                                                  "from shapely.prepared import prep\n"
                                                  "tree = STRtree(polys)\n"
                                                  "prepared = {id(p): prep(p) for p in polys}\n"
                                                  "pts = [Point(*map(float, l.split())) for l in open(base + "
                                                  "'points.txt')]\n"
                                                  "t = time.perf_counter()\n"
                                                  "for p in pts:\n"
                                                  "    for c in tree.query(p):\n"
                                                  "        if prepared[id(c)].contains(p):\n"
                                                  "            break\n"
                                                  "print(time.perf_counter() - t)\n");
    state.counters["shapely_seconds"] = shapely;
}
BENCHMARK(BM_PointInPolygon)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InscribedCircles(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("incircle");
    qv::ScriptedUi ui;
    open_cells(ui, folder);
    // These settings follow open_cells because that call runs program_reset.
    qv::shell.command_line = "/FIX 7";
    qv::geometry.geom_option = 300;
    qv::shell.result_file_path = folder.file("CIRC0001.DBF");
    for (auto _ : state) {
        qv::InCirc_effe();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the inscribed circles failed");
    }
    state.counters["polygons"] = 10000;
    state.counters["polygons_per_second"] =
        benchmark::Counter(10000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The ctypes result type has to be declared, since the default is a C int and would cut a
    // 64-bit pointer. Each circle is destroyed as soon as it is made, and that is included in the
    // time. The 0.01 is the tolerance at which GEOS stops refining, so the two sides end their
    // search by different rules.
    const double geos = python_seconds(folder, "from shapely.geos import lgeos\n"
                                               "f = lgeos._lgeos.GEOSMaximumInscribedCircle_r\n"
                                               "f.restype = ctypes.c_void_p\n"
                                               "f.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_double]\n"
                                               "t = time.perf_counter()\n"
                                               "for p in polys:\n"
                                               "    lgeos.GEOSGeom_destroy(f(lgeos.geos_handle, p._geom, 0.01))\n"
                                               "print(time.perf_counter() - t)\n");
    state.counters["geos_seconds"] = geos;
}
BENCHMARK(BM_InscribedCircles)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
