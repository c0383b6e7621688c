// Speed of the map file set and "RC data": loading a line map of n edges
// into the table, and seeking locations by label.
#include "bench_support.h"
#include "mapfiles/loaders.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/mapsetbuild.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/scripted_ui.h"
#include "platform/state_registry.h"
#include "shell/state.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The program in its start state, working in a folder of its own.
struct Workspace {
    qv::ScriptedUi ui;
    qv::bench::BenchFolder folder{"mapfiles"};
    Workspace() { qv::bench::program_reset(ui, folder); }
    // The destructor body runs before the members are destroyed, so the driver is withdrawn while
    // ui still exists.
    ~Workspace() { qv::set_ui_driver(nullptr); }
    std::string file(const std::string& name) const { return folder.file(name); }
};

// Edge i is an upright segment of length 1 at x = i with two vertices of its own, numbered 2 + 2i
// and 3 + 2i. Edge 1 takes 4 and 5, just past vertex 3, which is put first.
void write_line_map(const std::string& stem, int edges)
{
    qv::MapSetBuild build(stem, false);
    qv::vertex_put(3, {7.4f, 2.0f});
    for (int i = 1; i <= edges; ++i) {
        qv::vertex_put(2 + 2 * i, {float(i), 0});
        qv::vertex_put(3 + 2 * i, {float(i), 1});
        qv::EdgeRecord edge;
        edge.label = "L" + std::to_string(i);
        edge.start_vertex = 2 + 2 * i;
        edge.end_vertex = 3 + 2 * i;
        edge.xmin = edge.xmax = float(i);
        edge.ymax = 1;
        qv::edge_put(i, edge);
        qv::edge_ref_put(i, i);
    }
    // The set is committed once all vertices, edges and references are in.
    build.commit();
}

void BM_MapfileLoad_LineMap(benchmark::State& state)
{
    Workspace ws;
    const int edges = static_cast<int>(state.range(0));
    write_line_map(ws.file("lines"), edges);
    for (auto _ : state) {
        // Set again on each pass, so that every load starts from the same name.
        qv::mapfiles.map_file_path = "lines.006";
        qv::mapfile_load();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * edges);
}
BENCHMARK(BM_MapfileLoad_LineMap)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RcData_SeekByLabel(benchmark::State& state)
{
    Workspace ws;
    const int rows = static_cast<int>(state.range(0));
    for (int i = 1; i <= rows; ++i) {
        qv::RcRow row;
        row.RCcode = "R";
        row.Label = "Place " + std::to_string(i);
        row.Iorder = i;
        qv::rc_table.add(row);
    }
    // The index is chosen after the rows are in and before the loop, so the timing covers seeks
    // only.
    qv::rc_table.set_index(qv::RcIndex::ldex);
    int i = 0;
    for (auto _ : state) {
        // 7919 is prime and shares no factor with 1000 or 100000, so the walk reaches every row
        // before it repeats, in scattered order: with 1000 rows i goes 919, 838, 757.
        i = (i + 7919) % rows;
        // The small p differs from the "Place" of the rows, so a hit depends on a comparison that
        // ignores case.
        const std::string label = "place " + std::to_string(1 + i);
        benchmark::DoNotOptimize(qv::rc_table.seek(qv::SeekCompare::equal, "R", label));
    }
}
BENCHMARK(BM_RcData_SeekByLabel)->Arg(1000)->Arg(100000);

} // namespace

BENCHMARK_MAIN();
