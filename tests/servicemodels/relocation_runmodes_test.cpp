// The stepwise pauses of the relocation and Spatial Pareto models on the
// five unit squares A-E in a row (POP 10, 20, 5, 30, 15; A and E the
// movable centres, C a partial solution), answered with continue or abort;
// and a relocation nested in a combination, which neither pauses nor draws.
#include "distance/state.h"
#include "distance/testdist.h"
#include "mapview/drawing.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "models/kernel.h"
#include "platform/ui_driver.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "servicemodels/driverframe.h"
#include "servicemodels/fieldsquares.h"
#include "servicemodels/sections.h"
#include "servicemodels/relocation.h"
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
using testing::Not;
using Values = std::vector<std::optional<double>>;
using test::none;

// A run in a stepwise mode and the replies to its pauses.
struct Case {
    const char* what;
    std::int16_t io_mode;
    int type, category;
    const char* start;
    float reach, capacity;    // reach 0: the diameter
    std::vector<int> replies; // one to each pause, the last decides
    Values values;
    std::vector<const char*> said, unsaid;
};
constexpr int ok_reply = reply::ok, abort_reply = reply::cancel;

class RelocationRunModes : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::application();
        Symbology_effe();
    }
    // Opens the squares with `fields`, their distances and a view.
    void open(const std::vector<std::pair<std::string, test::Column>>& fields)
    {
        test::squares(workspace, fields);
        std::string log = test::fixture_log("relocation_replay.flg", workspace);
        log = log.substr(0, log.find("# BEGIN SERVICE LOCATION MODEL SECTION"));
        replay_from_menu(log.substr(log.find("# MENU BUTTON")) + test::view_section(5));
        ASSERT_TRUE(batch_succeeded()) << report_text();
    }
    void five_squares() { open({{"POP", {10, 20, 5, 30, 15}}, {"MOVE", {1, 0, 0, 0, 1}}, {"PART", {0, 0, 1, 0, 0}}}); }
    // A run on the batch path while a log records; the log it left.
    std::string logged_run()
    {
        testdist();
        log_open();
        project.batch_file_number = 1;
        runmodel_effe();
        project.batch_file_number = 0;
        return log_close();
    }
    // The parameters a wizard would leave for a run of `type`.
    static void parameters(int type, int category, const char* start, const char* result, float reach, float capacity)
    {
        service.model_selection = {static_cast<std::int16_t>(type), static_cast<std::int16_t>(category)};
        model.model_location_field = start;
        service.model_fixed_field = "";
        model.model_excluded_field = "";
        service.model_weight_field = "POP";
        service.model_result_field = result;
        model.maximum_distance = reach;
        model.threshold_capacity = capacity;
        service.model_tie_rule = 0;
    }
    // Runs `c` into the field `result` and checks its pauses, its report
    // and what it stored.
    void check(const Case& c, const std::string& result)
    {
        SCOPED_TRACE(c.what);
        shell.abort_flag = 0;
        shell.io_mode = c.io_mode;
        parameters(c.type, c.category, c.start, result.c_str(), c.reach, c.capacity);
        if (c.reach == 0)
            model.maximum_distance = distance.disttable_diameter;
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
        EXPECT_EQ(questions(), c.replies.size());
        const std::string report = report_text();
        if (c.replies.empty() || c.replies.back() == ok_reply) {
            EXPECT_EQ(shell.abort_flag, 0) << report;
            EXPECT_THAT(report, HasSubstr("Model run ended successfully!"));
        } else {
            EXPECT_EQ(shell.abort_flag, -1);
            EXPECT_EQ(project.model_abort_flag, -1);
            EXPECT_THAT(report, HasSubstr("processing aborted by user"));
        }
        for (const char* line : c.said)
            EXPECT_THAT(report, HasSubstr(line));
        for (const char* line : c.unsaid)
            EXPECT_THAT(report, Not(HasSubstr(line)));
        EXPECT_EQ(test::field_values(workspace, result), c.values) << report;
        EXPECT_FALSE(test::has_temporary_field(workspace));
    }
    std::size_t questions() const
    {
        std::size_t n = 0;
        for (const UiEvent& e : ui.transcript())
            n += e.kind == UiEvent::Kind::question;
        return n;
    }
};

// A stepwise run pauses after every round that goes on (the visual
// maximum-coverage relocation also after its start picture); continue goes
// on to the result of a run without pauses, abort ends the run with what it
// reached, reported as stopped, and no field of the model's own is left.
TEST_F(RelocationRunModes, AStepwisePauseContinuesOrAbortsTheRun)
{
    const std::vector<Case> cases = {
        // Round 2 is stable: one pause.
        {"alternate, continue",
         3,
         3,
         3,
         "MOVE",
         0,
         0,
         {ok_reply},
         {0.0, 80.0, 0.0, 80.0, 0.0},
         {"Optimal supply location set is stored in "},
         {}},
        // The moves of round 1 are kept, without the storage lines.
        {"alternate, abort",
         3,
         3,
         3,
         "MOVE",
         0,
         0,
         {abort_reply},
         {0.0, 80.0, 0.0, 80.0, 0.0},
         {},
         {"Relocation model: round 2", "Optimal supply location set is stored in "}},
        // Two moves, then none: two pauses.
        {"Hotelling, continue", 3, 5, 3, "MOVE", 0, 0, {ok_reply, ok_reply}, {0.0, none, 150.0, 150.0, 0.0}, {}, {}},
        // The weakest centre was strongest with A and E: that set comes
        // back.
        {"Hotelling, abort",
         3,
         5,
         3,
         "MOVE",
         0,
         0,
         {abort_reply},
         {150.0, none, none, none, 150.0},
         {"Model run aborted by user!"},
         {"Relocation model: round 2"}},
        // The start picture pauses; the one round covers all and ends.
        {"visual coverage, continue",
         5,
         2,
         3,
         "MOVE",
         1,
         0,
         {ok_reply},
         {0.0, 80.0, none, none, 80.0},
         {"Maximized coverage supply location set"},
         {}},
        // Ended at the start: the start set, no round and no closing lines.
        {"visual coverage, abort at the start",
         5,
         2,
         3,
         "MOVE",
         1,
         0,
         {abort_reply},
         {80.0, none, none, none, 80.0},
         {},
         {"Relocation model: round 1", "Processing aborted "}},
        {"proximity coefficient, continue",
         3,
         7,
         3,
         "MOVE",
         2,
         30,
         {ok_reply, ok_reply},
         {0.0, 30.0, none, 30.0, 0.0},
         {},
         {}},
        // E moved to D in round 1.
        {"proximity coefficient, abort",
         3,
         7,
         3,
         "MOVE",
         2,
         30,
         {abort_reply},
         {30.0, none, none, 30.0, 0.0},
         {"Processing aborted "},
         {"Relocation model: round 2"}},
        // With C given, the one node is the cover: no pause, the picture.
        {"visual Spatial Pareto", 5, 1, 1, "PART", 1, 0, {}, {99999.0, none, 99999.0, 99999.0, none}, {}, {}},
    };
    five_squares();
    for (const Case& c : cases)
        check(c, "S" + std::to_string(&c - cases.data()));
}

// While a log records, a run stopped at its pause keeps nothing and leaves
// nothing in the log, so that the log replays to the tables the run left;
// the run that goes on logs its section and, after it, its progress block.
TEST_F(RelocationRunModes, ARunStoppedWhileALogRecordsLeavesTheLogAndTheTableAsTheyWere)
{
    five_squares();
    for (const int answer : {abort_reply, ok_reply}) {
        SCOPED_TRACE(answer);
        const std::string result = answer == ok_reply ? "LOGGED" : "STOPPED";
        shell.abort_flag = 0;
        shell.io_mode = 3;
        parameters(3, 3, "MOVE", result.c_str(), distance.disttable_diameter, 0);
        project.report_lines.clear();
        ui.clear_transcript();
        ui.queue_reply(answer);
        const std::string log = logged_run();
        const std::string report = report_text();
        if (answer == abort_reply) {
            EXPECT_THAT(report, HasSubstr("processing aborted by user"));
            EXPECT_THAT(report, HasSubstr("Nothing is stored while a log is written: ROWMAP01.DBF is left as it was"));
            EXPECT_EQ(test::field_values(workspace, result), Values{});
            EXPECT_THAT(log, Not(HasSubstr("SERVICE LOCATION MODEL")));
            EXPECT_THAT(log, Not(HasSubstr("MODEL PROGRESS REPORT")));
        } else {
            EXPECT_EQ(test::field_values(workspace, result), (Values{0.0, 80.0, 0.0, 80.0, 0.0})) << report;
            const std::size_t section = log.find("# END SERVICE LOCATION MODEL SECTION");
            const std::size_t begin = log.find("# BEGIN MODEL PROGRESS REPORT");
            const std::size_t end = log.find("# END MODEL PROGRESS REPORT ");
            ASSERT_NE(section, std::string::npos) << log;
            EXPECT_LT(section, begin) << log;
            EXPECT_LT(begin, end) << log;
            EXPECT_NE(end, std::string::npos) << log;
            EXPECT_THAT(log, HasSubstr("        LOGGED\r\n")) << log;
        }
        EXPECT_FALSE(test::has_temporary_field(workspace));
    }
}

// The Spatial Pareto search pauses after every node it goes on from: on
// seven squares within 1, B and F (forced by A and G) leave D, which C, D
// and E reach; width first B, C, F covers all.
TEST_F(RelocationRunModes, TheSpatialParetoPausesAfterEveryNodeItGoesOn)
{
    open({{"POP", {1, 1, 1, 1, 1, 1, 1}}});
    const std::vector<Case> cases = {
        {"continue",
         3,
         1,
         1,
         "",
         1,
         0,
         {ok_reply},
         {none, 99999.0, 99999.0, none, none, 99999.0, none},
         {"Solution to the 'Set Covering Problem' found "},
         {}},
        // The set evaluated last: B and F.
        {"abort",
         3,
         1,
         1,
         "",
         1,
         0,
         {abort_reply},
         {none, 99999.0, none, none, none, 99999.0, none},
         {"Processing interrupted\n"},
         {"Coverage model: round 2"}},
    };
    for (const Case& c : cases)
        check(c, "P" + std::to_string(&c - cases.data()));
}

// A visual run with the log open writes its model section and progress
// report only: the pictures' selections, drawings and the field drawn from
// are no commands of the log.
TEST_F(RelocationRunModes, AVisualRunLogsNoneOfItsPictureSteps)
{
    five_squares();
    for (int type : {1, 2, 3, 5}) {
        SCOPED_TRACE(type);
        shell.abort_flag = 0;
        shell.io_mode = 10;
        parameters(type, type == 1 ? 1 : 3, type == 1 ? "PART" : "MOVE", "LOGGED",
                   type <= 2 ? 1 : distance.disttable_diameter, 0);
        legend_clear();
        const std::string log = logged_run();
        EXPECT_EQ(shell.abort_flag, 0) << report_text();
        EXPECT_GT(mapview.legend_count, 0);
        EXPECT_THAT(log, HasSubstr("# BEGIN MODEL PROGRESS REPORT"));
        for (const char* step : {"MENU BUTTON", "ZYXWVU", "REMOVE FIELDS"})
            EXPECT_THAT(log, Not(HasSubstr(step)));
    }
}

// Nested in a combination round, a relocation in a visual stepwise mode
// makes no pause and draws nothing: the combination draws its own.
TEST_F(RelocationRunModes, ANestedRelocationNeitherPausesNorDraws)
{
    five_squares();
    shell.io_mode = 5;
    ASSERT_TRUE(pictures());
    for (int type : {2, 3, 5}) {
        SCOPED_TRACE(type);
        parameters(type, 5, "MOVE", "NEST", 1, 0);
        legend_clear();
        ui.clear_transcript();
        SiteTable t;
        testdist();
        ASSERT_TRUE(site_table_open(t, {"POP", "MOVE"}, true)) << report_text();
        CentreSet set = centre_set(t, "MOVE", "", "", t.total, 2 * t.total);
        const CentreSet start = set;
        const RelocationOutcome out = type == 2   ? altmax_rounds(t, 2, set, true)
                                      : type == 3 ? alternate_rounds(t, "Best", set, true)
                                                  : hotelling_rounds(t, set, true);
        EXPECT_NE(out.end, RelocationEnd::failed);
        EXPECT_NE(set.capacity, start.capacity); // the rounds did move
        EXPECT_EQ(questions(), 0u);
        EXPECT_EQ(mapview.legend_count, 0);
        EXPECT_FALSE(test::has_temporary_field(workspace));
    }
}

} // namespace
} // namespace qv
