// The footprint computations on a group of 100,000 points in a disc: the
// hull and the smallest enclosing circle, each with, when python3-shapely
// is installed, the time of the same work there (convex_hull; GEOS's
// minimum bounding circle) on the same points; and the exhaustive search
// over pairs and triples at 1,000 points for scale.
#include "bench_support.h"
#include "geometry/hull.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Disc {
    std::vector<float> x{0}, y{0};
    explicit Disc(int n)
    {
        std::mt19937 random(46);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int i = 0; i < n; ++i) {
            const double a = unit(random) * 6.283185307179586, r = std::sqrt(unit(random)) * 1000;
            x.push_back(static_cast<float>(250000 + r * std::cos(a)));
            y.push_back(static_cast<float>(460000 + r * std::sin(a)));
        }
    }
    std::int32_t n() const { return static_cast<std::int32_t>(x.size()) - 1; }
};

// Seconds the script prints for `work` on the points, or -1 without shapely.
double shapely_seconds(const Disc& disc, const std::string& work)
{
    if (std::system("/usr/bin/python3 -c 'import shapely' >/dev/null 2>&1") != 0)
        return -1;
    const qv::bench::BenchFolder folder("footprints");
    std::ofstream points(folder.file("points.txt"));
    for (std::int32_t i = 1; i <= disc.n(); ++i)
        points << disc.x[i] << " " << disc.y[i] << "\n";
    points.close();
    const std::string script = folder.file("timing.py"), out = folder.file("timing.out");
    std::ofstream(script) << "import time, shapely\nfrom shapely.geometry import MultiPoint\n"
                          << "m = MultiPoint([tuple(map(float, l.split())) for l in open('" << folder.file("points.txt")
                          << "')])\nt = time.perf_counter()\n"
                          << work << "\nprint(time.perf_counter() - t)\n";
    if (std::system(("/usr/bin/python3 " + script + " > " + out).c_str()) != 0)
        return -1;
    double seconds = -1;
    std::ifstream(out) >> seconds;
    return seconds;
}

void BM_HullOfDisc(benchmark::State& state)
{
    const Disc disc(100000);
    std::size_t corners = 0;
    for (auto _ : state) {
        const qv::BoundingCircle pair = qv::calc_mbc_param(disc.n(), disc.x, disc.y, true);
        corners = qv::calc_hull_param(disc.n(), disc.x, disc.y, pair.i1, pair.i2).size();
    }
    state.counters["corners"] = static_cast<double>(corners);
    state.counters["shapely_seconds"] = shapely_seconds(disc, "h = m.convex_hull");
}
BENCHMARK(BM_HullOfDisc)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CircleOfDisc(benchmark::State& state)
{
    const Disc disc(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::calc_mbc_param(disc.n(), disc.x, disc.y));
    if (state.range(0) == 100000)
        state.counters["geos_seconds"] = shapely_seconds(disc, "c = shapely.minimum_bounding_circle(m)");
}
BENCHMARK(BM_CircleOfDisc)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
