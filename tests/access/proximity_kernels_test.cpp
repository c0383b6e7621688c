// The walks of the average distance in competition: four targets in the
// lanes of a vector and, where the processor has them, eight, give each
// target the bits of its own walk alone, over lists with every kind of
// client (won, kept, without a distance, at the limit), also where they read
// the kept terms alone beyond the farthest limit.
#include "access/proximity_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace qv {
namespace {

using proximity_kernels::AverageTerm;

struct Walks {
    std::vector<AverageTerm> terms;               // from client 1
    std::vector<std::vector<std::int32_t>> lists; // one per target
    std::vector<std::vector<float>> distances;
    float won_most = 0; // the farthest limit
};

// `targets` lists of `length` clients in their own orders, distances rising
// down each list from the no-path mark, and terms of every kind.
Walks walks(int targets, std::int32_t length, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    Walks w;
    w.terms.resize(static_cast<std::size_t>(length) + 1);
    const float inf = std::numeric_limits<float>::infinity();
    w.won_most = -inf;
    for (std::int32_t k = 1; k <= length; ++k) {
        AverageTerm& t = w.terms[static_cast<std::size_t>(k)];
        const int kind = static_cast<int>(random() % 5);
        t.weight = kind == 0 ? 0.0f : std::ldexp(unit(random), static_cast<int>(random() % 40) - 20);
        // never won, won near and far, or up to a limit that some distances meet exactly
        t.won_within = kind == 1 ? -inf : kind == 2 ? 60.0f : static_cast<float>(random() % 200) / 4;
        const bool kept = random() % 2 == 0;
        t.kept_weight = kept ? t.weight : 0.0f;
        t.kept_sum = kept ? unit(random) * 1000 * t.weight : 0.0f;
        w.won_most = std::max(w.won_most, t.won_within);
    }
    for (int g = 0; g < targets; ++g) {
        std::vector<std::int32_t> list(static_cast<std::size_t>(length));
        std::iota(list.begin(), list.end(), 1);
        std::shuffle(list.begin(), list.end(), random);
        std::vector<float> d(static_cast<std::size_t>(length));
        float at = -11;
        for (float& one : d) {
            // no-path pairs first, then distances on the limits' grid of quarters, with ties
            at = at < 0 && random() % 8 != 0 ? -11.0f : std::max(0.0f, at) + static_cast<float>(random() % 3) / 4;
            one = at;
        }
        w.lists.push_back(std::move(list));
        w.distances.push_back(std::move(d));
    }
    return w;
}

TEST(ProximityKernels, EveryWidthGivesEachTargetTheBitsOfItsOwnWalk)
{
    // Without wide vectors the four lanes alone are checked.
    const int wide = proximity_kernels::wide_width();
    for (const std::int32_t length : {0, 1, 7, 64, 1000}) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", seed " << seed);
            const int targets = std::max(4, wide);
            const Walks w = walks(targets, length, seed);
            std::vector<const std::int32_t*> lists;
            std::vector<const float*> distances;
            // Each target alone, walking every entry in full.
            const float everywhere = std::numeric_limits<float>::infinity();
            std::vector<double> alone(static_cast<std::size_t>(targets));
            for (int g = 0; g < targets; ++g) {
                lists.push_back(w.lists[static_cast<std::size_t>(g)].data());
                distances.push_back(w.distances[static_cast<std::size_t>(g)].data());
                proximity_kernels::average_one(length, everywhere, w.terms.data(), lists.back(), distances.back(),
                                               &alone[static_cast<std::size_t>(g)]);
            }
            const auto same_bits = [&](const std::vector<double>& got, int from, int count, const char* walk) {
                for (int g = 0; g < count; ++g)
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(got[static_cast<std::size_t>(g)]),
                              std::bit_cast<std::uint64_t>(alone[static_cast<std::size_t>(from + g)]))
                        << walk << ", target " << from + g << ": " << got[static_cast<std::size_t>(g)] << " against "
                        << alone[static_cast<std::size_t>(from + g)];
            };
            // Every walk with the client numbers in 32 bits and in 16.
            const auto every_walk = [&](const auto& client_lists) {
                std::vector<const typename std::decay_t<decltype(client_lists)>::value_type::value_type*> of;
                for (const auto& list : client_lists)
                    of.push_back(list.data());
                for (int g = 0; g < targets; ++g) {
                    std::vector<double> one(1);
                    proximity_kernels::average_one(length, w.won_most, w.terms.data(), of[static_cast<std::size_t>(g)],
                                                   distances[static_cast<std::size_t>(g)], one.data());
                    same_bits(one, g, 1, "one lane, kept terms alone beyond the farthest limit");
                }
                for (int from = 0; from + 4 <= targets; from += 4) {
                    std::vector<double> four(4);
                    proximity_kernels::average_four(length, w.won_most, w.terms.data(), of.data() + from,
                                                    distances.data() + from, four.data());
                    same_bits(four, from, 4, "four lanes");
                }
                if (wide > 0) {
                    std::vector<double> all(static_cast<std::size_t>(wide));
                    proximity_kernels::average_wide(length, w.won_most, w.terms.data(), of.data(), distances.data(),
                                                    all.data());
                    same_bits(all, 0, wide, "wide lanes");
                }
            };
            every_walk(w.lists);
            std::vector<std::vector<std::uint16_t>> short_lists;
            for (const std::vector<std::int32_t>& list : w.lists)
                short_lists.emplace_back(list.begin(), list.end());
            every_walk(short_lists);
            // The long lists run on beyond the farthest limit.
            if (length == 1000) {
                for (const std::vector<float>& d : w.distances)
                    EXPECT_GT(d.back(), w.won_most);
            }
            // The walk adds in list order: a reversed list sums otherwise for
            // some target, so the comparison above can tell an order apart.
            if (length == 1000 && seed == 1) {
                bool differs = false;
                for (int g = 0; g < targets; ++g) {
                    std::vector<std::int32_t> list(w.lists[static_cast<std::size_t>(g)].rbegin(),
                                                   w.lists[static_cast<std::size_t>(g)].rend());
                    std::vector<float> d(w.distances[static_cast<std::size_t>(g)].rbegin(),
                                         w.distances[static_cast<std::size_t>(g)].rend());
                    double reversed = 0;
                    proximity_kernels::average_one(length, everywhere, w.terms.data(), list.data(), d.data(),
                                                   &reversed);
                    differs = differs || reversed != alone[static_cast<std::size_t>(g)];
                }
                EXPECT_TRUE(differs);
            }
        }
    }
}

} // namespace
} // namespace qv
