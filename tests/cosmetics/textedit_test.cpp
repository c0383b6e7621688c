// The map title switch and the text edits: the texts the dialog applies,
// their sections, and what a replay gives the texts.
#include "cosmetics/mapcosmetics.h"

#include "mapview/mapobjects.h"
#include "mapview/mappage.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "workspace/state.h"

#include <QPushButton>

#include <functional>

namespace qv {
namespace {

class TextEdits : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // Qt needs its application object before widgets can be created, so it comes ahead of the
        // rest of the set-up.
        test::application();
        ProgramTest::SetUp();
    }
};

// The switch is clicked on and off to record one log for each state, and the logs are then
// replayed alone and joined.
TEST_F(TextEdits, MapTitleTogglesToItsPlaceholderAndReplays)
{
    log_open();
    menu_click(menu_position("OptiMapCTitl"));
    EXPECT_TRUE(menu_item("OptiMapCTitl").checked);
    EXPECT_EQ(map_objects.MapTitle, "?? Map Title ??");
    const std::string shown = log_close();
    EXPECT_NE(shown.find("# ACTIVATION:\r\n        TRUE"), std::string::npos) << shown;

    log_open();
    menu_click(menu_position("OptiMapCTitl"));
    const std::string hidden = log_close();
    EXPECT_FALSE(menu_item("OptiMapCTitl").checked);
    EXPECT_EQ(map_objects.MapTitle, "");
    EXPECT_NE(hidden.find("# ACTIVATION:\r\n        FALSE"), std::string::npos) << hidden;

    // The title is off at this point, so the replayed section has to switch it on itself.
    replay_from_menu(shown);
    EXPECT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_TRUE(menu_item("OptiMapCTitl").checked);
    // Starts with the title on and gives both sections: it ends off because they are applied in
    // order and the last one decides.
    replay_from_menu(shown + hidden);
    EXPECT_FALSE(menu_item("OptiMapCTitl").checked);
}

TEST_F(TextEdits, TwoLineTitlesReplayWithTheirLeadingBlanks)
{
    struct Case {
        // The numbers quortext_init takes: -2 is the legend caption and -3 the map title; positive
        // numbers are legend entries.
        int target;
        const char* replayed;
    };
    // Typed alike, the two come back differently: the legend gets one blank before its first line
    // and two before its second, the title returns as it was typed.
    for (const Case& c : {Case{-2, " Flows\r\n  by size"}, Case{-3, "Flows\r\nby size"}}) {
        // Plays the user: the function runs when the form opens, and Command1 applies the text. A
        // form of another type would make the cast throw.
        ui.queue_form("Quortext", [](ModalForm& f) {
            auto& text = dynamic_cast<QuortextForm&>(f);
            text.Text1 = "Flows\r\nby size";
            text.Command1_Click();
        });
        log_open();
        if (c.target == -2) {
            Legend_Click();
        } else {
            menu_item("OptiMapCTitl").checked = true;
            MapTitle_Click();
        }
        const std::string log = log_close();
        // Refers to the text itself and is not a copy, so it must be checked before both texts are
        // emptied below.
        const std::string& caption = c.target == -2 ? map_objects.Legend : map_objects.MapTitle;
        EXPECT_EQ(caption, "Flows\r\nby size");
        EXPECT_NE(log.find("# BEGIN CHANGE TEXT SECTION"), std::string::npos) << log;

        // Emptied so that the texts checked next can come from the replay alone.
        map_objects.Legend = map_objects.MapTitle = "";
        replay_from_menu(log);
        EXPECT_TRUE(project.batch_run_succeeded) << report_text();
        EXPECT_EQ(c.target == -2 ? map_objects.Legend : map_objects.MapTitle, c.replayed) << log;
    }
}

TEST_F(TextEdits, LegendEntryNumbersStayWithinTheLegend)
{
    // Entries are numbered from 1 and slot 0 is left unused, so two entries need three slots.
    mapview.legend_entries.resize(3);
    mapview.legend_count = 2;
    mapview.legend_top_entry = 2;
    const struct {
        const char* key;
        const char* value;
        // The slot that must receive the text. Keys counting from 1 are used as they are, and 9 is
        // held to the count of 2. Keys counting from 0 are raised by one: 0 gives 1, and 7 gives
        // 8, again held to 2. TOP gives legend_top_entry.
        int entry;
    } cases[] = {{"(BOTTOM-UP 1-32)", "9", 2}, {"(BOTTOM-UP 1-32)", "TOP", 2}, {"(BOTTOM-UP 0-7)", "0", 1},
                 {"(BOTTOM-UP 0-7)", "7", 2},  {"(BOTTOM-UP 0-31)", "0", 1},   {"(BOTTOM-UP 1-32)", "1", 1}};
    for (const auto& c : cases) {
        // Both are cleared each round, or text from an earlier case could pass for this one.
        mapview.legend_entries[1].text = mapview.legend_entries[2].text = "";
        replay_from_menu(std::string("# BEGIN CHANGE TEXT SECTION\n     # CHANGE TEXT OPTION:\n"
                                     "        Edit Legend Entry Text\n     # LEGEND ENTRY NUMBER ") +
                         c.key + ":\n         " + c.value +
                         "\n     # BEGIN NEW TEXT:\n        Towns\n     # END NEW TEXT:\n"
                         "# END CHANGE TEXT SECTION\n");
        EXPECT_TRUE(project.batch_run_succeeded) << report_text();
        // The leading blank is part of what a replay gives a legend text, as with the caption
        // above.
        EXPECT_EQ(mapview.legend_entries[static_cast<std::size_t>(c.entry)].text, " Towns") << c.key << c.value;
    }
}

TEST_F(TextEdits, ALegendEntryKeepsTheFontItsEditGaveIt)
{
    mapview.legend_entries.resize(2);
    mapview.legend_count = 1;
    replay_from_menu("# BEGIN CHANGE TEXT SECTION\n     # CHANGE TEXT OPTION:\n        Edit Legend Entry Text\n"
                     "     # LEGEND ENTRY NUMBER (BOTTOM-UP 1-32):\n         1\n     # BEGIN NEW TEXT:\n"
                     "        Towns\n     # END NEW TEXT:\n     # FONT BOLD:\n        TRUE\n     # FONT NAME:\n"
                     "        Serif\n     # FONT SIZE:\n        14\n# END CHANGE TEXT SECTION\n");
    // Fatal, since the font below is worth checking only once the section has been applied.
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    const TextFont& font = mapview.legend_entries[1].font;
    EXPECT_EQ(font.name, "Serif");
    EXPECT_EQ(font.size, 14);
    EXPECT_TRUE(font.bold);
    // The next edit starts from it.
    std::string opened;
    ui.queue_form("Quortext", [&](ModalForm& f) {
        auto& form = dynamic_cast<QuortextForm&>(f);
        opened = form.Text1_font.name + " " + std::to_string(form.Text1_font.size);
        // Command2 closes the form without applying anything, so this opening just reads the font.
        form.Command2_Click();
    });
    quortext_init(1);
    EXPECT_EQ(opened, "Serif 14");
}

TEST_F(TextEdits, AnEditedMapTitleKeepsItsBoldTitleType)
{
    map_objects.MapTitle = "Commuting";
    TextFont opened;
    ui.queue_form("Quortext", [&](ModalForm& f) {
        auto& form = dynamic_cast<QuortextForm&>(f);
        // Copied out before the edit; the form is gone by the time the checks run.
        opened = form.Text1_font;
        form.Text1 = "Commuting 2026";
        form.Command1_Click();
    });
    quortext_init(-3);
    EXPECT_TRUE(opened.bold) << "the editor opens on the type the title shows in";
    EXPECT_EQ(opened.size, 12);
    EXPECT_EQ(map_objects.MapTitle, "Commuting 2026");
    // The test changes the text and not the font, so applying has to hand back the font the form
    // opened with instead of resetting it to plain.
    EXPECT_TRUE(map_objects.MapTitle_font.bold) << "the edited title stays bold and large";
    EXPECT_EQ(map_objects.MapTitle_font.size, 12);
}

TEST_F(TextEdits, AnEditedScalebarTextLastsUntilTheViewChangesButItsFontStays)
{
    qv::workspace.view_extent = {0, 0, 4, 3};
    // The scale bar depends on a valid view, so nothing after this is worth checking if the extent
    // is refused.
    ASSERT_EQ(view_apply(), ViewOutcome::applied);
    qv::workspace.project_record.map_unit = "Meters";
    menu_click(menu_position("MainOptiBord"));
    const std::string automatic = map_objects.ScalebarText;
    // Keeps the pixels of this moment; later drawing replaces the label's image but not this copy.
    const QImage plain = map_objects.scalebar_image;
    ui.queue_form("Quortext", [](ModalForm& f) {
        auto& form = dynamic_cast<QuortextForm&>(f);
        EXPECT_EQ(form.Caption, "Edit Scalebar Text");
        form.Text1 = "About a metre";
        // The font is changed along with the text so that the two can be told apart after the next
        // view change.
        form.Text1_font.name = "Sans Serif";
        form.Text1_font.size = 16;
        form.Text1_font.bold = true;
        form.Command1_Click();
    });
    menu_click(menu_position("MapcScalChan"));
    const QImage edited = map_objects.scalebar_image;
    EXPECT_NE(edited, plain);
    // The typed text goes into the drawn image alone, which leaves the automatic text at hand for
    // the next drawing.
    EXPECT_EQ(map_objects.ScalebarText, automatic) << "the label keeps the automatic text";

    // The extent is unchanged: applying the view is enough to drop the typed text.
    ASSERT_EQ(view_apply(), ViewOutcome::applied);
    EXPECT_NE(map_objects.scalebar_image, edited) << "the automatic text again";
    // Read with the line above: it differs from the edited image by its text and from the first
    // one by its font.
    EXPECT_NE(map_objects.scalebar_image, plain) << "in the edited font";
}

TEST_F(TextEdits, TheTextBoxCoversItsLabelAndAWideOneWidensTheDialog)
{
    // The dialog's own widgets, shown for the logic the scripted driver hands over.
    const auto dialog_size = [&](const std::function<void()>& open, QRect& box, QRect& cancel) {
        QSize size;
        // Passes the form to the real widget view, where the other tests set its fields by script.
        ui.queue_form("Quortext", [](ModalForm& form) { form_view("Quortext")(form); });
        EXPECT_TRUE(test::when_shown(
            "Quortext",
            [&](QWidget* w) {
                // Measured while the dialog is open, because the widgets are not available after
                // it closes.
                size = w->size();
                box = w->findChild<QWidget*>("Text1")->geometry();
                cancel = w->findChild<QWidget*>("Command2")->geometry();
                // Closes the dialog so that the call that opened it can return; without it the
                // test would hang.
                w->findChild<QPushButton*>("Command2")->click();
            },
            open));
        return size;
    };
    QRect box, cancel;
    // The reference size for the comparisons below, taken before the title is switched on.
    const QSize designed = dialog_size([] { quortext_init(-3); }, box, cancel); // no title shown: no label

    menu_item("OptiMapCTitl").checked = true;
    map_objects.MapTitle = "Commuting";
    // A reference, so setting title_width again near the end changes the live layout.
    MapLayout& l = mapview.layout;
    l.map_top = 300;
    l.map_height = 6000;
    l.title_left = 6000;
    // Layout units are 15 to the pixel, so 9000 / 15 = 600.
    l.title_width = 9000; // 600 pixels
    double width = 0, height = 0;
    ui.queue_form("Quortext", [&](ModalForm& f) {
        auto& form = dynamic_cast<QuortextForm&>(f);
        width = form.Text1_Width;
        height = form.Text1_Height;
        form.Command2_Click();
    });
    quortext_init(-3);
    const QRect title = map_title_rect();
    // In the same units 120 is 8 pixels: the box is 8 pixels narrower than the label and 8 taller.
    EXPECT_DOUBLE_EQ(width, title.width() * 15.0 - 120);
    EXPECT_DOUBLE_EQ(height, title.height() * 15.0 + 120);

    const QSize wide = dialog_size([] { quortext_init(-3); }, box, cancel);
    // 600 pixels less those 8 leaves at least 592.
    EXPECT_GE(box.width(), 600 - 8);
    EXPECT_EQ(box.height(), title.height() + 8);
    EXPECT_GT(wide.width(), designed.width());
    // Two pixels of slack, as the button and the box need not round to the same edge.
    EXPECT_NEAR(cancel.right(), box.right(), 2) << "the buttons move to the box's right edge";

    // A narrow label leaves the dialog as designed.
    l.title_width = 1800;
    EXPECT_EQ(dialog_size([] { quortext_init(-3); }, box, cancel).width(), designed.width());
}

} // namespace
} // namespace qv
