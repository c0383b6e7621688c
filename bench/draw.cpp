// Drawing the polygon benchmarks' map (10,000 cells, about 1,010,000
// vertices) on a 2000 x 1500 picture: uniform shading in area class 0
// (outline and fill) and 24 (fill alone), and uniform line drawing, each
// smoothed (smooth:1, as the program draws) and unsmoothed (smooth:0).
#include "bench_support.h"
#include "bna/polygonmap.h"
#include "mapfiles/loaders.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "project/logwriter.h"
#include "shell/state.h"
#include "workspace/state.h"

#include <benchmark/benchmark.h>

namespace {

// Brings the program to the point where a drawing command can run: symbols and map loaded, a white
// picture and a view set. The reset comes first because the settings after it have to survive
// until the drawing.
void prepare(qv::ScriptedUi& ui, const qv::bench::BenchFolder& folder, const std::string& map)
{
    qv::bench::program_reset(ui, folder);
    qv::symbology_builtin_load();
    qv::mapfiles.map_file_path = map;
    qv::mapfile_load();
    // The grid's extent, 250000..260000 x 460000..470000, fills the picture.
    qv::mapview.picture.image = QImage(2000, 1500, QImage::Format_RGB32);
    qv::mapview.picture.image.fill(Qt::white);
    // One pixel covers 10000 / 2000 = 5 map units across and 10000 / 1500, about 6.67, down; the
    // last two numbers tie the view to the left edge 250000 and the top edge 470000.
    qv::mapview.view_transform = {5.0f, 10000.0f / 1500, -250000.0f, 470000.0f};
    qv::workspace.view_is_set = -1;
}

// Converts the grid once, prepares the view, then times draw_effe() alone. The caption, `kind` and
// `palette` reach it through shared state, set again before each pass while the clock is paused.
void draw_map(benchmark::State& state, const char* caption, std::int16_t kind, std::int16_t palette)
{
    const qv::bench::BenchFolder folder("draw");
    const std::string input = folder.file("cells.bna");
    qv::bench::write_polygon_grid(input);
    std::string in = input, map = folder.file("cells.006");
    qv::ScriptedUi ui;
    qv::bench::program_reset(ui, folder);
    qv::BNA2QV_polygon_effe(in, map);
    prepare(ui, folder, map);
    // Set after prepare(), so that its reset comes before this choice; the benchmark's argument is
    // 1 for smoothed and 0 for unsmoothed.
    qv::mapview.smooth_drawing = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Without a fresh white picture, later passes would draw over the earlier result.
        qv::mapview.picture.image.fill(Qt::white);
        qv::menubutton_dump(caption);
        qv::mapview.draw_kind = kind;
        qv::mapview.palette_number = palette;
        state.ResumeTiming();

        qv::draw_effe();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the drawing failed");
    }
}

void BM_ShadeWithBorder(benchmark::State& state)
{
    draw_map(state, qv::draw_caption::uniform_shading, 3, 0);
}
BENCHMARK(BM_ShadeWithBorder)->ArgName("smooth")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// Same caption and kind as the run with borders; the palette number, 24 instead of 0, makes the
// difference, so the gap between the two shows the cost of the outline.
void BM_ShadeFillAlone(benchmark::State& state)
{
    draw_map(state, qv::draw_caption::uniform_shading, 3, 24);
}
BENCHMARK(BM_ShadeFillAlone)->ArgName("smooth")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LineDrawing(benchmark::State& state)
{
    draw_map(state, qv::draw_caption::uniform_drawing, 5, 13);
}
// Gives two results, smooth:1 and smooth:0, each from three passes over a map converted and loaded
// once.
BENCHMARK(BM_LineDrawing)->ArgName("smooth")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
