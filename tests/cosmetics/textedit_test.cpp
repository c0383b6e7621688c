// The map title switch and the text edits: the texts the dialog applies,
// their sections, and what a replay gives the texts.
#include "cosmetics/mapcosmetics.h"

#include "mapview/mapobjects.h"
#include "mapview/state.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

namespace qv {
namespace {

class TextEdits : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::application();
        ProgramTest::SetUp();
    }
};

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

    replay_from_menu(shown);
    EXPECT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_TRUE(menu_item("OptiMapCTitl").checked);
    replay_from_menu(shown + hidden);
    EXPECT_FALSE(menu_item("OptiMapCTitl").checked);
}

TEST_F(TextEdits, TwoLineTitlesReplayWithTheirLeadingBlanks)
{
    struct Case {
        int target;
        const char* replayed;
    };
    for (const Case& c : {Case{-2, " Flows\r\n  by size"}, Case{-3, "Flows\r\nby size"}}) {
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
        const std::string& caption = c.target == -2 ? map_objects.Legend : map_objects.MapTitle;
        EXPECT_EQ(caption, "Flows\r\nby size");
        EXPECT_NE(log.find("# BEGIN CHANGE TEXT SECTION"), std::string::npos) << log;

        map_objects.Legend = map_objects.MapTitle = "";
        replay_from_menu(log);
        EXPECT_TRUE(project.batch_run_succeeded) << report_text();
        EXPECT_EQ(c.target == -2 ? map_objects.Legend : map_objects.MapTitle, c.replayed) << log;
    }
}

TEST_F(TextEdits, LegendEntryNumbersStayWithinTheLegend)
{
    mapview.legend_entries.resize(3);
    mapview.legend_count = 2;
    mapview.legend_top_entry = 2;
    const struct {
        const char* key;
        const char* value;
        int entry;
    } cases[] = {{"(BOTTOM-UP 1-32)", "9", 2}, {"(BOTTOM-UP 1-32)", "TOP", 2}, {"(BOTTOM-UP 0-7)", "0", 1},
                 {"(BOTTOM-UP 0-7)", "7", 2},  {"(BOTTOM-UP 0-31)", "0", 1},   {"(BOTTOM-UP 1-32)", "1", 1}};
    for (const auto& c : cases) {
        mapview.legend_entries[1].text = mapview.legend_entries[2].text = "";
        replay_from_menu(std::string("# BEGIN CHANGE TEXT SECTION\n     # CHANGE TEXT OPTION:\n"
                                     "        Edit Legend Entry Text\n     # LEGEND ENTRY NUMBER ") +
                         c.key + ":\n         " + c.value +
                         "\n     # BEGIN NEW TEXT:\n        Towns\n     # END NEW TEXT:\n"
                         "# END CHANGE TEXT SECTION\n");
        EXPECT_TRUE(project.batch_run_succeeded) << report_text();
        EXPECT_EQ(mapview.legend_entries[static_cast<std::size_t>(c.entry)].text, " Towns") << c.key << c.value;
    }
}

} // namespace
} // namespace qv
