// The ordered, union-find merge against the plain procedure it stands for
// (scan every edge for the smallest criterion, relabel every area,
// re-evaluate every candidate, count perimeters anew): on random layouts
// with ties, negative and fractional values, boundary edges and edges
// that one area's rings list twice, both make the same merges in the same
// order.
#include "regions/minisum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace qv {
namespace {

// Casts a signed index for subscripting. The index must not be negative: -1 would turn into a huge
// unsigned value and read far outside the vector.
std::size_t at(std::int32_t k)
{
    return static_cast<std::size_t>(k);
}

// Takes the problem by value because it overwrites boxes and values while merging; the caller
// still needs its own copy unchanged for minisum_aggregate().
std::vector<MinisumMerge> plain_merges(MinisumProblem p)
{
    // Slot 0 of boxes and sides is a placeholder, so areas run from 1 to n and edges from 1 to e.
    // Area number 0 on an edge means the outside of the map.
    const auto n = static_cast<std::int32_t>(p.boxes.size()) - 1;
    const auto e = static_cast<std::int32_t>(p.sides.size()) - 1;
    std::vector<std::int32_t> region(at(n) + 1);
    for (std::int32_t j = 0; j <= n; ++j)
        region[at(j)] = j;
    // Looks both sides up through region at the time of the call, so the same edge gives a new
    // value after a merge. For shortest perimeter, two regions of perimeter 40 that share an edge
    // of length 10 give 40 + 40 - 20 = 60. Only this one edge is subtracted, even when the regions
    // share more.
    auto criterion = [&](std::int32_t k) {
        const std::int32_t a = region[at(p.sides[at(k)].first)], b = region[at(p.sides[at(k)].second)];
        if (p.method == aggregation::shortest_perimeter)
            return p.values[at(a)] + p.values[at(b)] - 2.0 * static_cast<double>(p.length[at(k)]);
        if (p.method == aggregation::smallest_rectangle) {
            const MinisumBox &x = p.boxes[at(a)], &y = p.boxes[at(b)];
            return static_cast<double>(std::max(x.ymax, y.ymax) - std::min(x.ymin, y.ymin)) *
                   static_cast<double>(std::max(x.xmax, y.xmax) - std::min(x.xmin, y.xmin));
        }
        return p.values[at(a)] + p.values[at(b)];
    };
    // -1 marks an edge that is no candidate: a boundary edge, or one with the same area on both
    // sides. An edge whose first criterion is 0 or less is out as well, and for good, since the
    // re-evaluation below skips values that are not above 0.
    std::vector<double> crit(at(e) + 1, -1);
    for (std::int32_t k = 1; k <= e; ++k)
        if (p.sides[at(k)].second > 0 && p.sides[at(k)].second != p.sides[at(k)].first)
            crit[at(k)] = criterion(k);
    std::vector<MinisumMerge> merges;
    for (std::int32_t s = 1; s < n; ++s) {
        std::int32_t chosen = 0;
        // The strict comparison lets the lowest edge number win a tie, which fixes the order of
        // merges when criteria are equal.
        for (std::int32_t k = 1; k <= e; ++k)
            if (crit[at(k)] > 0 && (chosen == 0 || crit[at(k)] < crit[at(chosen)]))
                chosen = k;
        if (chosen == 0)
            break;
        // The region on the edge's first side keeps its number and the other is absorbed. Both
        // numbers are read before the relabelling, which changes what region returns for them.
        const std::int32_t r0 = region[at(p.sides[at(chosen)].first)];
        const std::int32_t r1 = region[at(p.sides[at(chosen)].second)];
        merges.push_back({chosen, r0, r1, crit[at(chosen)]});
        MinisumBox &b0 = p.boxes[at(r0)], &b1 = p.boxes[at(r1)];
        // The kept region gets the box around both. The box of r1 goes stale, which does no harm
        // because no area is labelled r1 after the loop below.
        b0 = {std::min(b0.xmin, b1.xmin), std::min(b0.ymin, b1.ymin), std::max(b0.xmax, b1.xmax),
              std::max(b0.ymax, b1.ymax)};
        p.values[at(r0)] += p.values[at(r1)];
        for (std::int32_t j = 1; j <= n; ++j)
            if (region[at(j)] == r1)
                region[at(j)] = r0;
        // The sum just stored is no perimeter, so all perimeters are counted anew from edges that
        // still separate two regions or lie on the boundary. Regions of 20 and 24 sharing edges of
        // 3 and 2 are chosen at 20 + 24 - 6 = 38, but the merged perimeter is 34, since both edges
        // have become internal.
        if (p.method == aggregation::shortest_perimeter) {
            std::fill(p.values.begin(), p.values.end(), 0.0);
            for (std::int32_t k = 1; k <= e; ++k) {
                const auto [a, b] = p.sides[at(k)];
                if (a <= 0)
                    continue;
                const auto length = static_cast<double>(p.length[at(k)]);
                if (b <= 0) {
                    p.values[at(region[at(a)])] += length;
                } else if (region[at(a)] != region[at(b)]) {
                    p.values[at(region[at(a)])] += length;
                    p.values[at(region[at(b)])] += length;
                }
            }
        }
        // An edge that has become internal drops to -1 and stays there. The others are evaluated
        // again, because the kept region's value or box has changed.
        for (std::int32_t k = 1; k <= e; ++k) {
            if (!(crit[at(k)] > 0))
                continue;
            crit[at(k)] = region[at(p.sides[at(k)].first)] == region[at(p.sides[at(k)].second)] ? -1 : criterion(k);
        }
        // Tested after the merge, so one merge is made even if the stop value exceeds the number
        // of areas. With 12 areas and a stop value of 5, the seventh merge leaves 5 regions and
        // ends the loop.
        if (n - s <= static_cast<std::int32_t>(p.stop_value))
            break;
    }
    return merges;
}

// A random planar-like layout: a grid of areas with edges to right and
// upper neighbours (sometimes two, of different lengths), boundary edges
// and now and then an edge listed twice by one area.
MinisumProblem random_problem(std::mt19937& random, std::int32_t method)
{
    // The coin gives chances in tenths: coin < 3 holds three times in ten. The narrow ranges of
    // length and small make equal criteria frequent, which puts the tie rule to work.
    std::uniform_int_distribution<int> side(3, 7), length(1, 9), coin(0, 9), small(-3, 12);
    const int cols = side(random), rows = side(random);
    MinisumProblem p;
    p.method = method;
    const auto n = static_cast<std::size_t>(cols * rows);
    p.boxes.assign(n + 1, {});
    p.values.assign(n + 1, 0.0);
    p.sides.assign(1, {0, 0});
    p.length.assign(1, 0);
    // For shortest perimeter the starting values are summed here from the edge lengths, so they
    // agree with the edge list. An edge listed twice by one area adds its length twice to that
    // area at the start, and nothing at all once perimeters are recounted after a merge.
    auto edge = [&](std::int32_t a, std::int32_t b) {
        p.sides.push_back({a, b});
        p.length.push_back(length(random));
        if (method == aggregation::shortest_perimeter) {
            p.values[at(a)] += static_cast<double>(p.length.back());
            if (b > 0)
                p.values[at(b)] += static_cast<double>(p.length.back());
        }
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Areas are numbered from 1, row by row. With 4 columns, row 1 and column 2 give area
            // 7, whose right neighbour is 8 and upper neighbour 11.
            const std::int32_t a = r * cols + c + 1;
            const std::int64_t x = c * 10 + coin(random), y = r * 10 + coin(random);
            // Boxes are 6 to 14 wide on a pitch of 10 with a random shift, so neighbours may
            // overlap or leave gaps. The braces fix the order of the random draws from left to
            // right.
            p.boxes[at(a)] = {x, y, x + 5 + length(random), y + 5 + length(random)};
            // About three values in ten are tenths from -0.3 to 1.2, the others whole numbers from
            // -3 to 12. Sums at or below 0 therefore occur, and their edges must never be merged.
            if (method >= 0)
                p.values[at(a)] = coin(random) < 3 ? small(random) * 0.1 : small(random);
            if (c + 1 < cols)
                edge(a, a + 1);
            // The second edge to the same neighbour draws its own length, so a pair of areas can
            // have two candidates with different perimeter criteria.
            if (r + 1 < rows) {
                edge(a, a + cols);
                if (coin(random) < 3)
                    edge(a, a + cols);
            }
            if (coin(random) < 2)
                edge(a, 0);
            if (coin(random) < 1)
                edge(a, a);
        }
    p.stop_kind = aggregation::stop_regions_left;
    // Half of the layouts run down to one region; the rest stop at 3 to 7.
    p.stop_value = coin(random) < 5 ? 1 : side(random);
    return p;
}

TEST(MinisumMerge, MakesThePlainProceduresMergesInItsOrder)
{
    // The fixed seed makes a failing round repeatable. One generator serves all methods and
    // rounds, so an added draw or method changes the layouts that come after it.
    std::mt19937 random(130);
    for (std::int32_t method : {aggregation::shortest_perimeter, aggregation::smallest_rectangle, 4}) {
        for (int round = 0; round < 150; ++round) {
            SCOPED_TRACE(testing::Message() << "method " << method << " round " << round);
            const MinisumProblem p = random_problem(random, method);
            const std::vector<MinisumMerge> expected = plain_merges(p);
            const MinisumOutcome got = minisum_aggregate(p, [](std::int32_t, std::int32_t) { return true; });
            // Must stop the test on a difference, because the loop below indexes got.merges by the
            // length of expected.
            ASSERT_EQ(got.merges.size(), expected.size());
            for (std::size_t k = 0; k < expected.size(); ++k) {
                SCOPED_TRACE(k);
                ASSERT_EQ(got.merges[k].edge, expected[k].edge);
                ASSERT_EQ(got.merges[k].kept, expected[k].kept);
                ASSERT_EQ(got.merges[k].joined, expected[k].joined);
                // Exact equality is intended: the merge has to add its values in the same order as
                // the plain procedure. With doubles (0.1 + 0.2) + 0.3 and 0.1 + (0.2 + 0.3) differ
                // in the last bit, and such a difference could turn a tie into another choice of
                // edge.
                ASSERT_EQ(got.merges[k].criterion, expected[k].criterion);
            }
        }
    }
}

} // namespace
} // namespace qv
