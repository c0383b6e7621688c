// Voronoi polygons around 10,000 and 100,000 random origins over the view
// (Full View): the whole generator from "RC data" to the tile file. For
// comparison, shapely's voronoi_diagram takes about 0.06 s and 0.65 s on
// the same number of points.
#include "bench_support.h"
#include "mapfiles/rcdata.h"
#include "tessellation/state.h"
#include "tessellation/voronoi.h"
#include "workspace/state.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

void BM_VoronoiFullView(benchmark::State& state)
{
    qv::ScriptedUi ui;
    qv::bench::BenchFolder folder("voronoi");
    qv::bench::program_reset(ui, folder);
    qv::tessellation.tessellation_params = {1, 0, 1, 0, 1};
    qv::workspace.view_extent = {0, 0, 1000, 1000};
    qv::workspace.view_is_set = -1;
    std::mt19937 random(1);
    std::uniform_real_distribution<double> u(0, 1000);
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        qv::RcRow row;
        row.RCcode = "R";
        row.selectcode = true;
        row.Label = "O" + std::to_string(i);
        row.xmin = u(random), row.ymin = u(random);
        qv::rc_table.add(std::move(row));
    }
    std::int32_t count = 0;
    for (auto _ : state) {
        const int number = qv::file_free();
        qv::file_open(number, folder.file("cells.bna"), qv::OpenMode::output);
        qv::voronoi_effe(number, "R", count);
        qv::file_close(number);
    }
    state.counters["cells"] = count;
    state.counters["cells_per_s"] =
        benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_VoronoiFullView)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
