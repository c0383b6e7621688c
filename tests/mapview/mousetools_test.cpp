// The mouse tools of the map picture: the measure text by view width, the
// zoom box dragged from the menu and replayed from its log, a degenerate
// drag, the registration readings in turn and the picked point of a
// window-less run.
#include "mapview/mousetools.h"

#include "mapfiles/state.h"
#include "mapview_test_support.h"
#include "project/batchfile.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"

namespace qv {
namespace {

// Drives the mouse tools through the calls a press, a move and a release make, and judges them by
// what they leave behind: the current tool, the picture, the view extent, the messages and the
// log. The fixture tests first apply a view of 300 by 200 map units, since its transform turns
// picture pixels into map coordinates. The tool state is global, so it goes back to its defaults
// on both sides of a test; that also drops a pointer to a test's local boxes before the next test
// runs.
class MouseTools : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::ProgramTest::SetUp();
        mousetools = MouseToolsState{};
    }
    void TearDown() override
    {
        mousetools = MouseToolsState{};
        test::ProgramTest::TearDown();
    }
};

TEST(MeasurePicture, DecimalsFollowTheViewWidth)
{
    // The wider the view, the fewer decimals, down to none at 30000000. Seven decimals already
    // show the rounding of a Single, 12.3456001, and a pattern that ends in a point keeps the
    // point: "12.".
    const struct {
        float width;
        const char* pattern;
        const char* shown; // 12.3456 as a Single
    } cases[] = {
        {5, "0.0000000", "12.3456001"},
        {300, "##0.0000", "12.3456"},
        {30000, "####0.00", "12.35"},
        {3000000, "######0.", "12."},
        {30000000, "#######0", "12"},
        {300000000, "#######.0", "12.3"},
        {0.0001f, "0.00000000000", "12.34560012817"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(measure_pattern(c.width), c.pattern) << c.width;
        EXPECT_EQ(format_picture(12.3456f, c.pattern), c.shown) << c.width;
    }
    // A "#" before the point drops a leading zero where a "0" keeps it. The exact half 0.25 goes
    // up to .3.
    EXPECT_EQ(format_picture(0.25, "#######.0"), ".3");
    EXPECT_EQ(format_picture(0.004, "##0.00"), "0.00");
}

TEST_F(MouseTools, FirstClickAfterAViewShowsCoordinatesTheNextTheDistance)
{
    ASSERT_EQ(test::apply_view(0, 0, 300, 200), ViewOutcome::applied);
    const std::string first = measure_text(10, 20);
    EXPECT_EQ(first, "X_coordinate: 10\r\nY_coordinate: 20");
    qv::workspace.project_record.map_unit = "[Unknown]";
    // Each reading becomes the previous point of the next one. From (10, 20) to (13, 24) is 3
    // across and 4 up, so 5, shown with the four decimals of a view 300 wide. The unit "[Unknown]"
    // is left out.
    EXPECT_EQ(measure_text(13, 24),
              "X_coordinate: 13\r\nY_coordinate: 24\r\n\r\nDistance from previous point:\r\n5.0000");
    qv::workspace.project_record.map_unit = "Meters  ";
    // The coordinate lines are as long as those of the first reading, so its size plus 2 skips
    // them and their line end. The blanks that pad the unit are gone from the text.
    EXPECT_EQ(measure_text(13, 34).substr(first.size() + 2), "\r\nDistance from previous point:\r\n10.0000 Meters");

    // A new view forgets the previous point.
    ASSERT_EQ(test::apply_view(0, 0, 300, 200), ViewOutcome::applied);
    EXPECT_EQ(measure_text(13, 34).find("Distance"), std::string::npos);
}

TEST_F(MouseTools, ClickShowsTheMeasureUnlessWindowlessWhereOnlyAPickIsServed)
{
    ASSERT_EQ(test::apply_view(0, 0, 300, 200), ViewOutcome::applied);
    Mapview_MouseDown(0, 0);
    ASSERT_EQ(ui.events(UiEvent::Kind::message).size(), 1u);
    EXPECT_NE(ui.events(UiEvent::Kind::message)[0].text.find("X_coordinate: "), std::string::npos);

    ui.clear_transcript();
    shell.io_mode = io::batch_windowless;
    Mapview_MouseDown(10, 10);
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());

    // The upper corner gets odd values so that the pick can be seen to write only xmin and ymin.
    // Pixel (0, 0) leaves just the offsets of the transform. The tool then falls back to
    // measuring, so one pick serves one click.
    mapfiles.work_extent = {0, 0, 77, 88};
    mousetools.map_tool_state = MapToolState::pick_point;
    Mapview_MouseDown(0, 0);
    EXPECT_EQ(mousetools.map_tool_state, MapToolState::measure);
    const ViewTransform& t = mapview.view_transform;
    EXPECT_FLOAT_EQ(mapfiles.work_extent.xmin, -t.view_x_offset);
    EXPECT_FLOAT_EQ(mapfiles.work_extent.ymin, t.view_y_offset);
    EXPECT_EQ(mapfiles.work_extent.xmax, 77);
    EXPECT_EQ(mapfiles.work_extent.ymax, 88);
    shell.io_mode = 0;
}

TEST_F(MouseTools, RegistrationClicksFillTheFourBoxesInTurn)
{
    ASSERT_EQ(test::apply_view(0, 0, 300, 200), ViewOutcome::applied);
    RegisterBoxes boxes;
    mousetools.register_boxes = &boxes;
    mousetools.map_tool_state = MapToolState::register_bitmap;
    // Five clicks on four boxes: the selection runs 1, 2, 3, 0, 1. The fifth click, at x 4,
    // therefore overwrites what the first put in box 0, while box 1 keeps the reading taken at x
    // 1.
    for (int click = 0; click < 5; ++click) {
        Mapview_MouseDown(static_cast<float>(click), 0);
        EXPECT_EQ(boxes.selected, (click + 1) % 4);
    }
    // x, " /", y; a value that is not negative has a blank in front.
    const ViewTransform& t = mapview.view_transform;
    const auto plain = [](float v) { return v < 0 ? single2text(v) : " " + single2text(v); };
    const std::string y = plain(t.view_y_offset);
    EXPECT_EQ(boxes.text[1], plain(t.view_x_scale * 1 - t.view_x_offset) + " /" + y);
    EXPECT_EQ(boxes.text[0], plain(t.view_x_scale * 4 - t.view_x_offset) + " /" + y);
    EXPECT_NE(boxes.text[0], boxes.text[1]);
    EXPECT_EQ(mousetools.map_tool_state, MapToolState::register_bitmap);
}

TEST_F(MouseTools, DegenerateDragLeavesViewAndPictureAsTheyWere)
{
    ASSERT_EQ(test::apply_view(0, 0, 300, 200), ViewOutcome::applied);
    const QImage before = mapview.picture.image;
    const WorkExtent view = qv::workspace.view_extent;
    menu_click(menu_position("DispZoomEras"));
    ASSERT_EQ(mousetools.map_tool_state, MapToolState::zoom_box);
    Mapview_MouseDown(10, 10);
    Mapview_MouseMove(1, 60, 30);
    EXPECT_NE(mapview.picture.image, before) << "the rubber box is shown";
    Mapview_MouseMove(0, 90, 90); // no button: ignored
    // The last accepted point decides. (60, 10) has the y of the press at (10, 10), so the box has
    // no height, and the release puts the picture back instead of zooming.
    Mapview_MouseMove(1, 60, 10); // equal y
    Mapview_MouseUp();
    EXPECT_EQ(mapview.picture.image, before);
    EXPECT_EQ(mousetools.map_tool_state, MapToolState::measure);
    EXPECT_EQ(qv::workspace.view_extent.xmax, view.xmax);
}

TEST_F(MouseTools, ZoomBoxDragFromTheMenuReplaysFromItsLog)
{
    ASSERT_EQ(test::apply_view(0, 0, 300, 200), ViewOutcome::applied);
    // The log is opened before the menu click so that the zoom command is written to it as well as
    // the view.
    log_open();
    menu_click(menu_position("DispZoomRepa"));
    Mapview_MouseDown(100, 50);
    Mapview_MouseMove(1, 200, 120);
    Mapview_MouseUp();
    const std::string log = log_close();
    const WorkExtent zoomed = qv::workspace.view_extent;
    EXPECT_LT(zoomed.xmax - zoomed.xmin, 300);
    EXPECT_NE(log.find("# BEGIN VIEW SECTION"), std::string::npos);

    // Back to the wide view first; otherwise the extents would agree even if the replay did
    // nothing.
    ASSERT_EQ(test::apply_view(0, 0, 300, 200), ViewOutcome::applied);
    replay_from_menu(log);
    EXPECT_TRUE(batch_succeeded());
    const WorkExtent& v = qv::workspace.view_extent;
    // The tolerance is the width of one pixel of the replayed view, in map units.
    const float pixel = mapview.view_transform.view_x_scale;
    EXPECT_NEAR(v.xmin, zoomed.xmin, pixel);
    EXPECT_NEAR(v.xmax, zoomed.xmax, pixel);
    EXPECT_NEAR(v.ymin, zoomed.ymin, pixel);
    EXPECT_NEAR(v.ymax, zoomed.ymax, pixel);
}

} // namespace
} // namespace qv
