// The overall catchment profile: classes, labels, the View Data report and
// its Gini coefficient.
#include "access/catprof.h"
#include "geometry/state.h"
#include "mapfiles/quorinfo.h"
#include "platform/dbase.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <gmock/gmock.h>

namespace qv {
namespace {

using Values = std::vector<std::optional<float>>;

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Distances 2, 1, 1 and empty with weights 10, 20, 30, 40.
CatchmentProfile demand_profile()
{
    return catprof_compute({2.0F, 1.0F, 1.0F, std::nullopt}, {10.0F, 20.0F, 30.0F, 40.0F}, 2, "CADI1", "DEMAND",
                           unknown_unit);
}

TEST(CatchmentProfile, ClassesLabelsAndMedian)
{
    const CatchmentProfile p = demand_profile();
    EXPECT_FLOAT_EQ(p.total, 100);
    EXPECT_FLOAT_EQ(p.cumulative[20], 0);
    EXPECT_FLOAT_EQ(p.cumulative[21], 50);
    EXPECT_FLOAT_EQ(p.cumulative[39], 50);
    EXPECT_FLOAT_EQ(p.cumulative[40], 60);
    EXPECT_EQ(p.median_class, 21);
    EXPECT_EQ(p.weight_label, "Weighed by DEMAND (100% =100)");
    EXPECT_EQ(p.axis_title, "CUMULATIVE DEMAND");
    EXPECT_EQ(p.distance_label, "Distance from CADI1 (max = 2)");
    EXPECT_EQ(p.rows.size(), 3U);
}

TEST(CatchmentProfile, CountsZeroLargestAndIgnoredWeights)
{
    // Counting: every located record adds 1; the unit heads the label.
    const CatchmentProfile counted =
        catprof_compute({0.0F, 4.0F, std::nullopt}, {}, 4, "CADI1", count_weight_field, "km");
    EXPECT_EQ(counted.weight_label, "Based on frequency (100% =3)");
    EXPECT_EQ(counted.distance_label, "Distance in km from CADI1 (max = 4)");
    EXPECT_NEAR(counted.cumulative[1], 100.0 / 3, 1e-4);
    EXPECT_NEAR(counted.cumulative[40], 200.0 / 3, 1e-4);
    EXPECT_EQ(counted.median_class, 40);

    // A largest distance of 0 puts everything into class 1; weights of 0,
    // below 0 or empty count nowhere.
    const CatchmentProfile flat =
        catprof_compute({0.0F, 0.0F, 0.0F, 0.0F}, {5.0F, 0.0F, -3.0F, std::nullopt}, 0, "D", "W", unknown_unit);
    EXPECT_FLOAT_EQ(flat.total, 5);
    EXPECT_FLOAT_EQ(flat.cumulative[1], 100);
    EXPECT_EQ(flat.median_class, 1);

    const CatchmentProfile none = catprof_compute({1.0F}, {0.0F}, 1, "D", "W", unknown_unit);
    EXPECT_FLOAT_EQ(none.total, 0);
    EXPECT_FLOAT_EQ(none.cumulative[40], 0);
}

TEST(CatchmentProfile, ViewDataReport)
{
    CatchmentProfile p = demand_profile();
    const std::vector<std::string> lines = catprof_report(p.rows, p.total, unknown_unit, "DEMAND");
    EXPECT_TRUE(test::matches_golden_file(joined(lines), test::fixture_path("access/catprof_report.txt")));
    EXPECT_FLOAT_EQ(p.rows.front().distance, 1); // sorted in place
}

TEST(CatchmentProfile, GiniCases)
{
    struct Case {
        std::vector<CatProfRow> rows;
        double gini;
    };
    const Case cases[] = {
        {{{1, 20}, {1, 30}, {2, 10}}, 0.1190476},
        {{{3, 5}, {3, 7}}, 0},   // one distance level
        {{{0, 5}, {0, 7}}, 0},   // nobody travels
        {{}, 0},                 // nobody counted
        {{{0, 1}, {1, 1}}, 0.5}, // half the demand does all the travelling
    };
    for (const Case& c : cases)
        EXPECT_NEAR(catprof_gini(c.rows), c.gini, 1e-6) << c.rows.size();
}

TEST(CatchmentProfile, ReportWithoutRowsSaysSo)
{
    std::vector<CatProfRow> rows;
    const std::vector<std::string> lines = catprof_report(rows, 40, "km", count_weight_field);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_THAT(lines[0], ::testing::HasSubstr("   Frequency"));
    EXPECT_THAT(lines[2], ::testing::HasSubstr("nothing to measure"));
}

class CatchmentWindow : public test::ProgramTest {};

TEST_F(CatchmentWindow, ViewDataFillsTheInformationWindow)
{
    QuorCatProfForm form;
    form.profile = demand_profile();
    form.weight_field = "DEMAND";
    std::vector<std::string> shown;
    std::string caption;
    ui.queue_form("Quorinfo", [&](ModalForm& base) {
        auto& info = static_cast<QuorinfoForm&>(base);
        shown = info.List1;
        caption = info.caption;
        info.OK_Click();
    });
    form.Command1_Click();
    EXPECT_EQ(caption, "Catchment Profile Data");
    EXPECT_EQ(shown, form.report);
    EXPECT_THAT(joined(shown), ::testing::HasSubstr("Gini Index:"));
    EXPECT_EQ(form.profile.rows.front().distance, 2); // the window's rows stay in table order
}

// The distances and weights are a table's numbers: a word there is read as
// the window reads a typed one, and an unattended run refuses it naming the
// field, the record and the table, never a profile with a distance of 0.
TEST_F(CatchmentWindow, AWordAmongTheDistancesIsRefusedInAnUnattendedRun)
{
    const std::string path = workspace.file("CLIENTS.DBF");
    dbase::TableWriter table(path, {dbase::character_field("DIST", 8), dbase::numeric_field("W", 8, 0)});
    table.append({std::string("2.5"), 10.0});
    table.append({std::string("abc"), 20.0});
    table.commit();
    geometry.footprint_aggregation_field = "DIST";
    geometry.footprint_weight_field = "W";
    // A model run inside a replay: the window's message box shows the refusal.
    shell.io_mode_saved = io::batch_menu;
    catprof_effe(path);
    shell.io_mode_saved = io::interactive;
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(messages.empty());
    EXPECT_THAT(messages.back().text, ::testing::HasSubstr("Field DIST of record 2 in CLIENTS.DBF holds \"abc\""));
}

} // namespace
} // namespace qv
