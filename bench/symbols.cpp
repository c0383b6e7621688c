// Proportional symbols: 100,000 origin circles drawn on a 2000 x 1500
// picture, and the range dialog's preparation scanning a field of 100,000
// records.
#include "bench_support.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/labels.h"
#include "mapview/state.h"
#include "platform/dbase.h"
#include "project/logwriter.h"
#include "shell/state.h"
#include "symbols/quorrang.h"
#include "symbols/state.h"
#include "symbols/symbols.h"
#include "tables/state.h"
#include "workspace/state.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int locations = 100000;

// 100,000 selected rows of one kind on a 400 x 250 grid of 10-unit steps.
void fill_rows(const char* code)
{
    qv::rc_table.create();
    for (int i = 0; i < locations; ++i) {
        qv::RcRow row;
        row.RCcode = code;
        row.Label = "L" + std::to_string(i);
        // Column i % 400 and row i / 400: i = 401 lands at (10, 10), and the last, i = 99,999, at
        // (3990, 2490). Minimum and maximum are equal, so each row's box is a single point.
        row.xmin = row.xmax = (i % 400) * 10.0;
        row.ymin = row.ymax = (i / 400) * 10.0;
        row.selectcode = true;
        // Counted from 1, unlike the labels: L0 has order 1. The origin values in BM_OriginCircles
        // are indexed from 1 as well.
        row.Iorder = i + 1;
        qv::rc_table.add(row);
    }
}

void BM_OriginCircles(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("symbols");
    qv::ScriptedUi ui;
    qv::bench::program_reset(ui, folder);
    fill_rows("R");
    qv::mapfiles.origin_count = locations;
    qv::mapfiles.origin_file_path = folder.file("TOWNS001.DBF");
    // One element more than there are locations, since entry 0 is left at its default and the
    // values start at 1.
    qv::symbols.origin_values.assign(locations + 1, qv::LocationRecord{});
    // Sizes cycle through 1 to 1000: i = 999 gives 1000 and i = 1000 starts again at 1. The
    // largest value thus equals the symbol_scale_value set below.
    for (int i = 1; i <= locations; ++i)
        qv::symbols.origin_values[static_cast<std::size_t>(i)][1] = static_cast<float>(i % 1000 + 1);
    qv::mapview.picture.image = QImage(2000, 1500, QImage::Format_RGB32);
    qv::mapview.view_transform = {2.0f, 2.0f, 0.0f, 2500.0f};
    qv::mapview.screen_unit = 9;
    qv::workspace.view_is_set = -1;
    qv::SymbolDisplaySettings& s = qv::mapview.symbol_display;
    s.symbol_display_type = 2;
    s.symbol_field_name = "POP";
    s.symbol_largest_size = 2;
    s.symbol_scale_value = 1000;
    s.symbol_border = -1;
    for (auto _ : state) {
        // Whitening the picture, clearing the legend count and choosing the command are kept out
        // of the timing. Each drawing then starts from the same blank picture instead of on top of
        // the last one.
        state.PauseTiming();
        qv::mapview.picture.image.fill(Qt::white);
        qv::mapview.legend_count = 0;
        qv::menubutton_dump("Show &Symbols from Origin File");
        state.ResumeTiming();
        qv::Display_symbology_effe();
        if (qv::shell.abort_flag != 0) {
            // SkipWithError marks the run as failed but does not leave the loop, so the break is
            // needed to stop further drawings.
            state.SkipWithError("the drawing failed");
            break;
        }
    }
}
BENCHMARK(BM_OriginCircles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RangeDialogPreparation(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("quorrang");
    qv::ScriptedUi ui;
    qv::bench::program_reset(ui, folder);
    const std::string path = folder.file("cells0001.DBF");
    {
        // The writer lives in a block of its own, so the table is committed and the writer gone
        // before the dialog's preparation reads the file.
        qv::dbase::TableWriter table(path,
                                     {qv::dbase::character_field("LABEL", 10), qv::dbase::numeric_field("VAL", 12, 2)});
        // The labels are those fill_rows gives its rows, so each record has its row. As 7 and
        // 100003 share no factor, all values differ and they are not in ascending order: i =
        // 14,286 gives 10000.2 and i = 14,287 gives 0.6.
        for (int i = 0; i < locations; ++i)
            table.append({"L" + std::to_string(i), static_cast<double>(i * 7 % 100003) / 10});
        table.commit();
    }
    fill_rows("P");
    qv::tables.field_source_file = path;
    qv::tables.model_origin_field = "VAL";
    qv::menubutton_dump("&Interval Shading");
    for (auto _ : state) {
        // A new form for each pass, so that no pass finds results of an earlier one in it. Its
        // construction is inside the timing.
        qv::QuorrangForm form;
        std::string kind = "P";
        qv::quorrang_init(form, kind);
        if (qv::shell.abort_flag != 0) {
            state.SkipWithError("the preparation failed");
            break;
        }
        // Marks the result as used, so the compiler cannot drop the work that leads to it.
        benchmark::DoNotOptimize(form.SelMax);
    }
}
BENCHMARK(BM_RangeDialogPreparation)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
