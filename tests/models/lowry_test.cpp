// The Garin-Lowry cycles on a one-zone table, where every cycle keeps all
// employment and population in place, and the refusals of endless cycles.
#include "models/lowry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace {

// Runs lowry_effe on a 1 by 1 distance matrix, so that the results can be worked out by hand from
// the two ratios. SetUp rebuilds the shared globals model and lowry, and the tests then change a
// ratio, a stop value or the pause hook lowryhalt before the run. Results are read back from the
// same globals.
class Lowry : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = ModelState{};
        lowry = LowryParameters{};
        lowryhalt = nullptr;
        model.matrix = MatrixCells{1, 1, {3}};
        model.decay_function = 'N';
        lowry.lowry_population_ratio = 2.9f;
        lowry.lowry_service_ratio = 0.25f;
        lowry.lowry_base_criterion = lowry.lowry_service_criterion = 10;
        lowry.lowry_stop_value = 1;
    }
    // The first test's hook refers to a local vector, so it must not outlive that test.
    void TearDown() override { lowryhalt = nullptr; }
    const LowryFields fields{{5}, {1000}, {7}};
};

TEST_F(Lowry, OneZoneAccumulatesTheGeometricSeries)
{
    std::vector<int> pauses;
    lowryhalt = [&](int phase, int cycle) { pauses.push_back(phase * 100 + cycle); };
    ASSERT_TRUE(lowry_effe(fields));
    // Each cycle multiplies the employment by 2.9 * 0.25 = 0.725: 1000 * 0.725^21 is 1.17, 1000 *
    // 0.725^22 is 0.85 and so below the stop value of 1. The population adds up to 2900 * (1 -
    // 0.725^22) / 0.275 = 10536.53.
    EXPECT_EQ(lowry.lowry_cycle_count, 22);
    EXPECT_NEAR(model.origin_balancing[0].accumulated_total, 10536.53, 0.01);
    EXPECT_NEAR(model.destination_balancing[0].accumulated_total, 2634.13, 0.01);
    EXPECT_EQ(model.model_type, 7);
    // A pause before the first cycle, after each cycle but the last ones, and
    // at the end.
    EXPECT_EQ(pauses.front(), 0);
    EXPECT_EQ(pauses.back(), 200);
    EXPECT_EQ(pauses[pauses.size() - 2], 121);
    EXPECT_NE(std::find(model.report.begin(), model.report.end(), "Lowry Model Cycle 22/22"), model.report.end());
}

TEST_F(Lowry, StopAsPercentageOfTheBasicEmployment)
{
    lowry.lowry_stop_value = 0.1f; // 1 of 1000
    lowry.lowry_stop_is_percentage = true;
    ASSERT_TRUE(lowry_effe(fields));
    // The run replaces the percentage by the absolute value it stands for.
    EXPECT_FLOAT_EQ(lowry.lowry_stop_value, 1);
    EXPECT_EQ(lowry.lowry_cycle_count, 22);
}

TEST_F(Lowry, RefusesCyclesThatCannotEnd)
{
    // With 4 * 0.25 = 1 the cycles do not shrink, and a positive employment never falls below 0 or
    // -5.
    struct Case {
        float pr, sr, stop;
    } cases[] = {{4, 0.25f, 1}, {2.9f, 0.25f, 0}, {2.9f, 0.25f, -5}};
    for (const auto& c : cases) {
        lowry.lowry_population_ratio = c.pr;
        lowry.lowry_service_ratio = c.sr;
        lowry.lowry_stop_value = c.stop;
        EXPECT_FALSE(lowry_effe(fields)) << c.pr << " " << c.stop;
        EXPECT_TRUE(model.abort_flag);
    }
}

TEST_F(Lowry, AbortAtAPauseEndsTheRun)
{
    lowryhalt = [](int phase, int) {
        if (phase == 1)
            model.abort_flag = true;
    };
    EXPECT_FALSE(lowry_effe(fields));
    EXPECT_EQ(std::count(model.report.begin(), model.report.end(), "Lowry model successfully completed"), 0);
}

} // namespace
} // namespace qv
