// Second best catchment distance and statistics: the walk on the line
// fixture, its edge cases as one table, the statistics worked by hand, and
// both commands from their menu items through the dialogs to their fields.
#include "access/frame.h"
#include "access/quoraccanalysis.h"
#include "access/secondbest.h"
#include "fixture.h"
#include "models/models.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "tables/quorsave.h"

#include <gmock/gmock.h>

namespace qv {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::Pointwise;

std::vector<double> with0(const std::vector<double>& v)
{
    std::vector<double> out{0};
    out.insert(out.end(), v.begin(), v.end());
    return out;
}

class SecondBestTest : public test::ProgramTest {
protected:
    void run_on(const std::vector<test::Place>& clients, const std::vector<test::Place>& centres, float maximum)
    {
        test::line_project(workspace, clients, centres);
        shell.current_command = caption2command(std::string_view("Second Best Catchment &Distance"));
        models_defaults();
        distance.disttable_base_path = workspace.file("DIST");
        distance.disttable_extension = ".011";
        std::vector<double> weights, capacities;
        for (const auto& p : clients)
            weights.push_back(p.value);
        for (const auto& p : centres)
            capacities.push_back(p.value);
        model.run_row_count = static_cast<std::int32_t>(weights.size());
        model.run_col_count = static_cast<std::int32_t>(capacities.size());
        model.loc_array_a = location_column(with0(weights));
        model.loc_array_c = location_column(with0(capacities));
        model.maximum_distance = maximum;
    }
    std::string last_message()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
    static std::vector<dbase::Value> column(const std::string& path, const std::string& field)
    {
        dbase::Table t(path);
        std::vector<dbase::Value> out;
        const int f = t.field_index(field);
        for (int k = 0; k < t.record_count(); ++k)
            out.push_back(f < 0 ? dbase::Value(std::string("<none>")) : t.value(k, f));
        return out;
    }
};

TEST_F(SecondBestTest, TheWalkFindsTheTwoNearestCentresWithinReach)
{
    struct Case {
        const char* name;
        std::vector<test::Place> clients, centres;
        float maximum;
        std::vector<std::int32_t> best, second;
        std::vector<double> best_distance, second_distance;
    } cases[] = {
        // A pair at exactly the maximum counts.
        {"fixture at 8", test::origins3, test::destinations3, 8, {1, 2, 3}, {2, 1, 2}, {2, 1, 1}, {6, 3, 8}},
        {"fixture at 7", test::origins3, test::destinations3, 7, {1, 2, 3}, {2, 1, 0}, {2, 1, 1}, {6, 3, -1}},
        // Equal distances: the lower centre first; a weight of 0 or below is
        // not looked for; a negative capacity takes part, 0 does not.
        {"ties, weights and capacities",
         {{"A", 5, 1}, {"B", 5, 0}, {"C", 5, -2}, {"E", 30, 1}},
         {{"X", 4, 0}, {"Y", 6, -5}, {"Z", 4, 7}},
         3,
         {2, 0, 0, 0},
         {3, 0, 0, 0},
         {1, -1, -1, -1},
         {1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_on(c.clients, c.centres, c.maximum);
        const SecondBest r = second_best_allocate();
        EXPECT_EQ(test::from1(r.best), c.best);
        EXPECT_EQ(test::from1(r.second), c.second);
        EXPECT_EQ(test::from1(r.best_distance), c.best_distance);
        EXPECT_EQ(test::from1(r.second_distance), c.second_distance);
    }
}

TEST(SecondBestStatistics, ClosingACentreSendsItsClientsToTheirSecondBest)
{
    const auto near = [](const std::vector<double>& expected) { return Pointwise(DoubleNear(0.005), expected); };
    const std::vector<double> w{0, 10, 20, 30};
    const std::vector<std::int32_t> centre{0, 1, 2, 3};
    const std::vector<double> best{0, 2, 1, 1};
    // Reach 8: everyone has a second centre.
    SecondStats s = second_best_statistics(w, centre, best, {0, 6, 3, 8}, 3, false, 8);
    EXPECT_THAT(test::from1(s.average), near({1.8333, 1.8333, 4.6667}));
    EXPECT_THAT(test::from1(s.worst), ElementsAre(6, 3, 8));
    EXPECT_THAT(test::from1(s.unique), ElementsAre(0, 0, 0));
    // Reach 7: O3 has none, stays out of D3's average and its demand is
    // unique to D3.
    s = second_best_statistics(w, centre, best, {0, 6, 3, -1}, 3, false, 7);
    EXPECT_THAT(test::from1(s.average), near({1.8333, 1.8333, 1.3333}));
    EXPECT_THAT(test::from1(s.worst), ElementsAre(6, 3, 0));
    EXPECT_THAT(test::from1(s.unique), ElementsAre(0, 0, 30));
    // A client without a best centre in reach belongs nowhere and adds no
    // unique demand; a centre without clients gets the average best distance.
    s = second_best_statistics({0, 10, 5}, {0, 1, 0}, {0, 2, -1}, {0, -1, -1}, 2, false, 5);
    EXPECT_THAT(test::from1(s.average), ElementsAre(0, 2));
    EXPECT_THAT(test::from1(s.unique), ElementsAre(10, 0));

    // One file: 1 serves 2, 3 is served by 4 (which becomes a centre), 5
    // names nobody; 2 and 5 are no centres.
    s = second_best_statistics({0, 1, 1, 1, 1, 1}, {0, 1, 1, 4, 0, 0}, {0, 0, 2, 3, 4, -1}, {0, 5, 6, 7, 9, -1}, 0,
                               true, 8);
    // Closing 1: 1 at 5, 2 at 6, 3 at 3, 4 at 4; 5 has no centre.
    EXPECT_THAT(test::from1(s.average), near({4.5, -1, -1, (0 + 2 + 7 + 9) / 4.0, -1}));
    EXPECT_THAT(test::from1(s.worst), ElementsAre(6, -1, -1, 9, -1));
    // 4 has no second within 8.
    EXPECT_THAT(test::from1(s.unique), ElementsAre(0, -1, -1, 1, -1));
}

TEST_F(SecondBestTest, BothCommandsRunFromTheirMenuItemsAndLogTheirSections)
{
    test::line_project(workspace);
    ui.queue_form("QuorAccAnalysis", [](ModalForm& base) {
        auto& f = static_cast<QuorAccAnalysisForm&>(base);
        f["Combo1_0"].text = "W";
        f.Combo1_Click(0);
        f["Combo1_1"].text = "CAP";
        f.Combo1_Click(1);
        f.set_value("Check1_0", true);
        f["Text1_3"].text = "7";
        f.OK_Click();
    });
    ui.queue_form("QuorSave", [](ModalForm& base) { static_cast<QuorSaveForm&>(base).Command1_Click(); });
    ui.queue_form("QuorAccAnalysis", [](ModalForm& base) {
        auto& f = static_cast<QuorAccAnalysisForm&>(base);
        const char* fields[] = {"W", "FBDISTAN1", "FBCENTRE1", "SBDISTAN1"};
        for (int k = 0; k < 4; ++k) {
            f["Combo1_" + std::to_string(k)].text = fields[k];
            f.Combo1_Click(k);
        }
        f.set_value("Check1_0", true);
        f["Text1_3"].text = "7";
        f.OK_Click();
    });
    ui.queue_form("QuorSave", [](ModalForm& base) { static_cast<QuorSaveForm&>(base).Command1_Click(); });
    log_open();
    menu_click(menu_position("CatcSecoDist"));
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    menu_click(menu_position("CatcSecoStat"));
    const std::string log = log_close();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const std::string origins = workspace.file("ORIG.DBF"), destinations = workspace.file("DEST.DBF");
    using V = dbase::Value;
    const auto text = [](const char* t) { return V(std::string(t)); };
    EXPECT_THAT(column(origins, "FBCENTRE1"), ElementsAre(text("D1"), text("D2"), text("D3")));
    EXPECT_THAT(column(origins, "SBCENTRE1"), ElementsAre(text("D2"), text("D1"), text("No Allocation")));
    EXPECT_THAT(column(origins, "SBDISTAN1"), ElementsAre(V(6.0), V(3.0), V(-1.0)));
    // The statistics read the labels back through the loaded objects, which
    // only a replay opening the files has: its fields are checked there.
    EXPECT_EQ(column(destinations, "SBUNIDEM1").size(), 3u);
    EXPECT_THAT(log, testing::HasSubstr("# FIELD NAME SECOND BEST CATCHMENT DISTANCE:\r\n        SBdistan1\r\n"));
    EXPECT_THAT(log, testing::HasSubstr("# FIELD NAME UNIQUE ALLOCATED DEMAND:\r\n        SBUniDem1\r\n"));
}

} // namespace
} // namespace qv
