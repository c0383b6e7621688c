// Location profiles: class shares from one location and the cumulative
// form with its proximity coefficient.
#include "access/locaprof.h"
#include "platform/outputpass.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Covers location profiles from the arithmetic up to the menu. location_classes spreads the
// weights over 40 distance classes as percentages, and freq_distrib turns these into a running
// total and returns the proximity coefficient. The later tests reach the same numbers through the
// dialogs, by queuing callbacks that act as the user before the command starts. Classes count from
// 1 in the arithmetic and from 0 in the charts, so class 6 is chart value 5.
TEST(LocationProfile, ClassesOfD1)
{
    // D1 at x = 2 from O1, O2, O3 at 0, 5, 14 weighing 10, 20, 30; diameter 15.
    DistanceClasses c = location_classes({2, 3, 12}, {10, 20, 30}, 60, 15);
    EXPECT_NEAR(c[6], 16.67, 0.01);
    EXPECT_NEAR(c[8], 33.33, 0.01);
    EXPECT_NEAR(c[32], 50, 0.01);
    ASSERT_TRUE(freq_distrib(c, 60, 60));
    EXPECT_NEAR(c[5], 0, 1e-6);
    EXPECT_NEAR(c[6], 16.67, 0.01);
    EXPECT_NEAR(c[8], 50, 0.01);
    EXPECT_NEAR(c[31], 50, 0.01);
    EXPECT_NEAR(c[32], 100, 0.01);
}

TEST(LocationProfile, EdgesAndUnconnected)
{
    // Distance 0 to class 1, the diameter to class 40, no connection nowhere.
    const DistanceClasses c = location_classes({0, 15, -4}, {1, 1, 1}, 3, 15);
    // The percentages are taken of the given total of 3, which still includes the unconnected
    // object. The two connected ones therefore keep a third each and the sum stops at 66.67.
    EXPECT_NEAR(c[1], 100.0 / 3, 1e-4);
    EXPECT_NEAR(c[40], 100.0 / 3, 1e-4);
    float sum = 0;
    // The sum runs over the whole array, so a share put in some other class would show up.
    for (float v : c)
        sum += v;
    EXPECT_NEAR(sum, 200.0 / 3, 1e-4);
    // A diameter of 0 leaves no class width to divide by, so everything falls into class 1.
    EXPECT_FLOAT_EQ(location_classes({5}, {1}, 1, 0)[1], 100); // diameter 0
}

TEST(LocationProfile, ProximityCoefficient)
{
    struct Case {
        const char* name;
        std::size_t class_of_all; // every percent in this class
        double total;
        float capacity;
        float coefficient;
    };
    // The coefficient behaves as the mean of the 40 cumulative percentages: all in class 1 gives
    // 100, all in class 40 gives 100 / 40 = 2.5. A capacity below the total changes nothing here,
    // while one above it makes the result negative.
    const Case cases[] = {
        {"all near, capacity below the total", 1, 100, 50, 100},
        {"all near, capacity equal to the total", 1, 100, 100, 100},
        {"all in the last class, capacity equal", 40, 100, 100, 2.5},
        {"capacity above the total", 1, 100, 200, -50},
    };
    for (const Case& c : cases) {
        // The classes are rebuilt for each case because freq_distrib overwrites them with their
        // running totals.
        DistanceClasses classes{};
        classes[c.class_of_all] = 100;
        const std::optional<float> k = freq_distrib(classes, c.total, c.capacity);
        // The result is optional, so it must be known to hold a value before it is read below.
        ASSERT_TRUE(k) << c.name;
        EXPECT_NEAR(*k, c.coefficient, 1e-4) << c.name;
    }
    DistanceClasses classes{};
    EXPECT_FALSE(freq_distrib(classes, 0, 10)) << "a total of 0 is refused";
    EXPECT_FALSE(freq_distrib(classes, 10, 0)) << "a capacity of 0 is refused";
}

} // namespace
} // namespace qv

#include "access/catprof.h"
#include "access/frame.h"
#include "project/logwriter.h"
#include "access/quoraccanalysis.h"
#include "fixture.h"
#include "models/models.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/statusbar.h"

#include <gmock/gmock.h>

namespace qv {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Runs the profile dialogs on the three-by-three line project. The callbacks are queued first and
// run when the program opens the dialog of that name, so they must all be in place before the
// command starts.
class LocationProfiles : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::line_project(workspace);
        // Writes ORIG.DBF again with DEMAND in place of W. The places do not move, so the distance
        // table from line_project still fits.
        test::place_table(workspace.file("ORIG.DBF"), test::origins3, "DEMAND");
    }
    // The accessibility dialog with DEMAND as the weight.
    void weigh_by_demand()
    {
        ui.queue_form("QuorAccAnalysis", [](ModalForm& base) {
            // The cast is unchecked; it holds because the callback is queued under this form's
            // name. Setting the text does not run the handler, so Combo1_Click is called before
            // OK.
            auto& f = static_cast<QuorAccAnalysisForm&>(base);
            f["Combo1_0"].text = "DEMAND";
            f.Combo1_Click(0);
            f.OK_Click();
        });
    }
    static QuorLPselForm& selection(ModalForm& base) { return static_cast<QuorLPselForm&>(base); }
    static QuorlocprofForm& display(ModalForm& base) { return static_cast<QuorlocprofForm&>(base); }
};

// D1 lies 2, 3 and 12 from the origins. A class is 15 / 40 = 0.375 wide and includes its upper
// end, so these fall into classes 6, 8 and 32. The weights 10, 20 and 30 out of 60 give the
// percentages.
std::vector<double> shares_of_d1()
{
    std::vector<double> v(40, 0);
    v[5] = 100.0 / 6;
    v[7] = 100.0 / 3;
    v[31] = 50;
    return v;
}

TEST_F(LocationProfiles, TheMenuCommandProfilesObjectAfterObjectUntilDone)
{
    weigh_by_demand();
    std::vector<std::string> attributes, objects, messages;
    std::string file_label;
    // One callback serves the whole selection dialog. An accepted OK opens the profile window
    // before it returns, so the two Quorlocprof callbacks queued below run inside the second and
    // third valid steps of this one.
    ui.queue_form("QuorLPsel", [&](ModalForm& base) {
        QuorLPselForm& f = selection(base);
        file_label = f.Label1;
        attributes = f.CBXselattr.items;
        objects = f.CBXselobj.items;
        EXPECT_EQ(f.CBXselobj.text, undefined_object);
        // The placeholder text is still selected, so this OK must be refused with the first
        // message.
        f.CbOK_Click();
        f.CBXselobj.text = "d1"; // the comparison is exact
        f.CbOK_Click();
        EXPECT_TRUE(f.is_open());
        // The list index is left alone here, so the object has to be found by its text. D3 below
        // is set the way a choice from the list would be.
        f.CBXselobj.text = "D1"; // typed, not chosen
        f.CbOK_Click();
        EXPECT_EQ(f.object_number, 1);
        EXPECT_TRUE(f.is_open()) << "Next returns to the selection";
        f.CBXselobj.list_index = 2;
        f.CBXselobj.text = "D3";
        f.CbOK_Click();
        EXPECT_EQ(f.object_number, 3);
    });
    QuorlocprofForm first, last;
    ui.queue_form("Quorlocprof", [&](ModalForm& base) {
        // The form is copied before the click that ends its window, so that its labels and charts
        // can be checked after the command.
        first = display(base);
        display(base).CBnext_Click();
    });
    ui.queue_form("Quorlocprof", [&](ModalForm& base) {
        last = display(base);
        display(base).CBdone_Click();
    });
    // The log must be open before the command runs, as the section is written along the way;
    // log_close returns the text.
    log_open();
    menu_click(menu_position("MainGraphs", 2));
    const std::string log = log_close();
    for (const UiEvent& e : ui.events(UiEvent::Kind::message))
        messages.push_back(e.text);

    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_FALSE(ui.forms_pending());
    EXPECT_EQ(file_label, "Destination File: DEST.DBF");
    EXPECT_THAT(attributes, ElementsAre("LABEL", "X", "Y", "CAP"));
    EXPECT_THAT(objects, ElementsAre("D1", "D2", "D3"));
    // An exact list also proves that the accepted choices raised no message.
    EXPECT_THAT(messages, ElementsAre("Select an object first", "Unknown object: d1"));

    EXPECT_EQ(first.Label1[0], "Location Profile for \"D1\". Profile number 1 out of 3");
    EXPECT_EQ(first.Label1[5], "Index 100 = 60 (summed DEMAND).  Distance impedance ranges from 0 to 15");
    EXPECT_EQ(first.axis_title1, "DEMAND");
    EXPECT_EQ(first.axis_title2, "CUMULATIVE DEMAND");
    EXPECT_THAT(first.MSChart1, test::ValuesNear(shares_of_d1(), 1e-3));
    std::vector<double> cumulative(40, 0);
    // The running total steps up where a class has a share: 16.67 from index 5, 50 from index 7
    // and 100 from index 31.
    for (std::size_t k = 5; k < 40; ++k)
        cumulative[k] = k < 7 ? 100.0 / 6 : k < 31 ? 50 : 100;
    EXPECT_THAT(first.MSChart2, test::ValuesNear(cumulative, 1e-3));
    // D3 at x = 15: O3 at 1 (class 3), O2 at 10 (27), O1 at 15 (40).
    EXPECT_EQ(last.Label1[0], "Location Profile for \"D3\". Profile number 3 out of 3");
    // The shares are 30, 20 and 10 out of 60, so the nearest origin brings half of the total.
    EXPECT_NEAR(last.MSChart1[2], 50, 1e-3);
    EXPECT_NEAR(last.MSChart1[26], 100.0 / 3, 1e-3);
    EXPECT_NEAR(last.MSChart1[39], 100.0 / 6, 1e-3);
    EXPECT_NEAR(last.MSChart2[39], 100, 1e-3);
    EXPECT_TRUE(model.graph_done_flag);
    EXPECT_FALSE(tables.dbf.recordset) << "Done releases the table";

    EXPECT_THAT(log, HasSubstr("# BEGIN MODEL SECTION"));
    EXPECT_THAT(log, HasSubstr("     # MODEL OPTION:\r\n        location profiles (individual)\r\n"));
    EXPECT_THAT(log, HasSubstr("     # WEIGHT FIELD NAME:\r\n        DEMAND"));
}

TEST_F(LocationProfiles, CountedProfilesNullObjectsAndCancel)
{
    // The profiled table's labels: the second record is Null, and its
    // place in the list is still its record number.
    const HeldRewrite w_as_another_program(workspace.file("DEST.DBF"));
    // Replaces DEST.DBF with labels and X alone. The distances come from the airline table written
    // in SetUp, so they are unaffected.
    dbase::TableWriter w(workspace.file("DEST.DBF"),
                         {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 10, 3)});
    w.append({std::string("D1"), 2.0});
    w.append({dbase::Value{}, 6.0});
    w.append({std::string("D3"), 15.0});
    w.commit();
    // OK without choosing a field keeps the count as the weight: each origin counts 1, which is
    // why index 100 stands for 3 below.
    ui.queue_form("QuorAccAnalysis", [](ModalForm& base) { static_cast<QuorAccAnalysisForm&>(base).OK_Click(); });
    std::vector<std::string> objects;
    ui.queue_form("QuorLPsel", [&](ModalForm& base) {
        QuorLPselForm& f = selection(base);
        objects = f.CBXselobj.items;
        f.CBXselobj.text = "[Null]";
        f.CbOK_Click();
        // If the Null label were skipped in the list, D3 would take number 2 and the profile would
        // read the wrong column.
        EXPECT_EQ(f.object_number, 2);
        // This runs after Next has closed the profile, so Cancel ends a command that has already
        // shown something; the flags below must still report a cancel.
        f.CbCancel_Click();
    });
    QuorlocprofForm shown;
    ui.queue_form("Quorlocprof", [&](ModalForm& base) {
        shown = display(base);
        display(base).CBnext_Click();
    });
    menu_click(menu_position("MainGraphs", 2));
    EXPECT_THAT(objects, ElementsAre("D1", "[Null]", "D3"));
    EXPECT_EQ(shown.Label1[0], "Location Profile for \"[Null]\". Profile number 2 out of 3");
    EXPECT_EQ(shown.Label1[5], "Index 100 = 3 (summed Frequency).  Distance impedance ranges from 0 to 15");
    EXPECT_EQ(shown.axis_title1, "FREQUENCY");
    // D2 at x = 6: O2 at 1 (class 3), O1 at 6 (16), O3 at 8 (22).
    EXPECT_NEAR(shown.MSChart1[2] + shown.MSChart1[15] + shown.MSChart1[21], 100, 1e-3);
    EXPECT_EQ(shell.abort_flag, -1) << "Cancel";
    EXPECT_FALSE(model.graph_done_flag);
    EXPECT_FALSE(tables.dbf.recordset) << "the executor releases the table after Cancel";
}

TEST_F(LocationProfiles, RowsOrientationUnitsAndRefusals)
{
    // The origins profiled (rows), with the table's unit in the index line.
    shell.current_command = caption2command(std::string_view("&Location Profiles (Individual)"));
    // The defaults come first because the lines below replace some of them. This test calls the
    // executor directly, so it has to supply what the accessibility dialog would have stored.
    models_defaults();
    distance.disttable_base_path = workspace.file("DIST");
    distance.disttable_extension = ".011";
    distance.disttable_impunit = "km";
    model.target_table_path = mapfiles.origin_file_path;
    model.providers_travel_flag = -1;
    model.run_row_count = 3;
    model.run_col_count = 3;
    // Element 0 is a filler, as the weights count from 1. D1, D2 and D3 weigh 1, 1 and 2, and
    // total_weight below has to match their sum of 4.
    model.loc_array_a = location_column({0, 1, 1, 2});
    model.total_weight = 4;
    tables.model_origin_field = "W";
    QuorlocprofForm shown;
    std::string label;
    ui.queue_form("QuorLPsel", [&](ModalForm& base) {
        QuorLPselForm& f = selection(base);
        label = f.Label1;
        f.CBXselattr_Click(0);
        f.CBXselobj.list_index = 1;
        f.CBXselobj.text = "O2";
        f.CbOK_Click();
    });
    ui.queue_form("Quorlocprof", [&](ModalForm& base) {
        shown = display(base);
        display(base).CBdone_Click();
    });
    locaprof_effe();
    EXPECT_EQ(label, "Origin File: ORIG.DBF");
    EXPECT_EQ(shown.Label1[0], "Location Profile for  2 of (3) - O2  based on W");
    EXPECT_EQ(shown.Label1[5], "Index 100 = 4 (summed W).  Distance impedance ranges from 0 to 15 km");
    // O2 at x = 5: D2 at 1 (class 3, weight 1), D1 at 3 (8, 1), D3 at 10 (27, 2).
    EXPECT_NEAR(shown.MSChart1[2], 25, 1e-3);
    // D1 is 3 away and 3 / 0.375 is exactly 8, so it belongs to class 8, not 9. Its weight of 1
    // out of 4 gives 25.
    EXPECT_NEAR(shown.MSChart1[7], 25, 1e-3);
    EXPECT_NEAR(shown.MSChart1[26], 50, 1e-3);

    // Weights adding up to 0 show nothing.
    model.total_weight = 0;
    locaprof_effe();
    EXPECT_THAT(ui.events(UiEvent::Kind::message).back().text, HasSubstr("add up to 0"));
    // The two dialogs are those of the first call, so the refused call opened none.
    EXPECT_EQ(ui.events(UiEvent::Kind::form).size(), 2U);
    // That refusal is no command: a log being written keeps nothing of its
    // section, though it keeps the section of a command that ran.
    log_open();
    {
        // The section lasts as long as this object, so the inner braces close it before the next
        // section starts and before the log is read.
        const LogSection section("MODEL");
        locaprof_effe();
    }
    EXPECT_EQ(shell.abort_flag, 0);
    {
        const LogSection section("SUBSET");
    }
    const std::string log = log_close();
    EXPECT_EQ(log.find("MODEL SECTION"), std::string::npos) << log;
    EXPECT_NE(log.find("# BEGIN SUBSET SECTION"), std::string::npos) << log;
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The opened files, their airline table and a location profiles section
// weighed by DEMAND.
void profile_tables(const test::TempFolder& folder)
{
    // Writes just the two place tables and leaves the project state alone. Nothing is active until
    // the replay sets it.
    test::place_table(folder.file("ORIGS001.DBF"), test::origins3, "DEMAND");
    test::place_table(folder.file("DESTS001.DBF"), test::destinations3, "CAP");
}

// Without a display the replay opens no window, says so in its report and
// goes on to the end as a success.
TEST(LocationProfileReplay, AnUnattendedRunShowsNoWindowAndSaysSo)
{
    test::TempFolder folder;
    profile_tables(folder);
    const std::string log = test::fixture_log("locaprof_replay.flg", folder);
    // The report checked below takes its name from the log: profiles.flg leads to
    // profiles_run.txt.
    EXPECT_EQ(test::replay_program(folder, "profiles.flg", log), 0) << test::read_file(folder.file("run.err"));
    const std::string report = test::read_file(folder.file("profiles_run.txt"));
    EXPECT_THAT(report, HasSubstr("without a display this run shows none")) << report;
}

// Derives from ProgramTest directly, so the line project of LocationProfiles is not set up and
// cannot stand in for what the replay has to load.
class LocationProfileMenuReplay : public test::ProgramTest {};

// A replay started from the menu shows the profiles of the section's weight.
TEST_F(LocationProfileMenuReplay, TheReplayedSectionShowsItsWeightedProfiles)
{
    profile_tables(workspace);
    const std::string log = test::fixture_log("locaprof_replay.flg", workspace);
    // No callback is queued for the accessibility dialog, since the weight has to come from the
    // replayed section.
    ui.queue_form("QuorLPsel", [](ModalForm& base) {
        auto& f = static_cast<QuorLPselForm&>(base);
        f.CBXselobj.text = "D1";
        f.CbOK_Click();
    });
    QuorlocprofForm shown;
    ui.queue_form("Quorlocprof", [&](ModalForm& base) {
        shown = static_cast<QuorlocprofForm&>(base);
        static_cast<QuorlocprofForm&>(base).CBdone_Click();
    });
    // The replay starts at the first menu button entry, leaving out what precedes it. The marker
    // must be in the log, because substr throws when find returns npos.
    replay_from_menu(log.substr(log.find("# MENU BUTTON")));
    // Nothing left in the queue means that both dialogs really opened; otherwise the report is
    // printed to explain why.
    EXPECT_FALSE(ui.forms_pending()) << report_text();
    // The replayed table was made in kilometres.
    EXPECT_EQ(shown.Label1[5], "Index 100 = 60 (summed DEMAND).  Distance impedance ranges from 0 to 15 Kilometers");
    // The same shares as in the menu test, so replaying a section and choosing by hand must agree.
    EXPECT_THAT(shown.MSChart1, test::ValuesNear(shares_of_d1(), 1e-3));
}

} // namespace
} // namespace qv
