// The map cosmetics: the north arrow chosen and placed, the scalebar laid
// out at the map picture's lower left with its text, and the moves logged
// in map units, all replayed from their sections.
#include "cosmetics/mapcosmetics.h"

#include "bna/polygonmap.h"
#include "mapview/mapobjects.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "workspace/hooks.h"
#include "support/widgets_app.h"
#include "workspace/state.h"

#include <QApplication>
#include <QPushButton>

#include <cmath>

namespace qv {
namespace {

// Each fixture test starts with a one-polygon map opened by replaying a log, then works the menu
// items, answers the arrow dialog through queued handlers and compares map_objects with the map
// layout. What a test does is caught between log_open and log_close. That text is replayed behind
// the opening log to show that it rebuilds the same cosmetics. State is shared through globals
// such as map_objects, mapview and project, so the order of menu clicks and replays matters. One
// test runs the sections through the whole program instead.
class MapCosmetics : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::application(); // texts need the fonts of an application
        ProgramTest::SetUp();
        std::string bna = workspace.file("in.bna"), map = workspace.file("regions.006");
        // One closed square, 4 map units a side: five points are announced and the fifth repeats
        // the first.
        test::write_file(bna, "\"A\",5\r\n0,0\r\n4,0\r\n4,4\r\n0,4\r\n0,0\r\n");
        BNA2QV_polygon_effe(bna, map);
        full_log = test::fixture_log("draw_replay.flg", workspace);
        // Everything from the maps button on is cut off first, so that open_log, taken from the
        // shortened text, ends at the same place.
        full_log = full_log.substr(0, full_log.find("# MENU BUTTON: maps"));
        open_log = full_log.substr(full_log.find("# MENU BUTTON: file"));
        replay_from_menu(open_log);
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
        // Set after the replay, so that the scalebar counts in metres whatever the replay left in
        // the project record.
        qv::workspace.project_record.map_unit = "Meters";
    }
    // The map point of a picture's upper left corner.
    static QPointF corner(const CosmeticPicture& p)
    {
        const MapLayout& l = mapview.layout;
        const QImage& map = mapview.picture.image;
        // From page units to picture pixels: on a map 9000 wide with an image of 600 pixels, a
        // Left 900 past map_left is pixel 60.
        const double px = (p.Left - l.map_left) * map.width() / l.map_width;
        const double py = (p.Top - l.map_top) * map.height() / l.map_height;
        const ViewTransform& t = mapview.view_transform;
        // Pixel rows count downwards and map y grows upwards, so y is subtracted from its offset
        // while x is scaled and then shifted.
        return {t.view_x_scale * px - t.view_x_offset, t.view_y_offset - t.view_y_scale * py};
    }
    // open_log is the tail of full_log that starts at the file button. Tests put open_log before
    // recorded sections to have a map open, and full_log where the replay must begin without
    // cosmetics.
    std::string full_log, open_log;
};

TEST(ScalebarText, LengthOfFiveLegendUnitsInTheLargestFittingUnit)
{
    // The bar stands for five units: 5 x 250 = 1250 m is written "1 km" without its fraction, 5 x
    // 100 stays "500 m", and 5 x 0.036 is "0.18 m" because no unit below the metre is used.
    const struct {
        float unit;
        const char* text;
    } cases[] = {{250, "1 km"}, {0.036f, "0.18 m"}, {100, "500 m"}, {0, "0 m"}};
    for (const auto& c : cases)
        EXPECT_EQ(scalebar_text(c.unit, "Meters"), c.text) << c.unit;
    // With an unknown unit only the number 5 x 30 = 150 is written, and the space before the unit
    // name remains.
    EXPECT_EQ(scalebar_text(30, "[Unknown]"), "150 ");
}

TEST_F(MapCosmetics, ScalebarStandsAtTheLowerLeftAndTogglesOff)
{
    mapview.legend_unit_map = 250;
    log_open();
    menu_click(menu_position("MainOptiBord"));
    const std::string log = log_close();
    // A reference into map_objects, so the checks after later menu clicks see the current bar and
    // not a copy.
    const CosmeticPicture& bar = map_objects.Scalebar;
    const MapLayout& l = mapview.layout;
    ASSERT_TRUE(bar.Visible);
    EXPECT_DOUBLE_EQ(bar.Width, l.map_width / 4);
    // The height also comes from the map's width: a map 8400 wide gets a bar of 2100 by 600,
    // however tall the map is.
    EXPECT_DOUBLE_EQ(bar.Height, l.map_width / 14);
    EXPECT_DOUBLE_EQ(bar.Left, l.map_left);
    // Subtracting the bar's own height puts its lower edge on the map's lower edge.
    EXPECT_DOUBLE_EQ(bar.Top, l.map_top + l.map_height - bar.Height);
    EXPECT_EQ(map_objects.ScalebarText, "1 km");
    EXPECT_TRUE(menu_item("MapcScalOff").enabled);
    EXPECT_TRUE(menu_item("MapcScalChan").enabled);
    EXPECT_NE(log.find("# BEGIN SCALEBAR SECTION"), std::string::npos) << log;

    // Without a border it stands two screen units in; the same item again removes it.
    menu_click(menu_position("MainOptiScal"));
    EXPECT_TRUE(menu_item("MainOptiScal").checked);
    // The two scalebar items exclude each other: choosing the bar without border clears the check
    // of the one with border.
    EXPECT_FALSE(menu_item("MainOptiBord").checked);
    EXPECT_DOUBLE_EQ(bar.Left, l.map_left + 2 * mapview.screen_unit);
    menu_click(menu_position("MainOptiScal"));
    EXPECT_FALSE(bar.Visible);
    EXPECT_EQ(map_objects.scalebar_shown, 0);
    EXPECT_FALSE(menu_item("MapcScalOff").enabled);
}

TEST_F(MapCosmetics, NorthArrowChoiceAndItsCloseBox)
{
    // The handler is queued before the menu click, because the click opens the form and needs its
    // answer at once.
    ui.queue_form("QuorNorth", [](ModalForm& f) {
        auto& north = dynamic_cast<QuorNorthForm&>(f);
        north.Arrow_Click(3);
        EXPECT_EQ(north.Arropt, 3);
        north.Command1_Click();
    });
    menu_click(menu_position("OptiMapCNort"));
    const MapLayout& l = mapview.layout;
    ASSERT_TRUE(map_objects.Arrow.Visible);
    EXPECT_EQ(map_objects.north_arrow_type, 3);
    // The arrow stands a twentieth of the map in from the upper left corner, so on a map 8000 wide
    // its Left is 400 past map_left.
    EXPECT_DOUBLE_EQ(map_objects.Arrow.Left, l.map_left + 0.05 * l.map_width);
    EXPECT_DOUBLE_EQ(map_objects.Arrow.Top, l.map_top + 0.05 * l.map_height);
    EXPECT_EQ(map_objects.arrow_image, north_arrow_picture(3));

    // Closed without "Done": the clicked type does not stay.
    ui.queue_form("QuorNorth", [](ModalForm& f) {
        auto& north = dynamic_cast<QuorNorthForm&>(f);
        north.Arrow_Click(5);
        north.close_box();
    });
    menu_click(menu_position("OptiMapCNort"));
    EXPECT_EQ(map_objects.north_arrow_type, 3);

    // The five pictures differ from each other.
    for (int a = 1; a <= 5; ++a)
        for (int b = a + 1; b <= 5; ++b)
            EXPECT_NE(north_arrow_picture(a), north_arrow_picture(b)) << a << " " << b;
    // Type 0 means no arrow and has no picture.
    EXPECT_TRUE(north_arrow_picture(0).isNull());
}

TEST_F(MapCosmetics, TheArrowDialogStandsCentredAThirdDownTheWindowThatOpenedIt)
{
    QWidget main;
    // The window stands away from the screen's corner, so a dialog placed relative to the screen
    // would fail the checks below.
    main.setGeometry(100, 50, 900, 600);
    main.show();
    QApplication::setActiveWindow(&main);
    // Activation arrives as an event, so the events are processed before the test asks which
    // window is active. The placement depends on that window, hence the skip where none becomes
    // active.
    QApplication::processEvents();
    if (QApplication::activeWindow() != &main)
        GTEST_SKIP() << "this platform makes no window active";
    QRect placed;
    // Here the handler passes the form to its real view, since the test needs a widget with a
    // geometry.
    ui.queue_form("QuorNorth", [](ModalForm& form) { form_view("QuorNorth")(form); });
    EXPECT_TRUE(test::when_shown(
        "QuorNorth",
        [&](QWidget* w) {
            // The geometry is read before the click on Command1 ends the dialog.
            placed = w->geometry();
            w->findChild<QPushButton*>("Command1")->click();
        },
        [] { menu_click(menu_position("OptiMapCNort")); }));
    EXPECT_NEAR(placed.center().x(), 100 + 450, 2);
    // A dialog 300 high in the window of 600 has its top (600 - 300) / 3 = 100 below the window's
    // top. The tolerance of 2 takes up integer rounding.
    EXPECT_NEAR(placed.top() - 50, (600 - placed.height()) / 3, 2);
}

TEST_F(MapCosmetics, DraggedArrowReplaysAtTheSameMapPointOnAnotherPage)
{
    ui.queue_form("QuorNorth", [](ModalForm& f) {
        auto& north = dynamic_cast<QuorNorthForm&>(f);
        north.Arropt_Click(2);
        north.Command1_Click();
    });
    log_open();
    menu_click(menu_position("OptiMapCNort"));
    // The drag begins with the mouse press, which has to accept the arrow before the drop can move
    // it.
    ASSERT_TRUE(Arrow_MouseDown(1));
    const QImage& map = mapview.picture.image;
    Mapview_DragDrop(CosmeticObject::arrow, map.width() / 2.0f, map.height() / 3.0f);
    const std::string log = log_close();
    EXPECT_NE(log.find("# OBJECT CLICK: North Arrow"), std::string::npos) << log;
    EXPECT_NE(log.find("# BEGIN OBJECT MOVE SECTION"), std::string::npos) << log;
    // The drop is remembered as a map point, because Left and Top in page units change with the
    // height of the page.
    const QPointF dropped = corner(map_objects.Arrow);

    for (int height : {9000, 9500}) {
        // Each round first rebuilds the map and the arrow from the logs, so the second height does
        // not start from the first one's layout.
        replay_from_menu(open_log + log);
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
        EXPECT_EQ(map_objects.north_arrow_type, 2);
        mapview.page.display_height = height; // a taller window, the same map point
        // The new height takes effect in the layout here. Replaying the move section afterwards
        // must convert its map units through this layout, not the one it was recorded under.
        ASSERT_EQ(view_apply(), ViewOutcome::applied);
        std::string moved = log.substr(log.find("# BEGIN OBJECT MOVE SECTION"));
        replay_from_menu(moved);
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
        const QPointF at = corner(map_objects.Arrow);
        // The scale turns pixels into map units, so this is the width of one picture pixel, the
        // most that rounding may shift the arrow.
        const float pixel = mapview.view_transform.view_x_scale;
        EXPECT_NEAR(at.x(), dropped.x(), pixel) << height;
        EXPECT_NEAR(at.y(), dropped.y(), pixel) << height;
    }
}

TEST_F(MapCosmetics, AFullLogRecordsTheShownCosmeticsAndTheyReplay)
{
    mapview.legend_unit_map = 250;
    menu_click(menu_position("MainOptiScal"));
    ui.queue_form("QuorNorth", [](ModalForm& f) {
        auto& north = dynamic_cast<QuorNorthForm&>(f);
        north.Arropt_Click(4);
        north.Command1_Click();
    });
    menu_click(menu_position("OptiMapCNort"));
    menu_click(menu_position("OptiMapCTitl"));
    // The title text is set directly, after the menu item has switched the title on, so only the
    // dump can bring it into the log.
    map_objects.MapTitle = "Commuting";
    log_open();
    // The log was opened after the clicks, so its sections come from the present state and not
    // from recorded actions.
    Cosmetics_dump();
    const std::string log = log_close();
    for (const char* section : {"SCALEBAR", "OBJECT MOVE", "CHANGE TEXT", "NORTH ARROW", "MAP TITLE ACTIVATION"})
        EXPECT_NE(log.find(std::string("# BEGIN ") + section + " SECTION"), std::string::npos) << section << log;
    EXPECT_NE(log.find("# ACTIVATION:\r\n        TRUE"), std::string::npos) << "the title was shown";
    // A copy, because the replays below overwrite map_objects.
    const MapObjects shown = map_objects;

    // A Full log starts from a window without cosmetics.
    replay_from_menu(full_log);
    // These two checks make sure that the cosmetics found after the next replay come from the
    // dumped sections and are not left over.
    ASSERT_EQ(map_objects.north_arrow_type, 0);
    ASSERT_FALSE(map_objects.Scalebar.Visible);
    replay_from_menu(full_log + log);
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_EQ(map_objects.north_arrow_type, 4);
    EXPECT_TRUE(map_objects.Scalebar.Visible);
    // The bar was shown by the item without border, and the replay has to keep that choice.
    EXPECT_FALSE(map_objects.scalebar_border);
    EXPECT_TRUE(menu_item("OptiMapCTitl").checked);
    EXPECT_EQ(map_objects.MapTitle, "Commuting");
    EXPECT_NEAR(map_objects.Arrow.Left, shown.Arrow.Left, twips_per_pixel);
    EXPECT_NEAR(map_objects.Scalebar.Top, shown.Scalebar.Top, twips_per_pixel);
}

TEST_F(MapCosmetics, RemoveAllCosmeticsLogsEachRemovalAndReplays)
{
    const auto show_all = [] {
        menu_click(menu_position("MainOptiBord"));
        // The type is set and applied directly, without the dialog, so no form needs to be queued.
        map_objects.north_arrow_type = 2;
        northarrow_effe();
        // The title item is a toggle, so a click while it is checked would take the title away.
        if (!menu_item("OptiMapCTitl").checked)
            menu_click(menu_position("OptiMapCTitl"));
        ASSERT_TRUE(map_objects.Scalebar.Visible && map_objects.Arrow.Visible && !map_objects.MapTitle.empty());
    };
    const auto all_gone = [](const char* when) {
        EXPECT_FALSE(map_objects.Scalebar.Visible) << when;
        EXPECT_EQ(map_objects.scalebar_shown, 0) << when;
        EXPECT_FALSE(menu_item("MainOptiBord").checked) << when;
        EXPECT_FALSE(menu_item("MapcScalOff").enabled) << when;
        EXPECT_FALSE(menu_item("MapcScalChan").enabled) << when;
        EXPECT_FALSE(map_objects.Arrow.Visible) << when;
        EXPECT_EQ(map_objects.north_arrow_type, 0) << when;
        EXPECT_FALSE(menu_item("OptiMapCTitl").checked) << when;
        EXPECT_EQ(map_objects.MapTitle, "") << when;
    };
    log_open();
    show_all();
    menu_click(menu_position("DispCosmRemo"));
    const std::string log = log_close();
    all_gone("removed");
    // This position splits the log: what stands before it shows the cosmetics, what follows
    // removes them.
    const std::size_t shown = log.find("# MENU BUTTON: remove all cosmetics");
    // One menu line, then each part's own section in the order they ran.
    std::size_t at = shown;
    for (const char* line : {"# BEGIN SCALEBAR SECTION", "remove all cosmetics", "# BEGIN NORTH ARROW SECTION", " 0",
                             "# BEGIN MAP TITLE ACTIVATION SECTION", "FALSE"}) {
        // Each search starts at the previous match, so the texts must come in this order. The
        // second one is therefore the option inside the scalebar section and not the menu line,
        // and " 0" is the arrow type's value.
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
    }

    // A replay shows them and removes them again.
    replay_from_menu(open_log + log.substr(0, shown));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    ASSERT_TRUE(map_objects.Scalebar.Visible && map_objects.Arrow.Visible && menu_item("OptiMapCTitl").checked);
    replay_from_menu(open_log + log);
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    all_gone("replayed");

    // With nothing shown it stays so: no title appears.
    menu_click(menu_position("DispCosmRemo"));
    all_gone("removed again");
}

TEST_F(MapCosmetics, TheProgramReplaysTheCosmeticsSections)
{
    // Hand-written sections that show, move, retitle and then remove the cosmetics in one run. The
    // scalebar's new place, .5 and 1.5, lies inside the 4 by 4 square of the map.
    const std::string sections =
        "# MENU BUTTON: north arrow\n# BEGIN NORTH ARROW SECTION\n     # NORTH ARROW TYPE (0 - 5):\n        1\n"
        "# END NORTH ARROW SECTION\n# MENU BUTTON: scalebar with border\n# BEGIN SCALEBAR SECTION\n"
        "     # OPTION:\n        scalebar with border\n# END SCALEBAR SECTION\n# OBJECT CLICK: Scalebar\n"
        "# BEGIN OBJECT MOVE SECTION\n     # OBJECT:\n        Scalebar\n     # OBJECT LEFT:\n        .5\n"
        "     # OBJECT TOP:\n        1.5\n# END OBJECT MOVE SECTION\n# MENU BUTTON: map title\n"
        "# BEGIN MAP TITLE ACTIVATION SECTION\n     # ACTIVATION:\n        TRUE\n"
        "# END MAP TITLE ACTIVATION SECTION\n# BEGIN CHANGE TEXT SECTION\n     # CHANGE TEXT OPTION:\n"
        "        Edit Map Title Text\n     # BEGIN NEW TEXT:\n        Commuting\n     # END NEW TEXT:\n"
        "     # FONT NAME:\n        Serif\n     # FONT SIZE:\n        14\n# END CHANGE TEXT SECTION\n"
        "# MENU BUTTON: remove all cosmetics\n# BEGIN SCALEBAR SECTION\n     # OPTION:\n"
        "        remove all cosmetics\n# END SCALEBAR SECTION\n# BEGIN NORTH ARROW SECTION\n"
        "     # NORTH ARROW TYPE (0 - 5):\n        0\n# END NORTH ARROW SECTION\n"
        "# BEGIN MAP TITLE ACTIVATION SECTION\n     # ACTIVATION:\n        FALSE\n"
        "# END MAP TITLE ACTIVATION SECTION\n";
    // The whole program runs the log here, and its exit status is the result. The /Trace option
    // supplies the trace.txt read below.
    int status = test::replay_program(workspace, "cosmetics.flg", full_log + sections, {"/Trace"});
    EXPECT_EQ(status, 0) << test::read_file(workspace.file("run.err"))
                         << test::read_file(workspace.file("cosmetics_run.txt"));
    const std::string trace = test::read_file(workspace.file("trace.txt"));
    // After the removal nothing on the map shows that the bar was moved, so the trace has to prove
    // it.
    EXPECT_NE(trace.find("\"Move Scalebar\","), std::string::npos) << trace;

    std::string misspelt = sections;
    // The replaced key is 16 characters long and so is its substitute. Only the first arrow
    // section is changed, which is enough for the run to end with status 1.
    misspelt.replace(misspelt.find("NORTH ARROW TYPE"), 16, "NORTH ARROW KIND");
    status = test::replay_program(workspace, "misspelt.flg", full_log + misspelt);
    EXPECT_EQ(status, 1);
}

} // namespace
} // namespace qv
