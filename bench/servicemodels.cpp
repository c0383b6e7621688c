// The greedy service-location models at 300 locations and 15 sites against
// the p-median integer program solved by the installed optimisers, each
// within a time limit (QUORVAN_MIP_SECONDS, 120 by default). The counters
// give each solution's weighted distance, so that the ratio to the best
// integer solution and the solvers' own gap at the limit can be read off.
#include "bench_support.h"
#include "bna/polygonmap.h"
#include "platform/dbase.h"
#include "project/batchfile.h"
#include "shell/state.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// Must not exceed the 484 grid cells that Setup shuffles, as each location takes a cell of its
// own.
constexpr int locations = 300;
constexpr int sites = 15;

// The two vectors run in parallel: index i is the same location in both, and also record i of the
// map's table and the i in the names of the integer program.
struct Instance {
    std::vector<std::pair<double, double>> centres;
    std::vector<double> weight;
    double distance(std::size_t i, std::size_t j) const
    {
        return std::hypot(centres[i].first - centres[j].first, centres[i].second - centres[j].second);
    }
};

// Unit squares in distinct cells of a 2 x 2 grid, shifted within their
// cell, weights 1 to 50; the map, its table and the start of the log.
struct Setup {
    // Lives as long as the Setup, because both benchmarks write their batch, model and log files
    // beside the map.
    qv::bench::BenchFolder folder{"servicemodels"};
    Instance in;
    std::string head;

    Setup()
    {
        // The fixed seed gives the same instance on every run, so that distances from separate
        // runs can be compared.
        std::mt19937 random(2026);
        const int side = 22;
        std::vector<int> cells(side * side);
        for (std::size_t k = 0; k < cells.size(); ++k)
            cells[k] = static_cast<int>(k);
        std::shuffle(cells.begin(), cells.end(), random);
        // A shift below 0.8 plus the square's side of 1 ends before 1.8 in a cell 2 wide, so
        // neighbouring squares never touch.
        std::uniform_real_distribution<double> shift(0, 0.8);
        std::uniform_int_distribution<int> weight(1, 50);
        std::ostringstream bna;
        for (int k = 0; k < locations; ++k) {
            // Cell 45 is column 1, row 2 of the 22 columns, so its square starts at x from 2 and y
            // from 4, plus the shifts. The centre stored next is half a unit further on both axes.
            const double x = 2.0 * (cells[k] % side) + shift(random), y = 2.0 * (cells[k] / side) + shift(random);
            in.centres.emplace_back(x + 0.5, y + 0.5);
            in.weight.push_back(weight(random));
            // Starting at 1000 keeps all labels four digits long, L1000 to L1299, so alphabetical
            // order equals creation order. The 5 announces the points that follow: four corners
            // and the first one again to close the ring.
            bna << "\"L" << 1000 + k << "\",\"" << k + 1 << "\",5\r\n";
            for (const auto& [px, py] : {std::pair{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}, {x, y}})
                bna << px << "," << py << "\r\n";
        }
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the conversion reads it.
        std::ofstream(folder.file("grid.bna"), std::ios::binary) << bna.str();
        std::string bna_path = folder.file("grid.bna"), map_path = folder.file("rowmap.006");
        qv::BNA2QV_polygon_effe(bna_path, map_path);
        const std::string table = folder.file("ROWMAP01.DBF");
        std::vector<std::vector<qv::dbase::Value>> rows;
        std::vector<qv::dbase::Field> fields;
        {
            // The whole table is copied to memory and the reader closed at the end of this scope,
            // because the writer below replaces the file at the same path.
            const qv::dbase::Table t(table);
            fields = t.fields();
            for (std::int32_t k = 0; k < t.record_count(); ++k) {
                std::vector<qv::dbase::Value> row;
                for (int f = 0; f < t.field_count(); ++f)
                    row.push_back(t.value(k, f));
                rows.push_back(std::move(row));
            }
        }
        // The models name these two fields: POP as the weight and START as the start locations of
        // the reduction.
        fields.push_back(qv::dbase::numeric_field("POP", 10, 2));
        fields.push_back(qv::dbase::numeric_field("START", 10, 2));
        qv::dbase::TableWriter w(table, fields);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            std::vector<qv::dbase::Value> row = std::move(rows[k]);
            // Relies on the table keeping the order in which the squares were written; otherwise a
            // location would get another one's weight. START is -1 in every record, the same value
            // that marks a remaining site when the reduction's result is read.
            row.emplace_back(in.weight[k]);
            row.emplace_back(-1.0);
            w.append(row);
        }
        w.commit();
        const std::string dir = folder.str() + "/";
        const auto open = [&](const char* option, const char* name) {
            return std::string("# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        ") + option +
                   "\r\n     # FILE NAME:\r\n        " + name + "\r\n     # FOLDER NAME:\r\n        " + dir +
                   "\r\n# END FILE OPEN SECTION\r\n";
        };
        // Every batch starts with this text, so each model run opens the map, uses the one table
        // as both origin and destination, and creates the distance matrix again before the model
        // section follows.
        head = std::string("# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n") +
               open("open map file", "rowmap.006") + open("open origin file", "ROWMAP01.DBF") +
               open("open destination file", "ROWMAP01.DBF") +
               "# BEGIN CREATE AIRLINE DISTANCE TABLE SECTION\r\n     # SHORTEST DISTANCE:\r\n        0\r\n"
               "     # IMPEDANCE UNIT:\r\n       Kilometers          \r\n     # FOLDER OUTPUT FILE:\r\n        " +
               dir +
               "\r\n     # NAME OUTPUT FILE:\r\n        ROW.010\r\n     # BEGIN QUESTION\r\n"
               "        Airline distance matrix ROW successfully created.\r\n        \r\n"
               "        Do you wish to add the distance matrix to the current project?\r\n"
               "     # END QUESTION\r\n     # BEGIN REPLY\r\n        Yes\r\n     # END REPLY\r\n"
               "# END CREATE AIRLINE DISTANCE TABLE SECTION\r\n";
    }
};

// Built on the first call and shared by all benchmarks, so the greedy models and the solvers work
// on the same instance.
Setup& setup()
{
    static Setup s;
    return s;
}

// Type 9 is written as a reduction; 14 and every other number become expansions. Only 14 gets a
// distance range, since it scores coverage instead of average distance.
std::string model_section(int type)
{
    const bool reduction = type == 9;
    const auto key = [](const std::string& k, const std::string& v) {
        return "     # " + k + "\r\n        " + v + "\r\n";
    };
    std::string s = "# BEGIN SERVICE LOCATION MODEL SECTION\r\n";
    s += key("MODEL CATEGORY:", reduction ? "REDUCTION" : "EXPANSION");
    s += key("MODEL TYPE:", type == 9    ? "REVERSED GREEDY - LEAST EFFECT ON AVERAGE DISTANCE"
                            : type == 14 ? "GREEDY - BEST EFFECT ON CUSTOMER COVERAGE"
                                         : "GREEDY - BEST EFFECT ON AVERAGE DISTANCE");
    s += key(reduction ? "START LOCATIONS:" : "PARTIAL SOLUTION:", reduction ? "START" : "[NONE]");
    s += key("WEIGHT:", "POP");
    s += key("DISTANCE RANGE:", type == 14 ? "4" : "[NONE]");
    s += key("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST");
    // Both conditions end with 15 sites: the reduction removes 300 - 15 = 285, the expansion adds
    // 15.
    s += reduction ? key("SOLUTION CONDITION:", "Number of removed sites is " + std::to_string(locations - sites))
                   : key("STOP CRITERION:", "Number of identified sites reaches " + std::to_string(sites));
    s += key("RESULT FIELD:", "RESULT");
    s += key("RUN MODE:", "NOT VISUAL");
    return s + "# END SERVICE LOCATION MODEL SECTION\r\n";
}

// Each location counts its weight times the distance to the nearest open site: weight 10 with
// sites at 3 and 5 adds 30, and an open site adds 0 for itself. With no open site every location
// counts 1E30, so an empty result shows up as a huge total.
double weighted_distance(const Instance& in, const std::vector<std::size_t>& open)
{
    double sum = 0;
    for (std::size_t i = 0; i < in.centres.size(); ++i) {
        double best = 1E30;
        for (std::size_t j : open)
            best = std::min(best, in.distance(i, j));
        sum += in.weight[i] * best;
    }
    return sum;
}

void BM_GreedyModel(benchmark::State& state)
{
    Setup& s = setup();
    const int type = static_cast<int>(state.range(0));
    const std::string batch = s.folder.file("model.flg");
    std::ofstream(batch, std::ios::binary) << s.head << model_section(type);
    for (auto _ : state) {
        // Closing and resetting come before the shell fields are filled, so that each iteration
        // starts afresh and the reset cannot wipe the new settings.
        qv::file_close_all();
        qv::reset_program_state();
        qv::shell.command_line = "/RUN " + batch;
        qv::shell.workspace_folder = s.folder.str();
        qv::shell.io_mode = qv::io::batch_windowless;
        qv::shell.input_file_path = batch;
        qv::batchfile_set();
        if (!qv::batch_succeeded())
            state.SkipWithError("the model run failed");
    }
    // The solution is read back from the table after the timed loop. If RESULT is missing, the
    // index is negative, the loop is skipped and no site is counted.
    std::vector<std::size_t> open;
    const qv::dbase::Table t(s.folder.file("ROWMAP01.DBF"));
    const int f = t.field_index("RESULT");
    for (std::int32_t k = 0; f >= 0 && k < t.record_count(); ++k) {
        const qv::dbase::Value v = t.value(k, f);
        // In a reduction the sites still at -1 are the ones kept; in an expansion the chosen sites
        // hold 1 or more. Values that are not numbers are passed over.
        if (const double* d = std::get_if<double>(&v); d && (type == 9 ? *d == -1 : *d >= 1))
            open.push_back(static_cast<std::size_t>(k));
    }
    state.counters["sites"] = static_cast<double>(open.size());
    state.counters["weighted_distance"] = weighted_distance(s.in, open);
}
BENCHMARK(BM_GreedyModel)->Arg(14)->Arg(15)->Arg(9)->Iterations(1)->Unit(benchmark::kSecond);

// The p-median program with the solver's time limit; the counters hold the
// objective it reached and, read from its output, its own bound.
void BM_MedianProgram(benchmark::State& state)
{
    Setup& s = setup();
    // Argument 0 runs glpsol and 1 runs cbc; the choice decides the command line and how both
    // output files are parsed.
    const bool glpk = state.range(0) == 0;
    const std::string solver = glpk ? "/usr/bin/glpsol" : "/usr/bin/cbc";
    if (!std::ifstream(solver).good()) {
        state.SkipWithError("solver not installed");
        for (auto _ : state) {
        }
        return;
    }
    const char* limit_text = std::getenv("QUORVAN_MIP_SECONDS");
    const std::string limit = limit_text ? limit_text : "120";
    const std::size_t n = s.in.centres.size();
    std::ostringstream lp;
    // The default of six significant digits would round the costs, and the objective would then
    // drift from the weighted distance of the greedy models.
    lp.precision(10);
    lp << "Minimize\n obj:";
    // x i_j is the part of location i served from site j, at the cost of weight times distance.
    // That makes 300 x 300 = 90,000 terms, those with i = j costing 0.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            lp << " + " << s.in.weight[i] * s.in.distance(i, j) << " x" << i << "_" << j;
    lp << "\nSubject To\n";
    // The a row has each location served in full, and the b rows allow service only from an open
    // site, since x cannot exceed y.
    for (std::size_t i = 0; i < n; ++i) {
        lp << " a" << i << ":";
        for (std::size_t j = 0; j < n; ++j)
            lp << " + x" << i << "_" << j;
        lp << " = 1\n";
        for (std::size_t j = 0; j < n; ++j)
            lp << " b" << i << "_" << j << ": x" << i << "_" << j << " - y" << j << " <= 0\n";
    }
    lp << " p:";
    for (std::size_t j = 0; j < n; ++j)
        lp << " + y" << j;
    lp << " = " << sites << "\nBinary\n";
    // Only the y are declared binary. Once the sites are fixed, the cheapest assignment sends each
    // location wholly to a nearest one, so the x need no integer condition, which leaves the
    // solver 300 integer variables instead of 90,300.
    for (std::size_t j = 0; j < n; ++j)
        lp << " y" << j << "\n";
    lp << "End\n";
    const std::string file = s.folder.file("median.lp"), out = s.folder.file("median.sol"),
                      log = s.folder.file("median.log");
    std::ofstream(file) << lp.str();
    // The solver's console output goes to the log because the bound is parsed from there; the
    // solution file supplies the objective.
    const std::string command = glpk ? solver + " --tmlim " + limit + " --lp " + file + " -o " + out + " > " + log
                                     : solver + " " + file + " sec " + limit + " solve solu " + out + " > " + log;
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("the solver failed");
    std::ifstream solution(out);
    std::string line;
    while (std::getline(solution, line)) {
        const auto at = glpk ? line.find("obj = ") : line.find("objective value ");
        // 6 and 16 are the lengths of the two search texts, so the number starts right after them:
        // "obj = 512.5 (MINimum)" gives 512.5, as stod stops at the blank. Without a matching line
        // the counter is not set.
        if (at != std::string::npos)
            state.counters["objective"] = std::stod(line.substr(at + (glpk ? 6 : 16)));
    }
    // The last bound the solver reported: glpsol's "mip = a >= b", cbc's
    // "best possible b".
    std::ifstream progress(log);
    // Stays 0 if no bound is found, which is still a true lower bound, as no weight or distance is
    // negative.
    double bound = 0;
    while (std::getline(progress, line)) {
        if (glpk) {
            if (const auto at = line.find(">="); at != std::string::npos && line.find("mip =") != std::string::npos) {
                std::istringstream rest(line.substr(at + 2));
                std::string word;
                // Progress lines follow each other, so the last usable one wins. "mip = 500 >=
                // 480" sets 480, while "-inf" or "tree is empty" in that place is no number and
                // leaves the earlier bound standing.
                if (rest >> word && word != "-inf" && word != "tree")
                    bound = std::strtod(word.c_str(), nullptr);
            }
        } else if (const auto at = line.find("best possible "); at != std::string::npos) {
            // 14 is the length of the search text; strtod reads the number after it and ignores
            // the rest of the line.
            bound = std::strtod(line.c_str() + at + 14, nullptr);
        }
    }
    state.counters["bound"] = bound;
}
BENCHMARK(BM_MedianProgram)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
