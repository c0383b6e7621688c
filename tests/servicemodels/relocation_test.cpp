// Relocation, combination and Spatial Pareto models end to end on the five
// unit squares A-E in a row (POP 10, 20, 5, 30, 15; A and E no-go; A and E
// the movable centres), replayed by the real program twice.
#include "servicemodels/squares.h"

#include <gmock/gmock.h>

namespace qv {
namespace {

using Values = std::vector<std::optional<double>>;
constexpr std::nullopt_t none = std::nullopt;

void five_squares(const test::TempFolder& folder)
{
    test::squares(folder, {{"POP", {10, 20, 5, 30, 15}},
                           {"NOGO", {1, 0, 0, 0, 1}},
                           {"START", {0, -1, -1, -1, 0}},
                           {"MOVE", {1, 0, 0, 0, 1}}});
}

TEST(RelocationReplay, FiveSquaresReplayToTheSameRecordsTwice)
{
    std::string first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        test::TempFolder folder;
        five_squares(folder);
        const std::string log = test::fixture_log("relocation_replay.flg", folder);
        ASSERT_EQ(test::replay_program(folder, "models.flg", log), 0)
            << test::read_file(folder.file("run.err")) << test::read_file(folder.file("models_run.txt"));
        const std::string report = test::read_file(folder.file("models_run.txt"));
        // The smallest set within 1 of every square.
        EXPECT_EQ(test::field_values(folder, "PARETO1"), (Values{none, 99999.0, none, 99999.0, none}));
        EXPECT_THAT(report, testing::HasSubstr("Number of supply locations required: 2"));
        // A serves A, B, C (C halfway goes to the first), E serves D, E:
        // their 1-medians B and D are stable in round 2.
        EXPECT_EQ(test::field_values(folder, "OPT3"), (Values{0.0, 80.0, 0.0, 80.0, 0.0}));
        EXPECT_THAT(report, testing::HasSubstr("Relocation model: round 2\r\nIndividual statistics"));
        EXPECT_THAT(report, testing::Not(testing::HasSubstr("Relocation model: round 3\r\nIndividual")));
        // A to B gains 5 of uncovered demand, as E to D would: the first
        // centre keeps the move, and 100 % ends the run.
        EXPECT_EQ(test::field_values(folder, "COV2"), (Values{0.0, 80.0, none, none, 80.0}));
        EXPECT_THAT(report, testing::HasSubstr("Location to be relocated: A\r\nNew site: B\r\n"
                                               "Increase in coverage: 6.25%"));
        // A to D gains 30, then E to C 20; round 3 finds no gain.
        EXPECT_EQ(test::field_values(folder, "HOT5"), (Values{0.0, none, 150.0, 150.0, 0.0}));
        EXPECT_THAT(report, testing::HasSubstr("Best relocation: A -> D\r\nExpected Improvement in Customer Base: 30"));
        EXPECT_THAT(report, testing::HasSubstr("Best relocation: E -> C\r\nExpected Improvement in Customer Base: 20"));
        EXPECT_THAT(report, testing::HasSubstr("Relocation model: round 3"));
        EXPECT_THAT(report,
                    testing::HasSubstr("Note: Proposed solution is fully complient with the Hotelling principle"));
        // C (55) then D (15); the relocation moves C to B, and both carry
        // round 2.
        EXPECT_EQ(test::field_values(folder, "COMB20"), (Values{none, 2.0, none, 2.0, none}));
        EXPECT_THAT(report, testing::HasSubstr("Label new supply location(s): C\r\n"));
        EXPECT_FALSE(test::has_temporary_field(folder));
        const std::string table = test::read_file(folder.file("ROWMAP01.DBF"));
        if (run == 1)
            first = table;
        else
            EXPECT_EQ(table, first);
    }
}

} // namespace
} // namespace qv
