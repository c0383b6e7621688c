// The accessibility parameter dialog: its layout per command, the slots,
// the direction options, Cancel and the validators' refusals and stores.
#include "access/quoraccanalysis.h"
#include "access/state.h"
#include "models/models.h"
#include "shell/numtext.h"
#include "fixture.h"

#include <gmock/gmock.h>

namespace qv {
namespace {

// Lays out the accessibility dialog for one command, drives its controls the way a user would, and
// checks both what the dialog shows and what it stores. The dialog writes its results into shared
// program state such as model, tables, accessibility and shell, so tests read those globals after
// a click. A test first opens a form for a caption, then picks fields or ticks boxes, and presses
// OK or Cancel last. The messages and questions raised on the way are read back from ui.
class AccessDialog : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, then the small project goes into the workspace: three
        // origins whose W sums to 60 and three destinations whose CAP sums to 50. The expected
        // sums and limits below rest on these numbers.
        ProgramTest::SetUp();
        test::line_project(workspace);
    }
    // The dialog laid out for `caption` as access_init leaves it.
    void open(QuorAccAnalysisForm& f, const char* caption)
    {
        // The caption reaches the layout through current_command alone, so it must be set before
        // access_prepare. Clearing abort_flag and restoring the model defaults keeps a form opened
        // earlier in the same test from influencing this one.
        shell.current_command = caption2command(std::string_view(caption));
        shell.abort_flag = 0;
        models_defaults();
        access_prepare(f);
    }
    std::string last_message()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        // Calling back() on an empty list would be undefined, so a placeholder stands in and also
        // shows up readably in a failed match.
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
    // Messages pile up while one test runs through several dialogs, so callers compare the count
    // before and after a click instead of expecting zero.
    std::size_t message_count() { return ui.events(UiEvent::Kind::message).size(); }
    static void pick(QuorAccAnalysisForm& f, int slot, const std::string& field)
    {
        // The field name goes into the box before the click, because the handler is given just the
        // slot number and has to find the choice in the control.
        f[control_name("Combo1", slot)].text = field;
        f.Combo1_Click(slot);
    }
};

// Slots: r required, o on, f off, - frame disabled. Parameters (maximum
// distance, capacity): r required, o optional, n no, - frame disabled.
// Pareto: p enabled.
TEST_F(AccessDialog, EachCommandIsLaidOutWithItsSlotsAndParameters)
{
    struct Row {
        const char* caption;
        // One character per slot, 0 to 3. "r-r-" means slots 0 and 2 are required and the frames
        // of slots 1 and 3 are disabled.
        const char* slots;
        // Position 0 is the maximum distance, 1 the capacity and 2 the Pareto option, so "rn-"
        // demands a distance, takes no capacity and leaves Pareto disabled.
        const char* parameters;
        const char* frame1;
    } rows[] = {
        {"&Regular Proximity Count", "r---", "rn-", "Calculate Proximity Counts for "},
        {"&Proximity Count in Competition", "r-r-", "on-", "Calculate Proximity Counts in Competition for "},
        {"&Regular Threshold Distance", "r---", "nr-", "Calculate Threshold Distances for "},
        {"Pro&ximity Coefficient in Competition", "r-r-", "oo-",
         "Calculate Proximity Coefficients in Competition for "},
        {"&Average Distance in Competition", "r-r-", "---", "Calculate Average Distance in Competition for "},
        {"&Worst Case Distance in Competition", "r-r-", "---", "Calculate Worst Case Distances in Competition for "},
        {"&Average Threshold Distance", "r---", "nr-", "Calculate Average Distances for "},
        {"&Threshold Distance in Competition", "r-r-", "nr-", "Calculate Threshold Distances in Competition for "},
        {"Proximity &Coefficients", "r---", "rr-", "Calculate Proximity Coefficients for "},
        {"&Regular Catchment Areas", "oo--", "on-", "Calculate Catchment Areas focusing on "},
        {"Catchment Areas with Linear &Optimization", "rr--", "---", "Allocate Optimized Catchment Areas focusing on "},
        {"&Lowest Mean Trip Cost Alternate ", "rrrf", "---", "Calculate Alternate Catchment Parameters for "},
        {"&Lowest Worst Case Cost Alternate ", "rrrf", "---", "Calculate Alternate Catchment Parameters for "},
        {"&Location Profiles (Individual)", "r---", "---", "Display Location Profiles for "},
        {"Trip &End Ranking", "-o--", "---", "Rank Trip Ends for "},
        {"&Pareto Cover Set", "r---", "rnp", "Determine Pareto Cover Set for "},
        {"Second Best Catchment &Distance", "rr--", "on-", "Calculate Second Best Catchment Distance focusing on "},
        {"Second Best Catchment &Statistics", "rrrr", "on-", "Calculate Second Best Catchment Statistics focusing on "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption);
        QuorAccAnalysisForm f;
        open(f, row.caption);
        EXPECT_EQ(f["Frame1"].text, row.frame1);
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const char s = row.slots[k];
            const FormControl& box = f[control_name("Check2", k)];
            EXPECT_EQ(f[control_name("Frame2", k)].enabled, s != '-');
            // A required slot is ticked and locked, an optional one starts ticked but can be
            // cleared, and an off one starts clear but can be ticked. The field list is live
            // exactly when the box is ticked.
            EXPECT_EQ(box.value, s == 'r' || s == 'o');
            EXPECT_EQ(box.enabled, s == 'o' || s == 'f');
            EXPECT_EQ(f[control_name("Combo1", k)].enabled, s == 'r' || s == 'o');
            if (s == 'f') {
                EXPECT_EQ(f[control_name("LBInfo1", k)].text, "Inactive");
            }
        }
        // The frame is shared by both parameters, so it is disabled only when neither is in use,
        // as with "---".
        EXPECT_EQ(f["Frame3"].enabled, row.parameters[0] != '-' || row.parameters[1] != '-');
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k == 0 ? "maximum distance" : "capacity");
            const char p = row.parameters[k];
            const FormControl& box = f[control_name("Check1", k)];
            const FormControl& value = f[k == 0 ? "Text1_3" : "Text2_3"];
            // Unlike an optional slot, an optional parameter starts unticked. For "on-" the
            // distance box can be ticked but its value shows "-" and is disabled, while a required
            // value shows "?" and waits for input.
            EXPECT_EQ(box.value, p == 'r');
            EXPECT_EQ(box.enabled, p == 'o');
            EXPECT_EQ(value.text, p == 'r' ? "?" : "-");
            EXPECT_EQ(value.enabled, p == 'r');
            EXPECT_EQ(f[control_name("Label1", k)].enabled, p == 'r' || p == 'o');
        }
        EXPECT_EQ(f["Frame4"].enabled, row.parameters[2] == 'p');
        EXPECT_EQ(f["ChkPareto"].enabled, row.parameters[2] == 'p');
        EXPECT_FALSE(f["ChkPareto"].value);
    }
}

// Follows one dialog through the default direction, two field picks, a slot switched off and on,
// and finally the opposite direction. The steps build on each other, so their order matters.
TEST_F(AccessDialog, TheDirectionsSetTheRolesAndRefillTheSlots)
{
    QuorAccAnalysisForm f;
    open(f, "&Regular Catchment Areas");
    EXPECT_EQ(f["Option2_0"].text, "Destinations from DEST.DBF");
    EXPECT_EQ(f["Option2_1"].text, "Origins from ORIG.DBF");
    EXPECT_THAT(f["Option2_0"].hint, testing::HasSubstr("DEST.DBF with 3 objects"));
    EXPECT_TRUE(f["Option2_0"].value);
    EXPECT_EQ(f["Frame2_0"].text, "Weight variable per Origin");
    EXPECT_EQ(f["Frame2_1"].text, "Capacity variable per Destination");
    EXPECT_EQ(f["Combo1_0"].text, "[Count]");
    // With "[Count]" the three origins weigh 1 apiece, hence the sum of 3.
    EXPECT_EQ(f["LBInfo1_0"].text, "Frequency Count; all values are 1. Sum: 3");
    // Slot 0 offers the origin fields plus "[Count]", and slot 1 the destination fields without
    // it, so a capacity always needs a real field.
    EXPECT_THAT(f["Combo1_0"].items, testing::ElementsAre("X", "Y", "W", "[Count]"));
    EXPECT_THAT(f["Combo1_1"].items, testing::ElementsAre("LABEL", "X", "Y", "CAP"));
    EXPECT_EQ(tables.field_source_file, mapfiles.origin_file_path);
    EXPECT_EQ(model.target_table_path, mapfiles.destination_file_path);

    pick(f, 0, "W");
    EXPECT_EQ(f["LBInfo1_0"].text, "10<= Value <=30. Sum: 60");
    // The pick also stores the sum behind the label: W runs from 10 to 30 and adds up to 60.
    EXPECT_EQ(model.total_weight, 60);
    pick(f, 1, "CAP");
    EXPECT_EQ(f["LBInfo1_1"].text, "Value Range: 10-25. Sum: 50");
    EXPECT_EQ(accessibility.total_capacity, 50);
    EXPECT_EQ(tables.model_destination_field, "CAP");

    // Switching the slot off and on brings its text back and keeps the field.
    f.set_value("Check2_1", false);
    EXPECT_EQ(f["LBInfo1_1"].text, "Inactive");
    EXPECT_FALSE(f["Combo1_1"].enabled);
    f.set_value("Check2_1", true);
    EXPECT_EQ(f["LBInfo1_1"].text, "Value Range: 10-25. Sum: 50");
    EXPECT_EQ(tables.model_destination_field, "CAP");

    // The other direction exchanges the tables and counts and drops the picks.
    mapfiles.destination_count = 3;
    f.set_value("Option2_1", true);
    // The two options exclude each other: setting one clears the other.
    EXPECT_FALSE(f["Option2_0"].value);
    EXPECT_EQ(tables.field_source_file, mapfiles.destination_file_path);
    EXPECT_EQ(model.target_table_path, mapfiles.origin_file_path);
    EXPECT_EQ(f["Frame2_0"].text, "Weight variable per Destination");
    EXPECT_EQ(f["Frame2_1"].text, "Capacity variable per Origin");
    EXPECT_EQ(f["Combo1_0"].text, "[Count]");
    EXPECT_EQ(f["LBInfo1_1"].text, "No Information");
    EXPECT_FALSE(f.chosen(1));
    // With two separate files the exchange shows in the table paths, and the flag stays 0. The
    // single-file test below expects -1 instead.
    EXPECT_EQ(model.providers_travel_flag, 0);
}

TEST_F(AccessDialog, OneFileWithoutABidirectionalTableLeavesNoDirectionChosen)
{
    mapfiles.destination_file_path = mapfiles.origin_file_path;
    // The first pair has no bidirectional table, so the direction options are disabled and unset.
    // The second has one, marked by -1, and the first direction is preselected.
    for (const auto& [bidirectional, enabled] : {std::pair{0, false}, std::pair{-1, true}}) {
        distance.disttable_bidirectional = static_cast<std::int16_t>(bidirectional);
        QuorAccAnalysisForm f;
        open(f, "&Regular Proximity Count");
        EXPECT_EQ(f["Option2_0"].text, "Clients travelling towards Service Locations");
        EXPECT_EQ(f["Option2_0"].value, enabled);
        EXPECT_EQ(f["Option2_0"].enabled, enabled);
        EXPECT_EQ(f["Frame2_0"].text, "Weight variable per Origin/Destination");
        if (enabled) {
            f.set_value("Option2_1", true);
            // Both roles come from the same file here, so the paths cannot tell the directions
            // apart and the flag carries the choice.
            EXPECT_EQ(model.providers_travel_flag, -1);
        }
    }
}

TEST_F(AccessDialog, CountOver25ClientsAndTheCapacityTooltip)
{
    std::vector<test::Place> many;
    for (int k = 1; k <= 25; ++k)
        many.push_back({"C" + std::to_string(k), double(k), 1});
    // Replaces the three origins from SetUp with 25 clients of weight 1, while the destinations
    // stay the usual three.
    test::line_project(workspace, many, test::destinations3);
    QuorAccAnalysisForm f;
    open(f, "&Regular Threshold Distance");
    EXPECT_EQ(f["LBInfo1_0"].text, "Frequency Count; all values are 1. Sum: 25");
    // Clicking the unchanged slot again must rebuild the sum, not add to it: it stays 25 and does
    // not become 50.
    f.Combo1_Click(0);
    EXPECT_EQ(f["LBInfo1_0"].text, "Frequency Count; all values are 1. Sum: 25");
    EXPECT_EQ(f["Text1_0"].text, "1");
    EXPECT_EQ(model.total_weight, 25);
    EXPECT_EQ(f["Label1_1"].text, "Threshold Distance Capacity");
    // The upper limit follows the total weight, so 25 clients counted as 1 allow a capacity of up
    // to 25.
    EXPECT_EQ(f["Text2_3"].hint, "1 <= Threshold Distance Capacity <= 25");
    // Entries are counted from 1, so client 25 needs an array of at least 26. If it is shorter,
    // the 0 fails the comparison instead of reading past the end.
    EXPECT_EQ(model.loc_array_a.size() > 25 ? std::get<double>(model.loc_array_a[25]) : 0, 1);
}

// One OK of a freshly laid out dialog: the message it showed ("" for none)
// and whether it closed.
struct OkCase {
    const char* caption;
    const char* maximum;  // typed into the maximum distance box after ticking it; nullptr leaves it
    const char* capacity; // typed into the capacity box after ticking it; nullptr leaves it
    const char* message;  // a part of the refusal, "" when accepted
    // Which of the two is compared depends on whether capacity is given. Refused cases carry 0
    // here, and it is not looked at.
    float stored;         // maximum_distance or threshold_capacity stored when accepted
};

TEST_F(AccessDialog, TheValidatorsRefuseOrStore)
{
    // Both ends of a range are accepted: 1 and 15 pass for the distance, .999 and 15.001 do not. A
    // decimal comma works, so "8,5" stores 8.5. An empty text, a word or a question mark anywhere,
    // as in "1?0", counts as missing input, not as out of range. Leaving the optional distance
    // unticked stores 16.5, above the largest value that can be typed. The capacity may reach 60,
    // the sum of W, so 61 is refused.
    const OkCase cases[] = {
        {"&Regular Catchment Areas", "1", nullptr, "", 1},
        {"&Regular Catchment Areas", "15", nullptr, "", 15},
        {"&Regular Catchment Areas", "8,5", nullptr, "", 8.5f},
        {"&Regular Catchment Areas", "15.001", nullptr, "Value out of range:\r\n\r\nPlease re-enter Maximum Distance.",
         0},
        {"&Regular Catchment Areas", ".999", nullptr, "Value out of range:", 0},
        {"&Regular Catchment Areas", "8?", nullptr,
         "Insufficient information:\r\n\r\nPlease enter Maximum Distance (or uncheck box).", 0},
        {"&Regular Catchment Areas", "", nullptr, "Please enter Maximum Distance (or uncheck box).", 0},
        {"&Regular Catchment Areas", "eight", nullptr, "Insufficient information:", 0},
        {"&Regular Catchment Areas", nullptr, nullptr, "", 16.5f},
        {"&Regular Proximity Count", "?", nullptr, "Please enter Maximum Distance.", 0},
        {"&Proximity Count in Competition", nullptr, nullptr, "Please select Competition Distance variable.", 0},
        {"&Regular Threshold Distance", nullptr, "0.5",
         "Value out of range:\r\n\r\nPlease re-enter Threshold Capacity.", 0},
        {"&Regular Threshold Distance", nullptr, "1", "", 1},
        {"&Regular Threshold Distance", nullptr, "60", "", 60},
        {"&Regular Threshold Distance", nullptr, "60.01", "Please re-enter Threshold Capacity.", 0},
        {"&Regular Threshold Distance", nullptr, "1?0", "Please enter Threshold Capacity.", 0},
        {"Proximity &Coefficients", "5", "61", "Please re-enter Proximity Coefficient Capacity.", 0},
    };
    for (const OkCase& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " / " + (c.maximum ? c.maximum : "-") + " / " +
                     (c.capacity ? c.capacity : "-"));
        QuorAccAnalysisForm f;
        open(f, c.caption);
        // Picking W sets the total weight to 60, which is the upper limit the capacity cases test
        // against.
        pick(f, 0, "W");
        // Of the commands listed, this one alone has slot 1 in use. The competition slot of the
        // proximity count is deliberately left unpicked, since its case expects the refusal for
        // that.
        const bool catchment = std::string(c.caption) == "&Regular Catchment Areas";
        if (catchment)
            pick(f, 1, "CAP");
        if (c.maximum) {
            // The optional value box is disabled and shows "-" until its check box is ticked, so
            // the tick comes before the text.
            f.set_value("Check1_0", true);
            f["Text1_3"].text = c.maximum;
        }
        if (c.capacity) {
            f.set_value("Check1_1", true);
            f["Text2_3"].text = c.capacity;
        }
        const std::size_t before = message_count();
        // Starts from the aborted state, so that a 0 afterwards proves an accepted OK cleared it,
        // and a remaining -1 proves a refusal left it alone.
        shell.abort_flag = -1;
        f.OK_Click();
        if (*c.message) {
            EXPECT_THAT(last_message(), testing::HasSubstr(c.message));
            // A refusal keeps the dialog open for another try, and the stored values are not
            // checked for it.
            EXPECT_TRUE(f.is_open());
            EXPECT_EQ(shell.abort_flag, -1);
            continue;
        }
        EXPECT_EQ(message_count(), before) << last_message();
        EXPECT_FALSE(f.is_open());
        EXPECT_EQ(shell.abort_flag, 0);
        EXPECT_FLOAT_EQ(c.capacity ? model.threshold_capacity : model.maximum_distance, c.stored);
    }
}

// Clearing the optional capacity slot must not block OK. The three centres then get a capacity
// near the largest float, which acts as no limit, and the clients keep their count weights of 1.
TEST_F(AccessDialog, CatchmentWithTheCapacitySlotOffGivesEveryCentreNoLimit)
{
    QuorAccAnalysisForm f;
    open(f, "&Regular Catchment Areas");
    f.set_value("Check2_1", false);
    f.OK_Click();
    ASSERT_FALSE(f.is_open());
    for (int c = 1; c <= 3; ++c)
        EXPECT_FLOAT_EQ(static_cast<float>(std::get<double>(model.loc_array_c[static_cast<std::size_t>(c)])),
                        3.402823E+38f);
    // The weights of "[Count]".
    EXPECT_EQ(std::get<double>(model.loc_array_a[3]), 1);
}

TEST_F(AccessDialog, UnbalancedOptimisationAsksAndCancelKeepsTheDialog)
{
    QuorAccAnalysisForm f;
    open(f, "Catchment Areas with Linear &Optimization");
    pick(f, 0, "W");
    pick(f, 1, "CAP");
    // Overrides the sums the two picks have just stored, 60 and 50, to create a shortage of 100 -
    // 80 = 20 units of capacity.
    model.total_weight = 100;
    accessibility.total_capacity = 80;
    // The reply has to be queued before the click, because OK_Click asks its question before it
    // returns.
    ui.queue_reply(reply::cancel);
    f.OK_Click();
    const auto questions = ui.events(UiEvent::Kind::question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_THAT(questions[0].text, testing::HasSubstr("Total demand and capacity do not match"));
    EXPECT_THAT(questions[0].text,
                testing::HasSubstr("External capacity of 20 units will be added to balance the book."));
    EXPECT_EQ(questions[0].title, "Quorvan Confirmation Query");
    // Cancelling the question returns to the dialog, which lets the same form be confirmed again
    // below.
    EXPECT_TRUE(f.is_open());
    // Now the surplus lies on the capacity side: 92.5 - 80 = 12.5, so external demand is announced
    // instead.
    model.total_weight = 80;
    accessibility.total_capacity = 92.5;
    ui.queue_reply(reply::ok);
    f.OK_Click();
    EXPECT_THAT(ui.events(UiEvent::Kind::question).back().text,
                testing::HasSubstr("External demand of 12.5 units will be added"));
    EXPECT_FALSE(f.is_open());
    // This command has its distance box disabled, so the 15 was not typed by anyone. It differs
    // from the 16.5 that an unticked box gives for regular catchment areas.
    EXPECT_EQ(model.maximum_distance, 15);
}

TEST_F(AccessDialog, CancelResetsTheParametersAndTheCloseBoxIsCancel)
{
    // Both ways out must end alike: the dialog closed, the abort flag at -1 and the picked field
    // forgotten.
    for (bool close_box : {false, true}) {
        QuorAccAnalysisForm f;
        open(f, "&Regular Catchment Areas");
        pick(f, 0, "W");
        // Makes sure the pick was stored first, since otherwise the check for an empty field at
        // the end would pass without proving a reset.
        ASSERT_EQ(tables.model_origin_field, "W");
        if (close_box)
            f.close_box();
        else
            f.Cancel_Click();
        EXPECT_FALSE(f.is_open());
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_EQ(tables.model_origin_field, "");
    }
}

} // namespace
} // namespace qv
