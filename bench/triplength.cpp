// Trip-length distributions, the fit statistics and trip-end ranking on a
// generated 3,000 x 3,000 airline table with 1,000,000 flows on distinct
// origin-destination pairs (origins are the destinations), the expected
// table holding the observed flows.
#include "bench_support.h"
#include "distance/airmatrix.h"
#include "distance/disttable.h"
#include "distance/state.h"
#include "flowstats/state.h"
#include "flowstats/triplength.h"
#include "flowstats/triprank.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "platform/dbase.h"
#include "shell/state.h"
#include "tables/state.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

constexpr int locations = 3000;
constexpr int flows = 1000000;

// Builds the data that all four benchmarks read and points the program's global state at it. The
// order counts: the locations file has to exist before the airline table is made from it, and the
// flow table and the expected table are filled in one loop so that they agree.
class Project {
public:
    qv::ScriptedUi ui;
    qv::bench::BenchFolder folder{"triplength"};

    Project()
    {
        qv::bench::program_reset(ui, folder);
        qv::bench::write_locations(folder.file("ZONES001.DBF"), locations);
        qv::MapfilesState& m = qv::mapfiles;
        m.origin_file_path = m.destination_file_path = folder.file("ZONES001.DBF");
        qv::distance.network_shortest_distance = .5f;
        qv::shell.result_file_path = folder.file("AIR.010");
        // The answer is queued before the call that asks for it, since no user is there to give
        // one.
        ui.queue_reply(6);
        qv::airmatrix_effe();
        qv::TB_init();
        for (int i = 0; i < locations; ++i) {
            qv::RcRow row;
            row.Label = "L" + std::to_string(i);
            row.Iorder = i + 1;
            // Each location goes in twice, under R and under C, with the same label and order,
            // because origins and destinations are the same places. That makes 6,000 rows, with
            // orders counted from 1 although the labels start at L0.
            for (const char* code : {"R", "C"}) {
                row.RCcode = code;
                qv::rc_table.add(row);
            }
        }
        m.origin_count = m.destination_count = locations;
        // Distinct pairs: a stride prime to the number of cells.
        const std::int64_t cells = std::int64_t{locations} * locations;
        // The last argument says whether cells of a table of this size take four bytes, so it has
        // to follow matrix_cellsize for the same dimensions.
        qv::distfile::MatrixFile expected(folder.file("PRED.013"), qv::distfile::RecordFile::create,
                                          qv::matrix_cellsize(locations, locations) == 4);
        // The two elements in front hold the numbers of rows and columns. The 8,000,000 cells that
        // get no flow stay 0.
        std::vector<float> values(static_cast<std::size_t>(cells + 2), 0.0f);
        values[0] = values[1] = locations;
        qv::dbase::TableWriter writer(folder.file("FLOWS002.DBF"),
                                      {qv::dbase::character_field("ORIG", 10), qv::dbase::character_field("DEST", 10),
                                       qv::dbase::numeric_field("FLOW", 10, 0)});
        std::mt19937 random(7);
        std::uniform_int_distribution<int> size(1, 100);
        double total = 0;
        for (std::int64_t i = 0; i < flows; ++i) {
            // 7919 is prime and does not divide 9,000,000, so no cell comes up twice. i = 1137
            // gives 9,003,903 and so cell 3903, the flow from L1 to L903. The products reach about
            // 7.9 billion, which needs the 64-bit type.
            const std::int64_t cell = (i * 7919) % cells;
            const int f = size(random);
            writer.append({"L" + std::to_string(cell / locations), "L" + std::to_string(cell % locations),
                           static_cast<double>(f)});
            // The same flow goes into the expected table, two places on for the counts in front:
            // cell 3903 is element 3905.
            values[static_cast<std::size_t>(cell + 2)] = static_cast<float>(f);
            total += f;
        }
        writer.commit();
        // Counts and cells go out in one block from position 1. The file is closed here, so the
        // benchmarks find it complete.
        expected.put(1, values.data(), cells + 2);
        expected.close();
        m.flow_file_path = folder.file("FLOWS002.DBF");
        m.flow_table_path = folder.file("PRED.013");
        m.flow_origin_field = "ORIG";
        m.flow_destination_field = "DEST";
        m.flow_size_field = "FLOW";
        // Summed in double and narrowed once at the end. A running float would lose units above
        // 16,777,216, and this total is around 50 million.
        qv::distance.observed_total = static_cast<float>(total);
    }
    // The body runs before the members are destroyed, so the program lets go of ui while it still
    // exists.
    ~Project() { qv::set_ui_driver(nullptr); }
};

Project& project()
{
    // Made on the first call and kept for the later benchmarks, as building it takes far more than
    // one statistic. State that one benchmark changes is therefore seen by the next.
    static std::unique_ptr<Project> p = std::make_unique<Project>();
    return *p;
}

void BM_ObservedDistribution(benchmark::State& state)
{
    // Called for its side effect alone: the project is built here, before the loop starts the
    // clock.
    project();
    for (auto _ : state)
        if (!qv::compute_mtl_actu().done)
            state.SkipWithError("the distribution failed");
}
BENCHMARK(BM_ObservedDistribution)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PredictedDistribution(benchmark::State& state)
{
    project();
    for (auto _ : state)
        if (!qv::compute_mtl_pred().done)
            state.SkipWithError("the distribution failed");
}
BENCHMARK(BM_PredictedDistribution)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FitStatistics(benchmark::State& state)
{
    project();
    for (auto _ : state)
        if (!qv::compute_stat(qv::mapfiles.flow_file_path, qv::mapfiles.flow_table_path).done)
            state.SkipWithError("the statistics failed");
}
BENCHMARK(BM_FitStatistics)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TripEndRanking(benchmark::State& state)
{
    project();
    for (auto _ : state) {
        state.PauseTiming();
        qv::shell.current_command = "trip end ranking";
        // The defaults come before the two field names, which they could otherwise overwrite.
        qv::models_defaults();
        qv::model.origin_ref_field = "ORIG";
        qv::model.destination_ref_field = "DEST";
        const char* names[] = {"TEactdis", "TEactrnk", "TEclsdis", "TEclslab"};
        // Asks for all four result fields: each needs its flag and its name at the same index.
        for (std::size_t k = 0; k < 4; ++k) {
            qv::tables.result_field_flags[k] = -1;
            qv::tables.result_field_names[k] = names[k];
        }
        // A program_reset would throw away the shared project's settings, so what an earlier pass
        // may have left is cleared by hand. An abort_flag left set would also make the check below
        // report a failure.
        qv::tables.series_open = false;
        qv::shell.abort_flag = 0;
        state.ResumeTiming();
        qv::triprank_effe();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the ranking failed");
    }
}
BENCHMARK(BM_TripEndRanking)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
