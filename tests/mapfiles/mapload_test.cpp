// mapfile_load on the hand-made square (two areas, one the hole of the other)
// and road network (three lines): rows, extents, counts, replacement of the
// previous map's rows, cancellation and broken sets.
#include "mapfiles/loaders.h"

#include "mapfiles/mapfileset.h"
#include "mapfiles/mapsetbuild.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapfiles_test_support.h"
#include "platform/files.h"
#include "shell/state.h"

#include <climits>
#include <cstring>
#include <vector>

namespace qv {
namespace {

// Runs the map loader on small sets copied into a workspace and judges it by what it leaves in
// shared state: the rows of rc_table, slot 1 and the totals in mapfiles, shell.abort_flag and the
// messages recorded by ui. A test sets up or damages files, calls load(), then reads that state,
// since the loader returns nothing the tests look at. State carries over from one load to the next
// inside a test; several tests rely on this to show what a later load replaces and what it leaves
// alone.
class MapLoad : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::copy_map_set(workspace, "square", "123456");
        // The digits pick the members to copy: a line set does without .001 and .002, which hold
        // the areas and their ring entries.
        test::copy_map_set(workspace, "roads", "3456");
    }
    // Walks the whole table on the Iorder index, so the copies come back in Iorder order and p[0]
    // is the row with the lowest one. The index stays switched and the cursor ends at eof, so a
    // check of where the loader left the cursor has to run before this call.
    std::vector<RcRow> rows(const char* code)
    {
        std::vector<RcRow> found;
        rc_table.set_index(RcIndex::Iorder);
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next())
            if (rc_table.row().RCcode == code)
                found.push_back(rc_table.row());
        return found;
    }
    void load(const char* name)
    {
        mapfiles.map_file_path = name;
        mapfile_load();
    }
};

TEST_F(MapLoad, PolygonMapGivesOneRowPerArea)
{
    load("square.006");
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(rc_table.index(), RcIndex::ldex) << "the loader leaves the cursor on ldex";
    const auto p = rows("P");
    ASSERT_EQ(p.size(), 2u);
    // Labels are padded with blanks to a fixed width: 5 letters and 27 blanks make 32, which is
    // why other checks compare a prefix.
    EXPECT_EQ(p[0].Label, "OUTER" + std::string(27, ' '));
    EXPECT_EQ(p[0].Iorder, 1);
    // The outer square is 2 by 2, or 4.0, and the hole takes 0.5 of it. The selected total further
    // down is 4.0 because the hole counts as an area of its own.
    EXPECT_EQ(p[0].size, 3.5);
    EXPECT_EQ(p[0].nxy, 5) << "two edges of 3 vertices sharing their ends make a ring of 5 points";
    EXPECT_EQ(p[0].xmax, 2.0);
    EXPECT_EQ(p[0].selvar, "none");
    EXPECT_EQ(p[0].color, -1);
    EXPECT_EQ(p[0].total, 0.0);
    EXPECT_TRUE(p[0].selectcode);
    EXPECT_EQ(p[1].Label.substr(0, 4), "HOLE");
    EXPECT_EQ(p[1].nxy, 4) << "the triangle: vertex records 10 to 13";
    EXPECT_EQ(p[1].xmin, 0.5);
    EXPECT_EQ(p[1].ymax, 1.5);

    const active_file_slot& slot = mapfiles.active_file_slots[1];
    EXPECT_EQ(slot.file_name.substr(0, 10), "square.006");
    EXPECT_EQ(slot.file_name.size(), 256u);
    EXPECT_EQ(slot.object_mode, 1);
    EXPECT_EQ(slot.object_count, 2);
    EXPECT_EQ(slot.subset_count, 2);
    EXPECT_EQ(slot.subset_flag, 0);
    EXPECT_EQ((std::vector<float>{slot.xmin, slot.xmax, slot.ymin, slot.ymax}), (std::vector<float>{0, 2, 0, 2}));
    EXPECT_EQ(slot.subset_xmax, 2.0f);
    EXPECT_EQ(mapfiles.work_extent.ymax, 2.0f);
    EXPECT_EQ(mapfiles.selected_size_total, 4.0f);
    EXPECT_EQ(mapfiles.map_selection_label, "  All polygons");
    EXPECT_GT(mapfiles.map_file_version, 0);
    EXPECT_FALSE(file_is_open(6)) << "the members are closed again";
}

TEST_F(MapLoad, LineMapReplacesThePolygonRowsAndLeavesLocations)
{
    // A location row put in before any map; it has to survive both the polygon and the line load.
    RcRow origin;
    origin.RCcode = "R";
    origin.Label = "Alpha";
    origin.Iorder = 1;
    rc_table.add(origin);
    load("square.006");
    // A marker in place of the 4.0 the polygon load stored, so that a line load writing any total
    // of its own would show.
    mapfiles.selected_size_total = 99;

    load("roads.006");
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_TRUE(rows("P").empty());
    EXPECT_EQ(rows("R").size(), 1u);
    const auto l = rows("L");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[1].Label.substr(0, 8), "North Rd");
    EXPECT_EQ(l[1].Iorder, 2);
    EXPECT_EQ(l[1].size, 0.0);
    EXPECT_FALSE(l[1].color.has_value());
    EXPECT_FALSE(l[1].nxy.has_value());
    EXPECT_EQ(l[2].ymin, -4.0);

    const active_file_slot& slot = mapfiles.active_file_slots[1];
    EXPECT_EQ(slot.object_mode, 2);
    EXPECT_EQ(slot.object_count, 3);
    EXPECT_EQ((std::vector<float>{slot.xmin, slot.xmax, slot.ymin, slot.ymax}), (std::vector<float>{0, 12, -4, 6}));
    EXPECT_EQ(mapfiles.map_selection_label, "  All lines");
    EXPECT_EQ(mapfiles.selected_size_total, 99.0f) << "a line map leaves the size total";

    // Naming another member than .006 loads the same set.
    load("square.001");
    EXPECT_TRUE(rows("L").empty());
    EXPECT_EQ(rows("P").size(), 2u);
    // Two areas plus the location row added at the start.
    EXPECT_EQ(rc_table.record_count(), 3);
}

// A partial record at the end is what a member cut inside its last record
// looks like: the set is refused, naming the member, and nothing is loaded.
TEST_F(MapLoad, TrailingPartialEdgeRecordIsRefused)
{
    std::string bytes = test::read_file(workspace.file("roads.005"));
    // Three whole records of 64 bytes make 192; the 20 extra bytes give the 212 the message
    // quotes.
    test::write_file(workspace.file("roads.005"), bytes + std::string(20, '\0'));
    load("roads.006");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_TRUE(rows("L").empty());
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().text.find(
                  "Map file ROADS.006 is damaged: ROADS.005 ends inside a record: 212 bytes in records of 64 bytes"),
              std::string::npos)
        << messages.back().text;
}

// The progress display yields at 1 %, 6 %, 11 % ...: with 100 lines the
// user's cancel is seen after the sixth line.
TEST_F(MapLoad, CancelKeepsRowsSoFarAndLeavesTheSlot)
{
    MapSetBuild build(workspace.file("grid.006"), false);
    vertex_put(3, {7.4f, 2.0f});
    for (int i = 1; i <= 100; ++i) {
        // Record 3 is already written, so line i takes the pair after it: 4 and 5 for the first
        // line, 202 and 203 for the hundredth.
        vertex_put(2 + 2 * i, {float(i), 0});
        vertex_put(3 + 2 * i, {float(i), 1});
        EdgeRecord edge;
        edge.start_vertex = 2 + 2 * i;
        edge.end_vertex = 3 + 2 * i;
        // Line i lies at x = i, so the xmax of the work extent tells how many lines were read.
        edge.xmin = edge.xmax = float(i);
        edge.ymax = 1;
        edge_put(i, edge);
        edge_ref_put(i, i);
    }
    build.commit();

    load("square.006");
    // No load would store this count, so finding it afterwards proves the slot was not written.
    mapfiles.active_file_slots[1].object_count = -5;
    for (int n = 1; n <= 4; ++n)
        ui.at_yield(n, [] {
            // The row count decides when to cancel, not the number of the yield: at 1 % too few
            // rows exist, at 6 % the threshold of 5 is passed.
            if (rc_table.record_count() >= 5)
                shell.abort_flag = -1;
        });
    load("grid.006");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_TRUE(rows("P").empty());
    EXPECT_EQ(rows("L").size(), 6u) << "the lines loaded before the cancel stay";
    EXPECT_EQ(mapfiles.active_file_slots[1].object_count, -5);
    EXPECT_EQ(mapfiles.map_selection_label, "  All polygons");
    EXPECT_EQ(mapfiles.work_extent.xmax, 6.0f) << "the extent of the lines read so far";
    EXPECT_FALSE(file_is_open(7));
}

TEST_F(MapLoad, BrokenSetIsReportedAndTheTableKept)
{
    load("roads.006");
    test::write_file(workspace.file("square.004"), "");
    load("square.006");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(ui.events(UiEvent::Kind::message).size(), 1u);
    EXPECT_EQ(rows("L").size(), 3u) << "the previous map's rows stay";
    EXPECT_EQ(mapfiles.active_file_slots[1].object_mode, 2);

    // The failed load left the flag at -1; without the reset the check below would not show what
    // the empty name does.
    shell.abort_flag = 0;
    load("");
    EXPECT_EQ(shell.abort_flag, 0) << "no map file, nothing to do";
    EXPECT_EQ(rows("L").size(), 3u);
}

TEST_F(MapLoad, DamagedReferencesAreReportedNotFollowed)
{
    // Record numbers inside the set are checked against the members they
    // name; a span of 2^31 - 2 vertices once overflowed the ring count.
    const struct {
        const char* member;
        // Byte position of the 32-bit number to overwrite. In the first record of square.005, 32
        // holds the first vertex and 36 the last, as the two expected ranges show.
        std::size_t offset;
        std::int32_t value;
        // The start of the text after "is damaged: ". References are reported without their sign,
        // so -40 reads as edge 40 and INT32_MIN as 2147483648, one more than a 32-bit int can
        // hold.
        const char* says;
    } cases[] = {
        {"square.005", 36, INT32_MAX, "edge 1 refers to vertices 4 to 2147483647 of SQUARE.006, which holds 13"},
        {"square.005", 32, -7, "edge 1 refers to vertices-7 to 6"},
        {"square.001", 36, 1000000, "area 1 refers to rings 1 to 1000000 of SQUARE.002, which holds 3"},
        {"square.002", 0, INT32_MIN, "ring entry 1 refers to ring 2147483648"},
        {"square.003", 36, 99, "ring 1 refers to edge entries 1 to 99 of SQUARE.004"},
        {"square.004", 0, -40, "edge entry 1 refers to edge 40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.says);
        const std::string original = test::read_file(workspace.file(c.member));
        std::string bytes = original;
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        test::write_file(workspace.file(c.member), bytes);
        // Without this, messages.back() could be the message of the previous case and hide a load
        // that reported nothing.
        ui.clear_transcript();
        shell.abort_flag = 0;
        load("square.006");
        EXPECT_EQ(shell.abort_flag, -1);
        const auto messages = ui.events(UiEvent::Kind::message);
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages.back().text.find("SQUARE.006 is damaged: " + std::string(c.says)), std::string::npos)
            << messages.back().text;
        // Each case must start from an intact set, or the damage of an earlier one could be
        // reported first.
        test::write_file(workspace.file(c.member), original);
    }
}

} // namespace
} // namespace qv
