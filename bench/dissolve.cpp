// Dissolve and generalise on topology in memory: a grid of 100 x 100 unit
// cells merged into 100 groups of 10 x 10 cells, and one edge of 1,000,000
// vertices simplified by Douglas-Peucker at a small tolerance. Each reports,
// when python3-shapely is installed, the time of the same work there
// (unary_union of each group's cells; simplify of the line, which measures
// to segments rather than to lines) and our ratio to it.
#include "bench_support.h"
#include "dissolve/merge.h"
#include "dissolve/simplify.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

namespace {

// Runs `body` as a Python script in the folder and returns the first number it prints, taken as
// seconds. The result is -1 when the modules cannot be imported, the script fails or it prints
// nothing, so callers use it only when it is above 0.
double python_seconds(const qv::bench::BenchFolder& folder, const std::string& body)
{
    if (std::system("/usr/bin/python3 -c 'import shapely.ops, numpy' >/dev/null 2>&1") != 0)
        return -1;
    const std::string script = folder.file("timing.py"), out = folder.file("timing.out");
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before Python starts. The lines put in front give `body` its time and numpy modules and
    // the folder as `base`.
    std::ofstream(script) << "import time, numpy\nbase = '" << folder.str() << "/'\n" << body;
    if (std::system(("/usr/bin/python3 " + script + " > " + out).c_str()) != 0)
        return -1;
    double seconds = -1;
    // Reads one number; the vertex count that the simplify script prints after its time is left
    // unread.
    std::ifstream(out) >> seconds;
    return seconds;
}

// The blocks of 10, the 100 group texts and the Python script's ranges are written for this value
// and have to change with it.
constexpr int side = 100;

// Cell (x, y) is area y * side + x + 1, its group the 10 x 10 block.
void grid(qv::AreaTopology& t, std::vector<std::int32_t>& groups, std::vector<std::string>& texts)
{
    // Slot 0 of each list is a filler, so numbering starts at 1. Edges need this: a negative
    // number means the edge walked backwards, and 0 could carry no sign.
    t.x.assign(1, 0), t.y.assign(1, 0), t.edges.assign(1, {0, 0}), t.areas.assign(1, {});
    // Adds a straight edge with two points of its own and returns its number. The first call makes
    // the points 1 and 2 and returns edge 1; neighbouring edges repeat coordinates rather than
    // share points.
    const auto edge = [&](float x0, float y0, float x1, float y1) {
        t.x.push_back(x0), t.y.push_back(y0), t.x.push_back(x1), t.y.push_back(y1);
        const auto n = static_cast<std::int32_t>(t.x.size()) - 1;
        t.edges.push_back({n - 1, n});
        return static_cast<std::int32_t>(t.edges.size()) - 1;
    };
    // There are 101 grid lines each way with 100 unit edges on each, 10,100 per direction.
    std::vector<std::int32_t> h((side + 1) * side), v((side + 1) * side);
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x < side; ++x) {
            h[y * side + x] = edge(float(x), float(y), float(x + 1), float(y));
            v[y * side + x] = edge(float(y), float(x), float(y), float(x + 1)); // the vertical at x = y, rows x
        }
    // v index: column c, row r -> v[c * side + r].
    groups.assign(1, 0);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Walks the cell up its left side, along the top, then down the right side and back
            // along the bottom, the last two against their stored direction. Edges are made in h,
            // v pairs, so cell (0, 0) becomes {2, 201, -202, -1}. A neighbour uses the same edge
            // with the opposite sign, which marks it as shared.
            t.areas.push_back({v[x * side + y], h[(y + 1) * side + x], -v[(x + 1) * side + y], -h[y * side + x]});
            // Cell (37, 52) is area 5238 and falls in group 5 * 10 + 3 + 1 = 54.
            groups.push_back((y / 10) * 10 + x / 10 + 1);
        }
    texts.assign(101, "");
    for (int g = 1; g <= 100; ++g)
        texts[static_cast<std::size_t>(g)] = "G" + std::to_string(g);
}

// Keeps its own sum of seconds around the dissolve call, because the ratio needs a time the
// library does not hand back. The Python run comes after the loop and so stays out of the
// library's timing.
void BM_DissolveGrid(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("dissolve");
    qv::AreaTopology t;
    std::vector<std::int32_t> groups;
    std::vector<std::string> texts;
    grid(t, groups, texts);
    // One flag per entry of t.areas, the filler at 0 included, so that area numbers index it
    // directly.
    const std::vector<char> all(t.areas.size(), 1);
    double seconds = 0;
    std::size_t records = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const qv::BoundaryResult r = qv::dissolve_boundaries(t, all, groups, texts);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        records = r.records.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["cells"] = side * side;
    state.counters["records"] = static_cast<double>(records);
    // The boxes are built and grouped before the script starts its clock, so it times the unions
    // alone, as the loop above times the dissolve alone.
    const double shapely = python_seconds(folder, "from shapely.geometry import box\n"
                                                  "from shapely.ops import unary_union\n"
                                                  "groups = {}\n"
                                                  "for y in range(100):\n"
                                                  "    for x in range(100):\n"
                                                  "        groups.setdefault((y // 10, x // 10), []).append("
                                                  "box(x, y, x + 1, y + 1))\n"
                                                  "t = time.perf_counter()\n"
                                                  "merged = [unary_union(cells) for cells in groups.values()]\n"
                                                  "print(time.perf_counter() - t)\n");
    state.counters["shapely_seconds"] = shapely;
    // Mean time per pass over the Python time: 5 passes taking 1.0 s in all against 0.4 s give 0.2
    // / 0.4 = 0.5, and a value below 1 means ours is faster.
    if (shapely > 0)
        state.counters["ratio_to_shapely"] = seconds / static_cast<double>(state.iterations()) / shapely;
}
BENCHMARK(BM_DissolveGrid)->Unit(benchmark::kMillisecond)->Iterations(5);

// Simplifies a noisy sine curve and gives Python the same points through a binary file. The noise
// has a deviation of 0.02 against a tolerance of 0.05, so much of it can be dropped while the
// curve must be followed.
void BM_SimplifyLongEdge(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("simplify");
    constexpr int n = 1000000;
    constexpr float tolerance = 0.05f;
    qv::EdgePoints p;
    p.x.reserve(n), p.y.reserve(n);
    // The fixed seed gives the same line on each run, so times and kept counts can be compared.
    std::mt19937 random(47);
    std::normal_distribution<float> noise(0, 0.02f);
    for (int i = 0; i < n; ++i) {
        p.x.push_back(static_cast<float>(i) * 0.01f);
        p.y.push_back(10 * std::sin(static_cast<float>(i) * 0.0007f) + noise(random));
    }
    {
        // Coordinates are widened to double because numpy.fromfile reads 8-byte floats by default;
        // the script reshapes them into x, y pairs. The enclosing block closes the file before
        // Python opens it.
        std::ofstream out(folder.file("line.bin"), std::ios::binary);
        for (int i = 0; i < n; ++i) {
            const double xy[2] = {p.x[static_cast<std::size_t>(i)], p.y[static_cast<std::size_t>(i)]};
            out.write(reinterpret_cast<const char*>(xy), sizeof xy);
        }
    }
    double seconds = 0;
    std::size_t kept = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto r = qv::douglas_peucker(p, tolerance);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        kept = r.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["vertices"] = n;
    state.counters["kept"] = static_cast<double>(kept);
    // The script spells out the tolerance 0.05 itself, so a change to `tolerance` must be made
    // here too.
    const double shapely =
        python_seconds(folder, "from shapely.geometry import LineString\n"
                               "line = LineString(numpy.fromfile(base + 'line.bin').reshape(-1, 2))\n"
                               "t = time.perf_counter()\n"
                               "simple = line.simplify(0.05, preserve_topology=False)\n"
                               "print(time.perf_counter() - t, len(simple.coords))\n");
    state.counters["shapely_seconds"] = shapely;
    if (shapely > 0)
        state.counters["ratio_to_shapely"] = seconds / static_cast<double>(state.iterations()) / shapely;
}
BENCHMARK(BM_SimplifyLongEdge)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
