// Minimum-sum aggregation's merge on generated brick grids (each area
// meets six others, E about 3N) of 1,000, 5,000 and 20,000 areas, merged
// down to one region by each method.
#include "regions/minisum.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// Lays out 10 x 10 cells with the odd rows shifted by 5, like bricks. Entry 0 of boxes, values,
// sides and length is a filler, so areas and edges count from 1.
qv::MinisumProblem brick_grid(int areas, std::int32_t method)
{
    const int cols = static_cast<int>(std::sqrt(static_cast<double>(areas)));
    // Rounded up, so the grid may exceed the request: 1000 areas give 31 columns, 33 rows and 1023
    // cells.
    const int rows = (areas + cols - 1) / cols;
    auto number = [cols](int r, int c) { return r * cols + c + 1; };
    qv::MinisumProblem p;
    p.method = method;
    p.boxes.assign(static_cast<std::size_t>(rows * cols) + 1, {});
    p.values.assign(p.boxes.size(), 0.0);
    p.sides.assign(1, {0, 0});
    p.length.assign(1, 0);
    // The fixed seed gives the same values on each run, which keeps timings comparable.
    std::mt19937 random(56);
    std::uniform_int_distribution<int> value(1, 100);
    auto edge = [&](int a, int b, std::int64_t length) {
        p.sides.push_back({a, b});
        p.length.push_back(length);
    };
    for (int r = 0; r < rows; ++r) {
        const int shift = r % 2 == 1 ? 5 : 0;
        for (int c = 0; c < cols; ++c) {
            const int a = number(r, c);
            const std::int64_t x = c * 10 + shift, y = r * 10;
            p.boxes[static_cast<std::size_t>(a)] = {x, y, x + 10, y + 10};
            // 40 is the perimeter of a 10 x 10 cell, the starting value when perimeters are
            // minimised; otherwise a cell gets a random value from 1 to 100.
            p.values[static_cast<std::size_t>(a)] =
                method == qv::aggregation::shortest_perimeter ? 40.0 : static_cast<double>(value(random));
            // A cell records only its right-hand and upper neighbours, so a shared side is listed
            // once.
            if (c + 1 < cols)
                edge(a, number(r, c + 1), 10);
            if (r + 1 < rows) {
                // Even rows meet the cells above at c - 1 and c, odd rows at c and c + 1.
                const int first = shift == 0 ? c - 1 : c;
                // In row 0, cell c = 3 spans x 30 to 40 and meets the cells 25 to 35 and 35 to 45
                // above, 5 along each. The test on k drops neighbours beyond the ends of the row.
                for (int k = first; k <= first + 1; ++k)
                    if (k >= 0 && k < cols)
                        edge(a, number(r + 1, k), 5);
            }
        }
    }
    p.stop_kind = qv::aggregation::stop_regions_left;
    p.stop_value = 1;
    return p;
}

// The problem is built once, outside the timing, and each pass aggregates it from the start.
void merge(benchmark::State& state, std::int32_t method)
{
    const qv::MinisumProblem problem = brick_grid(static_cast<int>(state.range(0)), method);
    std::size_t merges = 0;
    for (auto _ : state) {
        const qv::MinisumOutcome out = qv::minisum_aggregate(problem, [](std::int32_t, std::int32_t) { return true; });
        merges = out.merges.size();
        benchmark::DoNotOptimize(merges);
    }
    // The filler entry 0 is not counted.
    state.counters["areas"] = static_cast<double>(problem.boxes.size() - 1);
    state.counters["edges"] = static_cast<double>(problem.sides.size() - 1);
    state.counters["merges"] = static_cast<double>(merges);
}

void BM_MinisumSum(benchmark::State& state)
{
    merge(state, 4);
}
void BM_MinisumPerimeter(benchmark::State& state)
{
    merge(state, qv::aggregation::shortest_perimeter);
}
void BM_MinisumRectangle(benchmark::State& state)
{
    merge(state, qv::aggregation::smallest_rectangle);
}

BENCHMARK(BM_MinisumSum)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinisumPerimeter)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinisumRectangle)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
