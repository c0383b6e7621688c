// Service-location models end to end: five unit squares A-E in a row, their
// airline table, and greedy expansion and reversed greedy reduction replayed
// by the real program; the stop criteria's report texts and their codes.
#include "bna/polygonmap.h"
#include "models/kernel.h"
#include "platform/dbase.h"
#include "platform/state_registry.h"
#include "servicewizard/servicemodel.h"
#include "shell/state.h"
#include "shell/text.h"
#include "servicemodels/squares.h"
#include "support/test_env.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <optional>

namespace qv {
namespace {

using Ranks = std::vector<std::optional<double>>;
using test::none;

TEST(ServiceModelReplay, GreedyAndReversedGreedyReplayToTheSameRankingsTwice)
{
    std::string first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        test::TempFolder folder;
        test::row_of_squares(folder);
        const std::string log = test::fixture_log("servicemodel_replay.flg", folder);
        ASSERT_EQ(test::replay_program(folder, "models.flg", log), 0)
            << test::read_file(folder.file("run.err")) << test::read_file(folder.file("models_run.txt"));
        // Coverage within 1: C covers 55, then D adds 15 (70 of 80).
        EXPECT_EQ(test::field_values(folder, "RANK14"), (Ranks{none, none, 1.0, 2.0, none}));
        // Average distance: D alone 1.125, then B brings it to .375.
        EXPECT_EQ(test::field_values(folder, "RANK15"), (Ranks{none, 2.0, none, 1.0, none}));
        // Closing C costs least (.375 against .6875 and .875); A and E were
        // never supply locations.
        EXPECT_EQ(test::field_values(folder, "RANK9"), (Ranks{0.0, -1.0, 1.0, -1.0, 0.0}));
        EXPECT_FALSE(test::has_temporary_field(folder));
        const std::string report = test::read_file(folder.file("models_run.txt"));
        EXPECT_THAT(report, testing::HasSubstr("Ready running Greedy - Best Effect on Customer Coverage model"));
        for (const char* line :
             {"Demand share new supply location: 55\r\nPercentage demand covered by new supply location: 68.75%",
              "Demand share new supply location at least: 15\r\n"
              "Percentage demand covered by all supply locations: 87.50%\r\nLabel new supply location(s): D",
              "Average distance range: 1.5->1.125\r\nLabel new supply location(s): D",
              "Improvement in average distance: 0.6875->0.375\r\nLabel new supply location(s): B",
              "Top 2 supply locations found\r\nNo arbitrary selections involved",
              "Least overall average distance after removal of single location: 0.375\r\n"
              "Supply location with least effect on average distance will be removed\r\n"
              "Label of removed supply location: C",
              "1 supply location(s) removed"})
            EXPECT_NE(report.find(line), std::string::npos) << line;
        const std::string table = test::read_file(folder.file("ROWMAP01.DBF"));
        if (run == 1)
            first = table;
        else
            EXPECT_EQ(table, first);
    }
}

TEST(ServiceModelReplay, EveryExpansionAndReductionTypeRanksTheRow)
{
    struct Case {
        test::SquaresRun run;
        Ranks ranks;
    };
    const std::vector<Case> cases = {
        {{"EXPANSION", 16, "", "Number of identified sites reaches 1", "R16"}, {none, none, 1.0, none, none}},
        {{"EXPANSION", 15, "", "Number of identified sites reaches 3", "R15A"}, {none, 2.0, 3.0, 1.0, none}},
        // Without a weight every client counts 1: B, C and D each reach three,
        // and the first by label is taken.
        {{"EXPANSION", 14, "", "Number of identified sites reaches 1", "R14W", "", "1", "NOT VISUAL", "[NONE]"},
         {none, 1.0, none, none, none}},
        // One site takes all the demand: the second can never gather it.
        {{"EXPANSION", 18, "", "Number of identified sites reaches 2", "R18R", "80"}, {none, none, 1.0, none, none}},
        // More than the whole demand: no site gathers it within 1.
        {{"EXPANSION", 19, "", "Number of identified sites reaches 2", "R19N", "81", "1"},
         {none, none, none, none, none}},
        {{"EXPANSION", 17, "", "Number of identified sites reaches 2", "R17"}, {none, none, 2.0, 1.0, none}},
        {{"EXPANSION", 18, "", "Number of identified sites reaches 2", "R18", "35"}, {none, 1.0, none, 2.0, none}},
        {{"EXPANSION", 19, "", "Number of identified sites reaches 2", "R19", "35", "1"}, {none, 2.0, none, 1.0, none}},
        {{"EXPANSION", 14, "", "Percentage coverage reaches or exceeds 80%", "R14P", "", "1"},
         {none, none, 1.0, 2.0, none}},
        {{"EXPANSION", 18, "", "Maximum Distance exceeds 1", "R18M", "35"}, {none, 1.0, none, 2.0, none}},
        {{"EXPANSION", 19, "", "Proximity Coefficient latest addition is at least 40", "R19P", "35", "1"},
         {none, 2.0, none, 1.0, none}},
        {{"EXPANSION", 14, "", "Lastest identified site caters for at least 20 demand-units (like customers)", "R14T",
          "", "1"},
         {none, none, 1.0, none, none}},
        {{"REDUCTION", 8, "START", "Number of removed sites is 1", "R8", "", "1"}, {0.0, -1.0, 1.0, -1.0, 0.0}},
        {{"REDUCTION", 10, "START", "Number of removed sites is 1", "R10"}, {0.0, -1.0, 1.0, -1.0, 0.0}},
        {{"REDUCTION", 11, "START", "Number of removed sites is 2", "R11"}, {0.0, 2.0, 1.0, -1.0, 0.0}},
        {{"REDUCTION", 12, "START", "Number of removed sites is 1", "R12", "30"}, {0.0, -1.0, 1.0, -1.0, 0.0}},
        {{"REDUCTION", 13, "START", "Number of removed sites is 1", "R13", "30", "1"}, {0.0, -1.0, 1.0, -1.0, 0.0}},
        {{"REDUCTION", 9, "START", "Percentage coverage remains at least 90%", "R9P", "", "1"},
         {0.0, -1.0, 1.0, -1.0, 0.0}},
        {{"REDUCTION", 11, "START", "Threshold value remains at least 20", "R11T"}, {0.0, -1.0, 1.0, -1.0, 0.0}},
        {{"REDUCTION", 12, "START", "Distance does not exceed 1", "R12M", "30"}, {0.0, 2.0, 1.0, -1.0, 0.0}},
        {{"REDUCTION", 13, "START", "Proximity Coefficient remains at least 10", "R13M", "30", "1"},
         {0.0, -1.0, 1.0, -1.0, 0.0}},
    };
    test::TempFolder folder;
    test::row_of_squares(folder);
    std::string log = test::head_of_log(folder);
    for (const Case& c : cases)
        log += test::run_section(c.run);
    const int status = test::replay_program(folder, "types.flg", log);
    const std::string report = test::read_file(folder.file("types_run.txt"));
    EXPECT_EQ(status, 0) << report << test::read_file(folder.file("run.err"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run.result);
        const Ranks got = test::field_values(folder, c.run.result);
        std::string text;
        for (const auto& g : got)
            text += g ? std::to_string(*g) + " " : std::string("- ");
        EXPECT_EQ(got, c.ranks) << text;
    }
    EXPECT_FALSE(test::has_temporary_field(folder));
    // The stops by the other criteria, each with its reason; a coverage stop
    // reopens the last closure, a threshold stop keeps its closures.
    for (const char* line :
         {"!!!Requested coverage achieved!!!", "!!!Allocation Distance exceeds maximum of 1 !!!!",
          "!!!Demand share below threshold value of 20 !!!!",
          "Previous percentage demand still in reach: 100.00%\r\n"
          "----------------------------------------\r\n\r\n1 supply location reactivated",
          "Best market share: 45\r\nWorst market share: 5",
          "!!!Threshold distance capacity requirement can no longer be reached!!!", "Top 1 supply locations found"})
        EXPECT_NE(report.find(line), std::string::npos) << line;
    // A run that found no site says so in its count, and claims no coverage.
    const std::size_t none_found = report.find("Result Field: R19N\r\n");
    ASSERT_NE(none_found, std::string::npos) << report;
    const std::string run = report.substr(none_found, report.find("Ready running", none_found) - none_found);
    EXPECT_NE(run.find("Top 0 supply locations found\r\n"), std::string::npos) << run;
    EXPECT_EQ(run.find("Number of supply locations required"), std::string::npos) << run;
    EXPECT_EQ(report.find("Error occured"), std::string::npos);
}

// The greedy coverage and average distance models rank the same sites in
// the same order, and leave the same bytes, whatever number of cores works
// their scores: enough squares for several parts of every scoring pass, and
// scores that come close (weights of few values on a near-regular grid).
// Each model is a test of its own, none of them long under load.
class GreedyOnCores : public testing::TestWithParam<std::size_t> {};

TEST_P(GreedyOnCores, GreedyModelsTheSameBytesOnOneThreeAndEightCores)
{
    test::Squares sq;
    const int side = 20;
    for (int k = 0; k < side * side; ++k) {
        sq.corners.emplace_back(3 * (k % side) + (k * 7 % 5) * 0.25, 3 * (k / side) + (k * 11 % 3) * 0.5);
        sq.labels.push_back("S" + std::to_string(1000 + k));
        sq.pop.push_back(1 + k * 37 % 9);
        sq.nogo.push_back(k % 23 == 4 ? 1 : 0);
        sq.start.push_back(0);
    }
    const std::vector<test::SquaresRun> models = {
        {"EXPANSION", model_type::greedy_coverage, "", "Number of identified sites reaches 6", "RCOV", "", "7"},
        {"EXPANSION", model_type::greedy_average, "", "Number of identified sites reaches 6", "RAVG"},
    };
    const std::vector<test::SquaresRun> runs = {models[GetParam()]};
    std::string first_table, first_ranks;
    // And with the lists held coded, as a large table holds them.
    for (const auto& [cores, coded] : {std::pair{"1", "0"}, {"3", "0"}, {"8", "0"}, {"1", "1"}, {"8", "1"}}) {
        SCOPED_TRACE(std::string(cores) + " cores" + (*coded == '1' ? ", lists coded" : ""));
        const test::EnvironmentValue count("QUORVAN_CORES", cores);
        const test::EnvironmentValue held_as("QUORVAN_CODED_LISTS", coded);
        test::TempFolder folder;
        test::write_squares(folder, sq);
        std::string log = test::head_of_log(folder);
        for (const test::SquaresRun& run : runs)
            log += test::run_section(run);
        ASSERT_EQ(test::replay_program(folder, "cores.flg", log), 0)
            << test::read_file(folder.file("cores_run.txt")) << test::read_file(folder.file("run.err"));
        std::string ranks;
        for (const test::SquaresRun& run : runs) {
            // Six sites ranked 1 to 6, each once, none of them a no-go one.
            std::vector<int> ranked(7, 0);
            const Ranks got = test::field_values(folder, run.result);
            ASSERT_EQ(got.size(), sq.corners.size());
            for (std::size_t k = 0; k < got.size(); ++k) {
                if (!got[k] || *got[k] == 0)
                    continue;
                ASSERT_GE(*got[k], 1.0) << run.result << " " << sq.labels[k];
                ASSERT_LE(*got[k], 6.0) << run.result << " " << sq.labels[k];
                EXPECT_EQ(sq.nogo[k], 0) << run.result << " " << sq.labels[k];
                ++ranked[static_cast<std::size_t>(*got[k])];
                ranks += sq.labels[k] + "=" + std::to_string(*got[k]) + " ";
            }
            EXPECT_EQ(ranked, (std::vector<int>{0, 1, 1, 1, 1, 1, 1})) << run.result;
        }
        EXPECT_FALSE(test::has_temporary_field(folder));
        const std::string table = test::read_file(folder.file("ROWMAP01.DBF"));
        if (first_table.empty()) {
            first_table = table;
            first_ranks = ranks;
        } else {
            EXPECT_EQ(ranks, first_ranks);
            EXPECT_TRUE(table == first_table) << "the table differs from the one of one core";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ServiceModelReplay, GreedyOnCores, testing::Range<std::size_t>(0, 2));

// Coverage over a grid where each site reaches a few dozen of 400 clients
// (the lists are held up to the reach): each round takes the site whose
// uncovered clients in reach weigh most, the first by label of equal ones,
// as worked out here from the squares. No distance lies near the reach.
TEST(ServiceModelReplay, GreedyCoverageTakesTheSiteWhoseUncoveredDemandInReachWeighsMost)
{
    test::Squares sq;
    const int side = 20;
    for (int k = 0; k < side * side; ++k) {
        sq.corners.emplace_back(3 * (k % side) + (k * 7 % 5) * 0.25, 3 * (k / side) + (k * 11 % 3) * 0.5);
        sq.labels.push_back("S" + std::to_string(1000 + k));
        sq.pop.push_back(1 + k * 37 % 9);
        sq.nogo.push_back(k % 23 == 4 ? 1 : 0);
        sq.start.push_back(0);
    }
    // Squared distances are sixteenths: none within .002 of 7.2.
    const double reach = 7.2;
    const std::size_t n = sq.corners.size();
    const auto in_reach = [&](std::size_t a, std::size_t b) {
        const double dx = sq.corners[a].first - sq.corners[b].first, dy = sq.corners[a].second - sq.corners[b].second;
        return dx * dx + dy * dy <= reach * reach;
    };
    Ranks expected(n);
    std::vector<bool> covered(n, false);
    for (int round = 1; round <= 8; ++round) {
        std::size_t best = n;
        double most = 0;
        for (std::size_t s = 0; s < n; ++s) {
            if (sq.nogo[s] != 0 || expected[s])
                continue;
            double score = 0;
            for (std::size_t k = 0; k < n; ++k)
                score += !covered[k] && in_reach(s, k) ? sq.pop[k] : 0;
            if (score > most) {
                most = score;
                best = s;
            }
        }
        ASSERT_LT(best, n);
        expected[best] = round;
        for (std::size_t k = 0; k < n; ++k)
            covered[k] = covered[k] || in_reach(best, k);
    }
    test::TempFolder folder;
    test::write_squares(folder, sq);
    const std::string log =
        test::head_of_log(folder) + test::run_section({"EXPANSION", model_type::greedy_coverage, "",
                                                       "Number of identified sites reaches 8", "RCOV", "", "7.2"});
    ASSERT_EQ(test::replay_program(folder, "coverage.flg", log), 0)
        << test::read_file(folder.file("coverage_run.txt")) << test::read_file(folder.file("run.err"));
    Ranks got = test::field_values(folder, "RCOV");
    for (auto& g : got)
        if (g && *g == 0)
            g.reset();
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(test::has_temporary_field(folder));
}

// A table whose shortest distance is 0: a client at a site is at distance
// 0 from it and served. Every expansion type, run visually on the row of
// squares, reports after each round the clients that the sites ranked so
// far reach, as counted plainly from the squares. The capacity types have
// the whole demand as capacity, so that a site takes all it reaches; the
// profile type reaches everything (within 1.5 no site could gather it).
TEST(ServiceModelReplay, EveryExpansionTypeCountsTheClientsAtItsSitesAsServed)
{
    std::vector<test::SquaresRun> runs;
    for (int type = model_type::greedy_coverage; type <= model_type::greedy_profile; ++type) {
        const bool capacity = type >= model_type::greedy_customer_distance;
        runs.push_back({"EXPANSION", type, "", "Number of identified sites reaches 2", "", capacity ? "80" : "",
                        type == model_type::greedy_profile ? "[NONE]" : "1.5", "VISUAL"});
    }
    std::vector<std::string> results;
    for (test::SquaresRun& r : runs)
        results.push_back("S" + std::to_string(r.type));
    test::TempFolder folder;
    test::row_of_squares(folder);
    std::string log = test::head_of_log(folder);
    ASSERT_NE(log.find("# SHORTEST DISTANCE:\r\n        0\r\n"), std::string::npos);
    log += test::view_section(5);
    for (std::size_t k = 0; k < runs.size(); ++k) {
        runs[k].result = results[k].c_str();
        log += test::run_section(runs[k]);
    }
    // The start locations B, C and D, evaluated before the first round.
    std::string started = test::run_section(
        {"EXPANSION", model_type::greedy_market, "START", "Number of identified sites reaches 1", "S17S", "", "1.5"});
    started.replace(started.find("NOGO"), 4, "[NONE]");
    log += started;
    const int status = test::replay_program(folder, "served.flg", log);
    const std::string report = test::read_file(folder.file("served_run.txt"));
    ASSERT_EQ(status, 0) << report << test::read_file(folder.file("run.err"));
    const std::string counted = "Number of client locations fully served:";
    std::size_t from = 0;
    for (const test::SquaresRun& r : runs) {
        SCOPED_TRACE(r.result);
        const std::size_t end = report.find("Ready running", from);
        ASSERT_NE(end, std::string::npos);
        const std::string run = report.substr(from, end - from);
        from = end + 1;
        std::vector<std::string> said;
        for (std::size_t at = run.find(counted); at != std::string::npos; at = run.find(counted, at + 1))
            said.push_back(run.substr(at + counted.size(), run.find("\r\n", at) - at - counted.size()));
        // The sites in the order of their rounds, from the stored ranking.
        const Ranks ranks = test::field_values(folder, r.result);
        const double reach = std::string(r.reach) == "[NONE]" ? 4 : 1.5;
        std::vector<std::string> expected;
        std::vector<int> sites;
        for (int round = 1; round <= 5; ++round) {
            for (int k = 0; k < 5; ++k)
                if (ranks[static_cast<std::size_t>(k)] == round)
                    sites.push_back(k);
            if (sites.size() == static_cast<std::size_t>(round))
                expected.push_back(" " + std::to_string(test::row_clients_served(sites, reach)) + "/ 5");
        }
        ASSERT_FALSE(expected.empty()) << run;
        EXPECT_EQ(said, expected) << run;
    }
    const std::string covered =
        "Number of client locations covered: " + std::to_string(test::row_clients_served({1, 2, 3}, 1.5)) + " / 5";
    EXPECT_NE(report.find(covered, from), std::string::npos) << covered << "\n" << report.substr(from);
    EXPECT_FALSE(test::has_temporary_field(folder));
}

TEST(ServiceModelReplay, VisualRunsDrawAndRankAsTheOthers)
{
    // Types whose pictures re-allocate (14, 18), draw symbols (17) or mark
    // closures (11, with a fixed location), each run twice.
    const std::vector<test::SquaresRun> runs = {
        {"EXPANSION", 14, "", "Number of identified sites reaches 2", "V14", "", "1"},
        {"EXPANSION", 17, "", "Number of identified sites reaches 2", "V17"},
        {"EXPANSION", 18, "", "Number of identified sites reaches 2", "V18", "35"},
        {"REDUCTION", 11, "START", "Number of removed sites is 2", "V11"},
        {"REDUCTION", 9, "START", "Percentage coverage remains at least 90%", "V9", "", "1"},
    };
    test::TempFolder folder;
    test::row_of_squares(folder);
    std::string log = test::head_of_log(folder);
    for (test::SquaresRun r : runs) {
        // The first pair runs without a map view, the others draw.
        if (r.type == 17)
            log += "# BEGIN VIEW SECTION\r\n     # VIEW OPTION:\r\n        zoom in and erase\r\n"
                   "     # X-MINIMUM:\r\n        0\r\n     # Y-MINIMUM:\r\n        -2\r\n"
                   "     # X-MAXIMUM:\r\n        5\r\n     # Y-MAXIMUM:\r\n        3\r\n"
                   "     # REFERENCE:\r\n        [Manual Zoom In]\r\n\r\n# END VIEW SECTION\r\n";
        log += test::run_section(r);
        const std::string visual = std::string(r.result) + "V";
        r.result = visual.c_str();
        r.mode = "VISUAL";
        log += test::run_section(r);
    }
    const int status = test::replay_program(folder, "visual.flg", log);
    const std::string report = test::read_file(folder.file("visual_run.txt"));
    ASSERT_EQ(status, 0) << report << test::read_file(folder.file("run.err"));
    for (const test::SquaresRun& r : runs) {
        SCOPED_TRACE(r.result);
        EXPECT_FALSE(test::field_values(folder, r.result).empty());
        EXPECT_EQ(test::field_values(folder, std::string(r.result) + "V"), test::field_values(folder, r.result));
    }
    EXPECT_NE(report.find("Run mode: Visual"), std::string::npos);
    EXPECT_FALSE(test::has_temporary_field(folder));
}

// Each refused run replays in a test of its own: a table of replays in one
// test is one long test under load.
struct RefusedRunCase {
    const char* what;
    bool zero_weights, stray_field;
    std::string from, to;
    std::string message;       // @FOLDER@ stands for the folder
    const char* pop_of_b = ""; // the weight of B as the table holds it, "" as written
};

const std::vector<RefusedRunCase>& refused_run_cases()
{
    static const std::string too_large = " (field POP); a weight is a number between -3.402823E+38 and 3.402823E+38";
    static const std::vector<RefusedRunCase> cases = {
        {"weights without positive values", true, false, "", "", "contains no positive values"},
        // A weight no Single holds would drop its client without a word, or
        // end the run in the demand scale.
        {"a weight of 1e308", false, false, "", "",
         "record 2 of @FOLDER@/ROWMAP01.DBF has the weight 1E+308" + too_large, "1e308"},
        // The table refuses what no number field holds, as every command reads it.
        {"a weight that is no number", false, false, "", "",
         "Field POP of record 2 in ROWMAP01.DBF does not hold a finite number: \"nan\"", "nan"},
        {"an infinite weight", false, false, "", "",
         "Field POP of record 2 in ROWMAP01.DBF does not hold a finite number: \"-inf\"", "-inf"},
        {"a field of the model's own", false, true, "", "", "ZYXWVUCLIE"},
        {"more sites than candidates", false, false, "reaches 2", "reaches 4", "No model run possible"},
        {"closing every start location", false, false, "removed sites is 1", "removed sites is 3",
         "No model run possible: Actual number of supply locations (3)"},
        {"a type this program does not know", false, false, "GREEDY - BEST EFFECT ON CUSTOMER COVERAGE",
         "GREEDY - BEST EFFECT ON NOTHING",
         "Invalid value in batch file:\r\n# MODEL TYPE: GREEDY - BEST EFFECT ON NOTHING in SERVICE LOCATION MODEL "
         "SECTION: no service location model type reads so"},
        {"a run mode it does not know", false, false, "NOT VISUAL", "HALF VISUAL",
         "# RUN MODE: HALF VISUAL in SERVICE LOCATION MODEL SECTION: a run mode is VISUAL or NOT VISUAL"},
        {"a number of sites that is no whole number", false, false, "reaches 2", "reaches 1.5",
         "Invalid number in batch file:\r\n# STOP CRITERION: Number of identified sites reaches 1.5 in SERVICE "
         "LOCATION MODEL SECTION: the number of sites must be a whole number"},
        // The labels would be overwritten by ranks (every refused result
        // field is in ResultFieldRefusals below).
        {"the label field as result", false, false, "RANK14", "LABEL",
         "Result field LABEL: The output field cannot be the same as the label field of the location table."},
    };
    return cases;
}

class RefusedRun : public testing::TestWithParam<std::size_t> {};

TEST_P(RefusedRun, RefusedRunsFailTheReplayAndLeaveTheTableAsItWas)
{
    {
        const RefusedRunCase& c = refused_run_cases()[GetParam()];
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        test::row_of_squares(folder, c.zero_weights, c.stray_field);
        if (*c.pop_of_b)
            test::write_file(folder.file("ROWMAP01.DBF"),
                             test::dbf_with_value(test::read_file(folder.file("ROWMAP01.DBF")), 1, "POP", c.pop_of_b));
        std::string log = test::fixture_log("servicemodel_replay.flg", folder);
        if (!c.from.empty())
            log.replace(log.find(c.from), c.from.size(), c.to);
        // The reduction's refusal is replayed alone, after the project's set-up.
        if (c.from == "removed sites is 1")
            log = test::head_of_log(folder) + log.substr(log.find("# BEGIN SERVICE LOCATION MODEL SECTION\r\n"
                                                                  "     # MODEL CATEGORY:\r\n        REDUCTION"));
        const std::string before = test::read_file(folder.file("ROWMAP01.DBF"));
        EXPECT_NE(test::replay_program(folder, "models.flg", log), 0);
        const std::string report =
            test::read_file(folder.file("models_run.txt")) + test::read_file(folder.file("run.err"));
        std::string message = c.message;
        if (const auto at = message.find("@FOLDER@"); at != std::string::npos)
            message.replace(at, 8, folder.str());
        EXPECT_THAT(report, testing::HasSubstr(message));
        EXPECT_THAT(report, testing::Not(testing::HasSubstr("Programming error")));
        EXPECT_EQ(test::field_values(folder, "RANK14"), Ranks{}) << "the first section wrote nothing";
        EXPECT_EQ(test::read_file(folder.file("ROWMAP01.DBF")), before);
        EXPECT_FALSE(std::filesystem::exists(folder.file("ROWMAP01.BAK")));
    }
}

INSTANTIATE_TEST_SUITE_P(ServiceModelReplay, RefusedRun, testing::Range<std::size_t>(0, refused_run_cases().size()));

// A run writes its result field: never into a field it reads, the label or
// a coordinate (the first three fields, whatever their names) or a working
// field; any other name, in any case, is taken.
TEST(ServiceModelSection, ResultFieldRefusals)
{
    struct Case {
        const char* result;
        const char* refusal; // "" taken
    };
    const std::vector<Case> cases = {
        {"RANK", ""},
        {"name", "Result field name: The output field cannot be the same as the label field of the location table."},
        {"EAST",
         "Result field EAST: The output field cannot be the same as the X coordinate field of the location table."},
        {"NORTH",
         "Result field NORTH: The output field cannot be the same as the Y coordinate field of the location table."},
        {"pop", "Result field pop: The output field cannot be the same as the weight field."},
        {"START", "Result field START: The output field cannot be the same as the start field."},
        {"FIXED", "Result field FIXED: The output field cannot be the same as the fixed locations field."},
        {"NOGO", "Result field NOGO: The output field cannot be the same as the No-Go field."},
        {"zyxwvudist", "Result field zyxwvudist: Fields whose names begin with ZYXWVU are the models' working fields "
                       "and are deleted by every run; please select another field."},
        {"   ", ""},
    };
    const std::vector<std::string> fields = {"NAME", "EAST", "NORTH", "POP", "START", "FIXED", "NOGO", "RANK"};
    reset_program_state();
    service.model_weight_field = "POP";
    model.model_location_field = "START";
    service.model_fixed_field = "FIXED";
    model.model_excluded_field = "NOGO";
    for (const Case& c : cases) {
        service.model_result_field = c.result;
        EXPECT_EQ(result_field_refusal(fields), c.refusal) << c.result;
    }
    reset_program_state();
}

TEST(StopCriteria, EveryCodeRoundTripsThroughItsReportText)
{
    struct Case {
        const char* category;
        const char* criterion;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"Expansion", "TOP2", "Number of identified sites reaches 2"},
        {"Reduction", "TOP1", "Number of removed sites is 1"},
        {"Expansion", "PER80", "Percentage coverage reaches or exceeds 80%"},
        {"Reduction", "PER75", "Percentage coverage remains at least 75%"},
        {"Expansion", "MXD3", "Maximum Distance exceeds 3"},
        {"Reduction", "MXD3", "Distance does not exceed 3"},
        {"Combination", "PXC40", "Proximity Coefficient latest addition is at least 40"},
        {"Expansion", "TVL100", "Lastest identified site caters for at least 100 demand-units (like customers)"},
        {"Expansion", "USL50", "No service location caters for more then 50 demand-units (like customers)"},
        {"Expansion", "THR5", "THR5"},
        {"Reduction", "THR5", "Threshold value remains at least 5"},
        {"Reduction", "MPC5", "Proximity Coefficient remains at least 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.criterion);
        EXPECT_EQ(stop_criterion_text(c.category, c.criterion), c.text);
        EXPECT_EQ(stop_criterion_code(c.category, c.text), c.criterion);
    }
    const auto saved = shell.command_line;
    shell.command_line = "/Devel";
    EXPECT_EQ(stop_criterion_text("Expansion", "TOP2"), "TOP2");
    EXPECT_EQ(stop_criterion_code("Expansion", "TOP2"), "TOP2");
    shell.command_line = saved;
}

TEST(ServiceModelTypes, NamesCategoriesAndLabelsFollowTheFirstWord)
{
    ASSERT_EQ(service_model_types().size(), 25u);
    EXPECT_EQ(model_type_name(14), "Greedy - Best Effect on Customer Coverage");
    EXPECT_EQ(model_type_name(26), "");
    EXPECT_EQ(category_name(4), "Reduction");
    EXPECT_EQ(category_caption(5), "Co&mbined (Expansion and Relocation) Models");
    EXPECT_EQ(parameter_labels("Spatial Pareto").weight, "");
    EXPECT_EQ(parameter_labels(model_type_name(9)).stop, "Solution Condition: ");
    EXPECT_EQ(parameter_labels(model_type_name(20)).nogo, "Excluded locations: ");
    EXPECT_EQ(parameter_labels("Hotelling").location, "Movable Locations: ");
}

} // namespace
} // namespace qv
