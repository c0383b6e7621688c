// The QuorImxT dialog's rules on the scripted driver: what the files offer,
// the Retry of a totals box without a field, and Cancel.
#include "fixture.h"

#include "models/kernel.h"
#include "platform/scripted_ui.h"
#include "regions/quorimxt.h"
#include "regions/state.h"
#include "regions/zirodezi.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

class QuorImxTTest : public test::ProgramTest {
protected:
    // The base SetUp() comes first, since the tables are written into the workspace. The two area
    // files differ in size, 2 locations against 1, so a test can tell which one was counted.
    void SetUp() override
    {
        test::ProgramTest::SetUp();
        test::locations(workspace.file("AREAS001.DBF"), {"A", "B"});
        test::locations(workspace.file("SHOPS001.DBF"), {"S"});
        test::flows(workspace.file("FLOWS001.DBF"), {{"A", "S", 1}});
    }
};

TEST_F(QuorImxTTest, TwoFilesForceAlphabeticalNamesAndOfferTheLayOut)
{
    test::open_as(open_title::origin, workspace.file("AREAS001.DBF"));
    test::open_as(open_title::destination, workspace.file("SHOPS001.DBF"));
    zirodezi_defaults();
    // Two origins and one destination from different files add up to 3.
    EXPECT_EQ(zirodezi.imax_area_count, 3);
    QuorImxTForm form;
    form.Form_Activate();
    // With two different files Option3 is not offered, and the form selects Option4 itself. That
    // in turn opens Frame2 without a click.
    EXPECT_FALSE(form.Option3_enabled);
    EXPECT_TRUE(form.Option4);
    EXPECT_TRUE(form.Frame2_enabled);
    EXPECT_FALSE(form.Contiguity_enabled);
    EXPECT_FALSE(form.Check1_enabled) << "no numeric field in the origin table";
    form.CBXok_Click();
    EXPECT_EQ(model.model_flags[0], 0);
    // RBrelabs0 was left as it opened, which OK stores as -1.
    EXPECT_EQ(model.model_option_flag, -1);
    EXPECT_EQ(model.providers_travel_flag, 0);
}

TEST_F(QuorImxTTest, ACheckedTotalsBoxWantsAFieldAndCancelKeepsTheLayOutClick)
{
    test::open_as(open_title::origin, workspace.file("AREAS001.DBF"));
    // The same file serves as origin and destination, the case in which Option3 is offered and
    // selected.
    test::open_as(open_title::destination, workspace.file("AREAS001.DBF"));
    zirodezi_defaults();
    QuorImxTForm form;
    form.Form_Activate();
    EXPECT_TRUE(form.Option3);
    EXPECT_FALSE(form.Frame2_enabled);
    EXPECT_FALSE(form.Contiguity_enabled) << "no polygon map is active";
    // The form here is logic without widgets: setting the value does not run the handler, so the
    // test calls Check1_Click() itself, as a real click would.
    form.Check1 = true;
    form.Check1_Click();
    EXPECT_TRUE(form.List1_enabled);
    form.CBXok_Click();
    // OK without a chosen field must report and leave the form open, so the user can try again.
    EXPECT_TRUE(form.is_open());
    ASSERT_FALSE(ui.events(UiEvent::Kind::message).empty());
    EXPECT_EQ(ui.events(UiEvent::Kind::message).back().text, "No Row Field specified yet");
    form.Option4_Click();
    EXPECT_TRUE(form.Frame2_enabled);
    form.Option2_Click();
    form.CBXcancel_Click();
    EXPECT_EQ(shell.abort_flag, -1);
    // Option2_Click() stores the layout at once and does not wait for OK, so Cancel sets the abort
    // flag but does not take the choice back.
    EXPECT_EQ(zirodezi.print_landscape, -1);
}

} // namespace
} // namespace qv
