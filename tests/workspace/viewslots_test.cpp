// Live and saved-view slots: clearing keeps extents, copies with and
// without the subset, a restore that first undoes another file's live
// selection; and the batch view from the record's extent reference: manual
// zooms stand, saved slots and files give the union, only ended lines count,
// and an unchanged view writes nothing.
#include "workspace/viewslots.h"

#include "../mapfiles/mapfiles_test_support.h"
#include "mapfiles/activefiles.h"
#include "mapfiles/state.h"
#include "shell/state.h"
#include "shell/text.h"
#include "workspace/hooks.h"
#include "workspace/state.h"
#include "workspace_test_support.h"

namespace qv {
namespace {

// Builds a slot without a selection: the subset extent and count repeat the full ones, the state a
// copy without the subset must return to. The name is stored through slot_file_name, so tests
// compare it with trim_blanks or with another stored name.
active_file_slot slot_of(const std::string& name, WorkExtent full, std::int32_t count)
{
    active_file_slot s;
    s.file_name = slot_file_name(name);
    s.object_mode = 1;
    s.xmin = full.xmin;
    s.ymin = full.ymin;
    s.xmax = full.xmax;
    s.ymax = full.ymax;
    s.object_count = count;
    s.subset_xmin = full.xmin;
    s.subset_ymin = full.ymin;
    s.subset_xmax = full.xmax;
    s.subset_ymax = full.ymax;
    s.subset_count = count;
    return s;
}

// Marks a selection in the slot. Only the subset fields change, so the full extent and count
// remain to tell the two apart.
void select(active_file_slot& s, WorkExtent subset, std::int32_t count)
{
    s.subset_flag = -1;
    s.subset_xmin = subset.xmin;
    s.subset_ymin = subset.ymin;
    s.subset_xmax = subset.xmax;
    s.subset_ymax = subset.ymax;
    s.subset_count = count;
}

// Exact comparison is sound here because the values used, whole numbers and halves such as 4.5,
// have exact binary forms.
bool same_extent(const WorkExtent& a, const WorkExtent& b)
{
    return a.xmin == b.xmin && a.ymin == b.ymin && a.xmax == b.xmax && a.ymax == b.ymax;
}

class ViewSlots : public test::ProgramTest {};

TEST_F(ViewSlots, ClearingKeepsTheExtentsAndDropsSelectionAndCounts)
{
    auto& live = mapfiles.active_file_slots[2];
    live = slot_of("TOWNS001.DBF", {1, 2, 3, 4}, 9);
    select(live, {1, 2, 2, 3}, 4);
    // The view slot starts as a copy of the live one, so a single set of checks covers both
    // clearing routines.
    mapfiles.view_file_slots[2] = live;

    activeclear(2);
    viewclear(2);
    for (const active_file_slot* s : {&live, &mapfiles.view_file_slots[2]}) {
        EXPECT_EQ(trim_blanks(s->file_name), "");
        EXPECT_EQ(s->subset_flag, 0);
        EXPECT_EQ(s->object_count, 0);
        EXPECT_EQ(s->subset_count, 0);
        // The full extent still ends at 3 and the subset extent at 2, the values from before
        // clearing; only the name, the flag and the counts are reset.
        EXPECT_EQ(s->xmax, 3.0f);
        EXPECT_EQ(s->subset_xmax, 2.0f);
    }
}

TEST_F(ViewSlots, SlotOutsideTheFourIsReportedAsARangeError)
{
    // Four slots have the indexes 0 to 3, so 4 is the first one out of range. The message has to
    // name the routine that was called.
    activeclear(4);
    EXPECT_EQ(shell.abort_flag, -1);
    const auto shown = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.front().text.find("activeclear"), std::string::npos) << shown.front().text;
}

TEST_F(ViewSlots, CopyToTheViewWithOrWithoutTheSubset)
{
    auto& live = mapfiles.active_file_slots[1];
    live = slot_of("roads.006", {0, 0, 10, 10}, 50);
    select(live, {2, 2, 4, 4}, 5);

    // With true the selection is left out: the subset fields take the full values, 10 and 50, in
    // place of 4 and 5.
    active2view_copy(1, 1, true);
    // This is a reference to the slot, so the checks after the second copy read the new contents.
    const active_file_slot& saved = mapfiles.view_file_slots[1];
    EXPECT_EQ(saved.file_name, live.file_name);
    EXPECT_EQ(saved.subset_flag, 0);
    EXPECT_EQ(saved.subset_xmax, 10.0f);
    EXPECT_EQ(saved.subset_count, 50);

    active2view_copy(1, 1, false);
    EXPECT_EQ(saved.subset_flag, -1);
    EXPECT_EQ(saved.subset_xmax, 4.0f);
    EXPECT_EQ(saved.subset_count, 5);

    // The target comes first: slot 1, which now holds the selection, is copied to slot 3. The -1
    // leaves the subset out, so slot 3 gets the full count of 50.
    view2view_copy(3, 1, -1);
    EXPECT_EQ(mapfiles.view_file_slots[3].subset_flag, 0);
    EXPECT_EQ(mapfiles.view_file_slots[3].subset_count, 50);
}

TEST_F(ViewSlots, RestoreUndoesTheSelectionOfAnotherLiveFileFirst)
{
    auto& live = mapfiles.active_file_slots[2];
    live = slot_of("OTHER001.DBF", {0, 0, 1, 1}, 3);
    select(live, {0, 0, 1, 1}, 1);
    auto& saved = mapfiles.view_file_slots[2];
    saved = slot_of("TOWNS001.DBF", {-2, -1, 4.5f, 6.5f}, 4);
    select(saved, {1, 1, 2, 2}, 2);
    shell.current_command = "open project";
    std::string undone_by;
    // The hook records the command text at the moment it is called. The undo must run under the
    // command for this slot's selection, and the caller's "open project" must be back afterwards.
    HookOverride<ProjectService> undo(undo_subset_hook(), [&] { undone_by = shell.current_command; });

    view2active_copy(2);

    EXPECT_EQ(undone_by, "select objects origin file");
    EXPECT_EQ(shell.current_command, "open project");
    EXPECT_EQ(trim_blanks(live.file_name), "TOWNS001.DBF");
    // The saved slot had a selection of its own, but it does not become live: the flag is 0 while
    // the full extent and count are restored.
    EXPECT_EQ(live.subset_flag, 0);
    EXPECT_EQ(live.xmax, 4.5f);
    EXPECT_EQ(live.object_count, 4);
}

TEST_F(ViewSlots, RestoreWithoutTheSelectionsSubsystemEndsTheLiveSubset)
{
    auto& live = mapfiles.active_file_slots[1];
    live = slot_of("old.006", {0, 0, 1, 1}, 3);
    select(live, {0, 0, 1, 1}, 1);
    // No undo hook is installed in this test, so the restore itself has to end the subset and take
    // off the menu mark. For slot 1 that mark is element 0.
    mapfiles.selection_menu_checked[0] = true;
    mapfiles.view_file_slots[1] = slot_of("roads.006", {0, 0, 8, 8}, 7);
    view2active_copy(1);
    EXPECT_FALSE(mapfiles.selection_menu_checked[0]);
    EXPECT_EQ(trim_blanks(live.file_name), "roads.006");
    EXPECT_EQ(live.subset_flag, 0);
}

class BatchView : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The project name must be set before record_with, which writes to that path.
        project.project_file_name = workspace.file("commute.fpf");
        mapfiles.view_file_slots[1] = slot_of("roads.006", {0, 0, 10, 5}, 20);
        auto& origins = mapfiles.view_file_slots[2] = slot_of("TOWNS001.DBF", {-2, -1, 4.5f, 6.5f}, 4);
        // The subset reaches up to y = 8, beyond the full extent's 6.5, so a result shows which of
        // the two was used.
        select(origins, {-2, 3, 1, 8}, 2);
    }
    // The record with this extent reference and corners, in memory and on disk.
    void record_with(const std::string& reference, WorkExtent corners = {})
    {
        ProjectRecord record = test::default_record();
        record_store(record.map_extent_reference, reference);
        record.x_lower_left = corners.xmin;
        record.y_lower_left = corners.ymin;
        record.x_upper_right = corners.xmax;
        record.y_upper_right = corners.ymax;
        // Memory and disk start out equal, so any later difference in the file comes from
        // BatchView_effe.
        qv::workspace.project_record = record;
        test::write_file(project.project_file_name, test::record_bytes(record));
    }
    std::string on_disk() const { return test::read_file(project.project_file_name); }
    int views_set = 0;
    // Counts how often the view is set, which separates a recalculated view from one that was left
    // alone.
    HookOverride<ProjectService> view_hook{view_set_hook(), [this] { ++views_set; }};
};

TEST_F(BatchView, ManualZoomKeepsTheStoredView)
{
    record_with("[Manual Zoom In]\r\n", {1, 1, 2, 2});
    // The stored view differs from the record's corners, so taking it from the record would show
    // up as well as recalculating it.
    qv::workspace.view_extent = {7, 7, 9, 9};
    BatchView_effe();
    EXPECT_TRUE(same_extent(qv::workspace.view_extent, {7, 7, 9, 9}));
    EXPECT_EQ(views_set, 0);
}

TEST_F(BatchView, SavedSlotsGiveTheUnionOfFullAndSubsetExtents)
{
    // The roads give 0,0 to 10,5 and the towns' subset gives -2,3 to 1,8, so the union is -2,0 to
    // 10,8. The towns' full extent would have given -2,-1 to 10,6.5.
    record_with("roads.006\r\nTOWNS001.DBF [Subset]\r\n");
    BatchView_effe();
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_TRUE(same_extent(qv::workspace.view_extent, {-2, 0, 10, 8}));
    EXPECT_EQ(qv::workspace.project_view_changed, -1);
    EXPECT_EQ(views_set, 1);
    // Reading the project again replaces the record in memory, so the next two checks prove that
    // the corners reached the file.
    environment_open(false);
    EXPECT_EQ(qv::workspace.project_record.x_lower_left, -2.0);
    EXPECT_EQ(qv::workspace.project_record.y_upper_right, 8.0);
}

TEST_F(BatchView, OnlyLinesEndedByALineBreakCount)
{
    // The second line has no line break and is ignored, which leaves the extent of the roads
    // alone.
    record_with("roads.006\r\nTOWNS001.DBF [Subset]");
    BatchView_effe();
    EXPECT_TRUE(same_extent(qv::workspace.view_extent, {0, 0, 10, 5}));
}

TEST_F(BatchView, UnchangedViewWritesNothingUnlessABatchAskedForAReset)
{
    // The corners already equal the extent of the roads, so the result brings no change and the
    // file must keep its bytes.
    record_with("roads.006\r\n", {0, 0, 10, 5});
    const std::string before = on_disk();
    BatchView_effe();
    EXPECT_EQ(qv::workspace.project_view_changed, 0);
    EXPECT_EQ(views_set, 0);
    EXPECT_EQ(on_disk(), before);

    // The view is still the same, but the pending reset in batch mode makes it count as changed.
    // The request is used up and returns to 0.
    qv::workspace.view_reset_pending = -1;
    shell.io_mode = io::batch_windowless;
    BatchView_effe();
    EXPECT_EQ(qv::workspace.project_view_changed, -1);
    EXPECT_EQ(qv::workspace.view_reset_pending, 0);
    EXPECT_EQ(views_set, 1);
}

TEST_F(BatchView, FilesNotInTheSavedSlotsAreRead)
{
    test::copy_map_set(workspace, "square", "123456");
    test::copy_fixtures(workspace, {"NULLY001.DBF"});
    // With the slots emptied, the extents can only come from the files themselves.
    mapfiles.view_file_slots = {};
    // The text file is neither a map nor a table; it adds nothing to the union and causes no
    // error.
    record_with("square.006\r\nNULLY001.DBF\r\nnotes.txt\r\n");
    BatchView_effe();
    ASSERT_EQ(shell.abort_flag, 0);
    // square: 0,0 - 2,2; the points: 1,5 and 3 with a null y, read as 0.
    EXPECT_TRUE(same_extent(qv::workspace.view_extent, {0, 0, 3, 5}));
}

TEST_F(BatchView, MapFileThatFailsItsCheckLeavesTheProjectViewAlone)
{
    test::write_file(workspace.file("broken.006"), "short");
    // An empty set of slots forces the map to be read, and so to be checked.
    mapfiles.view_file_slots = {};
    record_with("broken.006\r\n", {1, 1, 2, 2});
    const std::string before = on_disk();
    BatchView_effe();
    EXPECT_EQ(views_set, 0);
    EXPECT_EQ(on_disk(), before);
    // The record in memory must keep its corners too, not just the file.
    EXPECT_EQ(qv::workspace.project_record.x_upper_right, 2.0);
}

} // namespace
} // namespace qv
