// Edge simplification: the worked examples, the rules at the tolerance and
// for closed edges, and the priority-queue split agreeing with the plain
// rescanning loop.
#include "dissolve/simplify.h"

#include <gtest/gtest.h>

#include <random>

namespace qv {
namespace {

EdgePoints edge(std::initializer_list<std::pair<float, float>> points)
{
    EdgePoints p;
    for (const auto& [x, y] : points)
        p.x.push_back(x), p.y.push_back(y);
    return p;
}

// Turns the parallel x and y arrays back into pairs, which compare as a whole and can be written
// as literals in the expectations.
std::vector<std::pair<float, float>> points_of(const EdgePoints& p)
{
    std::vector<std::pair<float, float>> out;
    for (std::size_t i = 0; i < p.size(); ++i)
        out.emplace_back(p.x[i], p.y[i]);
    return out;
}

using Points = std::vector<std::pair<float, float>>;

TEST(DouglasPeucker, WorkedExamplesKeepThePointsTheyName)
{
    struct Case {
        const char* what;
        EdgePoints in;
        float tolerance;
        Points kept;
    };
    // In the first case (1,2) lies 2 from the chord and stays; (2,0) is then about 0.71 from the
    // slanted chord to (3,0), measured at right angles, and goes. Measured straight up it would be
    // exactly 1 and would stay. In the square, (0,2) and (2,0) both lie about 1.41 from the
    // diagonal through (2,2), and the later one fills the minimum of four although the tolerance
    // is 10.
    const Case cases[] = {
        {"open edge, tolerance 1: the horizontal first chord keeps (1,2)",
         edge({{0, 0}, {1, 2}, {2, 0}, {3, 0}}),
         1,
         {{0, 0}, {1, 2}, {3, 0}}},
        {"closed edge: the later of two equal distances first, then the minimum of four",
         edge({{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}),
         10,
         {{0, 0}, {2, 2}, {2, 0}, {0, 0}}},
        {"open edge, tolerance 10", edge({{0, 0}, {1, 2}, {2, 0}, {3, 0}}), 10, {{0, 0}, {3, 0}}},
        {"closed edge of three points keeps them all", edge({{0, 0}, {1, 1}, {0, 0}}), 10, {{0, 0}, {1, 1}, {0, 0}}},
        {"a point exactly at the tolerance stays", edge({{0, 0}, {1, 2}, {2, 0}}), 2, {{0, 0}, {1, 2}, {2, 0}}},
        {"all points on one horizontal line go", edge({{0, 5}, {1, 5}, {2, 5}, {3, 5}}), .5f, {{0, 5}, {3, 5}}},
        {"a vertical chord measures by x", edge({{0, 0}, {3, 1}, {0, 2}}), 2.5f, {{0, 0}, {3, 1}, {0, 2}}},
        {"two points stay as they are", edge({{0, 0}, {7, 7}}), 100, {{0, 0}, {7, 7}}},
    };
    for (const Case& c : cases) {
        // Both implementations must give the same literal points. Exact comparison of floats works
        // because the kept points are input points, not computed ones.
        EXPECT_EQ(points_of(pick(c.in, douglas_peucker(c.in, c.tolerance))), c.kept) << c.what;
        EXPECT_EQ(points_of(pick(c.in, douglas_peucker_scan(c.in, c.tolerance))), c.kept) << c.what << " (scan)";
    }
}

TEST(DouglasPeucker, ThePriorityQueueRetainsWhatTheRescanningLoopRetains)
{
    std::mt19937 random(12);
    std::uniform_int_distribution<int> step(-3, 3);
    for (int trial = 0; trial < 60; ++trial) {
        EdgePoints p;
        int x = 0, y = 0;
        // Edges grow from 3 points to 121, so the shortest and the long cases both occur.
        const int n = 3 + trial * 2;
        // Each step moves x by 1 to 3 and y by -3 to 3. As x always rises, an edge cannot close by
        // accident.
        for (int i = 0; i < n; ++i) {
            // Whole-number steps give many equal distances.
            x += 1 + (step(random) + 3) % 3, y += step(random);
            p.x.push_back(static_cast<float>(x)), p.y.push_back(static_cast<float>(y));
        }
        // Every third trial is closed by moving its last point onto the first, which brings in the
        // minimum for closed edges; trial 0 does so with just three points.
        if (trial % 3 == 0)
            p.x.back() = p.x.front(), p.y.back() = p.y.front();
        // Tolerances run from 0.5 to 4.5. Their cycle of five against the closing cycle of three
        // pairs each tolerance with both open and closed edges.
        const float tolerance = 0.5f + static_cast<float>(trial % 5);
        // Compares the selections themselves, so the two must also break ties alike.
        EXPECT_EQ(douglas_peucker(p, tolerance), douglas_peucker_scan(p, tolerance)) << "trial " << trial;
    }
}

TEST(Generalize, MethodsKeepEndPointsAndTheClosedMinimum)
{
    const EdgePoints wiggle = edge({{0, 0}, {1, .2f}, {2, -.2f}, {3, .2f}, {4, -.2f}, {5, 0}, {6, 3}, {7, 0}});
    // Even (6,3), which is 3 away from the line between the ends, goes at tolerance 1 unless the
    // extremes are asked for.
    EXPECT_EQ(points_of(generalize_edge(wiggle, GeneralizeMethod::skeletonize, 1, false)), (Points{{0, 0}, {7, 0}}));
    EXPECT_EQ(points_of(generalize_edge(wiggle, GeneralizeMethod::skeletonize, 1, true)),
              (Points{{0, 0}, {2, -.2f}, {6, 3}, {7, 0}}))
        << "with the extremes: first smallest y and largest y";
    // The enhanced method is held to its end points and to no more points than plain
    // Douglas-Peucker keeps, not to an exact list.
    const EdgePoints smooth = generalize_edge(wiggle, GeneralizeMethod::enhanced, 1, false);
    ASSERT_GE(smooth.size(), 2u);
    EXPECT_EQ(points_of(smooth).front(), (std::pair<float, float>{0, 0}));
    EXPECT_EQ(points_of(smooth).back(), (std::pair<float, float>{7, 0}));
    EXPECT_LE(smooth.size(), pick(wiggle, douglas_peucker(wiggle, 1)).size());

    // A tolerance of 50 dwarfs this ring of about two units, so only the minimum can hold points
    // back. Skeletonize does not apply that minimum and comes down to two.
    const EdgePoints ring = edge({{0, 0}, {0, 2}, {1, 2.1f}, {2, 2}, {2, 0}, {1, -.1f}, {0, 0}});
    for (GeneralizeMethod m : {GeneralizeMethod::douglas_peucker, GeneralizeMethod::enhanced})
        EXPECT_EQ(generalize_edge(ring, m, 50, false).size(), 4u) << "a closed edge keeps four points";
    EXPECT_EQ(generalize_edge(ring, GeneralizeMethod::skeletonize, 50, false).size(), 2u);
}

TEST(Generalize, EnhancedSmoothsTheSpikeDouglasPeuckerKeeps)
{
    const EdgePoints spike = edge({{0, 0}, {10, 0}, {10.5f, 5}, {11, 0}, {20, 0}});
    // The apex is 5 from the base line. Once it splits the edge, (10,0) and (11,0) lie about 4.3
    // and 4.2 from the new chords, so tolerance 2 removes nothing.
    EXPECT_EQ(pick(spike, douglas_peucker(spike, 2)).size(), 5u) << "every point lies beyond the tolerance";
    const EdgePoints smooth = enhanced(spike, 2);
    // Stops the test here on a short result, since front() and back() below need points to read.
    ASSERT_GE(smooth.size(), 2u);
    EXPECT_LT(smooth.size(), 5u);
    for (std::size_t i = 0; i < smooth.size(); ++i)
        EXPECT_LT(smooth.y[i], 1) << "the apex is gone: point " << i;
    EXPECT_EQ(points_of(smooth).front(), (std::pair<float, float>{0, 0}));
    EXPECT_EQ(points_of(smooth).back(), (std::pair<float, float>{20, 0}));
}

TEST(Generalize, TheMethodIsReadFromItsFirstFourLetters)
{
    // This name also contains "douglas", so the choice has to come from how the text begins, not
    // from a search within it. Leading blanks are skipped, and empty or unfamiliar text gives
    // unknown.
    EXPECT_EQ(generalize_method("enhanced douglas-peuker(poiker)"), GeneralizeMethod::enhanced);
    EXPECT_EQ(generalize_method("Douglas"), GeneralizeMethod::douglas_peucker);
    EXPECT_EQ(generalize_method("  skeletonize"), GeneralizeMethod::skeletonize);
    EXPECT_EQ(generalize_method("full tree"), GeneralizeMethod::unknown);
    EXPECT_EQ(generalize_method(""), GeneralizeMethod::unknown);
}

} // namespace
} // namespace qv
