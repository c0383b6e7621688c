// The extent of the polygon benchmarks' BNA file (about 1,010,000 vertices)
// read into the saved-view slot of the import file: BNA vertices per second.
#include "bench_support.h"
#include "mapfiles/state.h"
#include "mapview/extents.h"

#include <benchmark/benchmark.h>

namespace {

void BM_BnaFileExtent(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("mbr");
    const std::string input = folder.file("cells.bna");
    const long long vertices = qv::bench::write_polygon_grid(input);
    qv::ScriptedUi ui;
    for (auto _ : state) {
        state.PauseTiming();
        qv::bench::program_reset(ui, folder);
        state.ResumeTiming();

        qv::bnafile_mbr(input);
        if (qv::shell.abort_flag != 0 || qv::mapfiles.view_file_slots[0].object_count != 10000)
            state.SkipWithError("the extent was not read");
    }
    state.counters["vertices_per_second"] = benchmark::Counter(
        static_cast<double>(vertices) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BnaFileExtent)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
