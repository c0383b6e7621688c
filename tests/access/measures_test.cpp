// The accessibility measures per target, worked by hand on the line
// fixture (targets D1, D2, D3; clients O1, O2, O3 weighing 10, 20, 30) and
// on the small cases of their own; the gravity surface and the potential
// models' refusal.
#include "access/frame.h"
#include "platform/outputpass.h"
#include "access/gravsurf.h"
#include "access/measures.h"
#include "access/potentials.h"
#include "access/proximity_kernels.h"
#include "fixture.h"
#include "models/models.h"
#include "shell/numtext.h"
#include "support/test_env.h"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>

namespace qv {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;

class Measures : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::line_project(workspace);
    }
    // The parameters as the dialog leaves them: clients are the origins.
    void parameters(const char* caption, std::vector<double> weights, float maximum, float capacity,
                    std::vector<double> present = {})
    {
        shell.current_command = caption2command(std::string_view(caption));
        models_defaults();
        distance.disttable_base_path = workspace.file("DIST");
        distance.disttable_extension = ".011";
        weights.insert(weights.begin(), 0);
        model.loc_array_a = location_column(weights);
        present.insert(present.begin(), 0);
        model.loc_array_c = location_column(present);
        model.maximum_distance = maximum;
        model.threshold_capacity = capacity;
    }
};

const std::vector<double> weights{10, 20, 30};
const std::vector<double> count{1, 1, 1};
const std::vector<double> present{4, -1, .5};

TEST_F(Measures, ThresholdDistances)
{
    struct Case {
        const char* name;
        ThresholdKind kind;
        float capacity;
        std::vector<double> present;
        std::vector<double> expected;
    } cases[] = {
        {"regular 25", ThresholdKind::regular, 25, {}, {3, 6, 1}},
        {"regular 55", ThresholdKind::regular, 55, {}, {12, 8, 15}},
        {"regular 61, out of reach", ThresholdKind::regular, 61, {}, {16, 16, 16}},
        {"average 25", ThresholdKind::average, 25, {}, {2.6, 2, 1}},
        {"competition 25", ThresholdKind::competition, 25, present, {3, 16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parameters("&Regular Threshold Distance", weights, 0, c.capacity, c.present);
        std::vector<double> r;
        ASSERT_TRUE(threshold_distances(c.kind, r));
        ASSERT_EQ(r.size(), 4u);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(r[k + 1], c.expected[k], 1E-6) << k;
    }
}

TEST_F(Measures, TheModelRunsNarrowTheSearchToTheSmallestThreshold)
{
    // Clients at 1, 4 and 5; target A at 2 reaches all three within 3,
    // target B at 0 only at 5. In a model run B after A stops at its entry
    // at 4, which does not complete the capacity, and is out of reach.
    const test::Place a{"A", 2, 0}, b{"B", 0, 0};
    struct Case {
        std::vector<test::Place> centres;
        int io_mode;
        std::vector<double> expected;
    } cases[] = {
        {{b, a}, 3, {5, 3}},
        {{a, b}, 0, {3, 5}},
        {{a, b}, 3, {3, 6}},
        {{a, b}, 7, {3, 6}},
    };
    for (const Case& c : cases) {
        test::line_project(workspace, {{"P", 1, 1}, {"Q", 4, 1}, {"R", 5, 1}}, c.centres);
        parameters("&Regular Threshold Distance", {1, 1, 1}, 0, 3);
        shell.io_mode = static_cast<std::int16_t>(c.io_mode);
        std::vector<double> r;
        ASSERT_TRUE(threshold_distances(ThresholdKind::regular, r));
        EXPECT_EQ(test::from1(r), c.expected) << c.io_mode;
    }
}

TEST_F(Measures, ProximityCountsAndTheMeasuresInCompetition)
{
    struct Case {
        const char* name;
        ProximityKind kind;
        std::vector<double> weights;
        float maximum;
        std::vector<double> expected;
        std::vector<double> present_distances = present;
    } cases[] = {
        {"regular count, maximum 5", ProximityKind::regular, weights, 5, {30, 20, 30}},
        {"regular count of clients", ProximityKind::regular, count, 5, {2, 1, 1}},
        {"in competition, maximum 8", ProximityKind::count, weights, 8, {30, 20, 0}},
        {"average, no maximum", ProximityKind::average, weights, 1E33f, {95.0 / 60, 1.25, 4.25}},
        {"worst case, no maximum", ProximityKind::worst, weights, 1E33f, {3, 4, 10}},
        // A client beyond the target's reach whose present centre is within
        // reach travels there, wherever it stands in the list. D3: O3 kept
        // at .5 and O1, at 15 after O2 at 10, kept at 4: (15 + 40) / 40.
        {"average, maximum 8", ProximityKind::average, weights, 8, {95.0 / 60, 1.25, 55.0 / 40}},
        {"worst case, maximum 8", ProximityKind::worst, weights, 8, {3, 4, 4}},
        // The same with O2 kept at 3: D3 counts both clients beyond 8.
        {"average, two beyond kept", ProximityKind::average, weights, 8, {95.0 / 60, 1.25, 115.0 / 60}, {4, 3, .5}},
        {"worst case, two beyond kept", ProximityKind::worst, weights, 8, {3, 4, 4}, {4, 3, .5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parameters("&Regular Proximity Count", c.weights, c.maximum, 0, c.present_distances);
        std::vector<double> r;
        ASSERT_TRUE(proximity_measures(c.kind, r));
        ASSERT_EQ(r.size(), 4u);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(r[k + 1], c.expected[k], 1E-5) << k;
    }
}

TEST_F(Measures, ManyTargetsSharedOutOverPartsEachGetTheirOwnMeasure)
{
    // Enough targets for several parts of the pass: every target's value is
    // its own, worked out here client by client.
    std::vector<test::Place> clients, targets;
    std::vector<double> w, c;
    for (int k = 0; k < 300; ++k) {
        clients.push_back({"C" + std::to_string(k), static_cast<double>((k * 37) % 1000), 0});
        w.push_back(1 + k % 7);
        c.push_back(k % 5 == 0 ? -1 : 50 + k % 200);
    }
    for (int t = 0; t < 700; ++t)
        targets.push_back({"T" + std::to_string(t), static_cast<double>((t * 53) % 1100), 0});
    test::line_project(workspace, clients, targets);
    struct Case {
        const char* name;
        ProximityKind kind;
        float maximum;
    } cases[] = {
        {"regular count within 120", ProximityKind::regular, 120},
        {"in competition within 120", ProximityKind::count, 120},
        {"average, no maximum", ProximityKind::average, 1E33f},
        {"worst case, no maximum", ProximityKind::worst, 1E33f},
        {"average within 120", ProximityKind::average, 120},
        {"worst case within 120", ProximityKind::worst, 120},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        parameters("&Regular Proximity Count", w, one.maximum, 0, c);
        std::vector<double> r;
        ASSERT_TRUE(proximity_measures(one.kind, r));
        ASSERT_EQ(r.size(), targets.size() + 1);
        for (std::size_t t = 0; t < targets.size(); ++t) {
            double gathered = 0, sum = 0, worst = 0;
            for (std::size_t k = 0; k < clients.size(); ++k) {
                const double d = static_cast<float>(std::fabs(clients[k].x - targets[t].x));
                const bool within = d <= one.maximum;
                if (one.kind == ProximityKind::regular) {
                    gathered += within ? w[k] : 0;
                } else if (within && (c[k] < 0 || d <= 0.999 * c[k])) {
                    gathered += w[k], sum += d * w[k], worst = std::max(worst, d);
                } else if (one.kind != ProximityKind::count && c[k] >= 0 && c[k] <= one.maximum) {
                    gathered += w[k], sum += c[k] * w[k], worst = std::max(worst, c[k]);
                }
            }
            const double expected = one.kind == ProximityKind::average ? sum / gathered
                                    : one.kind == ProximityKind::worst ? worst
                                                                       : gathered;
            ASSERT_NEAR(r[t + 1], expected, 1E-5 * std::max(1.0, expected)) << "target " << t;
        }
    }
}

// The average and worst case walks add each target's list in list order, the
// distances in singles: the passes that walk many targets at once give
// exactly those values, on any number of cores, with whole weights and with
// weights that no single holds, and for a last group of fewer targets.
TEST_F(Measures, CompetitionWalksAddEachListInItsOrderInSingles)
{
    std::vector<test::Place> clients, targets;
    for (int k = 0; k < 257; ++k)
        clients.push_back({"C" + std::to_string(k), (k * 7919) % 10007 / 3.0, (k * 104729) % 9973 / 7.0});
    for (int t = 0; t < 203; ++t)
        targets.push_back({"T" + std::to_string(t), (t * 613) % 3001 * 1.1, (t * 211) % 2003 * 1.3});
    test::line_project(workspace, clients, targets);
    std::vector<double> whole, fractional, present;
    for (int k = 0; k < 257; ++k) {
        whole.push_back(1 + k % 50);
        fractional.push_back(0.1 * (1 + k % 13));
        // no present centre, one at 0, and present centres near and far
        present.push_back(k % 11 == 0 ? -1 : k % 17 == 0 ? 0 : 100 + (k * 31) % 1500);
    }
    struct Case {
        const char* name;
        ProximityKind kind;
        const std::vector<double>& weights;
        float maximum;
    } cases[] = {
        {"average, whole weights", ProximityKind::average, whole, 1E33f},
        {"average, whole weights within 900", ProximityKind::average, whole, 900},
        {"average, tenths", ProximityKind::average, fractional, 1E33f},
        {"worst case within 900", ProximityKind::worst, whole, 900},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.name);
        parameters("&Regular Proximity Count", one.weights, one.maximum, 0, present);
        std::vector<double> expected(targets.size() + 1);
        {
            CentreLists lists;
            for (std::int32_t t = 1; t <= lists.centres(); ++t) {
                double gathered = 0;
                float sum = 0, worst = 0;
                for (std::int32_t p = 1; p <= lists.length(); ++p) {
                    const std::int32_t k = lists.client(t, p);
                    const float d = lists.distance(t, k);
                    const double w = one.weights[static_cast<std::size_t>(k - 1)];
                    const double c = present[static_cast<std::size_t>(k - 1)];
                    if (d > -0.5f && d <= one.maximum && c != 0 && (c < 0 || d <= 0.999 * c)) {
                        gathered += w;
                        sum = static_cast<float>(sum + static_cast<float>(d * w));
                        worst = std::max(worst, d);
                    } else if (c > -0.5 && c <= one.maximum) {
                        gathered += w;
                        sum = static_cast<float>(sum + static_cast<float>(c * w));
                        worst = std::max(worst, static_cast<float>(c));
                    }
                }
                expected[static_cast<std::size_t>(t)] = one.kind == ProximityKind::worst ? worst
                                                        : gathered > 0                   ? sum / gathered
                                                                                         : 0.0;
            }
        }
        // The widest lanes and the four forced, as on a processor without
        // wider vectors, over the lists in 16 bits with their singles and
        // over the lists coded (lists of 257 clients, past a mark, and a last
        // eight of 3 targets): the same bits on any number of cores.
        for (const char* coded : {"0", "1"})
            for (const char* lanes : {static_cast<const char*>(nullptr), "4"}) {
                const test::EnvironmentValue held_as("QUORVAN_CODED_LISTS", coded);
                const test::EnvironmentValue forced("QUORVAN_LANES", lanes);
                if (lanes) {
                    ASSERT_EQ(proximity_kernels::wide_width(), 0);
                }
                {
                    const CentreLists lists;
                    ASSERT_EQ(lists.held_coded() != nullptr, *coded == '1');
                }
                for (const char* cores : {"1", "3", "8"}) {
                    const test::EnvironmentValue count("QUORVAN_CORES", cores);
                    std::vector<double> r;
                    ASSERT_TRUE(proximity_measures(one.kind, r));
                    ASSERT_EQ(r.size(), expected.size());
                    for (std::size_t t = 1; t < r.size(); ++t)
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(r[t]), std::bit_cast<std::uint64_t>(expected[t]))
                            << "target " << t << " on " << cores << " cores, lanes " << (lanes ? lanes : "widest")
                            << (*coded == '1' ? ", coded" : "");
                }
            }
    }
}

TEST_F(Measures, ProximityCoefficients)
{
    // The line fixture, and one target with clients at fractions of the
    // capacity and the maximum distance 10.
    struct Case {
        const char* name;
        std::vector<test::Place> clients;
        float capacity;
        std::vector<double> expected;
        bool competition = false;
    } cases[] = {
        {"fixture, maximum 5, capacity 25", test::origins3, 25, {48, -64, 80}},
        {"whole capacity at 0", {{"A", 0, 4}}, 4, {100}},
        {"whole capacity at half the maximum", {{"A", 5, 4}}, 4, {50}},
        {"halves at 0 and half the maximum", {{"A", 0, 2}, {"B", 5, 2}}, 4, {75}},
        {"completed exactly at the maximum", {{"A", 10, 4}}, 4, {0}},
        {"quarters at 0 and half the maximum", {{"A", 0, 1}, {"B", 5, 1}}, 4, {-12.5}},
        {"weight 0 changes nothing", {{"Z", 1, 0}, {"A", 5, 4}}, 4, {50}},
        {"in competition a client without a centre is won", {{"A", 5, 4}}, 4, {50}, true},
        // O1 (present at 4) and O2 (none) won by D1; O3 (present at .5)
        // never, so D3 serves nothing within 5.
        {"fixture in competition", test::origins3, 25, {48, -64, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool fixture = c.clients.size() == 3;
        if (fixture)
            test::line_project(workspace);
        else
            test::line_project(workspace, c.clients, {{"T", 0, 0}});
        std::vector<double> w;
        for (const auto& p : c.clients)
            w.push_back(p.value);
        const std::vector<double> present_here = fixture && c.competition ? present : std::vector<double>(w.size(), -1);
        parameters("Proximity &Coefficients", w, fixture ? 5 : 10, c.capacity, present_here);
        std::vector<double> r;
        ASSERT_TRUE(proximity_coefficients(c.competition, r));
        ASSERT_EQ(r.size(), c.expected.size() + 1);
        for (std::size_t k = 0; k < c.expected.size(); ++k) {
            EXPECT_NEAR(r[k + 1], c.expected[k], 1E-4) << k;
            EXPECT_EQ(std::signbit(r[k + 1]), c.expected[k] < 0) << k;
        }
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A table NAME.011 of rows x cols cells with its header, beside the active table.
void small_table(const test::TempFolder& folder, const std::string& name, std::int32_t rows, std::int32_t cols,
                 const std::vector<float>& cells)
{
    const HeldRewrite m_as_another_program(folder.file(name + ".011"));
    distfile::MatrixFile m(folder.file(name + ".011"), distfile::RecordFile::create, false);
    m.put(1, static_cast<float>(rows));
    m.put(2, static_cast<float>(cols));
    m.put(3, cells.data(), static_cast<std::int64_t>(cells.size()));
    distfile::header_write(folder.file(name + ".010"),
                           {{"rowrec", " " + std::to_string(rows)}, {"colrec", " " + std::to_string(cols)}});
}

TEST_F(Measures, GravitySurfaceSharesEachClientsDemand)
{
    struct Case {
        const char* name;
        std::vector<double> clients;
        std::vector<float> current, potential;
        double expected;
    } cases[] = {
        {"weights 1 and 2, present at 1 and 2, candidate at 2 and 1", {1, 2}, {1, 2}, {2, 1}, 5.0 / 3},
        {"one client, all at the same distance", {1}, {3}, {3}, 0.5},
        {"a client that reaches nothing splits nothing", {1, 2, 5}, {1, 2, -11}, {2, 1, -11}, 5.0 / 3},
        {"a client without a present service goes whole", {4}, {-11}, {7}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = static_cast<std::int32_t>(c.clients.size());
        // The tables' rows are the project's origins.
        std::vector<test::Place> clients;
        for (std::int32_t k = 0; k < rows; ++k)
            clients.push_back(
                {"C" + std::to_string(k), static_cast<double>(k), c.clients[static_cast<std::size_t>(k)]});
        test::place_table(workspace.file("CLIENTS1.DBF"), clients, "W");
        mapfiles.origin_file_path = workspace.file("CLIENTS1.DBF");
        small_table(workspace, "CUR", rows, 1, c.current);
        small_table(workspace, "POT", rows, 1, c.potential);
        parameters("&Gravity Surface", c.clients, 0, 0);
        tables.model_origin_field = "W";
        model.current_distance_table = "CUR.011";
        model.potential_distance_table = "POT.011";
        model.decay_function = 'P';
        model.beta = 1;
        std::vector<double> g;
        ASSERT_TRUE(gravity_surface(g));
        ASSERT_EQ(g.size(), 2u);
        EXPECT_NEAR(g[1], c.expected, 1E-5);
    }
}

TEST_F(Measures, PotentialScalingWithEveryScoreZeroIsRefused)
{
    parameters("&Origin Constrained Potential Model", weights, 0, 0);
    model.model_type = 3;
    model.decay_function = 'P';
    model.beta = 1;
    model.scale_value = 100;
    for (auto& o : model.origin_balancing)
        o.value = 0;
    std::vector<double> scores;
    EXPECT_FALSE(potential_scores(scores));
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_TRUE(scores.empty());
    // Without scaling the scores are the raw sums.
    shell.abort_flag = 0;
    model.scale_value = 0;
    for (auto& o : model.origin_balancing)
        o.value = 1;
    ASSERT_TRUE(potential_scores(scores));
    EXPECT_NEAR(scores[1], 1.0 / 2 + 1.0 / 3 + 1.0 / 12, 1E-6);
}

} // namespace
} // namespace qv
