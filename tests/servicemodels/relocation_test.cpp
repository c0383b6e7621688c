// Relocation, combination and Spatial Pareto models end to end on the five
// unit squares A-E in a row (POP 10, 20, 5, 30, 15; A and E no-go; A and E
// the movable centres), replayed by the real program twice.
#include "project/report.h"
#include "project/state.h"
#include "servicemodels/fieldsquares.h"
#include "servicemodels/sections.h"
#include "servicemodels/paretomodel.h"
#include "servicemodels/sitetable.h"
#include "shell/state.h"

#include <gmock/gmock.h>

#include <functional>

namespace qv {
namespace {

using Values = std::vector<std::optional<double>>;
using test::none;

// Fills the table that the replay reads, one value for each of A to E in row order. Neighbours lie
// 1 apart, so the distance between two squares is the difference of their places in the row. The
// demands add up to 80, the base of the percentages in the reports. Changing a single value here
// shifts nearly every expected number below.
void five_squares(const test::TempFolder& folder)
{
    test::squares(folder, {{"POP", {10, 20, 5, 30, 15}},
                           {"NOGO", {1, 0, 0, 0, 1}},
                           {"START", {0, -1, -1, -1, 0}},
                           {"MOVE", {1, 0, 0, 0, 1}}});
}

// One log drives the whole series of models against one table, each model writing to a result
// field of its own. The text report is checked for the decisions on the way, the fields for the
// outcome, and the finished table is then compared between the two runs. A model added to the log
// needs its field and report lines checked inside the loop.
TEST(RelocationReplay, FiveSquaresReplayToTheSameRecordsTwice)
{
    // Declared outside the loop so that the bytes of the first run's table are still there when
    // the second run is compared with them.
    std::string first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // A new folder for each run keeps the second from reading fields or reports that the first
        // one wrote. The table must come before the log is replayed, since the log works on those
        // squares.
        test::TempFolder folder;
        five_squares(folder);
        const std::string log = test::fixture_log("relocation_replay.flg", folder);
        // The exit code is asserted before anything is read, because a run that broke off would
        // leave the later checks failing for no visible reason. On failure the error output and
        // the report are printed, as the folder lives only as long as this pass of the loop.
        ASSERT_EQ(test::replay_program(folder, "models.flg", log), 0)
            << test::read_file(folder.file("run.err")) << test::read_file(folder.file("models_run.txt"));
        const std::string report = test::read_file(folder.file("models_run.txt"));
        // The smallest set within 1 of every square.
        EXPECT_EQ(test::field_values(folder, "PARETO1"), (Values{none, 99999.0, none, 99999.0, none}));
        // With a reach of 1, B covers A, B and C while D covers C, D and E, so two sites are
        // enough. One site covers at most three of the five squares.
        EXPECT_THAT(report, testing::HasSubstr("Number of supply locations required: 2"));
        // A serves A, B, C (C halfway goes to the first), E serves D, E:
        // their 1-medians B and D are stable in round 2.
        EXPECT_EQ(test::field_values(folder, "OPT3"), (Values{0.0, 80.0, 0.0, 80.0, 0.0}));
        // The report is read here as the bytes of the file, so its lines end in \r\n. The tests
        // further down take it from report_text(), where the same lines end in \n. A stretch
        // copied from one kind of test to the other needs its line ends changed.
        EXPECT_THAT(report, testing::HasSubstr("Relocation model: round 2\r\nIndividual statistics"));
        // The heading of the statistics is part of the pattern because the Hotelling model in this
        // same report does reach a round 3. Looking for the round alone would find that one and
        // fail.
        EXPECT_THAT(report, testing::Not(testing::HasSubstr("Relocation model: round 3\r\nIndividual")));
        // A to B gains 5 of uncovered demand, as E to D would: the first
        // centre keeps the move, and 100 % ends the run.
        EXPECT_EQ(test::field_values(folder, "COV2"), (Values{0.0, 80.0, none, none, 80.0}));
        // C is the one square that neither A nor E reaches within 1, so covering it adds 5 of the
        // 80, which is 6.25 %.
        EXPECT_THAT(report, testing::HasSubstr("Location to be relocated: A\r\nNew site: B\r\n"
                                               "Increase in coverage: 6.25%"));
        // A to D gains 30, then E to C 20; round 3 finds no gain.
        EXPECT_EQ(test::field_values(folder, "HOT5"), (Values{0.0, none, 150.0, 150.0, 0.0}));
        // While C, halfway, counts for A, the centre at A holds 10 + 20 + 5 = 35. At D it would
        // beat E to A, B, C and D, which is 65, hence the gain of 30. E is then left with its own
        // 15, and at C it would win A, B and C, 35 in all, hence 20.
        EXPECT_THAT(report, testing::HasSubstr("Best relocation: A -> D\r\nExpected Improvement in Customer Base: 30"));
        EXPECT_THAT(report, testing::HasSubstr("Best relocation: E -> C\r\nExpected Improvement in Customer Base: 20"));
        EXPECT_THAT(report, testing::HasSubstr("Relocation model: round 3"));
        EXPECT_THAT(report, testing::HasSubstr("Note: Proposed solution is fully complient with the Hotelling "
                                               "principle\r\nHotelling supply location set is stored in"));
        // C (55) then D (15); the relocation moves C to B, and both carry
        // round 2.
        EXPECT_EQ(test::field_values(folder, "COMB20"), (Values{none, 2.0, none, 2.0, none}));
        // With a reach of 1, B would cover 35, C 55 and D 50, so C comes first. That leaves 10 at
        // A and 15 at E, and D takes the larger. Once D covers C to E, the other centre holds only
        // B's 20 by itself at C, but A's and B's 30 at B, which is why the relocation moves it.
        EXPECT_THAT(report, testing::HasSubstr("Label new supply location(s): C\r\n"));
        // By market share C (55) then D (45, against C); the competition
        // moves C to B (25 -> 30), and B, D carry round 2.
        EXPECT_EQ(test::field_values(folder, "COMB23"), (Values{none, 2.0, none, 2.0, none}));
        // D is nearer than C to D and E only, which makes 30 + 15 = 45, and 45 of 80 is 56.25 %.
        // The share counts what the new site wins from the set, not what lies within its reach.
        EXPECT_THAT(report, testing::HasSubstr("Demand share new supply location: 45\r\n"
                                               "Percentage total demand covered by new supply location: 56.25%\r\n"
                                               "Label new supply location(s): D"));
        // Against D, the centre at C wins B and C, 20 + 5. At B it wins A and B, 10 + 20, while C
        // lies as near to D and is not counted for it.
        EXPECT_THAT(report, testing::HasSubstr(
                                "Best relocation: C -> B\r\nExpected Improvement in Customer Base: 5 (25 -> 30)"));
        // The relocation inside the combination says whether its set
        // complies before the combination goes on.
        EXPECT_THAT(report, testing::HasSubstr("Note: Proposed solution is fully complient with the Hotelling "
                                               "principle\r\nLabels of current supply locations: B/D"));
        // Threshold 30, A serves A, B (within 1), E serves E and half of
        // D: D alone fills 30 at distance 0, A's own site is the first of
        // the sites at 1.
        EXPECT_EQ(test::field_values(folder, "THR6"), (Values{30.0, none, none, 30.0, 0.0}));
        EXPECT_THAT(report, testing::HasSubstr("Location to be relocated: E (effective threshold distance = 1)\r\n"
                                               "New proposed site: D (expected threshold distance = 0)\r\n"));
        // An equal threshold distance is no gain: a centre stays unless the new distance is
        // smaller. The remaining sites at 1 are therefore no reason to move A.
        EXPECT_THAT(report, testing::HasSubstr("No improvement expected from relocating service centre A:  1 -> 1"));
        // Within 2: A at 66.67 % (10 at once, 30 at 1), E at 75 %; E to D
        // gives 100 %, then A to B 83.33 % (20 at once, 35 at 1).
        EXPECT_EQ(test::field_values(folder, "PROF7"), (Values{0.0, 30.0, none, 30.0, 0.0}));
        // The figures agree with 100 % less the mean distance of the demand as a share of the
        // range of 2. For A, 20 of its 30 lie at 1, a mean of 0.667, which takes off 33.33 %. For
        // E, 15 of 30 lie at 1 and take off 25 %. D's own 30 lie at 0 and take off nothing.
        EXPECT_THAT(report, testing::HasSubstr("New proposed site: D (expected proximity coefficient = 100.00%)"));
        EXPECT_THAT(report, testing::HasSubstr("Location to be relocated: A (effective proximity coefficient = 66.67%)"
                                               "\r\nNew proposed site: B (expected proximity coefficient = 83.33%)"));
        // Threshold 30: D fills it at distance 0, then B at 1 (and within
        // 2 at 100 % and 83.33 %); neither relocates, both carry round 2.
        EXPECT_EQ(test::field_values(folder, "COMB24"), (Values{none, 2.0, none, 2.0, none}));
        EXPECT_EQ(test::field_values(folder, "COMB25"), (Values{none, 2.0, none, 2.0, none}));
        EXPECT_THAT(report, testing::HasSubstr("Allocation distance new supply location: 1\r\n"
                                               "Label new supply location(s): B\r\n"));
        // The value is matched to its last printed digit, so a change in how it is computed or
        // printed shows up here even when the chosen sites stay the same.
        EXPECT_THAT(report, testing::HasSubstr("Proximity Coefficient new supply location: 83.33334\r\n"
                                               "Label new supply location(s): B\r\n"));
        // The models work with temporary fields in the user's own table. None may be left behind
        // after the last one, whatever result fields were added.
        EXPECT_FALSE(test::has_temporary_field(folder));
        // The table is compared byte for byte, which also covers fields, their order and stored
        // values that no check above names.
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
std::string relocation_section(const std::string& type, const std::string& result, const std::string& fixed = "[NONE]",
                               const std::string& range = "[NONE]", const std::string& weight = "POP",
                               const std::string& capacity = "")
{
    // The keys go into the log exactly as written here, including the blank that some of them have
    // after the colon. The movable centres always come from the field MOVE, so a test using this
    // helper has to put that column in its table.
    std::vector<std::pair<std::string, std::string>> rows = {
        {"MODEL CATEGORY:", "RELOCATION"},         {"MODEL TYPE:", type},           {"FIXED LOCATIONS: ", fixed},
        {"NO-GO LOCATIONS FIELD NAME:", "[NONE]"}, {"MOVABLE LOCATIONS: ", "MOVE"}, {"WEIGHT:", weight}};
    // An empty capacity leaves the row out altogether instead of writing an empty value. The test
    // of runs that cannot be made depends on this for its case without a threshold capacity.
    if (!capacity.empty())
        rows.emplace_back("THRESHOLD CAPACITY:", capacity);
    rows.insert(rows.end(), {{"DISTANCE RANGE:", range}, {"RESULT FIELD:", result}, {"RUN MODE:", "NOT VISUAL"}});
    return test::model_section(rows);
}

// Runs a model inside the test process instead of starting the program, so a test can set the
// command line, act while the model is running and read the report directly. A test first writes
// its squares into the workspace, then calls run() with one or more sections, and last reads
// report_text() and values().
class RelocationRun : public test::ProgramTest {
protected:
    // Opens the squares and their airline table, then runs `sections`.
    void run(const std::string& sections)
    {
        // The replay's own log supplies the opening steps. It is cut off before its first model
        // section, and whatever stands before the first menu button is dropped, so that only the
        // steps that open the squares and build the distances remain. If the button marker
        // disappeared from that log, the second substr would throw; if the section marker did, the
        // replay's models would run as well.
        std::string log = test::fixture_log("relocation_replay.flg", workspace);
        log = log.substr(0, log.find("# BEGIN SERVICE LOCATION MODEL SECTION"));
        log = log.substr(log.find("# MENU BUTTON"));
        replay_from_menu(log + sections);
    }
    // Presses Abort at the first yield once the round has begun.
    void abort_in_round(int round)
    {
        // Each yield gives one chance to look at the report. When the round's heading is not there
        // yet, the function books itself again for the next yield, so it keeps waiting without
        // knowing how many yields the preparation takes. It has to be called before run(), which
        // comes back only when the model has ended. The round is captured by value because the
        // call that booked it has returned by then.
        ui.at_yield(1, [this, round] {
            if (report_text().find("Relocation model: round " + std::to_string(round)) != std::string::npos)
                Quorreport_OK_Click();
            else
                abort_in_round(round);
        });
    }
    std::vector<std::optional<double>> values(const std::string& field) const
    {
        // The values come in the order of the squares, with none for an empty cell. Tests of runs
        // that store no result compare against an empty list, which is different from a list of
        // empty cells.
        return test::field_values(workspace, field);
    }
};

// The no-go field is always NOGO and the weight always POP, so the squares of a test need both
// columns. The START column is read only when its name is passed as `start`. Equal scores are
// always settled by taking the first by name.
std::string combination_section(const std::string& type, const std::string& criterion, const std::string& result,
                                const std::string& capacity = "", const std::string& range = "[NONE]",
                                const std::string& start = "[NONE]")
{
    std::vector<std::pair<std::string, std::string>> rows = {{"MODEL CATEGORY:", "COMBINATION"},
                                                             {"MODEL TYPE:", type},
                                                             {"NO-GO LOCATIONS FIELD NAME:", "NOGO"},
                                                             {"PARTIAL SOLUTION: ", start},
                                                             {"WEIGHT:", "POP"}};
    if (!capacity.empty())
        rows.emplace_back("THRESHOLD CAPACITY:", capacity);
    // These rows follow the optional capacity, so the order of the keys is the same with and
    // without it.
    rows.insert(rows.end(), {{"DISTANCE RANGE:", range},
                             {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST"},
                             {"STOP CRITERION: ", criterion},
                             {"RESULT FIELD:", result},
                             {"RUN MODE:", "NOT VISUAL"}});
    return test::model_section(rows);
}

// Each case gives a stop criterion, the lines that show why the run ended and the ranking it must
// store. Both models share the squares and the capacity of 30, so the cases differ in how sites
// are measured and in when the search stops.
TEST_F(RelocationRun, CombinationsByCustomerDistanceAndLocationProfile)
{
    // Capacity 30 on the five squares, A and E no-go. Threshold distances
    // over the demand left: D 0 (its own 30), then B 1 (20, A 10 at 1),
    // then C, with only 5 left near it, meets none. Proximity coefficients
    // within 2: D 100, then B 83.33 (20 at once, 30 at 1).
    struct Case {
        const char* what;
        std::string section;
        Values stored;
        std::vector<const char*> lines;
        // Cases without a start location leave this out and get zeros. A value of -1 marks a start
        // location of unlimited capacity.
        test::Column start = {0, 0, 0, 0, 0};
    };
    const std::string distance = "COMBINATION - BEST CUSTOMER DISTANCE";
    const std::string profile = "COMBINATION - BEST LOCATION PROFILE";
    const std::string top2 = "Number of identified sites reaches 2";
    // D and B together use up 60 of the 80, and the 20 left cannot fill a third site to 30. Asking
    // for 3 therefore yields -1 as the distance and ends with the 2 found. With a limit of 0.5 or
    // a minimum of 90, B is measured and then turned down, at 1 and at 83.33, so D alone is
    // stored, with round 1. A start location is stored as 0 and does not count towards the number
    // of sites asked for.
    const std::vector<Case> cases = {
        {"distance, top 2",
         combination_section(distance, top2, "OUT", "30"),
         {none, 2.0, none, 2.0, none},
         {"Allocation distance new supply location: 0\nLabel new supply location(s): D\n",
          "Allocation distance new supply location: 1\nLabel new supply location(s): B\n",
          "No improvement expected from relocating service centre B:  1 -> 1",
          "Labels of current supply locations: B/D\nEnd Relocation Model", "Top 2 supply locations found \n"}},
        {"distance, top 3 beyond the demand",
         combination_section(distance, "Number of identified sites reaches 3", "OUT", "30"),
         {none, 2.0, none, 2.0, none},
         {"Allocation distance new supply location: -1\n\n!!!Model run finished because:\n"
          "!!!Threshold distance capacity requirement can no longer be reached!!!",
          "Top 2 supply locations found \n"}},
        {"distance beyond its maximum",
         combination_section(distance, "Maximum Distance exceeds 0.5", "OUT", "30"),
         {none, none, none, 1.0, none},
         {"Allocation distance new supply location: 1\n\n!!!Model run finished because:\n"
          "!!!Allocation Distance exceeds maximum of 0.5 !!!!"}},
        {"profile, top 2",
         combination_section(profile, top2, "OUT", "30", "2"),
         {none, 2.0, none, 2.0, none},
         {"Proximity Coefficient new supply location: 100\nLabel new supply location(s): D\n",
          "Proximity Coefficient new supply location: 83.33334\nLabel new supply location(s): B\n",
          "Original sites that meet proximity coefficient criteria: 2 / 2"}},
        {"profile below its minimum",
         combination_section(profile, "Proximity Coefficient latest addition is at least 90", "OUT", "30", "2"),
         {none, none, none, 1.0, none},
         {"Proximity Coefficient new supply location: 83.33334\n\n!!!Model run finished because:\n"
          "!!!Proximity coefficient fall below minimum of 90 !!!!"}},
        // B as a start location of unlimited capacity serves B and A (10
        // at 1): the start situation is measured and checked first.
        {"a start location beyond the maximum",
         combination_section(distance, "Maximum Distance exceeds 0.5", "OUT", "30", "[NONE]", "START"),
         {},
         {"Number of start/fixed locations with unlimited capacity: 1\n",
          "Number of client locations covered: 2 / 5\nMarket shares start locations: 30 - 30\n"
          "Allocation distance to start locations: 0 - 1\n",
          "!!! Model run aborted because:\n!!! At least one start location exceeds the maximum allocation "
          "distance !!!"},
         {0, -1, 0, 0, 0}},
        {"a start location and one more",
         combination_section(distance, "Number of identified sites reaches 1", "OUT", "30", "[NONE]", "START"),
         {none, 0.0, none, 1.0, none},
         {"Allocation distance new supply location: 0\nLabel new supply location(s): D\n"},
         {0, -1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is written again for every case. The case that is aborted expects no result
        // field at all, although the case before it has stored one under the same name.
        test::squares(workspace, {{"POP", {10, 20, 5, 30, 15}}, {"NOGO", {1, 0, 0, 0, 1}}, {"START", c.start}});
        run(c.section);
        std::string report = report_text();
        // This line is expected even where a criterion or a start location ended the search early.
        // It tells that the run came to its end, not that the sites asked for were found, so the
        // reason has to be checked through the lines of the case.
        EXPECT_THAT(report, testing::HasSubstr("Model run ended successfully!"));
        for (const char* line : c.lines)
            EXPECT_THAT(report, testing::HasSubstr(line));
        EXPECT_EQ(values("OUT"), c.stored);
    }
}

TEST_F(RelocationRun, AWorstCaseCombinationOfEqualSitesTakesTheLargerMarket)
{
    // Within 0.5 either square leaves the other out of reach, at the
    // table's diameter: the worst case ties, and B's larger demand decides
    // where the first by name would have taken A.
    test::squares(workspace, {{"POP", {10, 20}}, {"NOGO", {0, 0}}});
    // The section still asks for the first by name among equals. The demand has to be weighed
    // before that rule is applied, or A would be chosen and the share would read 10.
    run(combination_section("COMBINATION - BEST EFFECT ON WORST CASE DISTANCE", "Number of identified sites reaches 1",
                            "OUT", "", "0.5"));
    EXPECT_THAT(report_text(), testing::HasSubstr("Worst case distance range: 1->1\n"
                                                  "Demand share new supply location: 20\n"));
    EXPECT_EQ(values("OUT"), (Values{none, 1.0}));
}

// A combination writes the lines of its steps where they run: the
// preparation, each round's scoring, activation and measuring, the
// relocation phase and the closing. They go with their groups, unless
// "/full" keeps them; the result is the same either way.
TEST_F(RelocationRun, CombinationRoundsShowTheirStepsUnderFull)
{
    // The line of forty signs that stands above each expansion round, kept apart because it occurs
    // inside longer stretches.
    const std::string rule(40, '=');
    struct Case {
        const char* what;
        test::Column pop, nogo, start;
        std::string section;
        std::vector<std::string> stretches;
    };
    // Each stretch runs over neighbouring steps with their blank lines, so it checks the order of
    // the steps and that nothing comes between them. In the first case C reaches 68.75 %, C and D
    // together 70 of 80 or 87.5 %, and only the move of C to B brings the 90 % asked for. "Exclude
    // locations" appears once while there is no set yet, and twice as soon as there are sites or
    // start locations.
    const std::vector<Case> cases = {
        // C (55) in round 1; D in round 2, and the relocation moves C to B.
        {"coverage with a relocation",
         {10, 20, 5, 30, 15},
         {1, 0, 0, 0, 1},
         {0, 0, 0, 0, 0},
         combination_section("COMBINATION - BEST EFFECT ON CUSTOMER COVERAGE",
                             "Percentage coverage reaches or exceeds 90%", "OUT", "", "1"),
         {"Preprocessing stage\nCount all relevant client locations\nUndo selections if any\n\n"
          "Initialize first set of start variables...\nTotal demand for service: 80\n\n"
          "Initialize second set of start variables...\n\n" +
              rule +
              "\nExpansion model: round 1\n\nCalculate proximity count potential supply locations\n\n"
              "Exclude locations\n\nSelect best supply location(s)\nDemand share new supply location: 55\n",
          "Label new supply location(s): C\n\nActivate supply location set\n\n"
          "Calculate accessibility supply location set\n\nSelect all client locations covered\n"
          "Total number of (additional) supply locations: 1\nNumber of client locations served: 3/ 5\n\n"
          "Select demand locations covered\n\nDemand in reach: 55 / 80\nPercentage demand in reach: 68.75%\n\n\n"
          "Undo selections if any\n\nActivate unserviced clients set\nUndo selections if any\n\n" +
              rule +
              "\nExpansion model: round 2\n\nCalculate proximity count potential supply locations\n\n"
              "Exclude locations\n\nExclude locations\n\nSelect best supply location(s)\n",
          "Labels of current supply locations: B/D\nEnd Relocation Model\n----------------------------------------\n\n"
          "Activate supply location set\n\nCalculate accessibility supply location set\n\n"
          "Select all client locations covered\nTotal number of (additional) supply locations: 2\n",
          "!!!Requested coverage achieved!!!\n\n\nCleanup database\n\nActivate supply location set\n\n"
          "Store supply location ranking\n\n90% coverage of total demand achieved\n"}},
        // B a start location: its set is measured first, and its capacity
        // is restored around each allocation.
        {"threshold distance from a start location",
         {10, 20, 5, 30, 15},
         {1, 0, 0, 0, 1},
         {0, -1, 0, 0, 0},
         combination_section("COMBINATION - BEST CUSTOMER DISTANCE", "Number of identified sites reaches 1", "OUT",
                             "30", "[NONE]", "START"),
         {"Initialize second set of start variables...\n\nActivate start/fixed supply location set\n"
          "Inventory of start/fixed locations:\n",
          "Number of start/fixed locations with limited capacity: 0\n\n"
          "Calculate accessibility supply location set\n\nSelect demand locations covered\n"
          "Number of client locations covered: 2 / 5\n",
          "Expansion model: round 1\n\nCalculate threshold distance potential supply locations\n\n"
          "Exclude locations\n\nExclude locations\n\nSelect best supply location(s)\n"
          "Allocation distance new supply location: 0\nLabel new supply location(s): D\n\n"
          "Activate supply location set\n\nActivate fixed location set\n\n"
          "Calculate accessibility supply location set\n\nActivate fixed location set\n\n"
          "Select all client locations covered\nTotal number of (additional) supply locations: 1\n"}},
        // A and B win the same market: the tie goes to the first by name.
        {"market tie",
         {10, 10},
         {0, 0},
         {0, 0},
         combination_section("COMBINATION - BEST MARKET POSITION", "Number of identified sites reaches 1", "OUT", "",
                             "0.5"),
         {"Percentage total demand covered by new supply location: 50.00%\n\nProcess supply location set\n\n"
          "Calculate accessibility supply location set\n\nSelect best supply location from set\n\n"
          "Pick first supply location from alphabetical order\nLabel new supply location(s): A\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::squares(workspace, {{"POP", c.pop}, {"NOGO", c.nogo}, {"START", c.start}});
        run(c.section);
        const std::string plain = report_text();
        // Asserted before the checks for absent lines, since a run that failed early would lack
        // those lines too and let them pass.
        ASSERT_THAT(plain, testing::HasSubstr("Model run ended successfully!"));
        // Words of the steps that only "/full" may leave in the report. Without it none of them
        // may be seen, in any of the cases.
        for (const char* step :
             {"Count all relevant client locations", "Exclude locations", "Select best supply location",
              "Activate supply location set", "Calculate accessibility supply location set",
              "Pick first supply location", "Cleanup database", "Store supply location ranking"})
            EXPECT_THAT(plain, testing::Not(testing::HasSubstr(step)));
        // Without start locations the second set's title stays; with them it goes with their activation.
        const bool started =
            std::count(c.start.begin(), c.start.end(), 0.0) < static_cast<std::ptrdiff_t>(c.start.size());
        // A start column with at least one value other than zero counts as started. The title must
        // be missing exactly then, so one comparison covers both directions.
        EXPECT_EQ(plain.find("\nInitialize second set of start variables...\n") == std::string::npos, started);
        const Values stored = values("OUT");

        // The option has to be set before the run and cleared after it, because the next case
        // begins with a run that must not show its steps.
        shell.command_line = "quorvan /full";
        run(c.section);
        shell.command_line.clear();
        const std::string full = report_text();
        for (const std::string& stretch : c.stretches)
            EXPECT_THAT(full, testing::HasSubstr(stretch));
        // The second run writes the same field of the same table again. Showing the steps must not
        // change the ranking, nor may the result left by the first run.
        EXPECT_EQ(values("OUT"), stored);
    }
}

TEST_F(RelocationRun, HotellingCentresThatKeepTradingSitesEndWithTheBestSet)
{
    // B and D trade sites with A and C: every gain of round 4 leads to a
    // set already had, so the first set with the strongest weakest centre
    // comes back, with the warnings.
    test::squares(workspace, {{"POP", {7, 7, 7, 8}}, {"MOVE", {0, 1, 0, 1}}}, {{0, 1}, {4, 0}, {2, 0}, {2, 3}});
    // B starts with 14 (B and C) and D with 15. Moving to C would bring either of them 7 more, and
    // B, the first, goes. D then moves to A (8 to 15), and C to D (14 to 15). In round 4 the
    // centres are A and D, and A would gain by going to C, but the set C/D was already there after
    // round 1.
    run(relocation_section("HOTELLING", "HOT5"));
    const std::string report = report_text();
    // The steps' lines go with each round, unless "/full" keeps them.
    for (const char* step : {"already processed", "Pick one service centre", "Select service centre in focus",
                             "Calculate accessibility supply location set", "Initialize movable service centers",
                             "Cleanup database", "Replace service centre set"})
        EXPECT_THAT(report, testing::Not(testing::HasSubstr(step)));
    EXPECT_THAT(report, testing::HasSubstr("Relocation model: round 4\n\nSpatial Competition Statistics:\n"));
    EXPECT_THAT(report,
                testing::HasSubstr("Warning: Proposed solution is not fully complient with the Hotelling principle\n"
                                   "Warning: Application of the true Hotelling principle runs in an endless loop\n"
                                   "Hotelling supply location set is stored in \n"));
    EXPECT_THAT(report, testing::HasSubstr("Ready running Hotelling model"));
    // The weakest centre holds 14 in the set B/D, 8 in C/D, 14 in A/C and 14 in A/D. The first of
    // the sets with 14 is the one the run began with, so the stored result equals the start
    // although three moves were made.
    EXPECT_EQ(values("HOT5"), (Values{none, 32.0, none, 32.0}));

    // With "/full" the report shows every step of the run as it goes: the
    // preparation, each round's allocation, the search centre by centre, the
    // move, and the cleanup.
    shell.command_line = "quorvan /full";
    run(relocation_section("HOTELLING", "HOT5"));
    // The steps for one centre, the same whichever centre is in focus. The expectations below put
    // them together with what each centre found, so a change to these steps is made in one place.
    const std::string search = "\nPick one service centre\n\nSelect service centre in focus\n"
                               "Determine market share service centre in focus\nUndo destination selections\n"
                               "Copy all first best catchment distances\n"
                               "Select locations in reach of selected service centre\n"
                               "Copy selected second best catchment distances\n"
                               "Calculate proximity count in competition\n\nSelect best alternative location\n";
    // The opening of a round, before the first centre is looked at. It names round 4 so that the
    // stretch below can match only the last round.
    const std::string allocation = "Relocation model: round 4\n\nCalculate accessibility supply location set\n"
                                   "Explore distribution of allocation\nCalculate second best accessibility\n";
    EXPECT_THAT(report_text(), testing::HasSubstr("Preprocessing stage\nUndo selections if any\n\n"
                                                  "Determine highest weight value\n\n"
                                                  "Select service centre start set\n\n"
                                                  "Initialize movable service centers for optimization\n"
                                                  "----------------------------------------\n"
                                                  "Relocation model: round 1\n"));
    EXPECT_THAT(report_text(), testing::HasSubstr(search + "Exclude selected alternatives from further selection\n"
                                                           "Market share improvement:\nCurrent site B: 14\n"
                                                           "Alternative site C: 21\nSelect best unique location\n\n"));
    // This is D in round 1, whose 15 would become 22 at C. Its gain of 7 only equals that of B, so
    // the move already noted for B stands and one centre is moved in the round.
    EXPECT_THAT(report_text(), testing::HasSubstr("Alternative site C: 22\n\nReselect best location\n"
                                                  "Add new location to service centre set\n\n"
                                                  "Remove old location from service centre set\n\n"
                                                  "Select best locations\n\nSpatial Competition Statistics:\n"));
    // Round 4: A's only gain leads to a set already had, D has none, and
    // the best set is put back.
    EXPECT_THAT(report_text(), testing::HasSubstr(allocation + search +
                                                  "Exclude selected alternatives from further selection\n"
                                                  "Market share improvement:\nCurrent site A: 14\n"
                                                  "Alternative site C: 21\nSolution set C/D already processed\n\n"
                                                  "Select new best alternative location\n" +
                                                  search +
                                                  "Reselect best locations\nReplace service centre set\n\n"
                                                  "Select best locations\n\nSpatial Competition Statistics:\n"));
    EXPECT_THAT(report_text(), testing::HasSubstr("No (further) improvement\n\n\nCleanup database\n-------"));
    EXPECT_EQ(values("HOT5"), (Values{none, 32.0, none, 32.0}));
}

TEST_F(RelocationRun, AThresholdCentreWhoseDemandNoOtherSiteReachesStays)
{
    // A serves A and B within 3; without A the fixed C (capacity 50)
    // takes C and B, and the 10 left at A fill no site to 30: no move,
    // although A's 3 against no site's -1 would look like a gain.
    test::squares(workspace, {{"POP", {10, 20, 30}}, {"MOVE", {1, 0, 0}}, {"FIX", {0, 0, 50}}},
                  {{0, 0}, {3, 0}, {9, 0}});
    // C's own 30 and B's 20 fill its capacity of 50 exactly, which is why nothing but A's 10 is
    // left once A is taken out. The -1 means that no site reaches the threshold, and it must never
    // be compared as if it were a short distance.
    run(relocation_section("THRESHOLD DISTANCE OPTIMISATION", "THR6", "FIX", "[NONE]", "POP", "30"));
    const std::string report = report_text();
    EXPECT_THAT(report, testing::HasSubstr("No improvement expected from relocating service centre A:  3 ->-1"));
    EXPECT_THAT(report, testing::HasSubstr("Original sites that meet threshold criterion: 2 / 2\n"));
    EXPECT_THAT(report, testing::HasSubstr("No (further) improvement can be achieved"));
    // The centre that stayed is stored with the threshold capacity of 30, while the fixed one
    // keeps the capacity from its own field.
    EXPECT_EQ(values("THR6"), (Values{30.0, none, 50.0}));
}

TEST_F(RelocationRun, ThresholdDistancesInCompetitionCountOnlyTheClientsASiteWins)
{
    // With "/Hotel" D (30 at distance 0) is as good a site for A as for E,
    // and A comes first; E then goes to A, which wins A and B within 1.
    test::squares(workspace, {{"POP", {10, 20, 5, 30, 15}}, {"MOVE", {1, 0, 0, 0, 1}}});
    shell.command_line = "quorvan /Hotel";
    // In the replay the same squares without the option send E to D and leave A where it is. Here
    // A goes to D first. Counting on from E past the 30 held by D gives 15 at once, 20 with C at 2
    // and 40 with B at 3, hence the effective distance of 3.
    run(relocation_section("THRESHOLD DISTANCE OPTIMISATION", "THRH", "[NONE]", "[NONE]", "POP", "30"));
    const std::string report = report_text();
    EXPECT_THAT(report, testing::HasSubstr("Location to be relocated: A (effective threshold distance = 1)\n"
                                           "New proposed site: D (expected threshold distance = 0)\n"));
    EXPECT_THAT(report, testing::HasSubstr("Location to be relocated: E (effective threshold distance = 3)\n"
                                           "New proposed site: A (expected threshold distance = 1)\n"));
    // A and D hold centres again, but they have changed hands: the one at D came from A, and the
    // one at A came from E. Only E's square is left vacated.
    EXPECT_EQ(values("THRH"), (Values{30.0, none, none, 30.0, 0.0}));
}

TEST_F(RelocationRun, DemandBeyondTwoBillionLeavesNoClientUnallocated)
{
    // The replay's demands times 1E8. The 3E9 of D is already beyond the largest signed 32-bit
    // number, 2147483647, and the sum of 8E9 is beyond an unsigned one. Sites and proportions must
    // stay those of the small table.
    test::squares(workspace, {{"POP", {1E9, 2E9, 5E8, 3E9, 1.5E9}}, {"MOVE", {1, 0, 0, 0, 1}}});
    run(relocation_section("BEST AVERAGE OPTIMISATION", "OPT3"));
    // Every client reaches B or D within 1: a mean of 30/80.
    EXPECT_THAT(report_text(), testing::HasSubstr("Mean average travel impedance: 0.375"));
    // Each centre carries the sum of the demand, as it carries 80 in the small table, so neither
    // can run full and leave a client without a centre.
    EXPECT_EQ(values("OPT3"), (Values{0.0, 8E9, 0.0, 8E9, 0.0}));
}

// A and E move to B and D in round 1 and stay there in round 2, beside the
// fixed C: with "/full" the report shows each round's steps as they go,
// between the lines every run keeps.
TEST_F(RelocationRun, AlternateRoundsShowTheirStepsUnderFull)
{
    // C's fixed capacity of 5 is used up by its own demand. B and D are therefore left to A and E,
    // whose best places then come out at B and D.
    test::squares(workspace, {{"POP", {10, 20, 5, 30, 15}}, {"MOVE", {1, 0, 0, 0, 1}}, {"FIX", {0, 0, 5, 0, 0}}});
    const std::string section = relocation_section("BEST AVERAGE OPTIMISATION", "OPT3", "FIX");
    // The plain run comes first. It shows that the steps are absent by default, and it supplies
    // the stored values that the run with "/full" has to repeat.
    run(section);
    for (const char* step : {"Initialize active centre field", "Calculate optimal location in catchment areas",
                             "Copy new service centers for further optimization", "Cleanup database"})
        EXPECT_THAT(report_text(), testing::Not(testing::HasSubstr(step)));
    const Values stored = values("OPT3");

    shell.command_line = "quorvan /full";
    run(section);
    const std::string report = report_text();
    EXPECT_THAT(report, testing::HasSubstr("Preprocessing stage\n\n\nInitialize active centre field\n\n"
                                           "Determine highest weight value\n\nSelect movable service centers\n\n"
                                           "Initialize movable service centers for optimization\n\n"
                                           "Select fixed service centers\n\n"
                                           "Initialize fixed service centers for optimization\n\n"
                                           "Check for overlap between service locations\n\n"
                                           "Total number of fixed locations: 1\n"));
    EXPECT_THAT(report, testing::HasSubstr("Individual statistics per service center:\n\n"
                                           "Reset fixed service centers\n"
                                           "Calculate accessibility supply location set\n\n"
                                           "Calculate optimal location in catchment areas\n\n"
                                           "Select current service centre set\n"
                                           "Expected improvement from relocating service center A:"));
    // The end of a round in which centres moved: the proposed set is copied as the start of the
    // next round, and the fixed centres are put back to their capacity before the statistics are
    // made.
    EXPECT_THAT(report, testing::HasSubstr("\n\nSelect current service centre set\n\n"
                                           "Check for active service centers\n\n"
                                           "Select proposed service centre set\nUndo selections\n\n"
                                           "Copy new service centers for further optimization\n\n"
                                           "Select fixed service centers\n"
                                           "Reset fixed service centers for optimization\n\n"
                                           "Overall Accessibility Statistics:\n"));
    // In the round that finds the centres stable the statistics follow the selection at once, with
    // no copying between them. The text differs from the stretch above, so the two cannot be
    // satisfied by the same place in the report.
    EXPECT_THAT(report, testing::HasSubstr("Select proposed service centre set\n\n"
                                           "Overall Accessibility Statistics:\n"));
    EXPECT_THAT(report, testing::HasSubstr("\n\nCleanup database\n\nOptimal supply location set is stored in \n"));
    EXPECT_EQ(values("OPT3"), stored);
}

// A moves to B for 6.25 % more coverage and the whole demand is in reach:
// with "/full" each step shows as the run goes.
TEST_F(RelocationRun, CoverageRoundsShowTheirStepsUnderFull)
{
    test::squares(workspace, {{"POP", {10, 20, 5, 30, 15}}, {"MOVE", {1, 0, 0, 0, 1}}});
    // A and E cover A, B, D and E within 1, which is the 4 of 5 in the preparation. Only C is
    // missing, and its 5 of 80 is all that a move can gain.
    const std::string section = relocation_section("MAXIMIZE COVERAGE", "COV2", "[NONE]", "1");
    run(section);
    for (const char* step :
         {"Determine total weight values", "Pick next service centre", "Set 'old' coverage", "Cleanup database"})
        EXPECT_THAT(report_text(), testing::Not(testing::HasSubstr(step)));
    const Values stored = values("COV2");

    shell.command_line = "quorvan /full";
    run(section);
    const std::string report = report_text();
    EXPECT_THAT(report, testing::HasSubstr("Preprocessing stage\nUndo selections if any\n\n"
                                           "Determine total weight values\n\n"
                                           "Calculate overall proximity count demand\n\n"
                                           "Select service centre start set\n\n"
                                           "Initialize capacity movable service centers for optimization\n\n"
                                           "Calculate accessibility original supply location set\n\n"
                                           "Select demand locations in reach\n"
                                           "Currently covered demand locations: 4/ 5\n"));
    // The steps for one centre. Its capacity is taken out and the catchments of the others are
    // worked out without it, so each centre is judged against the remaining set alone.
    const std::string centre = "\nUndo selections if any\n\nPick next service centre\n\n"
                               "Copy capacity all service centers\n\nRemove capacity next service centre\n"
                               "Calculate catchments remaining location set\n\n"
                               "Calculate proximity count unallocated demand\n\nExclude other still active sites\n\n"
                               "Calculate coverage current service centre\n\nSet 'old' coverage\n\n"
                               "Select current best location\n\n";
    // E also shows 6.25 %, because it is measured against the set as it stood at the start of the
    // round and not after A's move. Only A's part is followed by lines that store a new place,
    // since an equal gain does not replace the one already found. The next set is copied once,
    // after both centres.
    EXPECT_THAT(report,
                testing::HasSubstr("Relocation model: round 1\n\nUndo selections if any\n\nSelect movable locations\n" +
                                   centre +
                                   "Expected improvement from relocating service centre A: 6.25%\n\n"
                                   "Store stable service centre capacity\n\n"
                                   "Add capacity new location to best service centre set\n" +
                                   centre +
                                   "Expected improvement from relocating service centre E: 6.25%\n\n\n"
                                   "Undo selections if any\n\nCopy capacity new service centers\n\n"
                                   "Calculate accessibility current supply location set\n\n"
                                   "Select demand locations in reach\nMaximize Coverage Statistics\n"));
    EXPECT_THAT(report, testing::HasSubstr("Current sites cover 100.00% of total demand\n\nSelect best locations\n\n\n"
                                           "Cleanup database\n---"));
    EXPECT_EQ(values("COV2"), stored);
}

// Only C has demand: B, C and D reach it alike once A is out, so the choice
// is narrowed to the best and one of them picked; without a tie it is not.
TEST_F(RelocationRun, ASiteChosenAmongEqualsShowsTheChoiceUnderFull)
{
    // Both cases hold the same demand, and the flag makes the difference by adding demand at A
    // below. The two movable centres are A and G at the ends of seven squares, with a reach of 1.
    const struct {
        const char* name;
        std::vector<double> pop;
        bool tie;
    } cases[] = {
        {"three sites reach C", {0, 0, 10, 0, 0, 0, 0}, true},
        {"only B reaches both", {0, 0, 10, 0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> pop = c.pop;
        // Without this B, C and D each reach the same 10. With 4 at A, B reaches 14 against 10 for
        // the other two, so one site is best and no choice has to be made.
        if (!c.tie)
            pop[0] = 4; // A's own demand: B alone reaches A and C
        test::squares(workspace, {{"POP", pop}, {"MOVE", {1, 0, 0, 0, 0, 0, 1}}});
        shell.command_line = "quorvan /full";
        run(relocation_section("MAXIMIZE COVERAGE", "COV2", "[NONE]", "1"));
        const std::string report = report_text();
        const std::string choice = "\n\nCopy overall proximity for best locations\n\nSelect overall best location\n\n"
                                   "Pick one best location\n\nStore stable service centre capacity\n";
        // The search for the choice starts at the line about A, so steps of the preparation cannot
        // be taken for it. A missing line has to stop the test here, because a search that starts
        // from npos finds nothing and would look like a run without a tie.
        const std::size_t improvement = report.find("Expected improvement from relocating service centre A: ");
        ASSERT_NE(improvement, std::string::npos) << report;
        const std::size_t stored = report.find("\n\nStore stable service centre capacity\n", improvement);
        ASSERT_NE(stored, std::string::npos) << report;
        // When the choice is made, its stretch begins before the next "Store stable" line and ends
        // with it. When it is missing, find gives npos, the comparison is false and agrees with a
        // case without a tie. A choice made later, for another centre, also lies behind `stored`
        // and does not count.
        EXPECT_EQ(report.find(choice, improvement) < stored + 1, c.tie) << report;
        // Looks through the whole report, so without a tie the narrowing may not turn up for the
        // other centre or in a later round either.
        EXPECT_EQ(report.find("Copy overall proximity for best locations") != std::string::npos, c.tie) << report;
        shell.command_line.clear();
    }
}

TEST_F(RelocationRun, AbortEndsTheAlternateRoundsAndKeepsTheSetReached)
{
    test::squares(workspace, {{"POP", {10, 20, 5, 30, 15}}, {"MOVE", {1, 0, 0, 0, 1}}});
    // Booked before the run starts, because the model holds control until it ends and the button
    // can be pressed only from one of its yields.
    abort_in_round(1);
    run(relocation_section("BEST AVERAGE OPTIMISATION", "OPT3"));
    const std::string report = report_text();
    EXPECT_THAT(report, testing::HasSubstr("Running Best Average Optimisation model stopped"));
    EXPECT_THAT(report, testing::Not(testing::HasSubstr("Relocation model: round 2")));
    // The centres are still the two of the start, A and E, since the moves of round 1 had not been
    // taken over. The result field is written all the same, so an aborted run leaves a set that
    // can be used. The squares between are empty rather than 0, as no centre has left a square.
    EXPECT_EQ(values("OPT3"), (Values{80.0, none, none, none, 80.0}));
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Without a weight row the model covers squares, not demand. The reach is fixed at 1 here, and a
// test that needs another one changes the text it gets back.
std::string pareto_section(const char* method, const char* partial, const char* result)
{
    return test::model_section({{"MODEL CATEGORY:", "COVERAGE"},
                                {"MODEL TYPE:", "SPATIAL PARETO"},
                                {"PARTIAL SOLUTION: ", partial},
                                {"DISTANCE RANGE:", "1"},
                                {"SOLUTION METHOD:", method},
                                {"RESULT FIELD:", result},
                                {"RUN MODE:", "NOT VISUAL"}});
}

TEST_F(RelocationRun, DepthFirstAndAPartialSolutionFindTheCoveringOptimum)
{
    test::squares(workspace, {{"POP", {10, 20, 5, 30, 15}}, {"PART", {0, 0, 1, 0, 0}}});
    // Two sections in one log run one after the other on the same table, each with its own result
    // field. The first starts from nothing and goes depth first, the second builds on C and goes
    // width first.
    run(pareto_section("DEPTH FIRST", "[NONE]", "DEPTH") + pareto_section("WIDTH FIRST", "PART", "PART1"));
    const std::string report = report_text();
    EXPECT_EQ(values("DEPTH"), (Values{none, 99999.0, none, 99999.0, none}));
    // C covers B to D; A and E are each reached by one site of the Pareto
    // cover set only (A and D, the first of equals), so both join at once.
    EXPECT_EQ(values("PART1"), (Values{99999.0, none, 99999.0, 99999.0, none}));
    // Starting from C costs one site: three are needed in all, where the free search manages with
    // B and D. The report counts the given and the added sites separately.
    EXPECT_THAT(report, testing::HasSubstr("Number of original supply locations: 1\n"
                                           "Number of extra supply locations required: 2"));
    EXPECT_THAT(report, testing::Not(testing::HasSubstr("Error occured")));
    for (const char* step : {"Calculate Spatial Pareto Set", "Select supply location set", "Cleanup database"})
        EXPECT_THAT(report, testing::Not(testing::HasSubstr(step)));

    // With "/full" each step shows as the run goes.
    shell.command_line = "quorvan /full";
    // Only the section with the partial solution is run again, as it goes through the steps for
    // the start points as well as those of the search.
    run(pareto_section("WIDTH FIRST", "PART", "PART1"));
    EXPECT_THAT(report_text(),
                testing::HasSubstr("Preprocessing stage\nUndo selections if any\n\nSelect start point set\n\n"
                                   "Activate start point set\n\nCalculate accessibility start point set\n\n"
                                   "Undo selections if any\n\nCopy accessibility start point set\n"
                                   "----------------------------------------\nCoverage model: round 1\n\n"
                                   "Calculate Spatial Pareto Set\n\nSelect potential supply locations\n\n"
                                   "Activate potential supply locations\n\n"
                                   "Calculate accessibility potential supply locations\n\n"
                                   "Determine worst access locations\n\n"
                                   "Worst Access Location(s) in reach from1 potential supply locations\n\n"
                                   "Select worst access locations\n\nActivate worst access locations\n\n"
                                   "Calculate accessibility worst access locations\n\nSelect new supply locations\n\n"
                                   "Select supply location set\n\nAdd starting points\n\n"
                                   "Activate supply location set\n\nCalculate accessibility supply location set\n\n"
                                   "Select all client locations in reach\nNumber of original supply locations: 1\n"));
    EXPECT_THAT(report_text(), testing::HasSubstr("----------------------------------------\nCleanup database\n"
                                                  "Undo selections if any\n\nSave supply location set best solution\n\n"
                                                  "Count number of supply locations required\n\n"
                                                  "Solution to the 'Set Covering Problem' found \n"));
    EXPECT_EQ(values("PART1"), (Values{99999.0, none, 99999.0, 99999.0, none}));
}

TEST_F(RelocationRun, ADepthFirstBacktrackWhoseCoverPrunesEveryBranchEndsTheSearch)
{
    // Seventeen squares within reach 2 of their neighbours: the first dive
    // covers everything with 5 sites, the next branch stops at 4 sites short
    // of a cover, and the backtrack to the last branch covers with 4.
    test::squares(workspace, {{"POP", test::Column(17, 1.0)}},
                  {{0, 3},
                   {1, 3},
                   {0, 0},
                   {5, 0},
                   {5, 5},
                   {3, 3},
                   {1, 2},
                   {1, 1},
                   {5, 1},
                   {1, 4},
                   {4, 3},
                   {0, 1},
                   {2, 0},
                   {3, 4},
                   {4, 5},
                   {3, 5},
                   {2, 5}});
    std::string section = pareto_section("DEPTH FIRST", "[NONE]", "DEPTH");
    // Turns the reach of 1 into 2. The search begins at the key, so that a 1 further up is not
    // hit, and takes the line end along, so that only a value ending in 1 fits. One character is
    // replaced and the line end stays. If the key were renamed, replace would throw instead of
    // leaving the reach as it was.
    section.replace(section.find("1\r\n", section.find("DISTANCE RANGE:")), 1, "2");
    run(section);
    const std::string report = report_text();
    EXPECT_THAT(report,
                testing::HasSubstr("Coverage model: round 7\nExploring branch 3 out of 3; best solution so far: 5\n"
                                   "Final branch ends in non-efficient solution\n\n"
                                   "----------------------------------------\n"
                                   "Solution to the 'Set Covering Problem' found \n"
                                   "Number of supply locations required: 4\n"));
    const Values depth = values("DEPTH");
    // Only the number of sites is checked, since that is what makes the cover the best. Which four
    // squares they are is left open. Empty cells compare unequal to the value and are not counted.
    EXPECT_EQ(std::count(depth.begin(), depth.end(), std::optional<double>(99999.0)), 4);
}

TEST_F(RelocationRun, AProgressReportTooLongGoesToAParetoFileAndStartsAgain)
{
    test::squares(workspace, {{"POP", {10, 20, 5, 30, 15}}});
    // A report grown long before the first round ends.
    std::function<void()> fill = [&] {
        // Waits through the yields until the first round has written its heading, so that the
        // lines go into a report that already holds something to be dumped. The function refers to
        // itself by reference, which works because `fill` lives in the test until run() has
        // returned.
        if (report_text().find("Coverage model: round 1") == std::string::npos)
            return ui.at_yield(1, fill);
        project.report_lines.insert(project.report_lines.end(), 32641, "filler");
    };
    ui.at_yield(1, fill);
    run(pareto_section("WIDTH FIRST", "[NONE]", "WIDTH"));
    // The file gets the part of the report written so far, heading and filler alike, with \r\n at
    // the line ends.
    const std::string dumped = test::read_file(workspace.file("Pareto01.txt"));
    EXPECT_THAT(dumped, testing::HasSubstr("Coverage model: round 1\r\n"));
    EXPECT_THAT(dumped, testing::HasSubstr("filler\r\nfiller\r\n"));
    const std::string report = report_text();
    // The report begins anew after the dump. It must hold none of the moved lines, only the note
    // about the file and what the model writes afterwards.
    EXPECT_EQ(report.find("filler"), std::string::npos);
    EXPECT_THAT(report, testing::HasSubstr("Progress report too large; section was dumped to file:"));
    EXPECT_THAT(report, testing::HasSubstr("Ready running Spatial Pareto model"));
    // The same cover as in the replay, so emptying the report in the middle of a run leaves the
    // search itself alone.
    EXPECT_EQ(values("WIDTH"), (Values{none, 99999.0, none, 99999.0, none}));
}

TEST(ParetoLists, AnEfficientSetNoLargerThatCoversEveryClientRefusesTheSet)
{
    // The list is shared by the whole program, so rows of an earlier test have to go before the
    // empty list is tried.
    ReadyList.clear();
    EXPECT_TRUE(pareto_efficient_check("0110", 2)) << "an empty list refuses nothing";
    ReadyList.add(ready_list_row(2, "1110"));
    ReadyList.add(ready_list_row(3, "1111"));
    // Each row begins with the size filled up with zeros, so that sorting the rows as text also
    // sorts them by the number of sites.
    ReadyList.sort();
    struct Case {
        const char* covered;
        long size;
        bool efficient;
    };
    // With 2 sites "0110" and "1110" lie within the stored "1110" and are refused, equal cover
    // included. "0111" needs the fourth client, which only the set of 3 covers, so it passes at
    // size 2 and fails at size 3. With 1 site nothing stored is small enough to refuse it. With 4
    // sites "0001" falls to the stored "1111".
    for (const Case& c : {Case{"0110", 2, false}, Case{"1110", 2, false}, Case{"0111", 2, true}, Case{"0110", 1, true},
                          Case{"0111", 3, false}, Case{"0001", 4, false}}) {
        SCOPED_TRACE(std::string(c.covered) + " " + std::to_string(c.size));
        EXPECT_EQ(pareto_efficient_check(c.covered, c.size), c.efficient);
    }
    // The two numbers take six digits each and stand side by side without a sign between them, so
    // 3 and 12 give 000003 and 000012. A ready row has one number of seven digits. The fixed
    // widths are part of the format, and the slash divides them from the cover.
    EXPECT_EQ(branch_row(3, 12, "0101"), "000003000012/0101");
    EXPECT_EQ(ready_list_row(3, "0101"), "0000003/0101");
    // Leaves the shared list empty for the tests that run models after this one.
    ReadyList.clear();
}

// Each case asks for something the data or the model cannot give. The run must name the reason,
// halt in the model section and leave the table without a result field.
TEST_F(RelocationRun, RunsThatCannotBeMadeFailAndWriteNothing)
{
    struct Case {
        const char* what;
        std::string section;
        const char* message;
        test::Column nogo = {0, 0, 0, 0, 0};
    };
    const auto combination = [](const char* criterion) {
        return test::model_section(
            {{"MODEL CATEGORY:", "COMBINATION"},
             {"MODEL TYPE:", "COMBINATION - BEST EFFECT ON CUSTOMER COVERAGE"},
             {"NO-GO LOCATIONS FIELD NAME:", "NOGO"},
             {"PARTIAL SOLUTION: ", "[NONE]"},
             {"WEIGHT:", "POP"},
             {"DISTANCE RANGE:", "1"},
             {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST"},
             {"STOP CRITERION: ", criterion},
             {"RESULT FIELD:", "OUT"},
             {"RUN MODE:", "NOT VISUAL"}});
    };
    std::string no_movable = relocation_section("HOTELLING", "OUT");
    // The first "MOVE" in the section is the field name, as the key before it reads MOVABLE. NOGO
    // is all zeros unless a case sets it, so the field exists but marks no centre.
    no_movable.replace(no_movable.find("MOVE"), 4, "NOGO");
    // Two movable centres at 41 each would need 82 of the 80 there are, so 41 is the smallest
    // whole capacity that fails. In the case with too many sites the no-go squares A, B and E
    // leave C and D, one fewer than the 3 asked for.
    const std::vector<Case> cases = {
        {"a criterion the customer distance has not",
         combination_section("COMBINATION - BEST CUSTOMER DISTANCE",
                             "Proximity Coefficient latest addition is at least 40", "OUT", "30"),
         "The stop criterion PXC40 is not available for this model"},
        {"threshold centres beyond the demand",
         relocation_section("THRESHOLD DISTANCE OPTIMISATION", "OUT", "[NONE]", "[NONE]", "POP", "41"),
         "Insufficient demand (80) for succesful threshold distance model run"},
        {"no threshold capacity", relocation_section("LOCATION PROFILE OPTIMISATION", "OUT"),
         "No model run possible: no threshold capacity"},
        {"more sites than candidates",
         combination("Number of identified sites reaches 3"),
         "No model run possible",
         {1, 1, 0, 0, 1}},
        {"a criterion the model has not", combination("Maximum Distance exceeds 3"), "is not available"},
        {"no movable centre", no_movable, "no movable service centre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::squares(workspace, {{"POP", {10, 20, 5, 30, 15}}, {"MOVE", {1, 0, 0, 0, 1}}, {"NOGO", c.nogo}});
        run(c.section);
        EXPECT_THAT(report_text(), testing::HasSubstr(c.message));
        EXPECT_THAT(report_text(), testing::HasSubstr("Halted in: SERVICE LOCATION MODEL SECTION"));
        // An empty list means that the result field was not stored, not even with empty cells. The
        // checks made before a run have to come before anything is written.
        EXPECT_EQ(values("OUT"), Values{});
    }
}

} // namespace
} // namespace qv
