// Polygon map conversion of a generated grid: 100 x 100 square cells whose
// sides are cut into 25 segments each and shared with the neighbours, 101
// points per cell, about 1,010,000 vertices. Reports the BNA vertices
// converted per second (the driver's cycles 1 to 9: map file set and
// polygon attribute table written). A second benchmark converts 60,025
// separate squares, all under one label (one area of as many parts, whose
// rings the island test checks against each other) or each under its own.
#include "bench_support.h"
#include "bna/polygonmap.h"
#include "bna/state.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "shell/state.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Converts `input` into the set `output` once per iteration, each time from
// the program's start state.
void convert_each_time(benchmark::State& state, const qv::bench::BenchFolder& folder, const std::string& input,
                       const std::string& output)
{
    qv::ScriptedUi ui;
    for (auto _ : state) {
        state.PauseTiming();
        qv::bench::program_reset(ui, folder);
        std::string in = input;
        std::string out = folder.file(output);
        state.ResumeTiming();

        qv::BNA2QV_polygon_effe(in, out);
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the conversion failed");
    }
}

void BM_PolygonMapConversion(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("poly");
    const std::string input = folder.file("cells.bna");
    const long long vertices = qv::bench::write_polygon_grid(input);
    convert_each_time(state, folder, input, "cells.006");
    state.counters["vertices"] = static_cast<double>(vertices);
    state.counters["vertices_per_second"] = benchmark::Counter(
        static_cast<double>(vertices) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PolygonMapConversion)->Unit(benchmark::kMillisecond)->Iterations(2);

constexpr int parts_per_side = 245; // 60,025 squares

void write_parts(const std::string& path, bool one_label)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    for (int r = 0; r < parts_per_side; ++r) {
        for (int c = 0; c < parts_per_side; ++c) {
            const int x = 1000 + 10 * c, y = 2000 + 10 * r;
            if (one_label)
                std::fprintf(out, "\"island\",5\r\n");
            else
                std::fprintf(out, "\"island %d-%d\",5\r\n", r, c);
            std::fprintf(out, "%d,%d\r\n%d,%d\r\n%d,%d\r\n%d,%d\r\n%d,%d\r\n", x, y, x + 6, y, x + 6, y + 6, x, y + 6,
                         x, y);
        }
    }
    std::fclose(out);
}

// Argument 1: one label for every part; 0: a label of its own for each.
void BM_PartsOfOneLabel(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("parts");
    const std::string input = folder.file("parts.bna");
    write_parts(input, state.range(0) != 0);
    convert_each_time(state, folder, input, "parts.006");
    state.counters["parts"] = static_cast<double>(parts_per_side) * parts_per_side;
}
BENCHMARK(BM_PartsOfOneLabel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
