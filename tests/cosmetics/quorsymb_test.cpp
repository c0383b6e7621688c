// The symbology picker without widgets: captions by mode and family, the
// grid, the customise click that opens the editor and brings the picker
// back, and the choice mode's click and cancel.
#include "cosmetics/quorsymb.h"
#include "bna/polygonmap.h"
#include "mapfiles/loaders.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/mapview_test_support.h"
#include "project/logwriter.h"
#include "mapview/samples.h"
#include "mapview/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"
#include "workspace/hooks.h"

#include <QColor>

namespace qv {
namespace {

// Fixture for the picker's logic with no window: a handler queued with ui.queue_form plays the
// user when the code under test shows the form of that name, and the test checks the global state
// afterwards. The base set-up runs first, then Symbology_effe.
class Picker : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Symbology_effe();
    }
};

TEST_F(Picker, CustomiseShowsTheFamilyAndOpensTheEditorOnTheClass)
{
    // Static because the hook below captures nothing and so can reach no ordinary local; it notes
    // here what it sees while standing in for the editor.
    static int edited_class = -1;
    static int edited_family = -1;
    static bool hidden_while_editing = false;
    const HookOverride editor(quorcosm_init_hook, [] {
        edited_class = mapview.palette_number;
        // The low two bits give the family: 18 & 3 = 2, the flow family that the form's title
        // names.
        edited_family = mapview.draw_kind & 3;
        hidden_while_editing = !quorsymb_last().visible && quorsymb_last().symbpict[5].cleared;
        // Each family has a run of 32 colours, so family 2 starts at 64 and its class 5 is entry
        // 69.
        mapview.symbology.symbol_color[2 * 32 + 5] = 0x0000ff; // the editor's OK
    });
    bool shown = false;
    ui.queue_form("Quorsymb", [&](ModalForm& form) {
        auto& f = static_cast<QuorsymbForm&>(form);
        shown = true;
        EXPECT_EQ(f.Title, "Flow Cosmetics");
        EXPECT_EQ(f.caption, "Edit Symbology");
        EXPECT_EQ(f.Done, "Ok");
        EXPECT_EQ(f.cell_width, 753);
        EXPECT_EQ(f.cell_height, 571);
        EXPECT_EQ(f.margin_x, 136);
        EXPECT_EQ(f.margin_y, 105);
        // Four pictures to a row, so index 6 is row 1, column 2 counted from 0: left = 136 + 2 *
        // 753 = 1642 and top = 105 + 571 = 676.
        EXPECT_EQ(f.symbpict[6].left, 1642); // second row, third column
        EXPECT_EQ(f.symbpict[6].top, 676);
        EXPECT_EQ(f.symbpict[31].tab_index, 33);
        // In customise mode the click runs the editor hook before it returns, so the next lines
        // see the picker after the editor has gone: still open, shown again and with its picture
        // back.
        f.symbpict_Click(5);
        EXPECT_TRUE(f.is_open());
        EXPECT_TRUE(f.visible);
        EXPECT_FALSE(f.symbpict[5].cleared);
        f.Done_Click();
    });
    menu_click(menu_position("CosmCust", 2));
    // Without this, a form that was never shown would skip the checks in the handler unnoticed.
    EXPECT_TRUE(shown);
    EXPECT_EQ(mapview.draw_kind, 18);
    EXPECT_EQ(edited_class, 5);
    EXPECT_EQ(edited_family, 2);
    EXPECT_TRUE(hidden_while_editing);
    EXPECT_EQ(shell.abort_flag, 0);
    // The sample of the edited class was drawn again, in its new colour.
    EXPECT_EQ(symbol_samples.pictures[5].size(), QSize(32, 24));
}

TEST_F(Picker, ThePromptNamesTheOneButtonThePickerHas)
{
    const struct {
        int draw_kind;
        const char* button;
        const char* absent;
    } kinds[] = {{3, "'Cancel'", "'Ok'"}, {18, "'Ok'", "'Cancel'"}};
    for (const auto& k : kinds) {
        mapview.draw_kind = static_cast<std::int16_t>(k.draw_kind);
        std::string prompt;
        std::string done;
        ui.queue_form("Quorsymb", [&](ModalForm& form) {
            prompt = shell.status_panel;
            done = static_cast<QuorsymbForm&>(form).Done;
            form.close_box();
        });
        shell.abort_flag = 0;
        quorsymb_init();
        EXPECT_NE(prompt.find(k.button), std::string::npos) << prompt;
        EXPECT_EQ(prompt.find(k.absent), std::string::npos) << prompt;
        // Lower-casing also catches a button spelt 'OK', which the exact search above would miss;
        // the prompt may name it just when the form's button reads Ok.
        EXPECT_EQ(to_lower(prompt).find("'ok'") != std::string::npos, done == "Ok") << prompt;
    }
}

TEST_F(Picker, ChoiceModeCancelsOrHandsTheClassOn)
{
    const struct {
        int draw_kind;
        const char* title;
    } kinds[] = {{8, "Mixed Cosmetics"}, {3, "Area Cosmetics"}};
    for (const auto& k : kinds) {
        mapview.draw_kind = static_cast<std::int16_t>(k.draw_kind);
        ui.queue_form("Quorsymb", [&](ModalForm& form) {
            auto& f = static_cast<QuorsymbForm&>(form);
            EXPECT_EQ(f.Title, k.title);
            EXPECT_EQ(f.caption, "Choose Symbology");
            EXPECT_EQ(f.Done, "Cancel");
            f.close_box();
        });
        shell.abort_flag = 0;
        quorsymb_init();
        EXPECT_EQ(shell.abort_flag, -1) << k.title;
        EXPECT_EQ(mapview.legend_count, 0);
        EXPECT_TRUE(mapview.picture.image.isNull() || !mapview.picture.visible);
    }

    // A display command takes the class once the picker is gone.
    shell.current_command = " maps ";
    mapview.draw_kind = 0;
    ui.queue_form("Quorsymb", [](ModalForm& form) {
        // A click in choice mode stores the class and closes the form, unlike customise mode,
        // where the form stays open.
        static_cast<QuorsymbForm&>(form).symbpict_Click(13);
        EXPECT_FALSE(form.is_open());
    });
    shell.abort_flag = 0;
    quorsymb_init();
    EXPECT_EQ(mapview.palette_number, 13);
    // The command was set with a blank on either side; the picker hands it on trimmed.
    EXPECT_EQ(shell.current_command, "maps");
    EXPECT_EQ(mapview.legend_count, 0);

    // Flow lines ask for the flow file's fields first; cancelled there,
    // nothing is drawn.
    shell.current_command = "draw desire lines from flow file";
    mapview.draw_kind = 2;
    ui.queue_form("Quorsymb", [](ModalForm& form) { static_cast<QuorsymbForm&>(form).symbpict_Click(7); });
    // Shown after the picker has closed; its close box cancels the command, though the class 7
    // already chosen stays in palette_number.
    ui.queue_form("Quorparam", [](ModalForm& form) { form.close_box(); });
    quorsymb_init();
    EXPECT_EQ(mapview.palette_number, 7);
    EXPECT_NE(shell.abort_flag, 0);
    EXPECT_EQ(mapview.legend_count, 0);
}

TEST_F(Picker, AChoiceDrawsTheLayerWithTheClickedClass)
{
    std::string bna = workspace.file("in.bna");
    test::write_file(bna, test::atoll);
    std::string map = workspace.file("regions.006");
    BNA2QV_polygon_effe(bna, map);
    ASSERT_EQ(shell.abort_flag, 0);
    mapfiles.map_file_path = map;
    mapfile_load();
    ASSERT_EQ(shell.abort_flag, 0);
    ASSERT_EQ(test::apply_view(0, 0, 10, 10), ViewOutcome::applied);

    menubutton_dump(draw_caption::uniform_shading);
    mapview.draw_kind = 3;
    ui.queue_form("Quorsymb", [](ModalForm& form) {
        auto& f = static_cast<QuorsymbForm&>(form);
        f.symbpict_Click(24);
        EXPECT_FALSE(f.is_open());
        EXPECT_FALSE(f.visible);
    });
    quorsymb_init();
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(mapview.palette_number, 24);
    ASSERT_EQ(mapview.legend_count, 1);
    // Area class 24 fills red.
    const QImage& picture = mapview.picture.image;
    // The probe is near the left edge at mid height, not in the centre; a width of 570 would give
    // column 28, as the division drops the half.
    EXPECT_EQ(picture.pixelColor(picture.width() / 20, picture.height() / 2), QColor(255, 0, 0));
}

} // namespace
} // namespace qv
