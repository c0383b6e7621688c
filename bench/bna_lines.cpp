// Line map conversion of a generated street grid: 150 x 150 crossings joined
// by 44,700 lines of 23 points each, about 1,030,000 vertices. Reports the
// BNA vertices converted per second (scan excluded: the conversion driver's
// cycles 1 to 4, map file set and line table written).
#include "bench_support.h"
#include "bna/bnascan.h"
#include "bna/linemap.h"
#include "bna/state.h"
#include "mapfiles/mapfileset.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "shell/state.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int grid = 150;           // crossings per side
constexpr int points_per_line = 23; // two crossings and 21 points between
constexpr double spacing = 100.0;

// Writes the grid; returns the number of vertices.
long long write_grid(const std::string& path)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    long long vertices = 0;
    int id = 0;
    const auto line = [&](double x0, double y0, double x1, double y1) {
        std::fprintf(out, "\"street %d\",\"%d\",%d\r\n", id / 7, id, -points_per_line);
        ++id;
        for (int i = 0; i < points_per_line; ++i) {
            const double t = static_cast<double>(i) / (points_per_line - 1);
            // A slight bend keeps the interior points off the straight line.
            const double bend = (i == 0 || i == points_per_line - 1) ? 0.0 : 3.0 * (i % 2);
            std::fprintf(out, "%.7g,%.7g\r\n", x0 + (x1 - x0) * t + (y1 != y0 ? bend : 0.0),
                         y0 + (y1 - y0) * t + (x1 != x0 ? bend : 0.0));
            ++vertices;
        }
    };
    for (int r = 0; r < grid; ++r) {
        for (int c = 0; c < grid; ++c) {
            const double x = 250000.0 + c * spacing, y = 460000.0 + r * spacing;
            if (c + 1 < grid)
                line(x, y, x + spacing, y);
            if (r + 1 < grid)
                line(x, y, x, y + spacing);
        }
    }
    std::fclose(out);
    return vertices;
}

void BM_LineMapConversion(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("bna");
    const std::string input = folder.file("streets.bna");
    const long long vertices = write_grid(input);

    qv::ScriptedUi ui;
    for (auto _ : state) {
        state.PauseTiming();
        qv::bench::program_reset(ui, folder);
        std::string in = input;
        std::string out = folder.file("streets.006");
        state.ResumeTiming();

        qv::BNA2QV_line_effe(in, out);
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the conversion failed");
    }
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["vertices_per_second"] = benchmark::Counter(
        static_cast<double>(vertices) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LineMapConversion)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TopologyScan(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("scan");
    const std::string input = folder.file("streets.bna");
    const long long vertices = write_grid(input);
    qv::ScriptedUi ui;
    for (auto _ : state) {
        state.PauseTiming();
        qv::bench::program_reset(ui, folder);
        std::string in = input;
        state.ResumeTiming();
        qv::bnafile_scan(in, qv::bna.bna_stats);
    }
    state.counters["vertices_per_second"] = benchmark::Counter(
        static_cast<double>(vertices) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TopologyScan)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
