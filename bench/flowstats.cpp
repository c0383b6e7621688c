// Sum Interaction and Aggregate Flows on 1,000,000 generated flows between
// 3,000 locations (origins are the destinations), the regions 30 groups of
// the locations.
#include "bench_support.h"
#include "convert/state.h"
#include "flowstats/aggregate.h"
#include "flowstats/flowsum.h"
#include "flowstats/state.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "shell/state.h"
#include "tables/state.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Times two computations over one generated data set: the sums of flows per location, and the
// flows aggregated by region. Both benchmarks call prepare once, which fills the location table,
// writes the zone and flow files and points the shared map state at them. Inside the loop each
// pass then sets, off the clock, the fields and files its own computation needs. Both report
// failure through qv::shell.abort_flag, which is read after the call.
constexpr int locations = 3000;
constexpr int flows = 1000000;

std::string place(int i)
{
    return "P" + std::to_string(i);
}

void write_zones(const std::string& path)
{
    qv::dbase::TableWriter writer(path,
                                  {qv::dbase::character_field("LABEL", 10), qv::dbase::numeric_field("X", 8, 0),
                                   qv::dbase::numeric_field("Y", 8, 0), qv::dbase::character_field("REGION", 10)});
    // Regions go round by remainder: locations 0, 30 and 60 all get R0, and location 31 gets R1.
    // As 3,000 divides evenly by 30, each region holds 100 locations.
    for (int i = 0; i < locations; ++i)
        writer.append({place(i), static_cast<double>(i), static_cast<double>(i), "R" + std::to_string(i % 30)});
    writer.commit();
}

void prepare(qv::ScriptedUi& ui, const qv::bench::BenchFolder& folder)
{
    qv::bench::program_reset(ui, folder);
    qv::TB_init();
    for (int i = 0; i < locations; ++i) {
        qv::RcRow row;
        row.Label = place(i);
        // Iorder counts from 1 and follows the row order of write_zones, so location 0 has Iorder
        // 1 and is the first record of the zone file.
        row.Iorder = i + 1;
        row.selectcode = true;
        for (const char* code : {"R", "C"}) {
            row.RCcode = code;
            qv::rc_table.add(row);
        }
    }
    write_zones(folder.file("ZONES001.DBF"));
    const std::string table = folder.file("FLOWS002.DBF");
    {
        qv::dbase::TableWriter writer(table,
                                      {qv::dbase::character_field("ORIG", 10), qv::dbase::character_field("DEST", 10),
                                       qv::dbase::numeric_field("FLOW", 10, 2)});
        std::mt19937 random(7);
        std::uniform_int_distribution<int> end(0, locations - 1);
        std::uniform_real_distribution<double> size(0, 100);
        for (int i = 0; i < flows; ++i)
            writer.append({place(end(random)), place(end(random)), size(random)});
        writer.commit();
    }
    qv::MapfilesState& m = qv::mapfiles;
    // One zone file plays both roles, so origins and destinations share labels, order and count.
    m.origin_file_path = m.destination_file_path = folder.file("ZONES001.DBF");
    m.origin_count = m.destination_count = locations;
    m.flow_file_path = table;
    m.flow_origin_field = "ORIG";
    m.flow_destination_field = "DEST";
    m.flow_size_field = "FLOW";
}

void BM_SumInteraction(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("flowsum");
    qv::ScriptedUi ui;
    prepare(ui, folder);
    for (auto _ : state) {
        state.PauseTiming();
        // Rewriting the zone file puts it back to its four starting columns, so no pass depends on
        // what an earlier one left there. It is done with the clock paused because writing 3,000
        // rows is not part of the sums.
        write_zones(folder.file("ZONES001.DBF"));
        // The first two flags are switched on, in step with the two names set below: slot 0 for
        // the origin sums, slot 1 for the destination sums.
        qv::tables.result_field_flags = {-1, -1, 0, 0, 0, 0};
        qv::tables.result_field_names[0] = "ORIGNSUM1";
        qv::tables.result_field_names[1] = "DESTNSUM1";
        qv::tables.series_open = false;
        state.ResumeTiming();

        qv::summatrix_effe();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the sums failed");
    }
}
BENCHMARK(BM_SumInteraction)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AggregateFlows(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("flowaggr");
    qv::ScriptedUi ui;
    prepare(ui, folder);
    for (auto _ : state) {
        state.PauseTiming();
        qv::tables.field_source_file = qv::shell.target_table_path = folder.file("ZONES001.DBF");
        qv::flowstats.attribute_field = qv::flowstats.aggregation_field = "REGION";
        qv::shell.result_file_path = folder.file("REGIONS2.DBF");
        // An answer is queued for each pass, so the form Quorparam is closed by the lambda and no
        // user is needed.
        ui.queue_form("Quorparam", [](qv::ModalForm& form) { form.close_box(); });
        state.ResumeTiming();

        qv::Aggregateflows_effe();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the aggregation failed");
    }
}
BENCHMARK(BM_AggregateFlows)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
