// The extent of the polygon benchmarks' BNA file (about 1,010,000 vertices)
// read into the saved-view slot of the import file: BNA vertices per second.
// The map window's page drawn again, as on every mouse move of a drag: pages
// per second.
#include "bench_support.h"
#include "cosmetics/mapcosmetics.h"
#include "mapfiles/state.h"
#include "mapview/extents.h"
#include "mapview/mappage.h"
#include "mapview/mapobjects.h"
#include "mapview/legend.h"
#include "mapview/view.h"
#include "shell/menutree.h"
#include "workspace/state.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <string>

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

// A view, a scalebar, a north arrow, a title and a legend of 12 entries, and
// the outline of a dragged arrow.
void BM_MapPageWhileDragging(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("page");
    qv::ScriptedUi ui;
    qv::bench::program_reset(ui, folder);
    qv::workspace.view_extent = {0, 0, 4000, 3000};
    if (qv::view_apply() != qv::ViewOutcome::applied)
        state.SkipWithError("no view");
    qv::menu_click(qv::menu_position("MainOptiBord"));
    qv::map_objects.north_arrow_type = 3;
    qv::northarrow_effe();
    qv::menu_click(qv::menu_position("OptiMapCTitl"));
    qv::mapview.legend_entries.resize(13);
    for (int k = 1; k <= 12; ++k)
        qv::mapview.legend_entries[static_cast<std::size_t>(k)].text =
            " File:  REGION.00x\r\n  Shades: class " + std::to_string(k);
    qv::mapview.legend_count = 12;
    qv::legend_resize();
    const QRect arrow(
        QPoint(static_cast<int>(qv::map_objects.Arrow.Left / 15), static_cast<int>(qv::map_objects.Arrow.Top / 15)),
        QSize(40, 60));
    qv::map_page_mouse(qv::MapMouse::down, 1, static_cast<float>(arrow.center().x()),
                       static_cast<float>(arrow.center().y()));
    int step = 0;
    for (auto _ : state) {
        qv::map_page_mouse(qv::MapMouse::move, 1, 200.0f + static_cast<float>(step++ % 100), 200.0f);
        benchmark::DoNotOptimize(qv::map_page_picture());
    }
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MapPageWhileDragging)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Texts need the fonts of an application, as the program has one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
