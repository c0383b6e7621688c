// The flow selection criteria: the bounds' scaling, the option groups, the
// bound texts, what OK and Cancel leave, the FLOW section written and
// replayed, and a Full log with LIST and FLOW sections run by the program.
#include "selection/quorcrit.h"
#include "platform/outputpass.h"
#include "selection/sections.h"
#include "selection/state.h"

#include "mapfiles/state.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "selection_fixture.h"

namespace qv {
namespace {

// The towns with flows between them: the largest 250,000, one intrazonal.
class FlowCriteria : public Selection {
protected:
    void SetUp() override
    {
        Selection::SetUp();
        const HeldRewrite trips_as_another_program(workspace.file("TRIPS002.DBF"));
        dbase::TableWriter trips(workspace.file("TRIPS002.DBF"),
                                 {dbase::character_field("ORIG", 10), dbase::character_field("DEST", 10),
                                  dbase::numeric_field("FLOW", 10, 0)});
        const std::tuple<const char*, const char*, double> flows[] = {
            {"A", "B", 250000}, {"B", "C", 1000}, {"C", "C", 500}, {"D", "A", 20}, {"J", "A", 80}};
        for (const auto& [o, d, f] : flows)
            trips.append({std::string(o), std::string(d), f});
        trips.commit();
        const std::string full = test::fixture_log("flow_replay.flg", workspace);
        const std::string view_end = "# END VIEW SECTION\n";
        const std::size_t files = full.find("# MENU BUTTON: file");
        flow_prefix = full.substr(files, full.find(view_end) + view_end.size() - files);
        replay_from_menu(flow_prefix);
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    }
    static QuorcritForm opened()
    {
        QuorcritForm form;
        for (std::size_t i = 0; i <= 10; ++i)
            form.Opt[i] = mapfiles.flow_selection_options_edit[i];
        flowbounds_set(form);
        return form;
    }
    std::string flow_prefix;
};

TEST_F(FlowCriteria, BoundsScaleIntoTheScrollRange)
{
    struct Case {
        float largest;
        std::int32_t upper_max;
        const char* maxval;
        float factor;
    };
    // The range ends at the scale reference as the table holds it, a step
    // of the scroll bar below its end.
    const Case cases[] = {
        {250000, 25001, "250000", 10},
        {32000, 32001, "32000", 1},
        {32001, 3201, "32001", 10},
        {0.19f, 1, "0.19", 1},
        {2.450321e9f, 24504, "2.450321E+09", 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        mapfiles.flow_size_max = c.largest;
        QuorcritForm form = opened();
        EXPECT_EQ(form.Upper.Max, c.upper_max);
        EXPECT_EQ(form.Upper.Value, c.upper_max);
        EXPECT_EQ(form.Lower.Max, c.upper_max);
        EXPECT_EQ(form.Maxval, c.maxval);
        EXPECT_FLOAT_EQ(form.factor(), c.factor);
        EXPECT_EQ(form.SelMin, "0");
        EXPECT_EQ(form.SelMax, c.maxval);
    }
    // A scroll position stands for position times the factor.
    mapfiles.flow_size_max = 250000;
    QuorcritForm form = opened();
    form.Upper_Set(12000);
    EXPECT_EQ(form.SelMax, "120000");
    // The last step of either bar stands for the end of the range.
    mapfiles.flow_size_max = 0.19f;
    QuorcritForm small = opened();
    small.Lower_Set(1);
    EXPECT_EQ(small.SelMin, "0.19");
    EXPECT_EQ(small.SelMax, "0.19");
}

TEST_F(FlowCriteria, PercentagesUntilAnotherOptionIsChosen)
{
    QuorcritForm form = opened();
    form.Opt_Set(10);
    EXPECT_EQ(form.Upper.Max, 1001);
    EXPECT_EQ(form.Maxval, "100.1");
    EXPECT_FLOAT_EQ(form.factor(), 0.1f);
    for (int other : {4, 6, 1}) {
        form.Opt_Set(10);
        ASSERT_TRUE(form.Opt[10]);
        form.Opt_Set(other);
        EXPECT_TRUE(form.Opt[9]) << other;
        EXPECT_FALSE(form.Opt[10]) << other;
    }
    // Intrazonal flows excluded: the summary says so.
    EXPECT_NE(form.Label5.find("Selected flows considered only!"), std::string::npos) << form.Label5;
    EXPECT_NE(form.Label5.find("File(-selection) contains no intrazonal flows"), std::string::npos) << form.Label5;
    form.Opt_Set(3);
    form.Opt_Set(0);
    EXPECT_NE(form.Label5.find("All flows considered"), std::string::npos) << form.Label5;
    EXPECT_NE(form.Label5.find("Total amount of intrazonal flows: 500"), std::string::npos) << form.Label5;
    EXPECT_NE(form.Label5.find("Highest flow total per origin: 250000"), std::string::npos) << form.Label5;
}

// Bounds set in the dialog outlive a choice of the flows counted, clamped to
// the new range; a bound at the end of its range stays at the end. Only a
// change between flow sizes and percentages starts from the whole range.
TEST_F(FlowCriteria, SetBoundsOutliveAChoiceOfTheFlowsCounted)
{
    QuorcritForm percentages = opened();
    percentages.SelMin = "40";
    percentages.SelMin_LostFocus();
    percentages.Opt_Set(10);
    EXPECT_EQ(percentages.SelMin, "0") << "percentages start from the whole range";
    EXPECT_EQ(percentages.SelMax, "100.1");
    percentages.Cancel_Click();

    QuorcritForm form = opened();
    form.SelMin = "40";
    form.SelMin_LostFocus();
    form.Opt_Set(4); // intrazonal flows excluded
    EXPECT_EQ(form.SelMin, "40");
    EXPECT_EQ(form.Lower.Value, 4);
    EXPECT_EQ(form.SelMax, form.Maxval) << "the upper bound stays at the end of the range";
    form.SelMax = "90000";
    form.SelMax_LostFocus();
    form.Opt_Set(3); // included again
    EXPECT_EQ(form.SelMin, "40");
    EXPECT_EQ(form.SelMax, "90000");
    EXPECT_EQ(form.Upper.Value, 9000);
    form.Opt_Set(7); // scaled to the highest origin total: still flow sizes
    EXPECT_EQ(form.SelMin, "40");
    form.OK_Click();
    EXPECT_FLOAT_EQ(mapfiles.flow_selection_options[11], 40);
    EXPECT_FLOAT_EQ(mapfiles.flow_selection_options[12], 90000);
}

TEST_F(FlowCriteria, BoundTextsAndScrollBarsStayInOrder)
{
    QuorcritForm form = opened(); // 25001 positions of 10
    form.SelMin = "5000";
    form.SelMin_LostFocus();
    EXPECT_EQ(form.Lower.Value, 500);
    struct Case {
        const char* typed;
        const char* kept;
        std::int32_t position;
    };
    const Case cases[] = {{"120000", "120000", 12000},
                          {"10", "5000", 500},
                          {"250000", "250000", 25001},
                          {"300000", "250000", 25001},
                          {"150000,4", "150000.4", 15000}};
    for (const Case& c : cases) {
        form.SelMax = c.typed;
        form.SelMax_LostFocus();
        EXPECT_EQ(form.SelMax, c.kept) << c.typed;
        EXPECT_EQ(form.Upper.Value, c.position) << c.typed;
        EXPECT_EQ(form.SelMin, "5000") << c.typed;
    }
    // Dragged below the lower bound, the upper one beeps and stops there.
    form.Upper_Set(100);
    EXPECT_EQ(form.beeps, 1);
    EXPECT_EQ(form.Upper.Value, 500);
    EXPECT_EQ(form.SelMax, "5000");
}

TEST_F(FlowCriteria, OkCommitsCancelLeavesTheCriteriaAndTheirMark)
{
    // OK in percentages of the largest flow.
    ui.queue_form("Quorcrit", [](ModalForm& f) {
        auto& form = static_cast<QuorcritForm&>(f);
        form.Opt_Set(10);
        form.SelMin = "10";
        form.SelMin_LostFocus();
        form.OK_Click();
    });
    shell.io_mode = io::interactive;
    subset2_set();
    const auto o = mapfiles.flow_selection_options;
    EXPECT_EQ(o[10], -1);
    EXPECT_EQ(o[9], 0);
    EXPECT_FLOAT_EQ(o[11], 10);
    EXPECT_FLOAT_EQ(o[12], 100.1f);
    EXPECT_FLOAT_EQ(o[13], 250000);
    EXPECT_TRUE(mapfiles.selection_menu_checked[selection_menu::flow]);
    EXPECT_EQ(ui.events(UiEvent::Kind::message).back().text, "Flow selection criteria activated");

    // Cancel after changes: options, working copy and mark as they were.
    ui.queue_form("Quorcrit", [](ModalForm& f) {
        auto& form = static_cast<QuorcritForm&>(f);
        // The committed bounds were put back on the scroll bars.
        EXPECT_EQ(form.Lower.Value, 100);
        form.Opt_Set(2);
        form.Opt_Set(4);
        form.Cancel_Click();
    });
    subset2_set();
    EXPECT_EQ(mapfiles.flow_selection_options, o);
    EXPECT_TRUE(mapfiles.flow_selection_options_edit[0]);
    EXPECT_FALSE(mapfiles.flow_selection_options_edit[4]);
    EXPECT_TRUE(mapfiles.selection_menu_checked[selection_menu::flow]);
    EXPECT_FLOAT_EQ(mapfiles.intrazonal_flow_total, 500);
}

TEST_F(FlowCriteria, AFlowSectionRoundTripsAndSetsTheReferenceOnReplay)
{
    shell.io_mode = io::logging;
    log_open();
    ui.queue_form("Quorcrit", [](ModalForm& f) {
        auto& form = static_cast<QuorcritForm&>(f);
        form.Opt_Set(1);
        form.Opt_Set(7);
        form.SelMax = "90000";
        form.SelMax_LostFocus();
        form.OK_Click();
    });
    menu_click(menu_position("MainSeleFlow"));
    const std::string log = log_close();
    const std::string body = log.substr(log.find("# BEGIN SUBSET"));
    EXPECT_NE(body.find("     # SCALE BOUNDS TO:\r\n        Highest origin total\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("        To or from selected tripends \r\n"), std::string::npos) << body;
    const auto committed = mapfiles.flow_selection_options;
    EXPECT_FLOAT_EQ(committed[12], 90000);

    shell.current_command = "undo flow file selection";
    undo_subset_run();
    ASSERT_FALSE(mapfiles.selection_menu_checked[selection_menu::flow]);
    replay_from_menu(flow_prefix + body);
    ASSERT_TRUE(project.batch_run_succeeded) << body << report_text();
    EXPECT_EQ(mapfiles.flow_selection_options, committed);
    EXPECT_FLOAT_EQ(mapfiles.flow_selection_options[13], 250000);
    EXPECT_TRUE(mapfiles.selection_menu_checked[selection_menu::flow]);
}

TEST_F(FlowCriteria, TheProgramReplaysListAndFlowSectionsTheSameTwice)
{
    const std::string flow =
        "# BEGIN SUBSET SECTION\n" + key("SUBSET OPTION:", "select objects flow file") + key("SUBSET METHOD:", "FLOW") +
        key("SCALE BOUNDS TO:", "Largest flow") + key("SCALE BOUNDS IN:", "Absolute numbers") +
        key("FLOWS CONSIDERED:", "Between selected tripends") + key("INTRAZONAL FLOWS:", "Excluded") +
        key("SUBSET LOWER BOUND:", "50") + key("SUBSET UPPER BOUND:", "2000") + "# END SUBSET SECTION\n";
    const std::string list =
        "# BEGIN SUBSET SECTION\n" + key("SUBSET OPTION:", origins) + key("SUBSET METHOD:", "LIST") +
        key("SUBSET FIELD:", "POP") + key("NUMBER OF SELECTED OBJECTS:", "2") +
        "     # LIST OF SELECTED OBJECTS:\n        \"12\"\n        \"15\"\n" + "# END SUBSET SECTION\n";
    const std::string log = test::full_log_header + flow_prefix + list + flow;
    std::string reports[2];
    for (std::string& report : reports) {
        ASSERT_EQ(test::replay_program(workspace, "crit.flg", log, {}), 0)
            << test::read_file(workspace.file("run.err"));
        report = test::read_file(workspace.file("crit_run.txt"));
        report = report.substr(report.find("\r\n") + 2);
        report = report.substr(report.find("\r\n") + 2); // the date line differs
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_NE(reports[0].find("2 origin locations selected"), std::string::npos) << reports[0];
}

} // namespace
} // namespace qv
