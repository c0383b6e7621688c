// Relocation, combination and Spatial Pareto models end to end on the five
// unit squares A-E in a row (POP 10, 20, 5, 30, 15; A and E no-go; A and E
// the movable centres), replayed by the real program twice.
#include "project/report.h"
#include "servicemodels/fieldsquares.h"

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

namespace qv {
namespace {

// A model section of the log from its keys and values.
std::string section(const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::string s = "# BEGIN SERVICE LOCATION MODEL SECTION\r\n";
    for (const auto& [key, value] : rows)
        s += "     # " + key + "\r\n        " + value + "\r\n";
    return s + "# END SERVICE LOCATION MODEL SECTION\r\n";
}

std::string relocation(const std::string& type, const std::string& result, const std::string& fixed = "[NONE]",
                       const std::string& range = "[NONE]", const std::string& weight = "POP")
{
    return section({{"MODEL CATEGORY:", "RELOCATION"},
                    {"MODEL TYPE:", type},
                    {"FIXED LOCATIONS: ", fixed},
                    {"NO-GO LOCATIONS FIELD NAME:", "[NONE]"},
                    {"MOVABLE LOCATIONS: ", "MOVE"},
                    {"WEIGHT:", weight},
                    {"DISTANCE RANGE:", range},
                    {"RESULT FIELD:", result},
                    {"RUN MODE:", "NOT VISUAL"}});
}

class RelocationRun : public test::ProgramTest {
protected:
    // Opens the squares and their airline table, then runs `sections`.
    void run(const std::string& sections)
    {
        std::string log = test::fixture_log("relocation_replay.flg", workspace);
        log = log.substr(0, log.find("# BEGIN SERVICE LOCATION MODEL SECTION"));
        log = log.substr(log.find("# MENU BUTTON"));
        replay_from_menu(log + sections);
    }
    // Presses Abort at the first yield once the round has begun.
    void abort_in_round(int round)
    {
        ui.at_yield(1, [this, round] {
            if (report_text().find("Relocation model: round " + std::to_string(round)) != std::string::npos)
                Quorreport_OK_Click();
            else
                abort_in_round(round);
        });
    }
    std::vector<std::optional<double>> values(const std::string& field) const
    {
        return test::field_values(workspace, field);
    }
};

TEST_F(RelocationRun, HotellingCentresThatKeepTradingSitesEndWithTheBestSet)
{
    // B and D trade sites with A and C: every gain of round 4 leads to a
    // set already had, so the first set with the strongest weakest centre
    // comes back.
    test::squares(workspace, {{"POP", {7, 7, 7, 8}}, {"MOVE", {0, 1, 0, 1}}}, {{0, 1}, {4, 0}, {2, 0}, {2, 3}});
    run(relocation("HOTELLING", "HOT5"));
    const std::string report = report_text();
    EXPECT_THAT(report, testing::HasSubstr("already processed"));
    EXPECT_THAT(report, testing::HasSubstr("Solution procedure has run into an endless loop"));
    EXPECT_THAT(report, testing::HasSubstr("Ready running Hotelling model"));
    EXPECT_EQ(values("HOT5"), (Values{none, 32.0, none, 32.0}));
}

TEST_F(RelocationRun, DemandBeyondTwoBillionLeavesNoClientUnallocated)
{
    test::squares(workspace, {{"POP", {1E9, 2E9, 5E8, 3E9, 1.5E9}}, {"MOVE", {1, 0, 0, 0, 1}}});
    run(relocation("BEST AVERAGE OPTIMISATION", "OPT3"));
    // Every client reaches B or D within 1: a mean of 30/80.
    EXPECT_THAT(report_text(), testing::HasSubstr("Mean average travel impedance: 0.375"));
    EXPECT_EQ(values("OPT3"), (Values{0.0, 8E9, 0.0, 8E9, 0.0}));
}

TEST_F(RelocationRun, AbortEndsTheAlternateRoundsAndKeepsTheSetReached)
{
    test::squares(workspace, {{"POP", {10, 20, 5, 30, 15}}, {"MOVE", {1, 0, 0, 0, 1}}});
    abort_in_round(1);
    run(relocation("BEST AVERAGE OPTIMISATION", "OPT3"));
    const std::string report = report_text();
    EXPECT_THAT(report, testing::HasSubstr("Running Best Average Optimisation model stopped"));
    EXPECT_THAT(report, testing::Not(testing::HasSubstr("Relocation model: round 2")));
    EXPECT_EQ(values("OPT3"), (Values{80.0, none, none, none, 80.0}));
}

} // namespace
} // namespace qv
