// The catchment profile of 1,000,000 records: the executor reading the
// table's distance and weight fields into its 40 classes ("profile"), the
// classes alone over values in memory ("classes"), and the "View Data"
// report with its sort by distance and the Gini coefficient ("report").
#include "access/catprof.h"
#include "bench_support.h"
#include "distance/state.h"
#include "geometry/state.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qv;

// Measures the catchment profile at three depths over the same generated distances and weights:
// from a table through the executor and its form, from vectors in memory, and as a report on
// finished rows. The generator is deterministic, so passes and runs compare like with like.
constexpr int records = 1000000;

// Distances 0 to 99.99 in a scattered order (a few Null), weights 1 to 9.
float distance_of(int k)
{
    // Widened to long long because 999,999 * 7919 exceeds an int. Each block of 10,000 records
    // holds every value from 0 to 99.99 once; k = 2 gives 58.38.
    return static_cast<float>((static_cast<long long>(k) * 7919) % 10000) / 100.0F;
}

void write_table(const std::string& path)
{
    dbase::TableWriter w(path, {dbase::numeric_field("CADISTAN", 10, 2), dbase::numeric_field("DEMAND", 4, 0)});
    // Records 999, 1999 and so on get an empty distance, 1,000 in all, but keep their weight.
    for (int k = 0; k < records; ++k)
        w.append({k % 1000 == 999 ? dbase::Value{} : dbase::Value(static_cast<double>(distance_of(k))),
                  static_cast<double>(1 + k % 9)});
    w.commit();
}

void BM_CatchmentProfileExecutor(benchmark::State& state)
{
    ScriptedUi ui;
    bench::BenchFolder folder("catprof");
    const std::string path = folder.file("CLIENTS.DBF");
    write_table(path);
    std::size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::program_reset(ui, folder);
        geometry.footprint_aggregation_field = "CADISTAN";
        geometry.footprint_weight_field = "DEMAND";
        // The largest value distance_of can return, also passed to catprof_compute below.
        distance.intrazonal_value = 99.99F;
        // Queued before the call because the form opens inside it: the handler notes the row count
        // and closes the form, within the timed part.
        ui.queue_form("QuorCatProf", [&](ModalForm& form) {
            rows = static_cast<QuorCatProfForm&>(form).profile.rows.size();
            form.close();
        });
        state.ResumeTiming();
        catprof_effe(path);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_CatchmentProfileExecutor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CatchmentProfileClasses(benchmark::State& state)
{
    // Optional elements as the function takes them, though all are filled here, unlike the table
    // with its empty distances.
    std::vector<std::optional<float>> distances, weights;
    for (int k = 0; k < records; ++k) {
        distances.push_back(distance_of(k));
        weights.push_back(static_cast<float>(1 + k % 9));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(catprof_compute(distances, weights, 99.99F, "CADISTAN", "DEMAND", unknown_unit));
}
BENCHMARK(BM_CatchmentProfileClasses)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CatchmentProfileReport(benchmark::State& state)
{
    std::vector<CatProfRow> table_order;
    float total = 0;
    for (int k = 0; k < records; ++k) {
        table_order.push_back({distance_of(k), static_cast<float>(1 + k % 9)});
        // The sum reaches 4,999,996, below 2^24, so adding whole weights in a float stays exact.
        total += table_order.back().weight;
    }
    std::size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy for each pass, made off the clock, so that the sort always starts from the
        // scattered order.
        std::vector<CatProfRow> rows = table_order;
        state.ResumeTiming();
        lines = catprof_report(rows, total, unknown_unit, "DEMAND").size();
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_CatchmentProfileReport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
