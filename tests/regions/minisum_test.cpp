// Minimum-sum spatial aggregation on small maps worked by hand: each
// method on a strip of three rectangles, the merge's rules on tricky
// layouts, abort at every step, and the refusals that write nothing.
#include "minisum_fixture.h"

#include "convert/state.h"
#include "models/kernel.h"
#include "regions/minisum.h"
#include "regions/quorimxt.h"
#include "tables/dbtable.h"
#include "tables/state.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

using Labels = std::vector<std::string>;
using Criteria = std::vector<double>;

// Parameters and results pass through global state: prepare() fills tables and convert,
// minisum_effe() works from them, and the merges are read back from minisum.
class MinisumTest : public test::ProgramTest {
protected:
    // The parameters as the dialog or a replayed section leaves them;
    // a field method names its field.
    void prepare(std::int32_t method, const std::string& field, std::int16_t stop_kind, double stop_value)
    {
        tables.field_source_file = map_attribute_table();
        // For a field method this is only a first value: the lookup below replaces it with the
        // field's index. The -1 that tests pass along with a field name therefore never reaches
        // the run.
        convert.field_choice_index = method;
        convert.field_choice_name = field;
        if (!field.empty()) {
            std::int32_t records = 0, fields = 0;
            // The table is loaded only to translate the name into an index, and unloaded again
            // before the command itself runs.
            dbtable_open(tables.field_source_file, records, fields);
            convert.field_choice_index = current_recordset().table().field_index(field);
            loading_demand();
            dbtable_unload();
        }
        // These two general-purpose parameters carry the stop rule: the kind here, its value in
        // the next line.
        convert.conversion_unit = stop_kind;
        convert.command_real_value = stop_value;
        tables.result_field_flags[0] = -1;
        tables.result_field_names[0] = "AGGR";
    }

    // Reads its labels from workspace. Tests that give each case a folder of its own call
    // prepare() and minisum_effe() themselves and read that folder instead.
    Labels run(std::int32_t method, const std::string& field, std::int16_t stop_kind, double stop_value)
    {
        prepare(method, field, stop_kind, stop_value);
        minisum_effe();
        return labels();
    }

    Labels labels() const { return test::field_texts(workspace.file("REGIONS1.DBF"), "AGGR"); }

    std::string messages() const
    {
        std::string texts;
        for (const UiEvent& e : ui.events(UiEvent::Kind::message))
            texts += e.text + "\n";
        return texts;
    }

    static Criteria criteria()
    {
        // Lists the merges of the latest run in the order they were made, so a test can check the
        // sequence as well as the final labels.
        Criteria out;
        for (const MinisumMerge& m : minisum.merges)
            out.push_back(m.criterion);
        return out;
    }
};

constexpr std::int32_t perimeter = aggregation::shortest_perimeter;
constexpr std::int32_t rectangle = aggregation::smallest_rectangle;
constexpr std::int16_t left = aggregation::stop_regions_left;
constexpr std::int16_t percent = aggregation::stop_percentage;

TEST_F(MinisumTest, TheStripAggregatesByEachMethod)
{
    struct Case {
        const char* name;
        std::int32_t method;
        const char* field;
        std::int16_t stop_kind;
        double stop;
        Labels labels;
        Criteria criteria;
    };
    // A region bears the label of the area that was kept, so WEST, WEST, EAST means that MID was
    // joined to WEST.
    const Labels west_west_east = {"WEST", "WEST", "EAST"};
    const Labels west_mid_mid = {"WEST", "MID", "MID"};
    const Labels all_west = {"WEST", "WEST", "WEST"};
    // The areas measure 2E9, 2.5E9 and 3.5E9, so the first two join at 4.5E9 and all three at 8E9.
    // By POP, 20 + 5 = 25 comes before 10 + 20 = 30, and the rest follows at 10 + 25 = 35. The
    // percentage stop compares a merge with the largest single value: 4.5E9 is about 129 percent
    // of 3.5E9, beyond 60 but not beyond 200.
    const std::vector<Case> cases = {
        {"rectangle, 2 left", rectangle, "", left, 2, west_west_east, {4.5E9}},
        {"rectangle, 1 left", rectangle, "", left, 1, all_west, {4.5E9, 8E9}},
        // 4.5E9 x 100 / 3.5E9 lies above 60 after the first merge.
        {"rectangle, 60 percent", rectangle, "", percent, 60, west_west_east, {4.5E9}},
        {"rectangle, 200 percent", rectangle, "", percent, 200, all_west, {4.5E9, 8E9}},
        {"sum, 2 left", -1, "POP", left, 2, west_mid_mid, {25}},
        {"sum, 1 left", -1, "POP", left, 1, all_west, {25, 35}},
        {"sum, 0 left merges all", -1, "POP", left, 0, all_west, {25, 35}},
        {"sum, more left than areas makes one merge", -1, "POP", left, 7, west_mid_mid, {25}},
        {"sum, 2.5 left rounds to 2", -1, "POP", left, 2.5, west_mid_mid, {25}},
        {"smallest size", -1, "SIZE", left, 2, west_west_east, {4.5E9}},
        // Perimeters 180, 200 and 240 km, shared edges of 50 km.
        {"perimeter", perimeter, "", left, 2, west_west_east, {280000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case gives each run a table without an AGGR column. It becomes the
        // workspace before the map is set up in it.
        test::TempFolder folder;
        shell.workspace_folder = folder.str();
        test::aggregation_map(folder, test::strip_bna(), {10, 20, 5});
        prepare(c.method, c.field, c.stop_kind, c.stop);
        minisum_effe();
        // Stops here on a refused run and shows its messages, which say more than the label
        // mismatch that would follow.
        ASSERT_EQ(shell.abort_flag, 0) << messages();
        EXPECT_EQ(test::field_texts(folder.file("REGIONS1.DBF"), "AGGR"), c.labels);
        // The expected criteria are whole numbers that a double holds exactly, so no tolerance is
        // needed here.
        EXPECT_EQ(criteria(), c.criteria);
    }
}

TEST_F(MinisumTest, MergesFollowTheSmallestCriterionOnEachLayout)
{
    struct Case {
        const char* name;
        std::string bna;
        std::vector<double> pop;
        std::int32_t method;
        double stop; // regions left
        Labels labels;
        Criteria criteria;
    };
    using test::bna_area;
    using test::bna_rectangle;
    const std::string strip = test::strip_bna();
    // A square with a hole that a second area fills.
    const std::string island =
        bna_area("RING", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {2, 2}, {2, 8}, {8, 8}, {8, 2}, {2, 2}}) +
        bna_rectangle("LAKE", 2, 2, 8, 8);
    const std::string grid = test::grid_bna();
    // A and B share two edges, of 10 and 15, either side of the notch C.
    const std::string notch =
        bna_area("A", {{0, 0}, {10, 0}, {10, 10}, {10, 15}, {10, 30}, {0, 30}}) +
        bna_area("B", {{10, 0}, {20, 0}, {20, 30}, {10, 30}, {10, 15}, {12, 15}, {12, 10}, {10, 10}}) +
        bna_area("C", {{10, 10}, {12, 10}, {12, 15}, {10, 15}});
    // Values 4, -5, 4 give two sums of -1, and as only criteria above 0 count, nothing merges. On
    // the grid a pair costs 40 + 40 - 20 = 60, extending it 60 + 40 - 20 = 80, so the other pair
    // forms first; the pairs then join at 60 + 60 - 20 = 100, counting one of their two shared
    // edges. In the last case 1 + 1 = 2 comes first, then 2 + 5 = 7.
    const std::vector<Case> cases = {
        {"one area", bna_rectangle("ONLY", 0, 0, 5, 5), {3}, -1, 0, {"ONLY"}, {}},
        {"no value above 0", strip, {0, -1, 0}, -1, 1, {"WEST", "MID", "EAST"}, {}},
        {"negative sums are no candidates", strip, {4, -5, 4}, -1, 1, {"WEST", "MID", "EAST"}, {}},
        {"an area in another's island ring", island, {1, 1}, -1, 1, {"RING", "RING"}, {2}},
        // The smallest criterion exactly, whichever edge comes first.
        {"1.6 before 1.9", strip, {0.8, 0.8, 1.1}, -1, 2, {"WEST", "WEST", "EAST"}, {1.6}},
        {"2.4 before 2.3", strip, {1.2, 1.2, 1.1}, -1, 2, {"WEST", "MID", "MID"}, {2.3}},
        {"2.3 before 2.4", strip, {1.1, 1.2, 1.2}, -1, 2, {"WEST", "WEST", "EAST"}, {2.3}},
        {"equal criteria take the lower edge", strip, {1, 1, 1}, -1, 2, {"WEST", "WEST", "EAST"}, {2}},
        // Four perimeters of 40: a pair makes 60, and the other pair then
        // beats each edge to the pair (80); the two pairs join across two
        // edges of 10.
        {"shortest perimeter on a grid", grid, {}, perimeter, 1, {"A", "A", "A", "A"}, {60, 60, 100}},
        // B and C first (84 + 14 - 2 x 9), then the longest edge of A and B
        // (80 + 80 - 2 x 15); the second shared edge is internal then.
        {"regions sharing several edges", notch, {}, perimeter, 1, {"A", "A", "A"}, {80, 130}},
        {"a sum across several edges", notch, {1, 1, 5}, -1, 1, {"A", "A", "A"}, {2, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        shell.workspace_folder = folder.str();
        test::aggregation_map(folder, c.bna, c.pop);
        // Checked once after the map is set up and once after the run, so that a layout that fails
        // to open is not taken for a failed aggregation.
        ASSERT_EQ(shell.abort_flag, 0) << messages();
        // In these cases -1 serves as the sign that the method sums POP. The perimeter cases leave
        // the field name empty and need no values.
        prepare(c.method, c.method == -1 ? "POP" : "", left, c.stop);
        minisum_effe();
        ASSERT_EQ(shell.abort_flag, 0) << messages();
        EXPECT_EQ(test::field_texts(folder.file("REGIONS1.DBF"), "AGGR"), c.labels);
        ASSERT_EQ(criteria().size(), c.criteria.size());
        // Tenths such as 0.8 and 1.1 have no exact binary form, hence the small tolerance. The
        // sizes are asserted first because the loop indexes both lists.
        for (std::size_t k = 0; k < c.criteria.size(); ++k)
            EXPECT_NEAR(criteria()[k], c.criteria[k], 1E-9);
    }
}

TEST_F(MinisumTest, TheGridsTwoRegionsArePairsOfNeighbours)
{
    test::aggregation_map(workspace, test::grid_bna());
    const Labels got = run(perimeter, "", left, 2);
    // All four edges tie at 60, so which pairing comes out depends on the edge order. Either one
    // is accepted; pairs of areas that only touch at a corner are not.
    EXPECT_TRUE(got == Labels({"A", "A", "C", "C"}) || got == Labels({"A", "B", "A", "B"}))
        << testing::PrintToString(got);
    EXPECT_EQ(criteria(), Criteria({60, 60}));
}

TEST_F(MinisumTest, ARunWithoutWindowReportsEachStage)
{
    test::aggregation_map(workspace, test::strip_bna(), {10, 20, 5});
    log_open();
    // Windowless mode is set for the run alone and put back before the log is closed and read.
    shell.io_mode = io::batch_windowless;
    run(-1, "POP", left, 2);
    shell.io_mode = io::interactive;
    const std::string report = log_close();
    // Each search begins where the last text was found, so the three must appear in this order.
    // Once one is missing, at stays npos and the later searches fail too.
    std::size_t at = 0;
    for (const char* wait :
         {"Checking adjacent areas...", "Initializing aggregation criterion...", "Creating spatial aggregation"}) {
        at = report.find(wait, at);
        EXPECT_NE(at, std::string::npos) << wait << " in order in\n" << report;
    }
}

TEST_F(MinisumTest, AnAbortAtAnyStepWritesNothing)
{
    std::vector<double> pop;
    // The values cycle from 1 to 7 and are all above 0, so no edge is ruled out and the 100 areas
    // merge down to one region.
    for (int k = 0; k < 100; ++k)
        pop.push_back(k % 7 + 1);
    test::aggregation_map(workspace, test::squares_bna(10), pop);
    const std::string table = workspace.file("REGIONS1.DBF");
    const std::string before = test::read_file(table);
    // One entry for each area from 1 to 100, all in region 1, after the unused slot 0.
    std::vector<std::int32_t> expected_regions(101, 1);
    expected_regions[0] = 0;
    // The yields of reading and merging: those before the label writer opens its series.
    prepare(-1, "POP", left, 1);
    int own = 0;
    bool writing = false;
    // Arms itself again at each yield, and stops adding once the label writer has opened its
    // series. What remains in own is the number of yields at which an abort must leave the table
    // untouched.
    std::function<void()> count = [&] {
        writing = writing || tables.series_open;
        own += writing ? 0 : 1;
        ui.at_yield(1, count);
    };
    ui.at_yield(1, count);
    minisum_effe();
    ui.at_yield(1, [] {});
    // Shows that the counting run went through to the end, so the count covers the whole of the
    // merging.
    ASSERT_EQ(minisum.loc_array_h, expected_regions);
    const int yields = own;
    // Guards the loop below: with few or no yields counted it would pass while testing almost
    // nothing.
    ASSERT_GE(yields, 40) << "reading the areas and each merge let the window system work";
    for (int at = 1; at <= yields; ++at) {
        SCOPED_TRACE(at);
        // The counting run wrote its labels, so the table's old bytes are put back and any backup
        // removed. Otherwise a file left by an earlier run could be mistaken for one written by
        // this run.
        test::write_file(table, before);
        std::filesystem::remove(workspace.file("REGIONS1.BAK"));
        prepare(-1, "POP", left, 1);
        // Sets the abort flag at exactly the yield under test, as a user's abort in the middle of
        // the work would.
        ui.at_yield(at, [] { shell.abort_flag = -1; });
        minisum_effe();
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_EQ(test::read_file(table), before);
        EXPECT_FALSE(std::filesystem::exists(workspace.file("REGIONS1.BAK")));
    }
}

TEST_F(MinisumTest, AMissingValueReportsAndWritesNothing)
{
    // Two values for three areas leave the third record without a POP. The run must name that
    // field and area and not count the gap as 0.
    test::aggregation_map(workspace, test::strip_bna(), {10, 20});
    const std::string before = test::read_file(workspace.file("REGIONS1.DBF"));
    prepare(-1, "POP", left, 1);
    minisum_effe();
    EXPECT_NE(shell.abort_flag, 0);
    EXPECT_NE(messages().find("The field POP holds no value for area 3"), std::string::npos) << messages();
    EXPECT_EQ(test::read_file(workspace.file("REGIONS1.DBF")), before);
}

} // namespace
} // namespace qv
