// Drawing 10,000 desire lines between 1,000 locations on a 2000 x 1500
// picture, in four flow classes: one-pixel lines, proportional bands,
// arrows and arcs.
#include "bench_support.h"
#include "convert/state.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "platform/dbase.h"
#include "project/logwriter.h"
#include "shell/state.h"
#include "tables/state.h"
#include "workspace/state.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Builds one random set of places and flows, then times the same drawing call under four symbol
// settings. Each benchmark passes its class number to draw_flows, which has prepare fill the
// shared program state and the flow table on disk, and then repeats qv::draw_effe on a blanked
// picture. The setup runs once per benchmark and must come before the loop, since the drawing
// takes its input from that global state and not from arguments.
constexpr int locations = 1000;
constexpr int flows = 10000;

std::string place(int i)
{
    return "P" + std::to_string(i);
}

void prepare(qv::ScriptedUi& ui, const qv::bench::BenchFolder& folder)
{
    qv::bench::program_reset(ui, folder);
    qv::symbology_builtin_load();
    // The fixed seed gives all four benchmarks the same places and flows, so their times differ by
    // symbol and not by data.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(0, 2000), y(0, 1500), size(0, 100);
    qv::TB_init();
    for (int i = 0; i < locations; ++i) {
        qv::RcRow row;
        row.Label = place(i);
        row.xmin = x(random);
        row.ymin = y(random);
        row.selectcode = true;
        // Each place goes in twice, once under R and once under C, so it can serve as origin and
        // as destination: 1,000 places make 2,000 rows.
        for (const char* code : {"R", "C"}) {
            row.RCcode = code;
            qv::rc_table.add(row);
        }
    }
    const std::string table = folder.file("FLOWS002.DBF");
    {
        qv::dbase::TableWriter writer(table,
                                      {qv::dbase::character_field("ORIG", 10), qv::dbase::character_field("DEST", 10),
                                       qv::dbase::numeric_field("FLOW", 10, 2)});
        std::uniform_int_distribution<int> end(0, locations - 1);
        // The braces evaluate left to right, so the draws keep a fixed order: origin, destination,
        // size. Both ends come from the same range, so a flow may start and end at one place, and
        // pairs may repeat.
        for (int i = 0; i < flows; ++i)
            writer.append({place(end(random)), place(end(random)), size(random)});
        writer.commit();
    }
    qv::mapfiles.flow_file_path = table;
    qv::mapfiles.flow_width_reference = 100;
    qv::flow_fields.flowsize_field = "FLOW";
    qv::flow_fields.origin_ref_field = "ORIG";
    qv::flow_fields.destination_ref_field = "DEST";
    qv::mapview.picture.image = QImage(2000, 1500, QImage::Format_RGB32);
    qv::mapview.view_transform = {1, 1, 0, 1500};
    qv::workspace.view_is_set = -1;
    // Flow classes 0..3: line, proportional band, arrow, arc.
    qv::symbology_record& s = qv::mapview.symbology;
    const std::int32_t sizes[] = {1, -10, 3, 2};
    const std::int16_t shapes[] = {0, 0, 2, 1};
    // Class c is kept in entry 64 + c, so the arrow class 2 fills entry 66 with size 3 and shape
    // 2. The order of sizes and shapes must match the numbers the benchmarks pass as palette.
    for (int c = 0; c < 4; ++c) {
        const std::size_t e = 64 + static_cast<std::size_t>(c);
        s.symbol_size[e] = sizes[c];
        s.symbol_shape[e] = shapes[c];
        s.symbol_style[e] = 3;
        s.head_size[e] = 12;
        s.head_position[e] = 0;
        s.head_stretch[e] = 30;
        s.head_indent[e] = 10;
    }
}

void draw_flows(benchmark::State& state, std::int16_t palette)
{
    const qv::bench::BenchFolder folder("flows");
    qv::ScriptedUi ui;
    prepare(ui, folder);
    for (auto _ : state) {
        // The white fill and the choice of drawing stay outside the clock. They are repeated for
        // each pass so that it starts from the same blank picture and the same settings.
        state.PauseTiming();
        qv::mapview.picture.image.fill(Qt::white);
        qv::menubutton_dump(qv::draw_caption::desire_lines);
        qv::mapview.draw_kind = 2;
        qv::mapview.palette_number = palette;
        state.ResumeTiming();

        qv::draw_effe();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the drawing failed");
    }
}

void BM_FlowLines(benchmark::State& state)
{
    draw_flows(state, 0);
}
BENCHMARK(BM_FlowLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FlowProportionalBands(benchmark::State& state)
{
    draw_flows(state, 1);
}
BENCHMARK(BM_FlowProportionalBands)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FlowArrows(benchmark::State& state)
{
    draw_flows(state, 2);
}
BENCHMARK(BM_FlowArrows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FlowArcs(benchmark::State& state)
{
    draw_flows(state, 3);
}
BENCHMARK(BM_FlowArcs)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
