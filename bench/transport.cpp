// The transportation problem of the catchment areas with linear
// optimisation on generated instances of 100 centres x 1,000 demand
// locations and 300 x 3,000 (airline distances between scattered points,
// capacity 5 % above demand), start and exchanges timed together, with
// glpsol solving the same program ("vs_glpsol": glpsol's time over ours, 0
// without glpsol; "total_gap": the relative difference of the totals); and
// the Pareto cover set of 500 candidates over 5,000 demand points.
#include "access/catchhitch.h"
#include "access/frame.h"
#include "access/pareto.h"
#include "bench_support.h"
#include "distance/sortindex.h"
#include "distance/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/models.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

namespace {

using namespace qv;

// The cells are counted from 0 and run demand by demand, with all centres of a demand together:
// demand j and centre i, both counted from 1, are at (j - 1) * centres + i - 1. Capacity and
// demand are indexed from 1, with an unused element 0.
struct Instance {
    std::int32_t centres, demands;
    std::vector<float> cells; // demand location by centre
    std::vector<double> capacity, demand;
};

Instance generate(std::int32_t centres, std::int32_t demands)
{
    // Each {0} makes a vector with one element, the unused entry 0, so that the push_backs below
    // start at index 1.
    Instance in{centres, demands, {}, {0}, {0}};
    // The seed depends on the size alone, so a size gives the same instance on each run with the
    // same library: 100 x 1,000 is seeded with 1700.
    std::mt19937 random(static_cast<unsigned>(centres * 7 + demands));
    std::uniform_real_distribution<> place(0, 10000);
    std::vector<double> cx(centres), cy(centres);
    for (std::int32_t c = 0; c < centres; ++c) {
        cx[c] = place(random);
        cy[c] = place(random);
    }
    double total = 0;
    for (std::int32_t j = 0; j < demands; ++j) {
        const double x = place(random), y = place(random);
        // Distances are rounded to whole units. The inner loop over the centres sets the cell
        // order that write_table and glpsol count on.
        for (std::int32_t c = 0; c < centres; ++c)
            in.cells.push_back(static_cast<float>(std::round(std::hypot(x - cx[c], y - cy[c]))));
        in.demand.push_back(std::uniform_int_distribution<>(1, 20)(random));
        total += in.demand.back();
    }
    // Rounding up keeps the joint capacity at or above 1.05 times the demand, so a solution
    // exists. A total demand of 10,500 over 100 centres gives 110.25, hence 111 each and 11,100
    // together.
    for (std::int32_t c = 1; c <= centres; ++c)
        in.capacity.push_back(std::ceil(total * 1.05 / centres));
    return in;
}

// Positions 1 and 2 hold the numbers of rows and columns, so the cells start at 3. The cells have
// to be in the matrix before column_index is called, as it is given the matrix to build the index
// from.
void write_table(const bench::BenchFolder& folder, const Instance& in)
{
    distfile::MatrixFile m(folder.file("HITCH.011"), distfile::RecordFile::create, false);
    m.put(1, static_cast<float>(in.demands));
    m.put(2, static_cast<float>(in.centres));
    m.put(3, in.cells.data(), static_cast<std::int64_t>(in.cells.size()));
    distfile::IndexFile index(folder.file("HITCH.014"), distfile::RecordFile::create);
    column_index(in.demands, in.centres, m, index);
}

void parameters(const bench::BenchFolder& folder, const Instance& in)
{
    mapfiles.origin_file_path = folder.file("CLIENTS.DBF");
    mapfiles.destination_file_path = folder.file("CENTRES.DBF");
    mapfiles.origin_count = in.demands;
    mapfiles.destination_count = in.centres;
    // The defaults come first, since they could overwrite model settings made before them. Demand
    // locations are the origins and centres the destinations; base path and extension together
    // name the HITCH.011 that write_table made.
    models_defaults();
    model.target_table_path = mapfiles.destination_file_path;
    distance.disttable_base_path = folder.file("HITCH");
    distance.disttable_extension = ".011";
    model.run_row_count = in.demands;
    model.run_col_count = in.centres;
}

// glpsol's seconds and optimum on the same program, or 0 seconds.
std::pair<double, double> glpsol(const bench::BenchFolder& folder, const Instance& in)
{
    // Opening the program as a file tests whether it is installed. The zeros returned here make
    // both vs_glpsol and total_gap come out as 0.
    if (!std::ifstream("/usr/bin/glpsol"))
        return {0, 0};
    {
        // The block closes the file before glpsol reads it. Variable x<i>_<j> is the amount centre
        // i sends to demand j; the LP format takes it as at least 0 without a bound being written.
        std::ofstream lp(folder.file("hitch.lp"));
        lp.precision(10);
        lp << "Minimize\n obj:";
        // i + j > 2 fails for the very first term alone, which must not have a plus sign before
        // it. The line breaks after every eighth demand keep the lines short.
        for (std::int32_t i = 1; i <= in.centres; ++i)
            for (std::int32_t j = 1; j <= in.demands; ++j)
                lp << (i + j > 2 ? " + " : " ") << in.cells[static_cast<std::size_t>((j - 1) * in.centres + i - 1)]
                   << " x" << i << "_" << j << (j % 8 == 0 ? "\n" : "");
        lp << "\nSubject To\n";
        // One row per centre: what it sends out may stay below its capacity but not exceed it.
        for (std::int32_t i = 1; i <= in.centres; ++i) {
            lp << " c" << i << ":";
            for (std::int32_t j = 1; j <= in.demands; ++j)
                lp << (j > 1 ? " + " : " ") << "x" << i << "_" << j << (j % 16 == 0 ? "\n" : "");
            lp << " <= " << in.capacity[static_cast<std::size_t>(i)] << "\n";
        }
        // One row per demand location: an equality, so each demand is met exactly.
        for (std::int32_t j = 1; j <= in.demands; ++j) {
            lp << " d" << j << ":";
            for (std::int32_t i = 1; i <= in.centres; ++i)
                lp << (i > 1 ? " + " : " ") << "x" << i << "_" << j << (i % 16 == 0 ? "\n" : "");
            lp << " = " << in.demand[static_cast<std::size_t>(j)] << "\n";
        }
        lp << "End\n";
    }
    const std::string command =
        "/usr/bin/glpsol --lp '" + folder.file("hitch.lp") + "' -o '" + folder.file("hitch.out") + "' >/dev/null 2>&1";
    // The time covers the whole glpsol process, with reading the program and writing the result.
    const auto begin = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return {0, 0};
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::stringstream out;
    out << std::ifstream(folder.file("hitch.out")).rdbuf();
    const std::string text = out.str();
    std::smatch m;
    // Finds the optimum in the report by the name obj, which the objective was given above. A
    // report without it counts as no result.
    if (!std::regex_search(text, m, std::regex("obj = +([-0-9.e+]+)")))
        return {0, 0};
    return {seconds, std::stod(m[1])};
}

void BM_TransportationProblem(benchmark::State& state)
{
    const auto centres = static_cast<std::int32_t>(state.range(0));
    ScriptedUi ui;
    bench::BenchFolder folder("transport");
    bench::program_reset(ui, folder);
    const Instance in = generate(centres, centres * 10);
    write_table(folder, in);
    HitchResult r;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The reset is repeated in each pass, so the parameters have to be set again after it. The
        // instance and its table are made once, ahead of the loop.
        bench::program_reset(ui, folder);
        parameters(folder, in);
        state.ResumeTiming();
        // A clock of its own beside the benchmark's, because the ratio to glpsol needs the seconds
        // as a plain number. It covers opening the lists, setting up, solving and closing.
        const auto begin = std::chrono::steady_clock::now();
        CentreLists lists(CentreLists::Cells::by_client);
        Hitchcock run(lists, in.capacity, in.demand);
        // The order matters: improve() works on the solution that start() sets up, and result() is
        // read after both.
        run.start(0);
        run.improve();
        lists.close();
        r = run.result();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    // Runs after the loop, so glpsol's time does not enter the benchmark's own.
    const auto [glpsol_seconds, optimum] = glpsol(folder, in);
    state.counters["exchanges"] = r.exchanges;
    state.counters["total"] = r.total;
    state.counters["vs_glpsol"] = seconds > 0 ? glpsol_seconds / seconds : 0;
    // A total of 1002 against an optimum of 1000 gives 0.002. Without an optimum the gap is set to
    // 0, which avoids a division by zero.
    state.counters["total_gap"] = optimum > 0 ? std::fabs(r.total - optimum) / optimum : 0;
}
BENCHMARK(BM_TransportationProblem)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ParetoCoverSet(benchmark::State& state)
{
    constexpr std::int32_t candidates = 500, points = 5000;
    std::mt19937 random(500);
    std::uniform_real_distribution<> place(0, 10000);
    std::vector<double> px(points), py(points);
    for (std::int32_t p = 0; p < points; ++p) {
        px[p] = place(random);
        py[p] = place(random);
    }
    // Every candidate covers the points within 1,000: about 3 % of them.
    std::vector<std::vector<std::int32_t>> covers(candidates + 1);
    // Candidates are numbered from 1, leaving covers[0] empty, while the points are numbered from
    // 0. The share follows from the areas: a circle of radius 1,000 is 3.14 % of the square, and
    // less where it crosses the edge.
    for (std::int32_t c = 1; c <= candidates; ++c) {
        const double x = place(random), y = place(random);
        for (std::int32_t p = 0; p < points; ++p)
            if (std::hypot(px[p] - x, py[p] - y) <= 1000)
                covers[c].push_back(p);
    }
    ParetoResult r;
    for (auto _ : state)
        benchmark::DoNotOptimize(r = pareto_cover(covers, points, false, false));
    // Starts at the second element because entry 0 belongs to no candidate.
    state.counters["members"] = static_cast<double>(std::count(r.status.begin() + 1, r.status.end(), pareto_member));
}
BENCHMARK(BM_ParetoCoverSet)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
