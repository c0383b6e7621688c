// The topology displays on the polygon benchmarks' map (10,000 cells, about
// 1,010,000 vertices) on a 2000 x 1500 picture, each point also appended to
// a display file: all nodes (the edge ends meeting at each position) and all
// vertices. Reports the points written per second.
#include "bench_support.h"
#include "bna/polygonmap.h"
#include "mapfiles/loaders.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "shell/state.h"
#include "workspace/state.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

// Counts the lines that begin with a quotation mark. In a BNA file these are the record headers,
// while the coordinate lines begin with a number, so a point written as a header and a coordinate
// line counts once. A file that cannot be opened gives 0.
long long records_in(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    long long records = 0;
    std::string line;
    while (std::getline(in, line))
        records += !line.empty() && line[0] == '"';
    return records;
}

void show(benchmark::State& state, std::int16_t kind)
{
    const qv::bench::BenchFolder folder("topology");
    const std::string input = folder.file("cells.bna");
    qv::bench::write_polygon_grid(input);
    std::string in = input, map = folder.file("cells.006");
    qv::ScriptedUi ui;
    qv::bench::program_reset(ui, folder);
    qv::BNA2QV_polygon_effe(in, map);
    // The second reset clears what the import left behind, so the display starts from the start
    // state. The symbology and the map are therefore loaded after it.
    qv::bench::program_reset(ui, folder);
    qv::symbology_builtin_load();
    qv::mapfiles.map_file_path = map;
    qv::mapfile_load();
    qv::mapfiles.map_kind = qv::map_kind_code::area;
    qv::mapview.picture.image = QImage(2000, 1500, QImage::Format_RGB32);
    // The two scales differ so that the width and the height of the picture span the same
    // distance: 2000 x 5 and 1500 x 10000/1500 are both 10,000 map units.
    qv::mapview.view_transform = {5.0f, 10000.0f / 1500, -250000.0f, 470000.0f};
    qv::workspace.view_is_set = -1;
    const std::string display = folder.file("display.bna");
    long long points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The display appends to this file. Left in place, it would still hold the points of
        // earlier passes, and records_in would count them again.
        std::filesystem::remove(display);
        qv::workspace.active_export_file = display;
        qv::mapview.picture.image.fill(Qt::white);
        qv::mapview.draw_kind = kind;
        qv::mapview.palette_number = 0;
        state.ResumeTiming();

        qv::mapfile_draw(map);
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the display failed");
        // Counting reads the whole display file back, so the clock is stopped for it.
        state.PauseTiming();
        points += records_in(display);
        state.ResumeTiming();
    }
    // points is the sum over all passes. Divided by the iterations it gives the points of one
    // display, while the rate below needs the undivided sum, as kIsRate divides it by the total
    // time.
    state.counters["points"] =
        benchmark::Counter(static_cast<double>(points) / static_cast<double>(state.iterations()));
    state.counters["points_per_second"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsRate);
}

void BM_AllNodes(benchmark::State& state)
{
    show(state, 20);
}
BENCHMARK(BM_AllNodes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AllVertices(benchmark::State& state)
{
    show(state, 24);
}
BENCHMARK(BM_AllVertices)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
