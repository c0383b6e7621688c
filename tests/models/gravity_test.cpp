// The gravity kernel and run on small tables worked by hand, the
// calibration of beta against a regression's estimate, and the refusals.
#include "models/gravmod.h"
#include "platform/workers.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qv {
namespace {

// Exercises the gravity model through the global model state: a test fills in distances, masses
// and settings, calls a kernel function or a whole run with gravmod_effe, and reads factors,
// totals, flows and report lines back from the same state. SetUp replaces that state, so nothing
// passes from one test to the next, though settings do carry over between runs inside a test.
// Flows are read with predicted_flow only after a run has set the factors. Expected values come
// from fractions worked on a 2 x 2 table, from a separate float64 balancing, or from comparing the
// bytes of repeated runs.
class Gravity : public ::testing::Test {
protected:
    void SetUp() override { model = ModelState{}; }

    // Takes the cells row by row and derives the shortest and longest distance from them. At least
    // one cell is needed, as both iterators are dereferenced. A negative cell counts too: {0, 2,
    // -1} gives a minimum of -1.
    static void table(std::int64_t rows, std::int64_t cols, std::vector<float> cells)
    {
        model.matrix = MatrixCells{rows, cols, {cells.begin(), cells.end()}};
        auto [lo, hi] = std::minmax_element(model.matrix.cells.begin(), model.matrix.cells.end());
        model.disttable_minimum = *lo;
        model.disttable_diameter = *hi;
    }
    // Assigning fresh records clears the factors and predicted totals of an earlier run along with
    // the masses. The sizes must match the table's rows and columns.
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
        // With power decay and beta 1 the decay is 1/d, so the rows become {1, 0.5} and {0.5, 1}.
        // Settings not assigned here, such as scale_value, progress and abort_flag, keep what the
        // test gave them before.
        table(2, 2, {1, 2, 2, 1});
        masses({10, 20}, {15, 15});
        model.decay_function = 'P';
        model.beta = 1;
        model.model_type = type;
        model.convergence_criterion = 1;
    }
    static bool ends_with(const std::string& line)
    {
        // Looks for the whole line at any position in the report, not just the last.
        return std::find(model.report.begin(), model.report.end(), line) != model.report.end();
    }
};

TEST_F(Gravity, DecayOfEachKind)
{
    table(1, 3, {0, 2, -1});
    struct Case {
        char code;
        int col;
        // m is the measure the chosen decay works on, f the decay and m2 the other measure. At
        // distance 2, 'E' gives 2 and ln 2 = 0.693, and 'P' swaps them. Distance 0 is taken as
        // 2^-100, which keeps its logarithm finite; a negative cell gives decay 0.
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
        // The starting values differ from the results of the other rows, so the neutral case shows
        // that m and m2 are left alone while f is set to 1.
        float m = 7, f = -1, m2 = 8;
        distance_decay(0, c.col, m, f, m2);
        EXPECT_FLOAT_EQ(m, c.m) << c.code << c.col;
        EXPECT_FLOAT_EQ(f, c.f) << c.code << c.col;
        EXPECT_FLOAT_EQ(m2, c.m2) << c.code << c.col;
    }
}

TEST_F(Gravity, HandWorkedFlowsOfEachConstraint)
{
    // Flows run row by row. Type 1 is the plain product, 10 * 15 * 1 = 150 in the first cell. Type
    // 2 divides by the row's sum 15 + 7.5 = 22.5, giving 150 / 22.5 = 20/3. Type 4 divides by the
    // column's sum 10 + 10 = 20, giving 7.5.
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
    // The stored factor leaves the zone's own mass out: it is 1 / 22.5, and only the product with
    // mass 10 gives 4/9.
    EXPECT_FLOAT_EQ(model.origin_balancing[0].factor, 1 / 22.5f);
    EXPECT_FLOAT_EQ(model.origin_balancing[0].factor * 10, 4.f / 9);
    EXPECT_FLOAT_EQ(model.origin_balancing[1].factor * 20, 8.f / 9);
    two_by_two(4);
    ASSERT_TRUE(gravmod_effe());
    // Column sums of mass times decay: 10 + 20 * 0.5 = 20 and 10 * 0.5 + 20 = 25.
    EXPECT_FLOAT_EQ(model.destination_balancing[0].factor, 1 / 20.f);
    EXPECT_FLOAT_EQ(model.destination_balancing[1].factor, 1 / 25.f);
    // Only destinations are held in this type, so the second origin comes to 7.5 + 12 = 19.5 and
    // not its given 20.
    EXPECT_NEAR(model.origin_balancing[1].predicted_total, 19.5f, 1e-4);
}

TEST_F(Gravity, DoublyConstrainedMeetsBothMargins)
{
    two_by_two(6);
    ASSERT_TRUE(gravmod_effe());
    // Balancing keeps the cross ratio of the decays, 1 * 1 / (0.5 * 0.5) = 4. With the margins
    // filled in, x(5 + x) = 4(10 - x)(15 - x), or x^2 - 35x + 200 = 0; the root that leaves every
    // flow positive is about 7.19.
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
    // The flag is assigned on each call, false for the first three updates and true on the fourth.
    model.progress = [&](int) { model.abort_flag = ++updates == 4; };
    double a = 0, b = 0;
    float t = 0;
    converge_balance(a, t, b);
    EXPECT_EQ(model.calibration_iteration, stop_aborted);
    // Destination factors start at 1, so both origins see 22.5, as in the origin-constrained case.
    EXPECT_FLOAT_EQ(model.origin_balancing[0].factor, 1 / 22.5f);
    EXPECT_FLOAT_EQ(model.origin_balancing[1].factor, 1 / 22.5f);
    // The destinations already use the new origin factors: (10 + 10) / 22.5 inverts to 1.125 and
    // (5 + 20) / 22.5 to 0.9.
    EXPECT_FLOAT_EQ(model.destination_balancing[0].factor, 1.125f);
    EXPECT_FLOAT_EQ(model.destination_balancing[1].factor, 0.9f);
}

TEST_F(Gravity, UnconstrainedScaledToItsTotal)
{
    two_by_two(1);
    model.scale_value = 100;
    ASSERT_TRUE(gravmod_effe());
    // The unscaled flows add up to 675, so each is multiplied by 100 / 675 and the last cell's 300
    // becomes about 44.4.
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
    // Comparing addresses picks out the diagonal, which works only while both loops take
    // references to the same array.
    for (auto& a : p)
        for (auto& b : p)
            d.push_back(&a == &b ? 1 : std::hypot(a[0] - b[0], a[1] - b[1]));
    model.matrix = MatrixCells{4, 4, {d.begin(), d.end()}};
    model.disttable_minimum = 1;
    model.disttable_diameter = 10;
}

TEST_F(Gravity, CalibratesBetaToTheMeanTripLength)
{
    four_zones();
    // Both margins add up to 274, as the doubly constrained model needs.
    masses({90, 80, 60, 44}, {89, 78, 64, 43});
    model.decay_function = 'E';
    model.model_type = 6;
    model.convergence_criterion = 1;
    // This value turns the calibration on, which makes beta below a starting point and not a fixed
    // parameter.
    model.model_flags[0] = 255;
    model.beta = 0.5f;
    model.target_mtl = 2.9072f;
    ASSERT_TRUE(gravmod_effe());
    EXPECT_NEAR(model.beta, 0.2420001, 0.00062);
    EXPECT_NEAR(model.estimated_mtl, 2.9072, 2.9072 * 0.001);
    EXPECT_GT(model.calibration_iteration, 1);
}

// 3,000 zones on a scatter of distances up to 14 km, calibrated to a mean
// trip length of 3,000 within 0.1 %. The mean trip length of the program's
// own flows, and that of a float64 balancing at the beta it reports, both
// meet the target: a total that lost cells while it was added up would
// report the target met at a beta that misses it.
TEST_F(Gravity, CalibratedBetaMeetsTheTargetInItsOwnFlowsAtThreeThousandZones)
{
    const int n = 3000;
    std::vector<double> x(n), y(n), o(n), w(n);
    double o_sum = 0, w_sum = 0;
    for (int k = 0; k < n; ++k) {
        // Multiplying and taking remainders gives a scatter that is the same on every run, without
        // a random generator.
        x[k] = (k * 7919LL) % 10007, y[k] = (k * 104729LL) % 9973;
        o[k] = 100 + (k * 37) % 900, w[k] = 100 + (k * 53) % 700;
        o_sum += o[k], w_sum += w[k];
    }
    std::vector<float> cells(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            cells[static_cast<std::size_t>(i) * n + j] =
                static_cast<float>(std::max(std::hypot(x[i] - x[j], y[i] - y[j]), 0.5));
    table(n, n, std::move(cells));
    std::vector<float> of(n), wf(n);
    // Destination masses are scaled to the origins' total; rounding to float leaves a small
    // difference.
    for (int k = 0; k < n; ++k)
        of[k] = static_cast<float>(o[k]), wf[k] = static_cast<float>(w[k] * o_sum / w_sum);
    masses(of, wf);
    model.decay_function = 'E';
    model.model_type = 6;
    model.convergence_criterion = 1;
    model.model_flags[0] = 255;
    model.beta = 0.001f;
    const double target = 3000;
    model.target_mtl = static_cast<float>(target);
    ASSERT_TRUE(gravmod_effe());

    // The program's own flows, added up in float64.
    double total = 0, distance_sum = 0, worst_row = 0;
    int worst_origin = 0;
    for (int i = 0; i < n; ++i) {
        double row_total = 0;
        for (int j = 0; j < n; ++j) {
            const double t = predicted_flow(i, j);
            row_total += t;
            distance_sum += t * model.matrix.at(i, j);
        }
        // Each origin's stored total is held against the float64 sum of its own flows, so cells
        // lost in one row show even where the grand total hides them.
        const double off = std::fabs(model.origin_balancing[i].predicted_total - row_total) / row_total;
        if (off > worst_row)
            worst_row = off, worst_origin = i;
        total += row_total;
    }
    EXPECT_LE(worst_row, 1e-6) << "the predicted total of origin " << worst_origin;
    const double own = distance_sum / total;
    EXPECT_NEAR(own, target, target * 0.001) << "beta " << model.beta;
    // The reported mean is compared with the flows themselves, more tightly than with the target,
    // so it cannot pass merely by being near 3,000.
    EXPECT_NEAR(model.estimated_mtl, own, own * 1e-5);
    EXPECT_NEAR(model.total_interaction, total, total * 1e-6);

    // A float64 balancing at the reported beta, to a relative change of
    // 1e-10, of destination masses scaled to the origins' total exactly.
    const double beta = model.beta;
    // Adds up the rounded float masses, since it is their total that has to be brought to the
    // origins' sum.
    double wf_sum = 0;
    for (float v : wf)
        wf_sum += v;
    std::vector<double> wd(n);
    for (int k = 0; k < n; ++k)
        wd[k] = wf[k] * o_sum / wf_sum;
    std::vector<double> f(static_cast<std::size_t>(n) * n);
    for (std::size_t c = 0; c < f.size(); ++c)
        f[c] = std::exp(-beta * model.matrix.cells[c]);
    std::vector<double> a(n, 1), b(n, 1), column(n);
    for (double change = 1; change > 1e-10;) {
        // One sweep: origin factors from the current destination factors, then destination factors
        // from the new origin ones.
        for (int i = 0; i < n; ++i) {
            double s = 0;
            for (int j = 0; j < n; ++j)
                s += f[static_cast<std::size_t>(i) * n + j] * b[j] * wd[j];
            a[i] = 1 / s;
        }
        std::fill(column.begin(), column.end(), 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                column[j] += a[i] * o[i] * f[static_cast<std::size_t>(i) * n + j];
        change = 0;
        for (int j = 0; j < n; ++j) {
            // This equals |new - old| / new, so it must be taken before b[j] is overwritten. Going
            // from 1 to 1.125 counts as 0.125 / 1.125 = 0.111.
            change = std::max(change, std::fabs(1 / column[j] - b[j]) * column[j]);
            b[j] = 1 / column[j];
        }
    }
    total = 0, distance_sum = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double t = a[i] * o[i] * b[j] * wd[j] * f[static_cast<std::size_t>(i) * n + j];
            total += t;
            distance_sum += t * model.matrix.at(i, j);
        }
    EXPECT_NEAR(distance_sum / total, target, target * 0.001) << "beta " << beta;
}

TEST_F(Gravity, RefusesWhatCannotRun)
{
    two_by_two(6);
    model.decay_function = 'T';
    EXPECT_FALSE(gravmod_effe());
    EXPECT_NE(model.report.front().find("Tanner"), std::string::npos);

    two_by_two(6);
    // Totals of 30 and 30.2 are too far apart for both margins to be met, so the run must be
    // refused.
    masses({10, 20}, {15, 15.2f});
    EXPECT_FALSE(gravmod_effe());
    // rfind from position 0 can match only at the start, making this a test of the line's
    // beginning.
    EXPECT_EQ(model.report.front().rfind("Doubly Constrained Model cannot be run.", 0), 0u);
}

TEST_F(Gravity, BalancingThatNeverSettlesStopsAtTheSweepCap)
{
    // Totals 0.5 % apart: the factors drift by that much every sweep.
    two_by_two(6);
    // Rows are scaled to 30 and columns to 30.15 in turn, so every sweep shifts the factors by
    // 1.005 and they never come to rest.
    masses({10, 20}, {15, 15.15f});
    double a = 0, b = 0;
    float t = 0;
    converge_balance(a, t, b);
    // The field that counts iterations in a calibration carries the reason for stopping here.
    EXPECT_EQ(model.calibration_iteration, stop_sweeps);
    // The sweep counter ends one past the limit.
    EXPECT_EQ(model.sweep_count, run_sweep_limit + 1);
}

TEST_F(Gravity, VanishedSumAndAbortStopTheRun)
{
    two_by_two(2);
    // With no destination mass each origin's sum is 0 and has no reciprocal, so no factor can be
    // formed.
    masses({10, 20}, {0, 0});
    EXPECT_FALSE(gravmod_effe());
    EXPECT_TRUE(ends_with(msg_calibration_impossible));

    two_by_two(6);
    model.progress = [](int) { model.abort_flag = true; };
    EXPECT_FALSE(gravmod_effe());
    EXPECT_TRUE(ends_with(msg_user_aborted));
    // two_by_two cleared the records, so a total still at 0 shows that the aborted run did not
    // fill it.
    EXPECT_EQ(model.origin_balancing[0].predicted_total, 0);
}

TEST_F(Gravity, PowerRangeOfBeta)
{
    // Only the two extreme distances are set: the range needs no table and no masses.
    model.disttable_minimum = 2;
    model.disttable_diameter = 1000;
    estim_power_range();
    EXPECT_NEAR(model.range_beta_end, 6.37, 0.005);
    EXPECT_NEAR(model.range_beta_start, -7.53, 0.005);
}

// Every output of a run is the same bytes whatever number of cores works it:
// factors, totals, beta, the report and each cell's flow. Each row's and
// column's sum is added in one fixed order, and the parts read nothing but
// what they are given.
TEST_F(Gravity, TheSameBytesOnOneThreeAndEightCores)
{
    // Rows enough for several parts of every pass.
    const int n = 600;
    std::vector<float> cells(static_cast<std::size_t>(n) * n), o(n), d(n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // The coordinates are remainders of the zone number, and the floor of 0.5 keeps a
            // zone's distance to itself above zero. The path test below hits 6 or 7 cells in each
            // row of 600, such as row 5, column 0.
            const double dx = (i * 7919 % 1009) - (j * 7919 % 1009), dy = (i * 104729 % 997) - (j * 104729 % 997);
            // A few pairs without a path.
            cells[static_cast<std::size_t>(i) * n + j] =
                (i + 3 * j) % 97 == 5 ? -1.0f : static_cast<float>(std::max(std::hypot(dx, dy), 0.5));
        }
        o[i] = static_cast<float>(100 + (i * 37) % 900);
        d[i] = static_cast<float>(100 + (i * 53) % 700);
    }
    double o_sum = 0, d_sum = 0;
    for (int k = 0; k < n; ++k)
        o_sum += o[k], d_sum += d[k];
    // Brings both margins to one total, without which the doubly constrained case could not
    // balance.
    for (float& v : d)
        v = static_cast<float>(v * o_sum / d_sum);
    // The cases cover all four constraint types and three decay codes, with a calibration only in
    // the first.
    struct Case {
        char decay;
        std::int16_t type;
        bool calibrate;
        float beta;
    } cases[] = {
        {'E', model_type_code::doubly_constrained, true, 0.002f},
        {'P', model_type_code::origin_constrained, false, 1.5f},
        {'N', model_type_code::destination_constrained, false, 0},
        {'E', model_type_code::unconstrained, false, 0.004f},
    };
    // Copies raw bytes, so even a difference in the last bit counts. It is given single numbers
    // and not whole records, whose padding bytes could differ.
    const auto append = [](std::string& out, const auto& value) {
        out.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    for (const Case& c : cases) {
        std::string first;
        for (const char* cores : {"1", "3", "8"}) {
            SCOPED_TRACE(std::string(1, c.decay) + " type " + std::to_string(c.type) + ", " + cores + " cores");
            // The named object lives to the end of the loop body, so the setting holds throughout
            // the run.
            const test::EnvironmentValue count("QUORVAN_CORES", cores);
            // Without this check a count that ignored the variable would compare three identical
            // runs and prove nothing.
            ASSERT_EQ(core_count(), std::atol(cores));
            // A calibration changes beta and a run fills the report, so each core count starts
            // from a clean state. table and masses take their vectors by value, leaving the
            // originals for the next pass.
            model = ModelState{};
            table(n, n, cells);
            masses(o, d);
            model.decay_function = c.decay;
            model.model_type = c.type;
            model.convergence_criterion = 1;
            model.model_flags[0] = c.calibrate ? 255 : 0;
            model.beta = c.beta;
            model.target_mtl = 300;
            model.scale_value = 1000;
            ASSERT_TRUE(gravmod_effe()) << (model.report.empty() ? "" : model.report.back());
            std::string made;
            append(made, model.beta);
            append(made, model.estimated_mtl);
            append(made, model.total_interaction);
            append(made, model.interaction_distance_sum);
            for (const auto* side : {&model.origin_balancing, &model.destination_balancing})
                for (const balancing_record& r : *side)
                    append(made, r.factor), append(made, r.predicted_total);
            for (const std::string& line : model.report)
                made += line + "\n";
            // Rows must arrive one by one in ascending order, whatever part worked them; the final
            // count shows that none is missing at the end.
            std::int64_t next = 0;
            predicted_flow_rows([&](std::int64_t i, const float* row) {
                EXPECT_EQ(i, next++);
                made.append(reinterpret_cast<const char*>(row), sizeof(float) * n);
            });
            ASSERT_EQ(next, n);
            // The single-core run comes first and becomes the reference. Testing with == keeps a
            // failure from printing two strings of over 1.4 million bytes.
            if (first.empty())
                first = made;
            else
                EXPECT_TRUE(made == first);
        }
    }
}

} // namespace
} // namespace qv
