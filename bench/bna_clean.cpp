// BNA cleaning of a generated grid: 100 x 100 clockwise square cells with 25
// segments a side, each with a spike and a duplicate point, 103 points per
// cell, about 1,030,000 vertices, cleaned with unique labels and islands
// split off. Reports the vertices read per second and the peak resident
// size of the process.
#include "bench_support.h"
#include "bna/cleanbna.h"
#include "bna/state.h"
#include "shell/state.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>

namespace {

constexpr int cells = 100;
constexpr int segments = 25;
constexpr int step = 4;

long long write_grid(const std::string& path)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    long long vertices = 0;
    const auto point = [&](int i, int j) {
        std::fprintf(out, "%d,%d\r\n", 250000 + i * step, 460000 + j * step);
        ++vertices;
    };
    for (int r = 0; r < cells; ++r) {
        for (int c = 0; c < cells; ++c) {
            std::fprintf(out, "\"cell %d\",%d\r\n", r, 4 * segments + 3);
            const int i0 = c * segments, j0 = r * segments;
            // Clockwise: up the left side, along the top, down, back.
            for (int k = 0; k < segments; ++k)
                point(i0, j0 + k);
            point(i0, j0 + segments); // a duplicate
            for (int k = 0; k < segments; ++k) {
                point(i0 + k, j0 + segments);
                if (k == 10) { // a spike out and back
                    point(i0 + k, j0 + segments + 3);
                    point(i0 + k, j0 + segments);
                }
            }
            for (int k = 0; k < segments; ++k)
                point(i0 + segments, j0 + segments - k);
            for (int k = 0; k < segments - 1; ++k)
                point(i0 + segments - k, j0);
            point(i0, j0);
        }
    }
    std::fclose(out);
    return vertices;
}

void BM_CleanBna(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("clean");
    const std::string input = folder.file("cells.bna");
    const long long vertices = write_grid(input);
    qv::ScriptedUi ui;
    for (auto _ : state) {
        state.PauseTiming();
        qv::bench::program_reset(ui, folder);
        qv::bna.bna_clean_options.unique_labels = -1;
        qv::bna.bna_clean_options.split_islands = -1;
        qv::shell.input_dataset_name = input;
        qv::shell.result_file_path = folder.file("cells_CLN.bna");
        state.ResumeTiming();
        qv::cleanbna_effe();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the cleaning failed");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["vertices_per_second"] = benchmark::Counter(
        static_cast<double>(vertices) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_CleanBna)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
