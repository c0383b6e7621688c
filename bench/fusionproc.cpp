// Processing a Fusion Report of 5,000 steps over 5,001 areas: the region
// labels written into the area table and 1,000,000 flows aggregated
// between the regions after all steps.
#include "bench_support.h"
#include "convert/state.h"
#include "regions/fusionproc.h"
#include "tables/state.h"
#include "workspace/quorparam.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Generates an area table, a flow table and a matching Fusion Report, then times the processing of
// that report. write_inputs makes the three files once, and the benchmark keeps the area table's
// bytes in memory. Each pass restores that table, resets the program, sets the step count and the
// result names, and queues the answers to the form before the clock starts.
constexpr int areas = 5001;
constexpr int steps = 5000;
constexpr int flows = 1000000;

std::string label_of(int k)
{
    return "Z" + std::to_string(k);
}

// Brings a label to exactly 32 characters, the width of the table's LABEL field; a longer text
// would be cut.
std::string padded(std::string text)
{
    text.resize(32, ' ');
    return text;
}

// Area k + 1 joins area (k + 1) / 2 at step k, so regions grow as a tree.
void write_inputs(const qv::bench::BenchFolder& folder)
{
    {
        qv::dbase::TableWriter w(folder.file("AREAS001.DBF"), {qv::dbase::character_field("LABEL", 32)});
        for (int k = 1; k <= areas; ++k)
            w.append({label_of(k)});
        w.commit();
    }
    {
        qv::dbase::TableWriter w(folder.file("FLOWS001.DBF"),
                                 {qv::dbase::character_field("ORIGIN", 10), qv::dbase::character_field("DESTIN", 10),
                                  qv::dbase::numeric_field("FLOW", 12, 0)});
        std::mt19937 random(55);
        std::uniform_int_distribution<int> area(1, areas), size(1, 100);
        for (int k = 0; k < flows; ++k)
            w.append({label_of(area(random)), label_of(area(random)), static_cast<double>(size(random))});
        w.commit();
    }
    std::ofstream report(folder.file("IMfus001.txt"), std::ios::binary);
    report << "Origin data from:            AREAS001.DBF\r\nDestination data from:       AREAS001.DBF\r\n"
              "Flow data from:              FLOWS001.DBF\r\n\r\nStep Area......\r\n\r\n";
    // Step 1 joins Z2 to Z1, step 2 joins Z3 to Z1 and step 3 joins Z4 to Z2. Halving always leads
    // back to 1, so after step 5,000, which joins Z5001 to Z2500, all areas hang together in one
    // region.
    for (int k = 1; k <= steps; ++k) {
        std::string number = std::to_string(k);
        // Right-aligns the step in four columns. The size is compared before subtracting because
        // the unsigned difference would wrap round for a longer number.
        number.insert(0, number.size() < 4 ? 4 - number.size() : 0, ' ');
        report << number << " " << padded(label_of(k + 1)) << " -> " << padded(label_of((k + 1) / 2))
               << "        100        1.00%\r\n";
    }
}

std::string bytes_of(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_FusionReportProcessing(benchmark::State& state)
{
    qv::ScriptedUi ui;
    qv::bench::BenchFolder folder("fusionproc");
    write_inputs(folder);
    const std::string table = bytes_of(folder.file("AREAS001.DBF"));
    for (auto _ : state) {
        state.PauseTiming();
        qv::bench::program_reset(ui, folder);
        // Processing writes into this table, so each pass gets the starting bytes back. The
        // unnamed stream is closed at the end of the statement, so the file is complete before it
        // is read.
        std::ofstream(folder.file("AREAS001.DBF"), std::ios::binary) << table;
        qv::shell.input_file_path = folder.file("IMfus001.txt");
        qv::tables.fusion_step_count = static_cast<float>(state.range(0));
        qv::tables.result_field_flags = {-1, -1};
        qv::tables.result_field_names[0] = "REGION";
        qv::tables.result_field_names[1] = "AGVIZ.DBF";
        ui.queue_form("Quorparam", [](qv::ModalForm& f) {
            auto& form = static_cast<qv::QuorparamForm&>(f);
            // The choices count from 0 in the column order of FLOWS001.DBF: ORIGIN, DESTIN, FLOW.
            form.CBXorig = 0;
            form.CBXdest = 1;
            form.CBXsize = 2;
            form.CBok_Click();
        });
        state.ResumeTiming();
        qv::fusionproc_effe();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the processing failed");
    }
    state.counters["steps"] = static_cast<double>(state.range(0));
    state.counters["flows"] = flows;
}

BENCHMARK(BM_FusionReportProcessing)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
