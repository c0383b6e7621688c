// The accessibility executors on 5,000 clients and 500 centres over an
// airline table's column index: regular catchment areas (the nearest-first
// walk over all centres), regular threshold distances and proximity counts
// (one walk per centre), each with the index entries it read ("list_reads");
// and the origin constrained potential model and a 4-mode multi-modal
// accessibility on 3,000 x 3,000 zones, against numpy computing the same
// scores ("vs_numpy", numpy's time over ours; 0 without numpy).
#include "access/catchregu.h"
#include "access/measures.h"
#include "access/multimodal.h"
#include "access/potentials.h"
#include "access/state.h"
#include "mapfiles/distancefile.h"
#include "bench_support.h"
#include "distance/sortindex.h"
#include "distance/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "shell/numtext.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

using namespace qv;

// Times five accessibility calculations on generated data. The three catchment runs share one
// template, which writes the table once and then, with the timer stopped, resets the program and
// sets the parameters again before each pass. The two zone runs follow the same pattern on a
// square table and also time a numpy script over the same numbers. Inputs reach the executors
// through the global state objects, so the order within a pass is reset, parameters, run.
constexpr int clients = 5000;
constexpr int centres = 500;

// The table CATCH.011 with its column index; clients are the origins.
void write_table(const bench::BenchFolder& folder)
{
    // Multiplying by a fixed step modulo a prime scatters the points without a random generator,
    // so each run gets the same map. Client 1 lies at (7919, 4999), and no two clients share an x.
    // The products are plain int: k * 104729 would overflow beyond k = 20505.
    std::vector<double> x(clients), y(clients), cx(centres), cy(centres);
    for (int k = 0; k < clients; ++k) {
        x[k] = (k * 7919) % 10007;
        y[k] = (k * 104729) % 9973;
    }
    for (int c = 0; c < centres; ++c) {
        cx[c] = (c * 6007 + 13) % 10007;
        cy[c] = (c * 3001 + 17) % 9973;
    }
    std::vector<float> cells;
    cells.reserve(static_cast<std::size_t>(clients) * centres);
    float highest = 0;
    for (int k = 0; k < clients; ++k)
        for (int c = 0; c < centres; ++c) {
            // Row by row: client k and centre c land at index k * 500 + c. Client 0 at (0, 0) and
            // centre 0 at (13, 17) give about 21.4.
            cells.push_back(static_cast<float>(std::hypot(x[k] - cx[c], y[k] - cy[c])));
            highest = std::max(highest, cells.back());
        }
    distfile::MatrixFile m(folder.file("CATCH.011"), distfile::RecordFile::create, false);
    m.put(1, clients);
    m.put(2, centres);
    m.put(3, cells.data(), static_cast<std::int64_t>(cells.size()));
    distfile::IndexFile index(folder.file("CATCH.014"), distfile::RecordFile::create);
    // The index is made from the matrix, so this has to follow the puts of both counts and the
    // cells.
    column_index(clients, centres, m, index);
    distance.disttable_diameter = highest;
}

// The run's parameters on the table: weights 1 to 9, capacities 40 to 69.
void parameters(const bench::BenchFolder& folder, float diameter)
{
    distance.disttable_diameter = diameter;
    mapfiles.origin_file_path = folder.file("CLIENTS.DBF");
    mapfiles.destination_file_path = folder.file("CENTRES.DBF");
    mapfiles.origin_count = clients;
    mapfiles.destination_count = centres;
    models_defaults();
    distance.disttable_base_path = folder.file("CATCH");
    distance.disttable_extension = ".011";
    // Element 0 stays an empty Value because clients count from 1, hence the extra element. The
    // weights cycle through 2 to 9 and 1, and add up to 24,995.
    model.loc_array_a.assign(clients + 1, dbase::Value{});
    for (int k = 1; k <= clients; ++k)
        model.loc_array_a[k] = static_cast<double>(1 + k % 9);
    // Also counted from 1. The 500 capacities add up to 27,170, about 9% above the total weight of
    // 24,995.
    model.loc_array_c.assign(centres + 1, dbase::Value{});
    for (int c = 1; c <= centres; ++c)
        model.loc_array_c[c] = static_cast<double>(40 + c % 30);
}

template <class Run> void measure(benchmark::State& state, const char* caption, Run run)
{
    ScriptedUi ui;
    bench::BenchFolder folder("access");
    bench::program_reset(ui, folder);
    write_table(folder);
    // Kept in a local because the reset in the loop starts the program state afresh; parameters()
    // puts it back on each pass. The table itself stays on disk in the folder.
    const float diameter = distance.disttable_diameter;
    for (auto _ : state) {
        state.PauseTiming();
        bench::program_reset(ui, folder);
        shell.current_command = caption2command(std::string_view(caption));
        parameters(folder, diameter);
        state.ResumeTiming();
        benchmark::DoNotOptimize(run(diameter));
    }
    state.counters["list_reads"] = static_cast<double>(accessibility.list_reads);
}

void BM_RegularCatchmentAreas(benchmark::State& state)
{
    // The distance limit is set in the lambda, after parameters() has run. At 1.1 times the
    // largest cell it lies beyond the farthest pair, so distance alone rules out no client.
    measure(state, "&Regular Catchment Areas", [](float diameter) {
        // Capacities a little above the demand, so that the walk reaches far.
        model.maximum_distance = diameter * 1.1f;
        CatchmentResult r;
        return catchment_allocate(r);
    });
}
BENCHMARK(BM_RegularCatchmentAreas)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RegularThresholdDistance(benchmark::State& state)
{
    measure(state, "&Regular Threshold Distance", [](float) {
        // A tenth of the demand: each centre reads about a tenth of its list.
        model.threshold_capacity = 2500;
        std::vector<double> r;
        return threshold_distances(ThresholdKind::regular, r);
    });
}
BENCHMARK(BM_RegularThresholdDistance)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RegularProximityCount(benchmark::State& state)
{
    measure(state, "&Regular Proximity Count", [](float diameter) {
        model.maximum_distance = diameter / 4;
        std::vector<double> r;
        return proximity_measures(ProximityKind::regular, r);
    });
}
BENCHMARK(BM_RegularProximityCount)->Unit(benchmark::kMillisecond)->Iterations(3);

// The square table has 9,000,000 cells, 36 MB as floats. The header below repeats this number as
// the text " 3000", so both must change together.
constexpr int zones = 3000;

// ZONES.011 of zones x zones with its header, ZONES.DBF with DEMAND and SUPPLY.
void write_zones(const bench::BenchFolder& folder)
{
    std::vector<float> cells(static_cast<std::size_t>(zones) * zones);
    std::vector<double> x(zones), y(zones);
    for (int k = 0; k < zones; ++k) {
        x[k] = (k * 7919) % 10007;
        y[k] = (k * 104729) % 9973;
    }
    // The diagonal gets 50 instead of its true distance 0, because the scores divide by the
    // distance or raise it to a negative power. Off the diagonal no cell is 0, since all x differ.
    for (int i = 0; i < zones; ++i)
        for (int j = 0; j < zones; ++j)
            cells[static_cast<std::size_t>(i) * zones + j] =
                i == j ? 50.f : static_cast<float>(std::hypot(x[i] - x[j], y[i] - y[j]));
    distfile::MatrixFile m(folder.file("ZONES.011"), distfile::RecordFile::create, false);
    m.put(1, zones);
    m.put(2, zones);
    m.put(3, cells.data(), static_cast<std::int64_t>(cells.size()));
    distfile::header_write(folder.file("ZONES.010"), {{"rowrec", " 3000"},
                                                      {"colrec", " 3000"},
                                                      {"originfile$", folder.file("ZONES.DBF")},
                                                      {"destinationfile$", folder.file("ZONES.DBF")}});
    dbase::TableWriter w(folder.file("ZONES.DBF"),
                         {dbase::numeric_field("DEMAND", 8, 0), dbase::numeric_field("SUPPLY", 8, 0)});
    for (int k = 0; k < zones; ++k)
        w.append({static_cast<double>(10 + (k * 31) % 90), static_cast<double>(5 + (k * 17) % 40)});
    w.commit();
    // Raw 4-byte floats without a header, as np.fromfile expects. The temporary stream closes at
    // the end of the statement, so the file is complete before the script reads it.
    std::ofstream(folder.file("cells.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(cells.data()), static_cast<std::streamsize>(cells.size() * 4));
}

void zone_project(const bench::BenchFolder& folder)
{
    mapfiles.origin_file_path = mapfiles.destination_file_path = folder.file("ZONES.DBF");
    mapfiles.origin_count = mapfiles.destination_count = zones;
    mapfiles.distance_table_path = folder.file("ZONES.011");
    distance.matrix_is_single = 0;
    // Callers set their own model fields after this call, so that the defaults do not replace
    // them.
    models_defaults();
}

// numpy's seconds for `work` on d (the cells) and p, s (demand, supply), or 0.
double numpy_seconds(const bench::BenchFolder& folder, const std::string& work)
{
    const std::string script = folder.file("scores.py");
    // The clock starts after the load and the conversion to float64, so only `work` is timed.
    // `work` must be whole Python lines ending in a newline, or the closing clock line would run
    // into it. The formulas for p and s repeat those of DEMAND and SUPPLY and must change with
    // them.
    std::ofstream(script) << "import sys,time\ntry:\n import numpy as np\nexcept ImportError:\n print(0); sys.exit()\n"
                          << "n=" << zones << "\nd=np.fromfile('" << folder.file("cells.bin")
                          << "',dtype=np.float32).reshape(n,n).astype(np.float64)\n"
                          << "p=np.array([10+(k*31)%90 for k in range(n)],float)\n"
                          << "s=np.array([5+(k*17)%40 for k in range(n)],float)\n"
                          << "t=time.perf_counter()\n"
                          << work << "t=time.perf_counter()-t\nprint(t)\n";
    FILE* pipe = ::popen(("/usr/bin/python3 " + script + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return 0;
    double seconds = 0;
    // A missing interpreter or a script that fails prints no number, which counts as 0 like a
    // missing numpy.
    if (std::fscanf(pipe, "%lf", &seconds) != 1)
        seconds = 0;
    ::pclose(pipe);
    return seconds;
}

void BM_OriginConstrainedPotential(benchmark::State& state)
{
    ScriptedUi ui;
    bench::BenchFolder folder("potential");
    bench::program_reset(ui, folder);
    write_zones(folder);
    double ours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::program_reset(ui, folder);
        zone_project(folder);
        // These settings must match the numpy formula: power decay with beta 1 is 1/d, and the
        // scale value 100 is the score of the highest zone. The balancing values filled in below
        // are the DEMAND numbers, p in the script.
        model.model_type = 3;
        model.decay_function = 'P';
        model.beta = 1;
        model.scale_value = 100;
        for (int k = 0; k < zones; ++k)
            model.origin_balancing[static_cast<std::size_t>(k)].value = static_cast<float>(10 + (k * 31) % 90);
        state.ResumeTiming();
        // A clock of its own beside the benchmark's timer, because the ratio needs the seconds
        // here. Each pass overwrites `ours`, so the last one counts.
        const auto t = std::chrono::steady_clock::now();
        std::vector<double> scores;
        benchmark::DoNotOptimize(potential_scores(scores));
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    }
    const double numpy = numpy_seconds(folder, "r=p@(1/d)\nr=100*r/r.max()\n");
    // Above 1 means ours is faster: numpy at 0.6 s against 0.2 s gives 3.
    state.counters["vs_numpy"] = ours > 0 ? numpy / ours : 0;
}
BENCHMARK(BM_OriginConstrainedPotential)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MultiModalFourModes(benchmark::State& state)
{
    ScriptedUi ui;
    bench::BenchFolder folder("multimodal");
    bench::program_reset(ui, folder);
    write_zones(folder);
    double ours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench::program_reset(ui, folder);
        zone_project(folder);
        AccessState& a = accessibility;
        // The last index, not the count: modes 0 to 3, so each list below needs four entries.
        a.mode_last_index = 3;
        a.mode_distance_table = {"ZONES.011", "ZONES.011", "ZONES.011", "ZONES.011"};
        // -1 selects exponential decay and 0 power decay, paired by position with the parameters.
        // At distance 1000 the four modes weigh about 0.37, 0.001, 0.14 and 0.000001, as the list
        // f in the script does.
        a.mode_decay_exponential = {-1, 0, -1, 0};
        a.mode_decay_parameter = {.001f, 1, .002f, 2};
        a.mode_demand_field = {"DEMAND", "DEMAND", "DEMAND", "DEMAND"};
        a.total_supply_field = "SUPPLY";
        state.ResumeTiming();
        const auto t = std::chrono::steady_clock::now();
        std::vector<double> result;
        int left_out = 0;
        benchmark::DoNotOptimize(multimodal_accessibility(result, left_out));
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    }
    // v is the demand reaching each destination, summed over all four modes. The score of an
    // origin then adds up supply over v, weighted by the decay of mode 0 alone.
    const double numpy = numpy_seconds(folder, "f=[np.exp(-.001*d),d**-1.0,np.exp(-.002*d),d**-2.0]\n"
                                               "v=sum(p@m for m in f)\nr=(f[0]*(s/v)).sum(axis=1)\n");
    state.counters["vs_numpy"] = ours > 0 ? numpy / ours : 0;
}
BENCHMARK(BM_MultiModalFourModes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
