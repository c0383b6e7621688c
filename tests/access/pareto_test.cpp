// Pareto cover sets: the line fixture at three radii, the tie rules of a
// group of identical coverages, and generated cases against the maximal
// distinct coverages.
#include "access/frame.h"
#include "access/pareto.h"
#include "fixture.h"
#include "models/models.h"
#include "shell/numtext.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace qv {
namespace {

using testing::ElementsAre;

// Checks which candidates a Pareto cover set keeps, both through the model command and straight on
// the cover routine. The fixture fills the shared shell, distance and model state and runs the
// command, while the later tests hand coverage lists to pareto_cover themselves. Results count
// candidates from 1 and carry a status: 1 is in the set, 0 gives way to an identical coverage, -1
// lies inside a larger one and -2 covers nothing.
class ParetoTest : public test::ProgramTest {
protected:
    ParetoResult run_at(float maximum, bool retain)
    {
        shell.current_command = caption2command(std::string_view("&Pareto Cover Set"));
        // The defaults come before the fields below, which they could otherwise overwrite.
        models_defaults();
        distance.disttable_base_path = workspace.file("DIST");
        distance.disttable_extension = ".011";
        model.run_row_count = 3;
        model.run_col_count = 3;
        model.loc_array_a = location_column({0, 10, 20, 30});
        model.maximum_distance = maximum;
        model.model_option_flag = retain ? -1 : 0;
        return pareto_run();
    }
};

TEST_F(ParetoTest, TheLineFixtureAtThreeRadii)
{
    test::line_project(workspace);
    struct Case {
        float maximum;
        bool retain;
        std::vector<int> status, equal;
    } cases[] = {
        {3, false, {1, -1, 1}, {1, 1, 1}},
        // D1 and D2 cover O1 and O2: the higher-numbered keeps its status.
        {6, false, {0, 1, 1}, {2, 2, 1}},
        {6, true, {1, 1, 1}, {2, 2, 1}},
        // O3 at exactly 8 from D2.
        {8, false, {-1, 1, -1}, {1, 1, 1}},
    };
    // At 8 candidate 2 takes in O3 as well, so a distance equal to the radius still counts as
    // covered; candidates 1 and 3 then fall to -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        const ParetoResult r = run_at(c.maximum, c.retain);
        EXPECT_EQ(test::from1(r.status), c.status);
        EXPECT_EQ(test::from1(r.equal), c.equal);
    }
}

TEST(ParetoCover, GroupsEmptyCoveragesAndLateDominance)
{
    // Three identical coverages, and a candidate covering nothing.
    const std::vector<std::vector<std::int32_t>> group{{}, {0, 1}, {0, 1}, {0, 1}, {}};
    // The last flag picks the survivor of a tie: true keeps candidate 3, false keeps candidate 1.
    // With true the count of 3 stands on the whole group, with false on the kept candidate alone.
    ParetoResult r = pareto_cover(group, 2, false, true);
    EXPECT_THAT(test::from1(r.status), ElementsAre(0, 0, 1, -2));
    EXPECT_THAT(test::from1(r.equal), ElementsAre(3, 3, 3, 1));
    r = pareto_cover(group, 2, false, false);
    EXPECT_THAT(test::from1(r.status), ElementsAre(1, 0, 0, -2));
    EXPECT_THAT(test::from1(r.equal), ElementsAre(3, 1, 1, 1));
    // Retaining ties gives all three identical candidates status 1, but the empty one stays at -2.
    r = pareto_cover(group, 2, true, false);
    EXPECT_THAT(test::from1(r.status), ElementsAre(1, 1, 1, -2));
    // An earlier member of the set is dominated by a later, larger coverage.
    r = pareto_cover({{}, {0}, {1}, {0, 1, 2}}, 3, false, true);
    EXPECT_THAT(test::from1(r.status), ElementsAre(-1, -1, 1));
    // Coverages across more than one word of bits.
    r = pareto_cover({{}, {5, 70, 130}, {70, 130}}, 131, false, true);
    // Points 5, 70 and 130 fall in different words whether a word has 32 or 64 bits, and the two
    // coverages differ only in the first.
    EXPECT_THAT(test::from1(r.status), ElementsAre(1, -1));
}

TEST(ParetoCover, TheSetHoldsOneCandidateForEveryMaximalCoverage)
{
    std::mt19937 random(20261212);
    for (int round = 0; round < 200; ++round) {
        const int points = 1 + static_cast<int>(random() % 12), n = 1 + static_cast<int>(random() % 15);
        std::vector<std::vector<std::int32_t>> covers(static_cast<std::size_t>(n) + 1);
        std::vector<std::set<std::int32_t>> sets(covers.size());
        for (int i = 1; i <= n; ++i)
            for (int p = 0; p < points; ++p)
                if (random() % 3 == 0) {
                    covers[static_cast<std::size_t>(i)].push_back(p);
                    sets[static_cast<std::size_t>(i)].insert(p);
                }
        std::set<std::set<std::int32_t>> maximal;
        for (int i = 1; i <= n; ++i) {
            const auto& s = sets[static_cast<std::size_t>(i)];
            bool inside = s.empty();
            for (int k = 1; k <= n && !inside; ++k) {
                const auto& o = sets[static_cast<std::size_t>(k)];
                // std::includes needs sorted ranges, which std::set gives. The strictly greater
                // size keeps a set from lying inside itself or an identical one.
                inside = o.size() > s.size() && std::includes(o.begin(), o.end(), s.begin(), s.end());
            }
            if (!inside)
                maximal.insert(s);
        }
        for (bool higher : {true, false}) {
            const ParetoResult r = pareto_cover(covers, points, false, higher);
            std::multiset<std::set<std::int32_t>> members;
            for (int i = 1; i <= n; ++i)
                if (r.status[static_cast<std::size_t>(i)] == 1)
                    members.insert(sets[static_cast<std::size_t>(i)]);
            // maximal holds each coverage once, so the multiset comparison fails on two kept
            // copies of one coverage as well as on a missing one.
            ASSERT_EQ(members, std::multiset<std::set<std::int32_t>>(maximal.begin(), maximal.end()))
                << "round " << round;
        }
    }
}

} // namespace
} // namespace qv
