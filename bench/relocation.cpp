// The relocation, combination and covering models on generated instances
// against the integer optimum of an installed linear optimiser (glpsol or
// cbc, each with a time limit; skipped when none is installed): relocation
// inside catchments (type 3) against the p-median, the combination by
// coverage (type 20) against the maximal covering problem at n = 300,
// p = 15, and the Spatial Pareto set (type 1) against the set covering
// problem at n = 200, width first and depth first with a time cap. The
// counters give the model's value, the optimum (or the solver's bound at
// its limit), the gap and the time of the model against the solver's.
#include "bench_support.h"
#include "bna/polygonmap.h"
#include "models/kernel.h"
#include "platform/dbase.h"
#include "project/batchfile.h"
#include "project/report.h"
#include "project/state.h"
#include "servicemodels/paretomodel.h"
#include "servicewizard/servicemodel.h"
#include "shell/state.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <sstream>

namespace {

// Serves both as the solver's time limit and as the cap on the Spatial Pareto search, so that the
// two get equal time.
constexpr int solver_seconds = 300;

// The vectors run in parallel: index k is the k-th square, record k of the table and variable k of
// the linear program. The set read back from a run is scored by these indices, so the order must
// hold throughout.
struct Instance {
    std::vector<std::pair<double, double>> centre;
    std::vector<double> pop, move;
    // Straight-line distance between centres, 0 from a location to itself. The solver and the
    // scoring both use it, so they measure the model's set and the optimum alike.
    double d(std::size_t i, std::size_t j) const
    {
        return std::hypot(centre[i].first - centre[j].first, centre[i].second - centre[j].second);
    }
};

// n unit squares in distinct cells of a grid of 2 x 2 cells, weights 1 to
// 50, the first p movable; their table and airline distance table.
Instance write_instance(const qv::bench::BenchFolder& folder, std::size_t n, std::size_t p)
{
    std::mt19937 random(42);
    // Leaves about a third of the cells empty: n = 300 gives the root of 450, 21.2, so a side of
    // 22 and 484 cells; n = 200 gives 18 and 324.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n) * 1.5)));
    std::vector<int> cells(static_cast<std::size_t>(side * side));
    for (std::size_t k = 0; k < cells.size(); ++k)
        cells[k] = static_cast<int>(k);
    // Shuffling all cell numbers and taking the first n gives distinct cells without any retries.
    std::shuffle(cells.begin(), cells.end(), random);
    // A unit square shifted by less than 0.8 stays inside its 2 x 2 cell and leaves a gap of at
    // least 0.2 to the next one, so no two squares touch.
    std::uniform_real_distribution<double> shift(0, 0.8);
    std::uniform_int_distribution<int> weight(1, 50);
    Instance in;
    std::ostringstream bna;
    for (std::size_t k = 0; k < n; ++k) {
        const double x = 2.0 * (cells[k] % side) + shift(random), y = 2.0 * (cells[k] / side) + shift(random);
        in.centre.emplace_back(x + 0.5, y + 0.5);
        in.pop.push_back(weight(random));
        in.move.push_back(k < p ? 1 : 0);
        const std::string number = std::to_string(k + 1);
        // Labels are padded to four digits, L0001 for k = 0, so alphabetical order is also record
        // order. The padding length is unsigned, so n must not go above 9999.
        bna << "\"L" << std::string(4 - number.size(), '0') << number << "\",\"" << k + 1 << "\",5\r\n";
        // The corners in order, with the first repeated to close the ring; that makes the five
        // points announced in the header line.
        for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}})
            bna << x + dx << "," << y + dy << "\r\n";
    }
    std::string in_path = folder.file("grid.bna"), out_path = folder.file("gridmp.006");
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // conversion reads it.
    std::ofstream(in_path, std::ios::binary) << bna.str();
    qv::BNA2QV_polygon_effe(in_path, out_path);
    const std::string table = folder.file("GRIDMP01.DBF");
    std::vector<std::vector<qv::dbase::Value>> rows;
    std::vector<qv::dbase::Field> fields;
    {
        // The table is read into memory whole and closed at the end of the block, because the
        // writer below creates it anew under the same path.
        const qv::dbase::Table t(table);
        fields = t.fields();
        for (std::int32_t k = 0; k < t.record_count(); ++k) {
            std::vector<qv::dbase::Value> row;
            for (int f = 0; f < t.field_count(); ++f)
                row.push_back(t.value(k, f));
            rows.push_back(row);
        }
    }
    // The two new fields go last, in the order in which the values are appended to each row below.
    for (const char* name : {"POP", "MOVE"})
        fields.push_back(qv::dbase::numeric_field(name, 10, 2));
    qv::dbase::TableWriter w(table, fields);
    // Weights are matched to records by position alone, which relies on the conversion keeping one
    // record per square in the order written.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // Names the double alternative of the value outright, so that no other one can be picked
        // by conversion.
        rows[k].emplace_back(std::in_place_type<double>, in.pop[k]);
        rows[k].emplace_back(std::in_place_type<double>, in.move[k]);
        w.append(rows[k]);
    }
    w.commit();
    return in;
}

// One entry of a batch log: the key after a # on an indented line, its value on the next line,
// indented further. The log sections below are put together from these.
std::string key(const std::string& k, const std::string& v)
{
    return "     # " + k + "\r\n        " + v + "\r\n";
}

// The part of the log that every run starts with: it opens the map, opens the same table as
// origins and as destinations, and has the airline distance table made. A model section is
// appended to it.
std::string opening(const qv::bench::BenchFolder& folder)
{
    std::string log = "# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n";
    // Only the map option names the map file; the other two both get GRIDMP01.DBF.
    for (const char* option : {"open map file", "open origin file", "open destination file"})
        log += "# BEGIN FILE OPEN SECTION\r\n" + key("FILE OPEN OPTION:", option) +
               key("FILE NAME:", std::string(option) == "open map file" ? "gridmp.006" : "GRIDMP01.DBF") +
               key("FOLDER NAME:", folder.str() + "/") + "# END FILE OPEN SECTION\r\n";
    // The recorded reply Yes adds the new matrix to the project, where the model section that
    // follows finds its distances.
    log += "# BEGIN CREATE AIRLINE DISTANCE TABLE SECTION\r\n" + key("SHORTEST DISTANCE:", "0") +
           key("IMPEDANCE UNIT:", "Kilometers") + key("FOLDER OUTPUT FILE:", folder.str() + "/") +
           key("NAME OUTPUT FILE:", "GRID.010") +
           "     # BEGIN QUESTION\r\n        Airline distance matrix GRID successfully created.\r\n        \r\n"
           "        Do you wish to add the distance matrix to the current project?\r\n     # END QUESTION\r\n"
           "     # BEGIN REPLY\r\n        Yes\r\n     # END REPLY\r\n# END CREATE AIRLINE DISTANCE TABLE SECTION\r\n";
    return log;
}

// Runs a log unattended from a fresh program state and tells whether it succeeded. A second call
// overwrites run.flg, so a benchmark can replay the opening alone and then the opening with its
// model.
bool replay(const qv::bench::BenchFolder& folder, const std::string& log)
{
    const std::string batch = folder.file("run.flg");
    std::ofstream(batch, std::ios::binary) << log;
    // Files are closed while the state that knows them still exists. The shell fields are filled
    // in after the reset, which would otherwise be free to undo them.
    qv::file_close_all();
    qv::reset_program_state();
    qv::shell.command_line = "/RUN " + batch;
    qv::shell.workspace_folder = folder.str();
    qv::shell.io_mode = qv::io::batch_windowless;
    qv::shell.input_file_path = batch;
    qv::batchfile_set();
    return qv::batch_succeeded();
}

// The record numbers whose value in the field is at least the given one, in table order; they
// serve directly as indices into the Instance. A value that is not a number is passed over.
std::vector<std::size_t> chosen(const qv::bench::BenchFolder& folder, const std::string& field, double at_least)
{
    const qv::dbase::Table t(folder.file("GRIDMP01.DBF"));
    std::vector<std::size_t> open;
    const int f = t.field_index(field);
    // The test on f ends the loop at once when the field index is negative, which gives an empty
    // set.
    for (std::int32_t k = 0; f >= 0 && k < t.record_count(); ++k) {
        const qv::dbase::Value v = t.value(k, f);
        if (const double* d = std::get_if<double>(&v); d && *d >= at_least)
            open.push_back(static_cast<std::size_t>(k));
    }
    return open;
}

// Selects the objective and the constraints that solve writes: least weighted distance with p
// sites, most weight covered with p sites, or fewest sites that cover everything.
enum class Problem { median, covering, set_covering };

struct Solved {
    double objective = 0, bound = 0, seconds = 0;
    bool ok = false;
};

// The problem solved by cbc (or glpsol) within the time limit: the best
// objective found and, for cbc, the bound at the limit.
Solved solve(const Instance& in, Problem problem, int p, double reach, const qv::bench::BenchFolder& folder)
{
    const std::size_t n = in.pop.size();
    std::ostringstream lp;
    // Ten significant digits in place of the default six, so that the products of weight and
    // distance are hardly rounded.
    lp.precision(10);
    lp << (problem == Problem::covering ? "Maximize\n obj:" : "Minimize\n obj:");
    // The median costs each assignment x i_j its weight times its distance: weight 10 at distance
    // 2.5 gives 25. An assignment of a location to itself costs 0.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (problem == Problem::median)
                lp << " + " << in.pop[i] * in.d(i, j) << " x" << i << "_" << j;
    // Covering adds up the weight of each covered location z; set covering counts the open sites
    // y. For the median this loop adds nothing.
    for (std::size_t i = 0; i < n; ++i)
        lp << (problem == Problem::covering       ? " + " + std::to_string(in.pop[i]) + " z" + std::to_string(i)
               : problem == Problem::set_covering ? " + y" + std::to_string(i)
                                                  : "");
    lp << "\nSubject To\n";
    for (std::size_t i = 0; i < n; ++i) {
        // Rows a make each location's assignments add up to 1, and rows b allow an assignment only
        // to an open site. With the sites fixed, the cheapest choice is the nearest open one, so x
        // needs no integer declaration.
        if (problem == Problem::median) {
            lp << " a" << i << ":";
            for (std::size_t j = 0; j < n; ++j)
                lp << " + x" << i << "_" << j;
            lp << " = 1\n";
            for (std::size_t j = 0; j < n; ++j)
                lp << " b" << i << "_" << j << ": x" << i << "_" << j << " - y" << j << " <= 0\n";
        } else {
            // With sites 1 and 4 in reach of location 0, covering writes z0 - y1 - y4 <= 0, so z0
            // can count only if one of them is open; set covering writes y1 + y4 >= 1. A location
            // is always within reach of itself, so no row is without a site.
            lp << " c" << i << ":" << (problem == Problem::covering ? " z" + std::to_string(i) : "");
            for (std::size_t j = 0; j < n; ++j)
                if (in.d(i, j) <= reach)
                    lp << (problem == Problem::covering ? " - y" : " + y") << j;
            lp << (problem == Problem::covering ? " <= 0\n" : " >= 1\n");
        }
    }
    // Fixes the number of open sites at p. For set covering that number is the objective, so p is
    // ignored there.
    if (problem != Problem::set_covering) {
        lp << " p:";
        for (std::size_t j = 0; j < n; ++j)
            lp << " + y" << j;
        lp << " = " << p << "\n";
    }
    lp << "Bounds\n";
    // Only covering has z variables. Without the upper limit of 1, a location with two open sites
    // in reach could count its weight twice.
    for (std::size_t i = 0; problem == Problem::covering && i < n; ++i)
        lp << " 0 <= z" << i << " <= 1\n";
    // Only the y are declared binary; x and z stay continuous, which keeps the integer search to n
    // variables.
    lp << "Binary\n";
    for (std::size_t j = 0; j < n; ++j)
        lp << " y" << j << "\n";
    lp << "End\n";
    const std::string file = folder.file("problem.lp"), out = folder.file("solution.txt"),
                      log = folder.file("solver.txt");
    std::ofstream(file) << lp.str();
    // Takes cbc when both solvers are present. The choice also decides the command line here and
    // the wording searched for in the solution file.
    const bool cbc = std::ifstream("/usr/bin/cbc").good();
    const std::string command = cbc ? "/usr/bin/cbc " + file + " sec " + std::to_string(solver_seconds) +
                                          " solve solu " + out + " > " + log + " 2>&1"
                                    : "/usr/bin/glpsol --tmlim " + std::to_string(solver_seconds) + " --lp " + file +
                                          " -o " + out + " > " + log + " 2>&1";
    // The solver's time includes starting the process and reading the problem file, but not the
    // writing of that file above.
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    Solved s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream text(out), trace(log);
    std::string line;
    while (std::getline(text, line)) {
        // The offsets 16 and 6 are the lengths of the two search texts, so the number is read from
        // just behind them. If several lines match, the last one stands.
        const auto at = cbc ? line.find("objective value ") : line.find("obj = ");
        if (at != std::string::npos) {
            s.objective = std::stod(line.substr(at + (cbc ? 16 : 6)));
            s.ok = status == 0;
        }
    }
    // Without a line on the best possible value in the solver's output, the bound stays equal to
    // the objective, which then reads as a proven optimum.
    s.bound = s.objective;
    while (std::getline(trace, line))
        if (const auto at = line.find("Best possible: "); at != std::string::npos)
            s.bound = std::stod(line.substr(at + 15));
    return s;
}

// The median objective of a given set: each location's weight times the distance to its nearest
// open site. An empty set leaves 1E30 for each location, so it scores as enormously bad rather
// than as 0.
double weighted_distance(const Instance& in, const std::vector<std::size_t>& open)
{
    double sum = 0;
    for (std::size_t i = 0; i < in.pop.size(); ++i) {
        double best = 1E30;
        for (std::size_t j : open)
            best = std::min(best, in.d(i, j));
        sum += in.pop[i] * best;
    }
    return sum;
}

// The covering objective of a given set: the weight of the locations with an open site in reach.
double covered(const Instance& in, const std::vector<std::size_t>& open, double reach)
{
    double sum = 0;
    for (std::size_t i = 0; i < in.pop.size(); ++i)
        for (std::size_t j : open)
            if (in.d(i, j) <= reach) {
                sum += in.pop[i];
                // Stops at the first site in reach, so a location near several sites is counted
                // once.
                break;
            }
    return sum;
}

// Looks for the solvers at the same two paths that solve runs them from; the two functions must
// stay in step.
bool solver_present()
{
    return std::ifstream("/usr/bin/cbc").good() || std::ifstream("/usr/bin/glpsol").good();
}

void report(benchmark::State& state, double model, double model_seconds, const Solved& mip, bool minimise)
{
    state.counters["model"] = model;
    state.counters["optimum"] = mip.objective;
    state.counters["bound"] = mip.bound;
    // A positive gap means that the model did worse in either direction: 105 against a minimum of
    // 100 and 95 against a maximum of 100 both give 5.
    state.counters["gap_pct"] = 100 * (minimise ? model / mip.objective - 1 : 1 - model / mip.objective);
    state.counters["model_s"] = model_seconds;
    state.counters["solver_s"] = mip.seconds;
    // The floor on the solver's time keeps the ratio finite when no time was measured.
    state.counters["time_ratio"] = model_seconds / std::max(mip.seconds, 1E-9);
}

// Type 3 (relocation inside catchments) and type 20 (combination by
// coverage within 3) at n = 300, p = 15.
void BM_RelocationAgainstOptimum(benchmark::State& state)
{
    if (!solver_present())
        return state.SkipWithError("no linear optimiser installed");
    const int type = static_cast<int>(state.range(0));
    const std::size_t n = 300, p = 15;
    // The same reach stands as the text 3 in the model section below; if they differ, the model
    // and the solver work on different problems.
    const double reach = 3;
    qv::ScriptedUi ui;
    const qv::bench::BenchFolder folder("relocation");
    qv::bench::program_reset(ui, folder);
    const Instance in = write_instance(folder, n, p);
    std::string section = "# BEGIN SERVICE LOCATION MODEL SECTION\r\n";
    if (type == 3)
        section += key("MODEL CATEGORY:", "RELOCATION") + key("MODEL TYPE:", "BEST AVERAGE OPTIMISATION") +
                   key("FIXED LOCATIONS:", "[NONE]") + key("NO-GO LOCATIONS FIELD NAME:", "[NONE]") +
                   key("MOVABLE LOCATIONS:", "MOVE") + key("WEIGHT:", "POP") + key("DISTANCE RANGE:", "[NONE]");
    else
        section += key("MODEL CATEGORY:", "COMBINATION") +
                   key("MODEL TYPE:", "COMBINATION - BEST EFFECT ON CUSTOMER COVERAGE") +
                   key("NO-GO LOCATIONS FIELD NAME:", "[NONE]") + key("PARTIAL SOLUTION:", "[NONE]") +
                   key("WEIGHT:", "POP") + key("DISTANCE RANGE:", "3") +
                   key("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST") +
                   key("STOP CRITERION:", "Number of identified sites reaches " + std::to_string(p));
    // Both types end alike. The result field named here is the one that chosen reads after the
    // run.
    section +=
        key("RESULT FIELD:", "RESULT") + key("RUN MODE:", "NOT VISUAL") + "# END SERVICE LOCATION MODEL SECTION\r\n";
    // A trial run of the opening alone, outside the timing, tells a broken instance from a failing
    // model.
    if (!replay(folder, opening(folder)))
        return state.SkipWithError("the instance could not be opened");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The opening is replayed in front of the model because replay starts from a reset state,
        // so the model's time includes opening the files and making the distance table.
        if (!replay(folder, opening(folder) + section))
            return state.SkipWithError("the model run failed");
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const auto set = chosen(folder, "RESULT", 1);
    // Type 3 is set against the median, where reach plays no part, and type 20 against covering.
    const Solved mip = solve(in, type == 3 ? Problem::median : Problem::covering, static_cast<int>(p), reach, folder);
    // The model's set is scored again with the instance's own distances, not with a figure the
    // program reports, so it is measured the way the solver's objective is.
    report(state, type == 3 ? weighted_distance(in, set) : covered(in, set, reach), seconds, mip, type == 3);
}
BENCHMARK(BM_RelocationAgainstOptimum)->Arg(3)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

// The capacity of a threshold site: half an even share of the demand
// among p sites.
std::string half_share(const Instance& in, std::size_t p)
{
    double total = 0;
    for (double w : in.pop)
        total += w;
    // With 300 weights that total 7,650 and p = 15, the share is 7,650 / 30 = 255, written as
    // 255.000000.
    return std::to_string(std::floor(total / (2 * static_cast<double>(p))));
}

// Opens the instance, then runs `section` after the opening under the
// benchmark's timer; false once the benchmark is skipped.
bool run_model(benchmark::State& state, const qv::bench::BenchFolder& folder, const std::string& section)
{
    // This first opening is not timed; it only shows that the instance can be opened before the
    // model is blamed for a failure.
    if (!replay(folder, opening(folder))) {
        state.SkipWithError("the instance could not be opened");
        return false;
    }
    for (auto _ : state)
        if (!replay(folder, opening(folder) + section)) {
            state.SkipWithError("the model run failed");
            return false;
        }
    return true;
}

// The lines of the run's report that begin with `prefix` (the unattended
// run writes its report beside the log).
double report_lines(const qv::bench::BenchFolder& folder, const std::string& prefix)
{
    std::ifstream report(folder.file("run_run.txt"));
    long count = 0;
    // Searching backwards from position 0 can match only at the start of the line. A report that
    // is not there counts as 0 lines.
    for (std::string line; std::getline(report, line);)
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return static_cast<double>(count);
}

// Types 6 (threshold distance) and 7 (location profile, within 3) at
// n = 300, p = 15, the threshold half of an even share of the demand:
// the run's time and its rounds.
void BM_ThresholdRelocation(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const std::size_t n = 300, p = 15;
    qv::ScriptedUi ui;
    const qv::bench::BenchFolder folder("threshold");
    qv::bench::program_reset(ui, folder);
    const Instance in = write_instance(folder, n, p);
    const std::string section =
        "# BEGIN SERVICE LOCATION MODEL SECTION\r\n" + key("MODEL CATEGORY:", "RELOCATION") +
        key("MODEL TYPE:", type == 6 ? "THRESHOLD DISTANCE OPTIMISATION" : "LOCATION PROFILE OPTIMISATION") +
        key("FIXED LOCATIONS:", "[NONE]") + key("NO-GO LOCATIONS FIELD NAME:", "[NONE]") +
        key("MOVABLE LOCATIONS:", "MOVE") + key("WEIGHT:", "POP") + key("THRESHOLD CAPACITY:", half_share(in, p)) +
        key("DISTANCE RANGE:", type == 6 ? "[NONE]" : "3") + key("RESULT FIELD:", "RESULT") +
        key("RUN MODE:", "NOT VISUAL") + "# END SERVICE LOCATION MODEL SECTION\r\n";
    // The counter is set only after a successful run, since a failed one may leave a partial
    // report.
    if (run_model(state, folder, section))
        state.counters["rounds"] = report_lines(folder, "Relocation model: round");
}
BENCHMARK(BM_ThresholdRelocation)->Arg(6)->Arg(7)->Iterations(1)->Unit(benchmark::kSecond);

// Types 24 (customer distance) and 25 (location profile, within 6) at
// n = 300 up to 15 sites, the threshold half of an even share of the
// demand: the run's time, its expansion rounds and the relocation rounds
// nested in them.
void BM_ThresholdCombination(benchmark::State& state)
{
    const int type = static_cast<int>(state.range(0));
    const std::size_t n = 300, p = 15;
    qv::ScriptedUi ui;
    const qv::bench::BenchFolder folder("thresholdcombination");
    qv::bench::program_reset(ui, folder);
    const Instance in = write_instance(folder, n, p);
    const std::string section =
        "# BEGIN SERVICE LOCATION MODEL SECTION\r\n" + key("MODEL CATEGORY:", "COMBINATION") +
        key("MODEL TYPE:", type == 24 ? "COMBINATION - BEST CUSTOMER DISTANCE" : "COMBINATION - BEST LOCATION PROFILE") +
        key("NO-GO LOCATIONS FIELD NAME:", "[NONE]") + key("PARTIAL SOLUTION:", "[NONE]") + key("WEIGHT:", "POP") +
        key("THRESHOLD CAPACITY:", half_share(in, p)) + key("DISTANCE RANGE:", type == 24 ? "[NONE]" : "6") +
        key("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST") +
        key("STOP CRITERION:", "Number of identified sites reaches " + std::to_string(p)) +
        key("RESULT FIELD:", "RESULT") + key("RUN MODE:", "NOT VISUAL") + "# END SERVICE LOCATION MODEL SECTION\r\n";
    if (!run_model(state, folder, section))
        return;
    // Both kinds of round are written to the same report and told apart by how their lines begin.
    state.counters["rounds"] = report_lines(folder, "Expansion model: round");
    state.counters["relocation_rounds"] = report_lines(folder, "Relocation model: round");
    // The stop criterion sets 15 as the number to reach, so the sites are counted to show whether
    // the run got there.
    state.counters["sites"] = static_cast<double>(chosen(folder, "RESULT", 1).size());
}
BENCHMARK(BM_ThresholdCombination)->Arg(24)->Arg(25)->Iterations(1)->Unit(benchmark::kSecond);

// Type 1 at n = 200 within 5, width first and depth first, each stopped
// after the solver's time limit with the best set found.
void BM_SpatialParetoAgainstOptimum(benchmark::State& state)
{
    if (!solver_present())
        return state.SkipWithError("no linear optimiser installed");
    const std::size_t n = 200;
    // Must equal the range of 5 given as text in the section below, since the solver and the
    // coverage check use this number.
    const double reach = 5;
    qv::ScriptedUi ui;
    const qv::bench::BenchFolder folder("pareto");
    qv::bench::program_reset(ui, folder);
    // With p = 0 no location is marked movable; the section below does not use that field.
    const Instance in = write_instance(folder, n, 0);
    const std::string section =
        "# BEGIN SERVICE LOCATION MODEL SECTION\r\n" + key("MODEL CATEGORY:", "COVERAGE") +
        key("MODEL TYPE:", "SPATIAL PARETO") + key("PARTIAL SOLUTION:", "[NONE]") + key("DISTANCE RANGE:", "5") +
        key("SOLUTION METHOD:", state.range(0) == 0 ? "WIDTH FIRST" : "DEPTH FIRST") + key("RESULT FIELD:", "RESULT") +
        key("RUN MODE:", "NOT VISUAL") + "# END SERVICE LOCATION MODEL SECTION\r\n";
    double seconds = 0;
    bool stopped = false;
    for (auto _ : state) {
        // Run as from the menu, where the report window's Abort stops the
        // search once the solver's time is up.
        const std::string batch = folder.file("run.flg");
        // The log is written here and not through replay, which would run it without the windows
        // this benchmark needs.
        std::ofstream(batch, std::ios::binary) << opening(folder) + section;
        qv::bench::program_reset(ui, folder);
        const auto start = std::chrono::steady_clock::now();
        // The clock starts before the batch run, so opening the files and making the distance
        // table use up part of the allowance.
        const auto limit = start + std::chrono::seconds(solver_seconds);
        // Called at a yield of the program, it checks the time and asks to be called again at the
        // next one. It refers to itself and to locals of this pass, so it must outlive the run,
        // which ends inside batchfile_set.
        std::function<void()> watch = [&] {
            if (std::chrono::steady_clock::now() >= limit) {
                stopped = true;
                // After this click the watch is not queued again, so the search is stopped only
                // once and can finish with the best set it has.
                qv::Quorreport_OK_Click();
            } else {
                ui.at_yield(1, watch);
            }
        };
        // The first call has to be queued before the run starts; from then on the watch renews
        // itself.
        ui.at_yield(1, watch);
        qv::shell.io_mode = qv::io::batch_menu;
        qv::shell.input_file_path = batch;
        qv::batchfile_set();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["stopped_at_limit"] = stopped;
    // Sites of the set are the records with at least 99999 in the result field, where the other
    // benchmarks take those from 1 upwards.
    const auto set = chosen(folder, "RESULT", 99999);
    const Solved mip = solve(in, Problem::set_covering, 0, reach, folder);
    // The exact comparison holds because the weights are whole numbers, whose sums a double keeps
    // without rounding. A value of 0 means that the set leaves some location uncovered, and its
    // size is then no fair match for the optimum.
    state.counters["covered_all"] = covered(in, set, reach) == std::accumulate(in.pop.begin(), in.pop.end(), 0.0);
    report(state, static_cast<double>(set.size()), seconds, mip, true);
}
// Argument 0 is width first and 1 is depth first. One iteration each, because a single search may
// run for the full limit and the solver for as long again.
BENCHMARK(BM_SpatialParetoAgainstOptimum)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
