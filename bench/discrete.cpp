// Drawing the polygon benchmarks' map (10,000 cells) on a 2000 x 1500
// picture by its attribute table: discrete shading of the cell labels in 32
// classes, gradient shading by the cells' sizes (the field loaded, the
// cells coloured and shaded), and the 10,000 area labels.
#include "bench_support.h"
#include "bna/polygonmap.h"
#include "mapfiles/loaders.h"
#include "mapfiles/state.h"
#include "mapview/discrete.h"
#include "mapview/drawing.h"
#include "mapview/labels.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "project/logwriter.h"
#include "selection/sections.h"
#include "shell/state.h"
#include "tables/fieldload.h"
#include "tables/state.h"
#include "workspace/state.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

// Builds the map once and times `command` over it. The grid is written as a BNA file, converted to
// a map file, and loaded after a second reset, so the settings needed for drawing come after that
// reset. `command` takes no arguments: it finds its caption, field and limits in the program's
// shared state, which each pass fills in.
void run(benchmark::State& state, const char* caption, void (*command)())
{
    const qv::bench::BenchFolder folder("discrete");
    const std::string input = folder.file("cells.bna");
    qv::bench::write_polygon_grid(input);
    std::string in = input, map = folder.file("cells.006");
    qv::ScriptedUi ui;
    qv::bench::program_reset(ui, folder);
    qv::BNA2QV_polygon_effe(in, map);
    qv::bench::program_reset(ui, folder);
    qv::symbology_builtin_load();
    qv::mapfiles.map_file_path = map;
    qv::mapfile_load();
    qv::mapfiles.map_kind = qv::map_kind_code::area;
    qv::mapview.picture.image = QImage(2000, 1500, QImage::Format_RGB32);
    // The grid is 10000 map units wide and high, so a pixel covers 10000 / 2000 = 5 units across
    // and 10000 / 1500, about 6.67, down.
    qv::mapview.view_transform = {5.0f, 10000.0f / 1500, -250000.0f, 470000.0f};
    qv::mapview.screen_unit = 9;
    qv::workspace.view_is_set = -1;
    for (auto _ : state) {
        // The clock stands still while the picture is whitened and the settings are put back, so
        // each pass starts alike whatever the previous command changed.
        state.PauseTiming();
        qv::mapview.picture.image.fill(Qt::white);
        qv::mapview.legend_count = 0;
        qv::menubutton_dump(caption);
        qv::tables.field_source_file = qv::attribute_table_path();
        qv::mapview.attribute_field = "LABEL";
        qv::mapview.cutoff_max = 32;
        qv::mapview.draw_kind = 3;
        qv::label_params = {"LABEL", 0, 0};
        state.ResumeTiming();

        command();
        if (qv::shell.abort_flag != 0) {
            state.SkipWithError("the drawing failed");
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            break;
        }
    }
}

void BM_DiscreteShading32Classes(benchmark::State& state)
{
    run(state, qv::draw_caption::discrete_shading, &qv::discshade_effe);
}
// A fixed count spares the library its trial calls to find one, each of which would build and load
// the map again.
BENCHMARK(BM_DiscreteShading32Classes)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs inside the measured time, so loading the field counts along with colouring and shading. It
// relies on run() having set field_source_file, and replaces the LABEL field and the limit of 32
// that run() left for discrete shading.
void gradient_shading()
{
    qv::tables.field_table_order = -1;
    qv::mapview.attribute_field = "SIZE";
    qv::tables.model_origin_field = "SIZE";
    qv::object_values.assign(10001, qv::dbase::Value());
    float total = 0;
    qv::Dbase_Field2Mem(qv::tables.field_source_file, "SIZE", qv::object_values, total);
    qv::mapview.cutoff_min = 0;
    qv::mapview.cutoff_max = 1e9f;
    qv::mapview.gradient_rgb = {100, 100, 0, 100, 0, 0};
    qv::subset_range_effe();
}

void BM_GradientShading(benchmark::State& state)
{
    run(state, qv::draw_caption::gradient_shading, &gradient_shading);
}
BENCHMARK(BM_GradientShading)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AreaLabels(benchmark::State& state)
{
    run(state, qv::label_caption::map, &qv::QuorLBLS_effe);
}
BENCHMARK(BM_AreaLabels)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Texts need the fonts of an application, as the program has one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable must be set before this constructor, which reads it, and the
    // application must outlive the benchmarks that draw text. That is why main is written out
    // here.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
