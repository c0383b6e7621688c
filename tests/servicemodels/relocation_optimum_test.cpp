// The relocation, combination and Spatial Pareto models against optima and
// brute force on generated instances: the covering set equals the set
// covering optimum (width and depth first), relocation inside catchments
// and the combination by average distance never beat the p-median optimum
// and leave every centre at its catchment's 1-median, maximum coverage ends
// where no single move adds coverage, and a Hotelling set claimed compliant
// has no centre that could gain. The optima come from an installed linear
// optimiser (skipped when none is).
#include "servicemodels/fieldsquares.h"
#include "servicemodels/sections.h"
#include "servicemodels/integer_optimum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>

namespace qv {
namespace {

using test_optimum::Problem;

struct RelocationInstance {
    std::vector<std::pair<double, double>> corners;
    std::vector<double> pop, move;
    std::vector<std::vector<double>> distance;
    std::size_t size() const { return pop.size(); }
};

// n squares in distinct cells of a grid of 2 x 2 cells, shifted a little
// so that distances rarely tie; weights 1 to 50; p movable centres.
RelocationInstance relocation_instance(std::size_t n, std::size_t p, unsigned seed)
{
    std::mt19937 random(seed);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n) * 1.5)));
    std::vector<int> cells(static_cast<std::size_t>(side * side));
    for (std::size_t k = 0; k < cells.size(); ++k)
        cells[k] = static_cast<int>(k);
    std::shuffle(cells.begin(), cells.end(), random);
    std::uniform_real_distribution<double> shift(0, 0.8);
    std::uniform_int_distribution<int> weight(1, 50);
    RelocationInstance in;
    for (std::size_t k = 0; k < n; ++k) {
        in.corners.emplace_back(2.0 * (cells[k] % side) + shift(random), 2.0 * (cells[k] / side) + shift(random));
        in.pop.push_back(weight(random));
        in.move.push_back(k < p ? 1 : 0);
    }
    for (std::size_t i = 0; i < n; ++i) {
        in.distance.emplace_back();
        for (std::size_t j = 0; j < n; ++j)
            in.distance[i].push_back(
                std::hypot(in.corners[i].first - in.corners[j].first, in.corners[i].second - in.corners[j].second));
    }
    return in;
}

std::string relocation_at(const char* type, const char* result, const std::string& reach)
{
    return test::model_section({{"MODEL CATEGORY:", "RELOCATION"},
                                {"MODEL TYPE:", type},
                                {"FIXED LOCATIONS:", "[NONE]"},
                                {"NO-GO LOCATIONS FIELD NAME:", "[NONE]"},
                                {"MOVABLE LOCATIONS:", "MOVE"},
                                {"WEIGHT:", "POP"},
                                {"DISTANCE RANGE:", reach},
                                {"RESULT FIELD:", result},
                                {"RUN MODE:", "NOT VISUAL"}});
}

std::string pareto_at(const char* method, const char* result, const std::string& reach)
{
    return test::model_section({{"MODEL CATEGORY:", "COVERAGE"},
                                {"MODEL TYPE:", "SPATIAL PARETO"},
                                {"PARTIAL SOLUTION:", "[NONE]"},
                                {"DISTANCE RANGE:", reach},
                                {"SOLUTION METHOD:", method},
                                {"RESULT FIELD:", result},
                                {"RUN MODE:", "NOT VISUAL"}});
}

std::vector<std::size_t> open_sites(const std::vector<std::optional<double>>& values, double at_least)
{
    std::vector<std::size_t> open;
    for (std::size_t k = 0; k < values.size(); ++k)
        if (values[k] && *values[k] >= at_least)
            open.push_back(k);
    return open;
}

// The nearest open site of every client (the first of equals).
std::vector<std::size_t> nearest(const RelocationInstance& in, const std::vector<std::size_t>& open)
{
    std::vector<std::size_t> to(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        to[i] = open.front();
        for (std::size_t j : open)
            if (in.distance[i][j] < in.distance[i][to[i]])
                to[i] = j;
    }
    return to;
}

double weighted_distance(const RelocationInstance& in, const std::vector<std::size_t>& open)
{
    const auto to = nearest(in, open);
    double sum = 0;
    for (std::size_t i = 0; i < in.size(); ++i)
        sum += in.pop[i] * in.distance[i][to[i]];
    return sum;
}

double covered(const RelocationInstance& in, const std::vector<std::size_t>& open, double reach)
{
    double sum = 0;
    for (std::size_t i = 0; i < in.size(); ++i)
        for (std::size_t j : open)
            if (in.distance[i][j] <= reach) {
                sum += in.pop[i];
                break;
            }
    return sum;
}

// Whether a centre could attract more demand at another free site against
// the nearest other centre of every client.
bool some_centre_gains(const RelocationInstance& in, const std::vector<std::size_t>& open)
{
    const auto to = nearest(in, open);
    for (std::size_t c : open) {
        double share = 0;
        for (std::size_t i = 0; i < in.size(); ++i)
            share += to[i] == c ? in.pop[i] : 0;
        for (std::size_t j = 0; j < in.size(); ++j) {
            if (std::find(open.begin(), open.end(), j) != open.end())
                continue;
            double offer = 0;
            for (std::size_t i = 0; i < in.size(); ++i) {
                double competitor = 1E30;
                for (std::size_t o : open)
                    if (o != c)
                        competitor = std::min(competitor, in.distance[i][o]);
                offer += in.distance[i][j] < competitor ? in.pop[i] : 0;
            }
            if (offer > share + 1E-9)
                return true;
        }
    }
    return false;
}

TEST(RelocationOptimum, ModelsAgainstTheIntegerOptimumAndBruteForce)
{
    if (test_optimum::solver().empty())
        GTEST_SKIP() << "no linear optimiser installed";
    struct Case {
        std::size_t n, p;
        double reach;
        unsigned seed;
    };
    for (const Case& c : {Case{24, 3, 3.0, 5}, Case{30, 4, 3.5, 17}}) {
        SCOPED_TRACE(c.n);
        test::TempFolder folder;
        const RelocationInstance in = relocation_instance(c.n, c.p, c.seed);
        test::squares(folder, {{"POP", in.pop}, {"MOVE", in.move}}, in.corners);
        char reach[32];
        std::snprintf(reach, sizeof reach, "%g", c.reach);
        std::string log = test::fixture_log("relocation_replay.flg", folder);
        log = log.substr(0, log.find("# BEGIN SERVICE LOCATION MODEL SECTION"));
        log += pareto_at("WIDTH FIRST", "COVERW", reach) + pareto_at("DEPTH FIRST", "COVERD", reach);
        log += relocation_at("BEST AVERAGE OPTIMISATION", "OPT3", "[NONE]");
        log += relocation_at("MAXIMIZE COVERAGE", "COV2", reach);
        log += relocation_at("HOTELLING", "HOT5", "[NONE]");
        log += test::model_section(
            {{"MODEL CATEGORY:", "COMBINATION"},
             {"MODEL TYPE:", "COMBINATION - BEST EFFECT ON AVERAGE DISTANCE"},
             {"NO-GO LOCATIONS FIELD NAME:", "[NONE]"},
             {"PARTIAL SOLUTION:", "[NONE]"},
             {"WEIGHT:", "POP"},
             {"DISTANCE RANGE:", "[NONE]"},
             {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST"},
             {"STOP CRITERION:", "Number of identified sites reaches " + std::to_string(c.p)},
             {"RESULT FIELD:", "COMB21"},
             {"RUN MODE:", "NOT VISUAL"}});
        ASSERT_EQ(test::replay_program(folder, "optimum.flg", log), 0)
            << test::read_file(folder.file("optimum_run.txt")) << test::read_file(folder.file("run.err"));
        const std::string report = test::read_file(folder.file("optimum_run.txt"));
        const int p = static_cast<int>(c.p);

        const double cover = test_optimum::optimum(in.distance, in.pop, Problem::set_covering, 0, c.reach, folder);
        for (const char* field : {"COVERW", "COVERD"}) {
            const auto set = open_sites(test::field_values(folder, field), 99999);
            EXPECT_EQ(static_cast<double>(set.size()), cover) << field;
            EXPECT_EQ(covered(in, set, c.reach), std::accumulate(in.pop.begin(), in.pop.end(), 0.0)) << field;
        }

        const double median = test_optimum::optimum(in.distance, in.pop, Problem::median, p, 0, folder);
        const double tolerance = 1E-4 * median;
        for (const char* field : {"OPT3", "COMB21"}) {
            const auto set = open_sites(test::field_values(folder, field), 1);
            ASSERT_EQ(set.size(), c.p) << field;
            EXPECT_GE(weighted_distance(in, set), median - tolerance) << field;
            std::printf("n %zu p %zu: p-median optimum %.3f, %s %.3f (gap %.2f%%)\n", c.n, c.p, median, field,
                        weighted_distance(in, set), 100 * (weighted_distance(in, set) / median - 1));
        }
        // Every centre of type 3 is the 1-median of its catchment.
        const auto opt3 = open_sites(test::field_values(folder, "OPT3"), 1);
        const auto to = nearest(in, opt3);
        for (std::size_t centre : opt3) {
            const auto cost = [&](std::size_t site) {
                double sum = 0;
                for (std::size_t i = 0; i < in.size(); ++i)
                    sum += to[i] == centre ? in.pop[i] * in.distance[i][site] : 0;
                return sum;
            };
            for (std::size_t i = 0; i < in.size(); ++i) {
                if (to[i] == centre) {
                    EXPECT_GE(cost(i), cost(centre) * 0.999999 - 1E-9) << "centre " << centre << ", site " << i;
                }
            }
        }

        // No single move of a coverage centre adds coverage.
        const auto cov2 = open_sites(test::field_values(folder, "COV2"), 1);
        ASSERT_EQ(cov2.size(), c.p);
        const double now = covered(in, cov2, c.reach);
        for (std::size_t k = 0; k < cov2.size(); ++k)
            for (std::size_t j = 0; j < in.size(); ++j) {
                auto moved = cov2;
                moved[k] = j;
                EXPECT_LE(covered(in, moved, c.reach), now + 1E-9) << cov2[k] << " to " << j;
            }
        const double max_cover = test_optimum::optimum(in.distance, in.pop, Problem::covering, p, c.reach, folder);
        std::printf("n %zu p %zu: maximal covering optimum %.0f, type 2 %.0f; set covering optimum %.0f\n", c.n, c.p,
                    max_cover, now, cover);

        // A set called compliant leaves no centre a gain.
        const auto hot5 = open_sites(test::field_values(folder, "HOT5"), 1);
        ASSERT_EQ(hot5.size(), c.p);
        if (report.find("Note: Proposed solution is fully complient") != std::string::npos) {
            EXPECT_FALSE(some_centre_gains(in, hot5));
        }
    }
}

} // namespace
} // namespace qv
