// The view commands: zoom out, undo zoom, a zoom box dragged either way,
// view to the selection; the VIEW SECTION as written and read back, its
// extent reference, and the section closed also for a command it does not
// know; a refused extent keeps the last view.
#include "mapview/viewcmd.h"

#include "mapfiles/state.h"
#include "mapview_test_support.h"
#include "platform/files.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/iomode.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "workspace/projectfile.h"

namespace qv {
namespace {

// Drives the view commands through view_effe and checks the extent they leave in the program
// state. The zoom and selection tests first set a known view, with test::apply_view or by editing
// the project record, then put a zoom box in mapfiles.work_extent or subset bounds in the file
// slots and run a command by its caption. Results are read from the global workspace, the zoom
// check marks and the abort flag. The section tests replay text, either captured between log_open
// and log_close or written by hand, against that same state.
class ViewCommand : public test::ProgramTest {
protected:
    // Turns the caption into the command name that view_effe reads from the shell state. The abort
    // flag is cleared first so that a stop left by an earlier run is not taken for one of this
    // run.
    void run(const char* caption)
    {
        shell.current_command = caption2command(std::string_view(caption));
        shell.abort_flag = 0;
        mapview.network_option_flag = -1;
        view_effe();
    }
    void expect_view(WorkExtent expected, const char* what)
    {
        // Qualified because the fixture has a workspace member of its own, which hides the program
        // state of the same name inside the tests.
        const WorkExtent& v = qv::workspace.view_extent;
        EXPECT_FLOAT_EQ(v.xmin, expected.xmin) << what;
        EXPECT_FLOAT_EQ(v.ymin, expected.ymin) << what;
        EXPECT_FLOAT_EQ(v.xmax, expected.xmax) << what;
        EXPECT_FLOAT_EQ(v.ymax, expected.ymax) << what;
    }
    // Goes through the project record rather than test::apply_view, so that undo zoom later has a
    // recorded view to return to.
    void project_view_at(double x0, double y0, double x1, double y1)
    {
        ProjectRecord& r = qv::workspace.project_record;
        r.x_lower_left = x0, r.y_lower_left = y0, r.x_upper_right = x1, r.y_upper_right = y1;
        run("&Edit Project");
    }
};

TEST_F(ViewCommand, ZoomOutGrowsEachAxisByItsHalfTwice)
{
    ASSERT_EQ(test::apply_view(0, 0, 100, 50), ViewOutcome::applied);
    run(view_caption::zoom_out);
    // The lower edge moves by half the old width and the upper edge by half the width already
    // widened: 0 - 100/2 = -50, then 100 + 150/2 = 175. In y it is 0 - 25 = -25, then 50 + 75/2 =
    // 87.5.
    expect_view({-50, -25, 175, 87.5f}, "zoom out");
    EXPECT_EQ(mapview.zoom_checked, (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(shell.abort_flag, 0);
}

TEST_F(ViewCommand, UndoZoomReturnsToTheProjectsView)
{
    project_view_at(10, 20, 110, 70);
    expect_view({10, 20, 110, 70}, "project view");
    view_menu(view_caption::zoom_out);
    EXPECT_EQ(shell.current_command, "zoom out (+100%)");
    run(view_caption::zoom_out);
    mapfiles.work_extent = {100, 50, 200, 150};
    run(view_caption::zoom_erase);
    EXPECT_EQ(mapview.zoom_checked, (std::array<bool, 3>{false, true, false}));
    // Two zooms lie between the project's view and this point; one undo goes back past both of
    // them.
    run(view_caption::undo_zoom);
    expect_view({10, 20, 110, 70}, "undo zoom");
    EXPECT_EQ(mapview.zoom_checked, (std::array<bool, 3>{}));
}

TEST_F(ViewCommand, ZoomBoxDraggedEitherWayGivesOneView)
{
    ASSERT_EQ(test::apply_view(0, 0, 100, 50), ViewOutcome::applied);
    mapfiles.work_extent = {100, 50, 300, 200};
    run(view_caption::zoom_erase);
    const WorkExtent forward = qv::workspace.view_extent;
    EXPECT_LT(forward.xmin, forward.xmax);
    EXPECT_LT(forward.ymin, forward.ymax);

    // The box is read against the current view, so the second drag has to start from the same view
    // as the first for the results to be comparable.
    ASSERT_EQ(test::apply_view(0, 0, 100, 50), ViewOutcome::applied);
    // The same two corners as before with both axes swapped. The repaint variant is used here, so
    // the test also shows that it reaches the same extent as the erase variant.
    mapfiles.work_extent = {300, 200, 100, 50};
    run(view_caption::zoom_repaint);
    expect_view(forward, "dragged backwards");
    EXPECT_EQ(mapview.zoom_checked, (std::array<bool, 3>{false, false, true}));
}

TEST_F(ViewCommand, ViewToSelectionTakesTheUnionOrKeepsTheLastValidView)
{
    ASSERT_EQ(test::apply_view(0, 0, 100, 50), ViewOutcome::applied);
    auto& slots = mapfiles.active_file_slots;
    // A subset flag of -1 means the slot has a selection and its bounds count; 0 takes the slot
    // out of the union.
    slots[slot::map_file].subset_flag = -1;
    slots[slot::map_file].subset_xmin = 10, slots[slot::map_file].subset_xmax = 20;
    slots[slot::map_file].subset_ymin = 5, slots[slot::map_file].subset_ymax = 8;
    slots[slot::destination_file].subset_flag = -1;
    slots[slot::destination_file].subset_xmin = 15, slots[slot::destination_file].subset_xmax = 40;
    slots[slot::destination_file].subset_ymin = 2, slots[slot::destination_file].subset_ymax = 6;
    run(view_caption::to_selection);
    // Taken per side over both slots: x from min(10, 15) to max(20, 40), y from min(5, 2) to
    // max(8, 6).
    expect_view({10, 2, 40, 8}, "union of the subsets");
    EXPECT_EQ(qv::workspace.project_record.x_upper_right, 40);

    // A single selected location is a point: refused, the last view stays.
    slots[slot::map_file].subset_flag = 0;
    slots[slot::destination_file].subset_xmin = slots[slot::destination_file].subset_xmax = 30;
    slots[slot::destination_file].subset_ymin = slots[slot::destination_file].subset_ymax = 4;
    // Drops earlier events so that the one message counted below belongs to the refused extent.
    ui.clear_transcript();
    run(view_caption::to_selection);
    EXPECT_EQ(ui.events(UiEvent::Kind::message).size(), 1u);
    expect_view({10, 2, 40, 8}, "after a refused extent");
    EXPECT_EQ(qv::workspace.project_record.x_upper_right, 40);
}

TEST_F(ViewCommand, SectionOfAZoomIsWrittenAndReadsBackToTheSameView)
{
    ASSERT_EQ(test::apply_view(0, 0, 100, 50), ViewOutcome::applied);
    log_open();
    mapfiles.work_extent = {100, 50, 300, 200};
    run(view_caption::zoom_erase);
    const std::string log = log_close();
    EXPECT_TRUE(test::matches_golden(log, "mapview/zoom_in_section.flg"));
    const WorkExtent zoomed = qv::workspace.view_extent;

    // Replayed under the view it was recorded in, the section zooms alike.
    ASSERT_EQ(test::apply_view(0, 0, 100, 50), ViewOutcome::applied);
    // Emptied so that the zoom box can come from the logged section and not from what the first
    // run left behind.
    mapfiles.work_extent = {};
    replay_from_menu(log);
    EXPECT_TRUE(batch_succeeded());
    const WorkExtent& v = qv::workspace.view_extent;
    // One horizontal scale step of the view is the tolerance for both axes; the replay under a
    // view is not held to exact equality.
    const float pixel = mapview.view_transform.view_x_scale;
    EXPECT_NEAR(v.xmin, zoomed.xmin, pixel);
    EXPECT_NEAR(v.xmax, zoomed.xmax, pixel);
    EXPECT_NEAR(v.ymin, zoomed.ymin, pixel);
    EXPECT_NEAR(v.ymax, zoomed.ymax, pixel);

    // Before any view, the logged corners are the view.
    mapview = MapviewState{};
    // With the view state and the extent both cleared there is nothing to zoom from, and the
    // comparison below is the strict one of expect_view.
    qv::workspace.view_extent = {};
    replay_from_menu(log);
    EXPECT_TRUE(batch_succeeded());
    expect_view(zoomed, "logged corners as the view");
}

TEST_F(ViewCommand, ReferenceOfTheSectionReplacesTheRecords)
{
    const struct {
        const char* lines;
        // The indentation is dropped and each name ends in a line break; the blank line closes the
        // list and is not part of the result.
        std::string reference;
    } cases[] = {
        {"        [None]\r\n", ""},
        {"        roads.006\r\n        towns.dbf [Subset]\r\n        \r\n",
         std::string("roads.006\r\ntowns.dbf [Subset]\r\n")},
    };
    for (const auto& c : cases) {
        // An old reference is stored first, so the empty result expected for [None] shows that it
        // was overwritten and not merely never set.
        record_store(qv::workspace.project_record.map_extent_reference, "old.bna\r\n");
        replay_from_menu(std::string("# BEGIN VIEW SECTION\r\n     # VIEW OPTION:\r\n        edit project\r\n") +
                         "     # X-MINIMUM:\r\n        0\r\n     # Y-MINIMUM:\r\n        0\r\n" +
                         "     # X-MAXIMUM:\r\n        4\r\n     # Y-MAXIMUM:\r\n        3\r\n" +
                         "     # REFERENCE:\r\n" + c.lines + "# END VIEW SECTION\r\n");
        EXPECT_TRUE(batch_succeeded()) << c.lines;
        EXPECT_EQ(record_field(qv::workspace.project_record.map_extent_reference), c.reference);
        expect_view({0, 0, 4, 3}, c.lines);
    }
}

TEST_F(ViewCommand, UnknownCommandStopsAndLeavesNoSection)
{
    log_open();
    // Set directly, without run, because the name is not the caption of a menu item.
    shell.current_command = "draw something";
    view_effe();
    EXPECT_EQ(shell.abort_flag, -1);
    // The log stays empty and the indent returns to 0, so whatever is logged next starts at the
    // outer level.
    EXPECT_EQ(log_close(), "");
    EXPECT_EQ(project.log_indent, 0);
}

} // namespace
} // namespace qv
