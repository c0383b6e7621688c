// The method dialog's decisions: what OK refuses and what it leaves set.
#include "selection/quorattr.h"

#include "mapfiles/state.h"
#include "mapview/state.h"
#include "shell/state.h"
#include "tables/state.h"
#include "support/test_env.h"

namespace qv {
namespace {

// Sets up an origin file of ten objects, four of them selected, without any table behind it. These
// two numbers give the limits the dialog checks against.
class QuorAttrTest : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        shell.io_mode = io::interactive;
        shell.current_command = "select objects origin file";
        active_file_slot& s = mapfiles.active_file_slots[slot::origin_file];
        s.object_count = 10;
        s.subset_count = 4;
    }
    std::string last_message() const
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        // Calling back() on an empty list is undefined, so a run without messages gives an empty
        // text instead.
        return messages.empty() ? std::string() : messages.back().text;
    }
};

// The number must stay below what the type leaves to choose from: 10 for type 0, 10 - 4 = 6
// unselected for type 1, and the 4 selected for type 2. Nine of ten is therefore accepted and ten
// is refused.
TEST_F(QuorAttrTest, OkRefusesWhatCannotBeSelectedAndKeepsTheDialogOpen)
{
    struct Case {
        int method;
        std::string cutoff;
        int type;
        std::string field;
        std::string message; // empty: accepted
    };
    const Case cases[] = {
        {method_random, "0", 0, "", "Enter number of objects to be selected"},
        {method_random, "10", 0, "", "Number of objects to be selected (10) equals or exceeds available maximum (10)"},
        {method_random, "6", 1, "", "Number of objects to be selected (6) equals or exceeds available maximum (6)"},
        {method_random, "4", 2, "", "Number of objects to be selected (4) equals or exceeds available maximum (4)"},
        {method_random, "9", 0, "", ""},
        {method_range, "1", 0, "[!Select...]", "Please try again: First select attribute field"},
        {method_minimum, "1", 0, "POP", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cutoff + " " + c.field);
        // An accepted OK must add no message, which the count taken here shows afterwards.
        const std::size_t before = ui.events(UiEvent::Kind::message).size();
        QuorAttrForm form;
        form.Form_Load();
        form.Method_Click(c.method);
        form.CutOff = c.cutoff;
        form.OBsubsettype = c.type;
        form.CBXattr_text = c.field;
        form.OK_Click();
        EXPECT_EQ(form.is_open(), !c.message.empty());
        if (!c.message.empty()) {
            EXPECT_EQ(last_message(), c.message);
            continue;
        }
        EXPECT_EQ(ui.events(UiEvent::Kind::message).size(), before);
        EXPECT_EQ(shell.abort_flag, 0);
    }
    // These values come from the last case, so the order of the table matters here.
    EXPECT_EQ(tables.select_method, "MINIMUM");
    EXPECT_EQ(mapview.attribute_field, "POP");
}

TEST_F(QuorAttrTest, ExpandAndSubsetOnlyWithAnActiveSelection)
{
    QuorAttrForm form;
    form.Form_Load();
    EXPECT_FALSE(form.expand_enabled);
    mapfiles.selection_menu_checked[selection_menu::origin] = true;
    // A second form is loaded because the mark was set after the first one had read its state.
    QuorAttrForm marked;
    marked.Form_Load();
    EXPECT_TRUE(marked.expand_enabled && marked.subset_enabled);
    marked.Method_Click(method_random);
    EXPECT_TRUE(marked.number_frame_visible);
    EXPECT_FALSE(marked.field_frame_visible);
    EXPECT_EQ(marked.number_label, "Objects:");
    marked.Cancel_Click();
    // Cancel reports through the abort flag, which an accepted OK leaves at 0.
    EXPECT_EQ(shell.abort_flag, -1);
}

} // namespace
} // namespace qv
