// The interactive run modes of the model drivers on the five squares: the
// pictures of a visual run (each starts from an erased map, so the legend
// holds the last picture's entries only) and the stepwise pauses, answered
// with continue or abort.
#include "distance/state.h"
#include "distance/testdist.h"
#include "mapview/legend.h"
#include "mapview/drawing.h"
#include "mapview/hooks.h"
#include "mapview/state.h"
#include "models/kernel.h"
#include "platform/ui_driver.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "servicemodels/squares.h"
#include "servicewizard/servicemodel.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "workspace/hooks.h"

#include <gmock/gmock.h>

#include <optional>

namespace qv {
namespace {

using testing::HasSubstr;
using Ranks = std::vector<std::optional<double>>;
using test::none;

class RunModes : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::application();
        Symbology_effe();
        test::row_of_squares(workspace);
        const std::string head = test::head_of_log(workspace);
        setup = head.substr(head.find("# MENU BUTTON"));
    }
    std::string setup; // the map, the location table and the distance table
};

// The legend's size at each erasure of the map, and the last size seen.
std::vector<int> legend_peaks;
int legend_last = 0;
void record_legend()
{
    if (mapview.legend_count == 0 && legend_last > 0)
        legend_peaks.push_back(legend_last);
    legend_last = mapview.legend_count;
}

QRgb pixel(const QImage& image, double x, double y)
{
    QPoint at;
    EXPECT_TRUE(picture_point(static_cast<float>(x), static_cast<float>(y), at));
    return image.pixel(at) & 0xFFFFFF;
}

// The start picture and two round pictures of type 14 (reach 1, C then D):
// the legend ends with the last round picture's entries and the ranking.
TEST_F(RunModes, AVisualRunLeavesTheLastPictureAndItsLegend)
{
    replay_from_menu(setup + test::view_section(5));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    legend_peaks.clear();
    legend_last = 0;
    HookOverride<MapviewService> recorder(map_picture_changed_hook, &record_legend);
    replay_from_menu(
        test::run_section({"EXPANSION", 14, "", "Number of identified sites reaches 2", "V14", "", "1", "VISUAL"}));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    EXPECT_EQ(test::field_values(workspace, "V14"), (Ranks{none, none, 1.0, 2.0, none}));
    const std::vector<std::string> expected = {"Out of Reach",       "In Reach",
                                               "Excluded Locations", "Boundaries",
                                               "Catchment Areas",    "Latest Proposed Site",
                                               "Proposed Sites",     " Supply Locations\r\n  Ranking"};
    // Both round pictures erased the picture before them (the start picture
    // found the map empty): the legend never held more than one picture.
    EXPECT_EQ(legend_peaks.size(), 2u);
    for (int peak : legend_peaks)
        EXPECT_LE(peak, 7);
    ASSERT_EQ(mapview.legend_count, static_cast<int>(expected.size()));
    const auto& entries = mapview.legend_entries;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(expected[k]);
        EXPECT_EQ(entries.at(k + 1).tag, expected[k]);
        if (k + 1 < expected.size()) {
            EXPECT_EQ(entries.at(k + 1).text, " Studyarea\r\n  " + expected[k]);
        }
    }
    EXPECT_EQ(entries.back().text, expected.back());
    // A is out of reach of C and D, B within it: each has its entry's colour
    // in the picture taken after the in-reach shading.
    const QImage& shaded = entries.at(2).snapshot;
    const auto colour = [&](std::size_t entry) {
        return color_of(entries.at(entry).sample.fill_color).rgb() & 0xFFFFFF;
    };
    EXPECT_NE(colour(1), colour(2));
    EXPECT_EQ(pixel(shaded, 0.5, 0.5), colour(1));
    EXPECT_EQ(pixel(shaded, 1.5, 0.5), colour(2));
    EXPECT_EQ(pixel(mapview.picture.image, 1.5, 0.5), colour(2));
}

// With a table whose shortest distance is 0, the last picture of every
// expansion type shades "In Reach" exactly the squares that its sites reach
// (a site reaches itself), counted plainly, and every other one "Out of
// Reach". Reach and capacities as in the replay of the served counts.
TEST_F(RunModes, TheLastPictureShadesTheSitesAndTheClientsTheyReachInReach)
{
    ASSERT_NE(setup.find("# SHORTEST DISTANCE:\r\n        0\r\n"), std::string::npos);
    replay_from_menu(setup + test::view_section(5));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    for (int type = model_type::greedy_coverage; type <= model_type::greedy_profile; ++type) {
        SCOPED_TRACE(type);
        const std::string result = "P" + std::to_string(type);
        const bool profile = type == model_type::greedy_profile;
        replay_from_menu(test::run_section({"EXPANSION", type, "", "Number of identified sites reaches 2",
                                            result.c_str(), type >= model_type::greedy_customer_distance ? "80" : "",
                                            profile ? "[NONE]" : "1.5", "VISUAL"}));
        ASSERT_TRUE(batch_succeeded()) << report_text();
        std::vector<int> sites;
        const Ranks ranks = test::field_values(workspace, result);
        for (int k = 0; k < 5; ++k)
            if (ranks[static_cast<std::size_t>(k)].value_or(0) >= 1)
                sites.push_back(k);
        ASSERT_FALSE(sites.empty());
        const auto& entries = mapview.legend_entries;
        const auto entry = [&](const char* tag) {
            for (int k = 1; k <= mapview.legend_count; ++k)
                if (entries.at(static_cast<std::size_t>(k)).tag == tag)
                    return static_cast<std::size_t>(k);
            ADD_FAILURE() << "no legend entry " << tag;
            return std::size_t{1};
        };
        const std::size_t in = entry("In Reach"), out = entry("Out of Reach");
        const auto colour = [&](std::size_t k) { return color_of(entries.at(k).sample.fill_color).rgb() & 0xFFFFFF; };
        ASSERT_NE(colour(in), colour(out));
        const QImage& shaded = entries.at(in).snapshot;
        std::string seen, counted;
        for (int k = 0; k < 5; ++k) {
            const QRgb c = pixel(shaded, k + 0.2, 0.2);
            seen += c == colour(in) ? "in " : c == colour(out) ? "out " : "other ";
            counted += test::row_client_reached(sites, k, profile ? 4 : 1.5) ? "in " : "out ";
        }
        EXPECT_EQ(seen, counted);
    }
}

// A stepwise run pauses after every round but the last; continue goes on,
// abort ends the run with the rounds done so far ranked and the model's own
// fields removed, and fails it.
TEST_F(RunModes, AStepwisePauseContinuesOrAbortsTheRun)
{
    struct Case {
        const char* what;
        std::int16_t io_mode;
        int type, category;
        const char* start;
        std::vector<int> replies; // one to each pause, the last decides
        Ranks ranks;
    };
    const int ok = reply::ok, abort = reply::cancel;
    const std::vector<Case> cases = {
        {"expansion, continue", 3, 15, 2, "", {ok}, {none, 2.0, none, 1.0, none}},
        {"expansion, abort", 3, 15, 2, "", {abort}, {none, none, none, 1.0, none}},
        // The visual mode pauses after the start picture too.
        {"visual expansion, continue", 5, 14, 2, "", {ok, ok}, {none, none, 1.0, 2.0, none}},
        // Ended before the first round: the result field as the start left it.
        {"visual expansion, abort at the start", 5, 14, 2, "", {abort}, Ranks(5, 0.0)},
        {"reduction, continue", 3, 9, 4, "START", {ok, ok}, {0.0, 2.0, 1.0, -1.0, 0.0}},
        // Aborted after closing C: B and D still hold their capacity.
        {"reduction, abort", 3, 9, 4, "START", {abort}, {0.0, 80.0, 1.0, 80.0, 0.0}},
    };
    replay_from_menu(setup + test::view_section(5));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string result = "S" + std::to_string(&c - cases.data());
        shell.abort_flag = 0;
        shell.io_mode = c.io_mode;
        service.model_selection = {static_cast<std::int16_t>(c.type), static_cast<std::int16_t>(c.category)};
        model.model_excluded_field = c.category == 2 ? "NOGO" : "";
        model.model_location_field = c.start;
        service.model_weight_field = "POP";
        service.model_result_field = result;
        service.stop_criterion = "TOP2";
        model.threshold_capacity = 0; // all the demand
        service.model_tie_rule = 2;
        model.maximum_distance = c.type == 14 ? 1 : distance.disttable_diameter;
        project.report_lines.clear();
        ui.clear_transcript();
        for (int r : c.replies)
            ui.queue_reply(r);
        testdist();
        ASSERT_EQ(shell.abort_flag, 0);
        // As the runner's front end: every command of the run on the batch path.
        project.batch_file_number = 1;
        runmodel_effe();
        project.batch_file_number = 0;
        std::size_t pauses = 0;
        for (const UiEvent& e : ui.transcript())
            pauses += e.kind == UiEvent::Kind::question;
        EXPECT_EQ(pauses, c.replies.size());
        const std::string report = report_text();
        if (c.replies.back() == ok) {
            EXPECT_EQ(shell.abort_flag, 0) << report;
            EXPECT_THAT(report, HasSubstr("Model run ended successfully!"));
        } else {
            EXPECT_EQ(shell.abort_flag, -1);
            EXPECT_EQ(project.model_abort_flag, -1);
            EXPECT_THAT(report, HasSubstr("processing aborted by user"));
            EXPECT_THAT(report, testing::Not(HasSubstr("Expansion model: round 2")));
        }
        EXPECT_EQ(test::field_values(workspace, result), c.ranks) << report;
        EXPECT_FALSE(test::has_temporary_field(workspace));
    }
}

// A stepwise combination pauses after round 1; abort there keeps round
// 1's ranking (C) and fails the run.
TEST_F(RunModes, AStepwiseCombinationPausesAfterItsRound)
{
    replay_from_menu(setup + test::view_section(5));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    const int ok = reply::ok, abort = reply::cancel;
    for (const int answer : {ok, abort}) {
        SCOPED_TRACE(answer);
        const std::string result = answer == ok ? "C20" : "C20A";
        shell.abort_flag = 0;
        project.model_abort_flag = 0;
        shell.io_mode = 3;
        service.model_selection = {20, 5};
        model.model_excluded_field = "NOGO";
        model.model_location_field = "";
        service.model_weight_field = "POP";
        service.model_result_field = result;
        service.stop_criterion = "TOP2";
        model.threshold_capacity = 0;
        service.model_tie_rule = 2;
        model.maximum_distance = 1;
        project.report_lines.clear();
        ui.clear_transcript();
        ui.queue_reply(answer);
        testdist();
        project.batch_file_number = 1;
        runmodel_effe();
        project.batch_file_number = 0;
        std::vector<std::string> pauses;
        for (const UiEvent& e : ui.transcript())
            if (e.kind == UiEvent::Kind::question)
                pauses.push_back(e.text);
        ASSERT_EQ(pauses.size(), 1u);
        const std::string report = report_text();
        if (answer == ok) {
            EXPECT_THAT(report, HasSubstr("Model run ended successfully!"));
            EXPECT_EQ(test::field_values(workspace, result), (Ranks{none, 2.0, none, 2.0, none}));
        } else {
            EXPECT_EQ(shell.abort_flag, -1);
            EXPECT_THAT(report, HasSubstr("processing aborted by user"));
            EXPECT_THAT(report, testing::Not(HasSubstr("Expansion model: round 2")));
            EXPECT_EQ(test::field_values(workspace, result), (Ranks{none, none, 1.0, none, none}));
        }
    }
}

} // namespace
} // namespace qv
