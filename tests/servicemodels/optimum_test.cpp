// The greedy models against the optimum: p-median and maximal-covering
// integer programs of generated instances, solved by an installed linear
// optimiser (skipped when none is). Greedy addition with one site is the
// p-median optimum; the average-distance models never beat the optimum and
// the coverage model reaches at least 1 - 1/e of it.
#include "servicemodels/integer_optimum.h"
#include "servicemodels/squares.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace qv {
namespace {

struct OptimumInstance {
    test::Squares squares;
    std::vector<std::pair<double, double>> centres;
    double distance(std::size_t i, std::size_t j) const
    {
        return std::hypot(centres[i].first - centres[j].first, centres[i].second - centres[j].second);
    }
    std::size_t size() const { return centres.size(); }
};

// n squares in distinct cells of a grid of 2 x 2 cells, shifted a little
// within their cell so that distances rarely tie; weights 1 to 50.
OptimumInstance optimum_instance(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n) * 1.5)));
    std::vector<int> cells(static_cast<std::size_t>(side * side));
    for (std::size_t k = 0; k < cells.size(); ++k)
        cells[k] = static_cast<int>(k);
    std::shuffle(cells.begin(), cells.end(), random);
    std::uniform_real_distribution<double> shift(0, 0.8);
    std::uniform_int_distribution<int> weight(1, 50);
    OptimumInstance in;
    for (std::size_t k = 0; k < n; ++k) {
        const double x = 2.0 * (cells[k] % side) + shift(random), y = 2.0 * (cells[k] / side) + shift(random);
        in.squares.corners.emplace_back(x, y);
        in.centres.emplace_back(x + 0.5, y + 0.5);
        in.squares.labels.push_back((k + 1 < 10 ? "L0" : "L") + std::to_string(k + 1));
        in.squares.pop.push_back(weight(random));
        in.squares.nogo.push_back(0);
        in.squares.start.push_back(-1);
    }
    return in;
}

using test_optimum::Problem;
using test_optimum::solver;

double optimum(const OptimumInstance& in, Problem problem, int p, double reach, const test::TempFolder& folder)
{
    std::vector<std::vector<double>> distance(in.size(), std::vector<double>(in.size()));
    for (std::size_t i = 0; i < in.size(); ++i)
        for (std::size_t j = 0; j < in.size(); ++j)
            distance[i][j] = in.distance(i, j);
    return test_optimum::optimum(distance, in.squares.pop, problem, p, reach, folder);
}

// The open locations of a result field: a rank of 1 or more after an
// expansion, -1 after a reduction.
std::vector<std::size_t> chosen(const std::vector<std::optional<double>>& ranks, bool reduction)
{
    std::vector<std::size_t> open;
    for (std::size_t k = 0; k < ranks.size(); ++k)
        if (ranks[k] && (reduction ? *ranks[k] == -1 : *ranks[k] >= 1))
            open.push_back(k);
    return open;
}

double weighted_distance(const OptimumInstance& in, const std::vector<std::size_t>& open)
{
    double sum = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        double best = 1E30;
        for (std::size_t j : open)
            best = std::min(best, in.distance(i, j));
        sum += in.squares.pop[i] * best;
    }
    return sum;
}

double covered(const OptimumInstance& in, const std::vector<std::size_t>& open, double reach)
{
    double sum = 0;
    for (std::size_t i = 0; i < in.size(); ++i)
        for (std::size_t j : open)
            if (in.distance(i, j) <= reach) {
                sum += in.squares.pop[i];
                break;
            }
    return sum;
}

struct OptimumCase {
    std::size_t n;
    int p;
    double reach;
    unsigned seed;
};

// Each instance is a test of its own, none of them long under load.
class GreedyOptimum : public testing::TestWithParam<OptimumCase> {};

TEST_P(GreedyOptimum, GreedyAgainstTheIntegerOptimum)
{
    if (solver().empty())
        GTEST_SKIP() << "no linear optimiser installed";
    {
        const OptimumCase& c = GetParam();
        SCOPED_TRACE(c.n);
        test::TempFolder folder;
        const OptimumInstance in = optimum_instance(c.n, c.seed);
        test::write_squares(folder, in.squares);
        const std::string top = std::to_string(c.p), closures = std::to_string(static_cast<int>(c.n) - c.p);
        char reach[32];
        std::snprintf(reach, sizeof reach, "%g", c.reach);
        std::string log = test::head_of_log(folder);
        log += test::run_section({"EXPANSION", 15, "", "Number of identified sites reaches 1", "G1"});
        log += test::run_section({"EXPANSION", 15, "", ("Number of identified sites reaches " + top).c_str(), "G15"});
        log += test::run_section(
            {"EXPANSION", 14, "", ("Number of identified sites reaches " + top).c_str(), "G14", "", reach});
        log += test::run_section({"REDUCTION", 9, "START", ("Number of removed sites is " + closures).c_str(), "G9"});
        ASSERT_EQ(test::replay_program(folder, "optimum.flg", log), 0)
            << test::read_file(folder.file("optimum_run.txt")) << test::read_file(folder.file("run.err"));

        const double one = optimum(in, Problem::median, 1, 0, folder);
        const double median = optimum(in, Problem::median, c.p, 0, folder);
        const double cover = optimum(in, Problem::covering, c.p, c.reach, folder);
        const auto g1 = chosen(test::field_values(folder, "G1"), false),
                   g15 = chosen(test::field_values(folder, "G15"), false),
                   g14 = chosen(test::field_values(folder, "G14"), false),
                   g9 = chosen(test::field_values(folder, "G9"), true);
        ASSERT_EQ(g1.size(), 1u);
        ASSERT_EQ(g15.size(), static_cast<std::size_t>(c.p));
        ASSERT_EQ(g9.size(), static_cast<std::size_t>(c.p));
        const double tolerance = 1E-4 * median + 1E-6;
        EXPECT_NEAR(weighted_distance(in, g1), one, 1E-4 * one);
        EXPECT_GE(weighted_distance(in, g15), median - tolerance);
        EXPECT_GE(weighted_distance(in, g9), median - tolerance);
        EXPECT_LE(covered(in, g14, c.reach), cover + 1E-6);
        EXPECT_GE(covered(in, g14, c.reach), (1 - 1 / std::exp(1.0)) * cover - 1E-6);
        // The coverage model stays below the optimum here, so that its bound
        // is exercised and not only met with equality.
        EXPECT_LT(covered(in, g14, c.reach), cover - 1E-6) << "the coverage model meets the optimum";
        std::printf("n %zu p %d: p-median optimum %.3f, type 15 %.3f, type 9 %.3f; covering optimum %.0f, type 14 "
                    "%.0f\n",
                    c.n, c.p, median, weighted_distance(in, g15), weighted_distance(in, g9), cover,
                    covered(in, g14, c.reach));
    }
}

// Reaches and seeds where the coverage model stays below the optimum.
INSTANTIATE_TEST_SUITE_P(ServiceModelOptimum, GreedyOptimum,
                         testing::Values(OptimumCase{25, 3, 2.5, 11}, OptimumCase{40, 5, 3.0, 2},
                                         OptimumCase{60, 7, 2.5, 13}));

} // namespace
} // namespace qv
