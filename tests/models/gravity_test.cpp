// The gravity kernel and run on small tables worked by hand, the
// calibration of beta against a regression's estimate, and the refusals.
#include "models/gravmod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

class Gravity : public ::testing::Test {
protected:
    void SetUp() override { model = ModelState{}; }

    static void table(std::int64_t rows, std::int64_t cols, std::vector<float> cells)
    {
        model.matrix = MatrixCells{rows, cols, std::move(cells)};
        auto [lo, hi] = std::minmax_element(model.matrix.cells.begin(), model.matrix.cells.end());
        model.disttable_minimum = *lo;
        model.disttable_diameter = *hi;
    }
    static void masses(std::vector<float> o, std::vector<float> d)
    {
        model.origin_balancing.assign(o.size(), {});
        model.destination_balancing.assign(d.size(), {});
        for (std::size_t k = 0; k < o.size(); ++k)
            model.origin_balancing[k].value = o[k];
        for (std::size_t k = 0; k < d.size(); ++k)
            model.destination_balancing[k].value = d[k];
    }
    // The 2 x 2 table of hand-worked flows, power decay with beta 1.
    static void two_by_two(std::int16_t type)
    {
        table(2, 2, {1, 2, 2, 1});
        masses({10, 20}, {15, 15});
        model.decay_function = 'P';
        model.beta = 1;
        model.model_type = type;
        model.convergence_criterion = 1;
    }
    static bool ends_with(const std::string& line)
    {
        return std::find(model.report.begin(), model.report.end(), line) != model.report.end();
    }
};

TEST_F(Gravity, DecayOfEachKind)
{
    table(1, 3, {0, 2, -1});
    struct Case {
        char code;
        int col;
        float m, f, m2;
    } cases[] = {
        {'E', 1, 2, std::exp(-0.5f * 2), std::log(2.0f)},
        {'P', 1, std::log(2.0f), std::pow(2.0f, -0.5f), 2},
        {'E', 0, std::ldexp(1.0f, -100), 1, std::log(std::ldexp(1.0f, -100))},
        {'E', 2, 1e35f, 0, 35},
        {'P', 2, 35, 0, 1e35f},
        {'N', 1, 7, 1, 8}, // neutral reads no cell: the measures keep their values
    };
    for (const auto& c : cases) {
        model.decay_function = c.code;
        model.beta = 0.5f;
        float m = 7, f = -1, m2 = 8;
        distance_decay(0, c.col, m, f, m2);
        EXPECT_FLOAT_EQ(m, c.m) << c.code << c.col;
        EXPECT_FLOAT_EQ(f, c.f) << c.code << c.col;
        EXPECT_FLOAT_EQ(m2, c.m2) << c.code << c.col;
    }
}

TEST_F(Gravity, HandWorkedFlowsOfEachConstraint)
{
    struct Case {
        std::int16_t type;
        float t[4];
        float tolerance;
    } cases[] = {
        {1, {150, 75, 150, 300}, 1e-4f},
        {2, {20.f / 3, 10.f / 3, 20.f / 3, 40.f / 3}, 1e-5f},
        {4, {7.5f, 3, 7.5f, 12}, 1e-5f},
    };
    for (const auto& c : cases) {
        two_by_two(c.type);
        ASSERT_TRUE(gravmod_effe()) << c.type;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(predicted_flow(k / 2, k % 2), c.t[k], c.tolerance * c.t[k]) << c.type << " cell " << k;
    }
    two_by_two(2);
    ASSERT_TRUE(gravmod_effe());
    EXPECT_FLOAT_EQ(model.origin_balancing[0].factor, 1 / 22.5f);
    EXPECT_FLOAT_EQ(model.origin_balancing[0].factor * 10, 4.f / 9);
    EXPECT_FLOAT_EQ(model.origin_balancing[1].factor * 20, 8.f / 9);
    two_by_two(4);
    ASSERT_TRUE(gravmod_effe());
    EXPECT_FLOAT_EQ(model.destination_balancing[0].factor, 1 / 20.f);
    EXPECT_FLOAT_EQ(model.destination_balancing[1].factor, 1 / 25.f);
    EXPECT_NEAR(model.origin_balancing[1].predicted_total, 19.5f, 1e-4);
}

TEST_F(Gravity, DoublyConstrainedMeetsBothMargins)
{
    two_by_two(6);
    ASSERT_TRUE(gravmod_effe());
    const double x = 17.5 - 2.5 * std::sqrt(17.0);
    const double t[4] = {x, 10 - x, 15 - x, 5 + x};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(predicted_flow(k / 2, k % 2), t[k], 5e-4 * t[k]) << k;
    EXPECT_TRUE(ends_with("Calibration completed successfully!"));
}

TEST_F(Gravity, FirstSweepOfTheDoublyConstrainedModel)
{
    two_by_two(6);
    // Stopped after the fourth factor: both origins and both destinations once.
    int updates = 0;
    model.progress = [&](int) { model.abort_flag = ++updates == 4; };
    double a = 0, b = 0;
    float t = 0;
    converge_balance(a, t, b);
    EXPECT_EQ(model.calibration_iteration, stop_aborted);
    EXPECT_FLOAT_EQ(model.origin_balancing[0].factor, 1 / 22.5f);
    EXPECT_FLOAT_EQ(model.origin_balancing[1].factor, 1 / 22.5f);
    EXPECT_FLOAT_EQ(model.destination_balancing[0].factor, 1.125f);
    EXPECT_FLOAT_EQ(model.destination_balancing[1].factor, 0.9f);
}

TEST_F(Gravity, UnconstrainedScaledToItsTotal)
{
    two_by_two(1);
    model.scale_value = 100;
    ASSERT_TRUE(gravmod_effe());
    EXPECT_NEAR(model.total_interaction, 100, 1e-3);
    EXPECT_NEAR(predicted_flow(1, 1), 100 * 300 / 675.0, 1e-3);
}

// Distances among (0,0), (3,0), (0,4), (6,8) with intrazonal 1, and the
// margins of an observed table whose Poisson regression with origin and
// destination effects gives beta 0.2420001 at its mean trip length.
void four_zones()
{
    const float p[4][2] = {{0, 0}, {3, 0}, {0, 4}, {6, 8}};
    std::vector<float> d;
    for (auto& a : p)
        for (auto& b : p)
            d.push_back(&a == &b ? 1 : std::hypot(a[0] - b[0], a[1] - b[1]));
    model.matrix = MatrixCells{4, 4, d};
    model.disttable_minimum = 1;
    model.disttable_diameter = 10;
}

TEST_F(Gravity, CalibratesBetaToTheMeanTripLength)
{
    four_zones();
    masses({90, 80, 60, 44}, {89, 78, 64, 43});
    model.decay_function = 'E';
    model.model_type = 6;
    model.convergence_criterion = 1;
    model.model_flags[0] = 255;
    model.beta = 0.5f;
    model.target_mtl = 2.9072f;
    ASSERT_TRUE(gravmod_effe());
    EXPECT_NEAR(model.beta, 0.2420001, 0.00062);
    EXPECT_NEAR(model.estimated_mtl, 2.9072, 2.9072 * 0.001);
    EXPECT_GT(model.calibration_iteration, 1);
}

TEST_F(Gravity, RefusesWhatCannotRun)
{
    two_by_two(6);
    model.decay_function = 'T';
    EXPECT_FALSE(gravmod_effe());
    EXPECT_NE(model.report.front().find("Tanner"), std::string::npos);

    two_by_two(6);
    masses({10, 20}, {15, 15.2f});
    EXPECT_FALSE(gravmod_effe());
    EXPECT_EQ(model.report.front().rfind("Doubly Constrained Model cannot be run.", 0), 0u);
}

TEST_F(Gravity, BalancingThatNeverSettlesStopsAtTheSweepCap)
{
    // Totals 0.5 % apart: the factors drift by that much every sweep.
    two_by_two(6);
    masses({10, 20}, {15, 15.15f});
    double a = 0, b = 0;
    float t = 0;
    converge_balance(a, t, b);
    EXPECT_EQ(model.calibration_iteration, stop_sweeps);
    EXPECT_EQ(model.sweep_count, run_sweep_limit + 1);
}

TEST_F(Gravity, VanishedSumAndAbortStopTheRun)
{
    two_by_two(2);
    masses({10, 20}, {0, 0});
    EXPECT_FALSE(gravmod_effe());
    EXPECT_TRUE(ends_with(msg_calibration_impossible));

    two_by_two(6);
    model.progress = [](int) { model.abort_flag = true; };
    EXPECT_FALSE(gravmod_effe());
    EXPECT_TRUE(ends_with(msg_user_aborted));
    EXPECT_EQ(model.origin_balancing[0].predicted_total, 0);
}

TEST_F(Gravity, PowerRangeOfBeta)
{
    model.disttable_minimum = 2;
    model.disttable_diameter = 1000;
    estim_power_range();
    EXPECT_NEAR(model.range_beta_end, 6.37, 0.005);
    EXPECT_NEAR(model.range_beta_start, -7.53, 0.005);
}

} // namespace
} // namespace qv
