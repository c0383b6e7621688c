// Regular tiles over a view of 1,000 x 1,000 squares (a million tiles):
// generation into the tile file, and the same tiles saved as a map file set
// with full topology. Reports tiles per second.
#include "bench_support.h"
#include "mapfiles/state.h"
#include "shell/numtext.h"
#include "tessellation/novertex.h"
#include "tessellation/regulartess.h"
#include "tessellation/tessellation.h"
#include "workspace/state.h"

#include <benchmark/benchmark.h>

namespace {

constexpr float side = 1;
constexpr float extent = 999; // squares centred on 0 .. 999

// Centres 0 to 999 in steps of 1 make 1,000 tiles along each axis, hence 1,000,000 in the view.
// Both benchmarks call this after program_reset, so that the reset cannot undo the settings.
void squares_params()
{
    qv::tessellation.tessellation_params = {qv::tile_type_code::square, side, 1, 0, 1};
    qv::workspace.view_extent = {0, 0, extent, extent};
    qv::workspace.view_is_set = -1;
}

void BM_RegularSquares(benchmark::State& state)
{
    qv::ScriptedUi ui;
    qv::bench::BenchFolder folder("tess-gen");
    qv::bench::program_reset(ui, folder);
    squares_params();
    std::int32_t tiles = 0;
    for (auto _ : state) {
        const int number = qv::file_free();
        // Opening for output starts an empty file, so a repeated pass does not add to the tiles of
        // the one before. Opening and closing are part of the timing.
        qv::file_open(number, folder.file("tiles.bna"), qv::OpenMode::output);
        // count goes in as a starting number and comes back raised by one for each tile, which is
        // why 10000 is taken off again below: a return of 1,010,000 means 1,000,000 tiles.
        std::int32_t count = 10000;
        qv::regulartess(number, count);
        qv::file_close(number);
        tiles = count - 10000;
    }
    state.counters["tiles"] = tiles;
    // This kind of counter multiplies the value by the number of iterations before dividing by the
    // time, so tiles must hold the count of one pass and not a sum.
    state.counters["tiles_per_s"] =
        benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RegularSquares)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SquaresAsMapFileSet(benchmark::State& state)
{
    qv::ScriptedUi ui;
    qv::bench::BenchFolder folder("tess-set");
    qv::bench::program_reset(ui, folder);
    squares_params();
    {
        // The tile file is made ahead of the loop, so its generation is not in the time reported
        // for the map file set.
        const int number = qv::file_free();
        qv::file_open(number, folder.file("tiles.bna"), qv::OpenMode::output);
        std::int32_t count = 10000;
        qv::regulartess(number, count);
        qv::file_close(number);
    }
    std::int32_t tiles = 0;
    for (auto _ : state) {
        qv::shell.result_file_path = folder.file("tiles.bna");
        // Unlike in the generation, count is the number of tiles itself, and what novertex leaves
        // in it is reported without a subtraction. novertex gets the bare file name; the full path
        // is in result_file_path.
        std::int32_t count = 1000000;
        qv::novertex("tiles.bna", count);
        tiles = count;
    }
    state.counters["tiles"] = tiles;
    state.counters["tiles_per_s"] =
        benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SquaresAsMapFileSet)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
