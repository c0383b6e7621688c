// The field dialog from the menus: how it is prepared per command, and the
// commands it runs with the chosen fields and output file.
#include "fixture.h"
#include "geometry/footprints.h"
#include "geometry/pointtools.h"
#include "geometry/quorwfld.h"
#include "distance/state.h"
#include "geometry/state.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Runs the field dialog from the menu commands CreaFoot_Go and CreaPIP_Go and, in the last test,
// as a bare form without a command. The dialog opens inside the command, so each test queues its
// form handler, file or reply beforehand, and the handler then plays the user. What OK accepts
// ends up in the shared geometry and distance states, where the tests read it back.
class FieldDialog : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::l_and_s_project(workspace);
        // A fatal failure here keeps the test body from running on a project that did not open.
        ASSERT_EQ(shell.abort_flag, 0);
    }
    std::string last_message()
    {
        // The placeholder avoids calling back() on an empty list and makes a missing message
        // visible in a failed comparison.
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
};

TEST_F(FieldDialog, EachCommandRelabelsTheOneDialog)
{
    struct Case {
        const char* array;
        int index;
        const char* caption;
        const char* code;
        const char* selected;
        bool weights;
    };
    const Case cases[] = {
        {"CreaFoot", 6, "Set Hull parameters", "f", "[Undefined]", false},
        {"CreaFoot", 3, "Set MBC parameters", "f", "[Undefined]", false},
        {"CreaPIP", 1, "Set Gravity Points Parameters", "r", "[Undefined]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // The copy is taken before Cancel, so it holds the dialog as the command prepared it and
        // can be examined after the command has returned.
        QuorWFldForm seen;
        ui.queue_form("QuorWFld", [&](ModalForm& f) {
            auto& form = static_cast<QuorWFldForm&>(f);
            seen = form;
            form.Cancel_Click();
        });
        if (std::string(c.array) == "CreaFoot")
            CreaFoot_Go(c.index);
        else
            CreaPIP_Go(c.index);
        EXPECT_EQ(seen.Caption, c.caption);
        EXPECT_EQ(seen.Code, c.code);
        EXPECT_EQ(seen.Filename, "ORIGS001.DBF");
        EXPECT_EQ(seen.Combo1[0].selected(), c.selected);
        EXPECT_EQ(seen.Combo1[0].items.front(), "LABEL");
        EXPECT_EQ(seen.weight_visible, c.weights);
        // Without the weight frame the form is 4815 - 3615 = 1200 units lower.
        EXPECT_EQ(seen.height, c.weights ? 4815 : 3615) << "the weight frame's height is dropped";
        if (c.weights) {
            EXPECT_EQ(seen.Combo1[1].selected(), "[Count]");
        }
        // Cancel must end the command before it writes any output.
        EXPECT_FALSE(std::filesystem::exists(workspace.file("Hull.BNA")));
    }
}

TEST_F(FieldDialog, OkRunsTheCommandAndAMissingFileRefusesIt)
{
    ui.queue_form("QuorWFld", [](ModalForm& f) {
        auto& form = static_cast<QuorWFldForm&>(f);
        // The last entry of the list does not count as a field, so OK sets the refusal and leaves
        // the form open. Entry 0, LABEL, then passes on the second OK within the same dialog.
        form.Combo1_Click(0, static_cast<int>(form.Combo1[0].items.size()) - 1);
        form.OK_Click();
        EXPECT_TRUE(form.is_open()) << "no aggregation field chosen";
        EXPECT_EQ(form.refusal, "Select a database field for aggregation first");
        form.Combo1_Click(0, 0);
        form.OK_Click();
    });
    // This answers the request for the output file. The name is normalised on the way: grav.dbf
    // becomes GRAV0001.DBF.
    ui.queue_file(workspace.file("grav.dbf"));
    CreaPIP_Go(1);
    ASSERT_TRUE(std::filesystem::exists(workspace.file("GRAV0001.DBF"))) << last_message();
    EXPECT_EQ(test::column(workspace.file("GRAV0001.DBF"), "TOTweight").size(), 5u) << last_message();
    EXPECT_EQ(geometry.footprint_aggregation_field, "LABEL");
    EXPECT_EQ(geometry.footprint_weight_field, "[Count]");

    // No form is queued for this call, because the command has to refuse on the empty path with a
    // message and an abort flag of -1.
    mapfiles.destination_file_path.clear();
    CreaFoot_Go(7);
    EXPECT_EQ(last_message(),
              "In order to calculate the boundary of the Hull you must activate a Destination File in your project!");
    EXPECT_EQ(shell.abort_flag, -1);
}

TEST_F(FieldDialog, ProfileRangeCheckAsksAndADisabledWeightFramePasses)
{
    mapfiles.distance_table_path = workspace.file("DIST.011");
    distance.disttable_minimum = 1;
    distance.disttable_diameter = 10;
    QuorWFldForm form;
    form.Code = "R";
    form.Combo1[0].add("CADI1");
    form.Combo1[0].list_index = 0;
    // The profile from 0 to 12 reaches beyond the table's range of 1 to 10 at both ends, yet OK
    // asks a single question about it.
    form.Text1[0] = "0";
    form.Text2[0] = "12";
    form.weight_enabled = false;
    ui.queue_reply(reply::no);
    form.OK_Click();
    EXPECT_TRUE(form.is_open()) << "No keeps the dialog";
    EXPECT_TRUE(form.refusal.empty()) << "a disabled weight frame needs no weight field";
    const auto questions = ui.events(UiEvent::Kind::question);
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back().title, "Possible mistake?");
    EXPECT_EQ(questions.size(), 1U);

    // The range is unchanged, so OK asks again. Yes closes the form and stores its values, with
    // the upper limit "12" arriving as the number 12 in intrazonal_value.
    ui.queue_reply(reply::yes);
    form.OK_Click();
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(geometry.footprint_aggregation_field, "CADI1");
    EXPECT_FLOAT_EQ(distance.intrazonal_value, 12);
    EXPECT_EQ(geometry.catchment_profile_unit, "[Unknown]");
}

} // namespace
} // namespace qv
