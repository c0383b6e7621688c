// The cosmetic objects on the map window: drops centre the dragged object
// on the drop point whatever picture receives it, one click and one move
// are logged per drag while a log is open, right clicks open the settings
// and text clicks the editor.
#include "mapview/mapobjects.h"

#include "mapview/state.h"
#include "platform/hook.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <string>
#include <vector>

namespace qv {
namespace {

std::vector<std::string> written;

class MapObjectsTest : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        written.clear();
        mapview.layout.map_left = 300;
        mapview.layout.map_top = 150;
        mapview.layout.map_width = 6000;
        mapview.layout.map_height = 4500;
        mapview.picture.image = QImage(400, 300, QImage::Format_RGB32);
        map_objects.Arrow = {6600, 300, 600, 900, 40, 60, true};
        map_objects.Scalebar = {6600, 3000, 1500, 450, 100, 30, true};
    }
    HookOverride<ObjectDump> click_{object_mousedown_dump_hook,
                                    [] { written.push_back("click " + trim_blanks(shell.current_command)); }};
    HookOverride<ObjectDump> move_{object_move_dump_hook,
                                   [] { written.push_back("move " + trim_blanks(shell.current_command)); }};
    HookOverride<LabelClickDump> label_{labelclick_dump_hook,
                                        [](const std::string& caption) { written.push_back("label " + caption); }};
    HookOverride<TextEditorOpen> editor_{quortext_init_hook,
                                         [](int code) { written.push_back("editor " + std::to_string(code)); }};
};

TEST_F(MapObjectsTest, DropCentresTheObjectOnTheDropPointInAnyTarget)
{
    // Map pixel (200, 100) is container point (300 + 3000, 150 + 1500).
    ASSERT_TRUE(Scalebar_MouseDown(1));
    Mapview_DragDrop(CosmeticObject::scalebar, 200, 100);
    EXPECT_DOUBLE_EQ(map_objects.Scalebar.Left, 3300 - 750);
    EXPECT_DOUBLE_EQ(map_objects.Scalebar.Top, 1650 - 225);
    EXPECT_DOUBLE_EQ(map_objects.Scalebar.Width, 1500) << "the size stays";

    // The same screen point over the arrow, in the arrow's own scale.
    map_objects.Arrow = {3000, 1500, 600, 900, 40, 60, true};
    const float ax = static_cast<float>((3300 - 3000) * 40 / 600.0),
                ay = static_cast<float>((1650 - 1500) * 60 / 900.0);
    map_objects.Scalebar.Left = map_objects.Scalebar.Top = 0;
    Arrow_DragDrop(CosmeticObject::scalebar, ax, ay);
    EXPECT_FLOAT_EQ(static_cast<float>(map_objects.Scalebar.Left), 3300 - 750);
    EXPECT_FLOAT_EQ(static_cast<float>(map_objects.Scalebar.Top), 1650 - 225);
    EXPECT_TRUE(written.empty()) << "nothing is logged without a log";
}

TEST_F(MapObjectsTest, OneDragWritesOneClickAndOneMoveWhileALogIsOpen)
{
    log_open();
    ASSERT_TRUE(Arrow_MouseDown(1));
    Scalebar_DragDrop(CosmeticObject::arrow, 50, 15);
    log_close();
    EXPECT_EQ(written, (std::vector<std::string>{"click North Arrow", "move North Arrow"}));
    EXPECT_DOUBLE_EQ(map_objects.Arrow.Left, 6600 + 750 - 300);
}

TEST_F(MapObjectsTest, RightClicksOpenTheSettingsOtherButtonsNothing)
{
    std::vector<std::string> run;
    MenuCommandOverride north("OptiMapCNort", [&](int) { run.push_back("north arrow"); });
    MenuCommandOverride text("MapcScalChan", [&](int) { run.push_back("scalebar text"); });
    EXPECT_FALSE(Arrow_MouseDown(2));
    EXPECT_FALSE(Scalebar_MouseDown(2));
    EXPECT_FALSE(Arrow_MouseDown(4));
    EXPECT_FALSE(Scalebar_MouseDown(3));
    EXPECT_EQ(run, (std::vector<std::string>{"north arrow", "scalebar text"}));

    // Without a window nothing can be dragged or clicked.
    shell.io_mode = io::batch_windowless;
    EXPECT_FALSE(Arrow_MouseDown(1));
    EXPECT_EQ(run.size(), 2u);
}

TEST_F(MapObjectsTest, TextClicksOpenTheEditorTheMapTitleOnlyWhenShown)
{
    map_objects.MapTitle = "Commuting";
    map_objects.Legend = "Legend";
    mapview.legend_entries.resize(2);
    mapview.legend_entries[1].text = " regions.006\r\n  Shades";
    log_open();
    MapTitle_Click(); // "Map &Title" without its check mark
    EXPECT_TRUE(written.empty());
    menu_item("OptiMapCTitl").checked = true;
    MapTitle_Click();
    Legend_Click();
    LegText_Click(1);
    LegText_Click(7); // no such entry
    log_close();
    EXPECT_EQ(written, (std::vector<std::string>{"label Commuting", "editor -3", "label Legend", "editor -2",
                                                 "label  regions.006\r\n  Shades", "editor 1"}));
}

} // namespace
} // namespace qv
