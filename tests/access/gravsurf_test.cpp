// The gravity surface dialog: its tables from the project's folder, its
// refusals on OK and what it stores for the executor.
#include "access/gravsurf.h"
#include "access/quorgrvsurf.h"
#include "fixture.h"
#include "models/models.h"
#include "shell/numtext.h"

#include <gmock/gmock.h>

namespace qv {
namespace {

// Works the gravity surface form without a window, by setting control values and calling the
// handlers that a user's action would run. Refusals are tried on throwaway forms, then one valid
// choice is taken through OK. OK stores the choice in the shared model and tables state, and
// gravity_surface computes from that state without being passed the form, so the final number
// checks the whole path.
class GravityDialog : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::place_table(workspace.file("ORIG.DBF"), test::origins3, "W");
        test::place_table(workspace.file("DEST.DBF"), test::destinations3, "CAP");
        mapfiles.origin_file_path = workspace.file("ORIG.DBF");
        mapfiles.destination_file_path = workspace.file("DEST.DBF");
        // The candidates' table first, then the active one.
        test::line_table(workspace, test::origins3, test::destinations3, "POT");
        // Each line_table call replaces the active table in mapfiles, so the order of the two
        // calls makes CATCH.011 the current one.
        test::line_table(workspace, test::origins3, test::destinations3, "CATCH");
        shell.current_command = caption2command(std::string_view("&Gravity Surface"));
        models_defaults();
    }
    // Calling back() on an empty list is undefined, so a test without messages gets a readable
    // placeholder.
    std::string last_message()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
};

TEST_F(GravityDialog, TheChoicesAreCheckedAndStored)
{
    QuorGrvSurfForm f;
    gravsurf_prepare(f);
    EXPECT_THAT(f["Combo1"].items, testing::ElementsAre("CATCH.011", "POT.011"));
    EXPECT_EQ(f["Combo1"].text, "CATCH.011");
    EXPECT_EQ(f["DBname_0"].text, workspace.file("DEST.DBF"));
    EXPECT_EQ(f["NofObj_0"].text, "3");
    EXPECT_FALSE(f["Fldlist_0"].enabled);
    EXPECT_TRUE(f["DstFunc_1"].value);

    // A case changes one thing on a freshly prepared form. The first changes nothing, since the
    // prepared form already names the same table for both roles.
    struct Case {
        const char* name;
        std::function<void(QuorGrvSurfForm&)> set;
        const char* message;
    } refusals[] = {
        {"the same table twice", [](QuorGrvSurfForm&) {},
         "Quorvan regrets:\r\nCurrent & Potential Service to "
         "Clients Distance Tables must be different"},
        {"a power beyond the Single range",
         [](QuorGrvSurfForm& g) {
             // Assigning text does not run the handler, so the click is called by hand. The
             // shortest distance is overwritten after it, so the click cannot replace the value.
             // The shared places have a shortest distance of 1, and 1 to any power stays 1, so no
             // beta could overflow without this change.
             g["Combo2"].text = "POT.011";
             g.Combo2_Click();
             // 0.01 to the power -20 is 1E40.
             distance.gravsurf_table_minimum[1] = .01f;
             g["InitBeta"].text = "20";
         },
         "Initial Beta Value too large;\r\nconflicts with shortest distance"},
        {"a negative exponential beyond it at the longest distance",
         [](QuorGrvSurfForm& g) {
             // The longest distance is 15, from O1 at 0 to D3 at 15. With beta -10 the exponential
             // grows to e to the 150, about 1E65, while a Single ends near 3.4E38.
             g["Combo2"].text = "POT.011";
             g.Combo2_Click();
             g.DstFunc_Click(2);
             g["InitBeta"].text = "-10";
         },
         "Initial Beta Value too small;\r\nconflicts with longest distance"},
        {"weighed without a field",
         [](QuorGrvSurfForm& g) {
             g["Combo2"].text = "POT.011";
             g.Combo2_Click();
             g.SetWeight_Click(2);
         },
         "Please select the field of Client Constraints (or choose Frequency)."},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        // The form is new for each case, so one refusal cannot lean on the settings of another,
        // and f stays untouched for the valid run.
        QuorGrvSurfForm g;
        gravsurf_prepare(g);
        c.set(g);
        g.Command1_Click();
        EXPECT_TRUE(g.is_open());
        EXPECT_THAT(last_message(), testing::HasSubstr(c.message));
    }

    // Weights of the clients, frequency elsewhere, power 1.
    f["Combo2"].text = "POT.011";
    f.Combo2_Click();
    EXPECT_FALSE(f["Combo1"].enabled);
    f.SetWeight_Click(2);
    f["Fldlist_2"].text = "W";
    f.Fldlist_Click(2);
    EXPECT_EQ(f["MinMax_2"].text, "10 -30");
    f["InitBeta"].text = "1";
    f.Command1_Click();
    // A fatal check, because the values below mean nothing if OK was refused.
    ASSERT_FALSE(f.is_open()) << last_message();
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(model.decay_function, 'P');
    EXPECT_EQ(model.beta, 1);
    EXPECT_EQ(model.current_distance_table, "CATCH.011");
    EXPECT_EQ(model.potential_distance_table, "POT.011");
    EXPECT_EQ(tables.model_origin_field, "W");
    EXPECT_EQ(tables.model_destination_field, "");
    EXPECT_EQ(tables.potential_centre_file, workspace.file("DEST.DBF"));
    std::vector<double> g;
    // With power 1 a client's share for D1 is 1/d over the sum for D1 and the three services. O1
    // gives 10 * 0.5 / 1.2333 = 4.054, O2 gives 20 * 0.3333 / 1.7667 = 3.774 and O3 gives 30 *
    // 0.0833 / 1.2917 = 1.935, together 9.763. Results count from 1, so D1 is g[1].
    ASSERT_TRUE(gravity_surface(g));
    // Each client splits its weight between the candidate and the three present services.
    EXPECT_NEAR(g[1], 9.76312, 1E-4);
}

} // namespace
} // namespace qv
