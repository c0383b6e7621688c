// The extent readers of the saved-view slots: a BNA file's content flags in
// any order, rectangles only, blank lines, the "after object" refusal; a
// location table's extent and count, records without coordinates skipped;
// one table as origin and destination scanned once; a map file set's header.
#include "mapview/extents.h"

#include "mapfiles/activefiles.h"
#include "mapfiles/state.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <filesystem>

namespace qv {
namespace {

// Reads the extent, content and object count of BNA files, location tables and map file sets into
// the view file slots and compares them with known values. bna() writes a text into the workspace
// and returns its path, the reader under test fills a slot, and slot() gives a look at it. Slot 0
// holds the BNA file, 1 the map file set, 2 the origin table and 3 the destination table. The
// slots are shared state and a reader skips a file that its slot already holds, so a test that
// reuses a path has to clear them first.
class Extents : public test::ProgramTest {
protected:
    std::string bna(const std::string& name, const std::string& text)
    {
        const std::string path = workspace.file(name);
        test::write_file(path, text);
        return path;
    }
    const active_file_slot& slot(int n) const { return mapfiles.view_file_slots[static_cast<std::size_t>(n)]; }
    void expect_extent(const active_file_slot& s, WorkExtent e, const std::string& what)
    {
        EXPECT_FLOAT_EQ(s.xmin, e.xmin) << what;
        EXPECT_FLOAT_EQ(s.ymin, e.ymin) << what;
        EXPECT_FLOAT_EQ(s.xmax, e.xmax) << what;
        EXPECT_FLOAT_EQ(s.ymax, e.ymax) << what;
        // After a fresh read the selection covers the full extent; one of its sides stands for the
        // rest.
        EXPECT_FLOAT_EQ(s.subset_xmax, e.xmax) << what;
    }
};

// The number after the labels is the count of coordinate pairs: 1 is a point, 2 a rectangle, more
// a closed polygon, and a negative number an open line.
const char* const point = "\"P\",\"p\",1\r\n5,7\r\n";
const char* const polygon = "\"A\",4\r\n0,0\r\n3,0\r\n3,3\r\n0,0\r\n";
const char* const line = "\"L\",-2\r\n-1,2\r\n6,-4\r\n";

TEST_F(Extents, BnaContentFlagsInAnyOrder)
{
    const struct {
        const char* name;
        std::string text;
        int mode;
        int count;
    } cases[] = {
        {"point polygon line", std::string(point) + polygon + line, 7, 3},
        {"line point polygon, blank lines", std::string(line) + "\r\n\r\n" + point + polygon + "\r\n\r\n", 7, 3},
        {"polygon line point and more", std::string(polygon) + line + point + point + polygon + line, 7, 6},
        {"points only", std::string(point) + "\"Q\",1\r\n-1,-4\r\n\"R\",2\r\n6,7\r\n0,0\r\n", 1, 3},
        {"rectangles only", "\"R\",2\r\n-1,2\r\n6,-4\r\n\"R2\",2\r\n0,0\r\n5,7\r\n", 0, 2},
        {"empty object first", std::string("\"E\",0\r\n") + line + point, 5, 3},
        {"lines only", std::string(line) + "\"M\",-2\r\n5,7\r\n0,0\r\n", 4, 2},
    };
    for (const auto& c : cases) {
        // The cases all use the path file.bna. With the slot still filled, the second case would
        // be taken for the same file and not read.
        mapfiles.view_file_slots = {};
        const std::string path = bna("file.bna", c.text);
        bnafile_mbr(path);
        EXPECT_EQ(shell.abort_flag, 0) << c.name;
        EXPECT_EQ(slot(0).object_mode, c.mode) << c.name;
        EXPECT_EQ(slot(0).object_count, c.count) << c.name;
        EXPECT_EQ(slot(0).subset_count, c.count) << c.name;
        EXPECT_EQ(trim_blanks(slot(0).file_name), path) << c.name;
        // The texts are built so that the extent is the same throughout: in the first, the line
        // gives -1, -4 and 6 and the point gives 7.
        expect_extent(slot(0), {-1, -4, 6, 7}, c.name);
    }
}

TEST_F(Extents, BnaRefusalsLeaveTheSlotCleared)
{
    const std::string good = bna("good.bna", std::string(point) + polygon);
    const struct {
        const char* name;
        std::string text;
        const char* told;
        int abort;
    } cases[] = {
        {"empty", "", " is empty", 0},
        {"not BNA", "x,y\r\n1,2\r\n", " contains Non-BNA data", 0},
        {"third header without quote", std::string(point) + polygon + "L\",-2\r\n1,1\r\n2,2\r\n",
         " contains Non-BNA data after object \"A\",4", -1},
    };
    for (const auto& c : cases) {
        // Fills the slot first, so that an empty slot afterwards shows it was cleared and not just
        // never set.
        bnafile_mbr(good);
        ASSERT_EQ(slot(0).object_count, 2);
        // Drops earlier messages, so that exactly one is left to count.
        ui.clear_transcript();
        bnafile_mbr(bna("bad.bna", c.text));
        // Nothing in the loop clears the abort flag, so the case that sets it to -1 has to stay
        // last.
        EXPECT_EQ(shell.abort_flag, c.abort) << c.name;
        const auto told = ui.events(UiEvent::Kind::message);
        ASSERT_EQ(told.size(), 1u) << c.name;
        EXPECT_NE(told[0].text.find(c.told), std::string::npos) << told[0].text;
        EXPECT_TRUE(trim_blanks(slot(0).file_name).empty()) << c.name;
        EXPECT_EQ(slot(0).object_count, 0) << c.name;
    }
}

TEST_F(Extents, SameFileAgainChangesNothing)
{
    const std::string path = bna("good.bna", std::string(point) + polygon);
    bnafile_mbr(path);
    // A mark that a second reading would wipe out. With the file deleted as well, the next call
    // can succeed only by keeping the slot.
    mapfiles.view_file_slots[0].subset_flag = -1;
    std::filesystem::remove(path);
    bnafile_mbr(path);
    EXPECT_EQ(slot(0).subset_flag, -1);
    EXPECT_EQ(slot(0).object_count, 2);
}

TEST_F(Extents, LocationTableGivesItsExtentAndCount)
{
    std::filesystem::copy_file(test::fixture_path("mapfiles/TOWNS001.DBF"), workspace.file("TOWNS001.DBF"));
    const std::string path = workspace.file("TOWNS001.DBF");
    dbffile_mbr(path, slot::origin_file);
    EXPECT_EQ(shell.abort_flag, 0);
    expect_extent(slot(2), {-2, -1, 4.5f, 6.5f}, "towns");
    EXPECT_EQ(slot(2).object_count, 4);

    // The same table as destination file: copied without its selection.
    mapfiles.view_file_slots[2].subset_flag = -1;
    // Slot 2 now has a selection of one town out of four. The copy in slot 3 must come back with
    // the full count and no selection, and it cannot come from the disk, since the table is
    // deleted first.
    mapfiles.view_file_slots[2].subset_count = 1;
    std::filesystem::remove(path);
    dbffile_mbr(path, slot::destination_file);
    EXPECT_EQ(shell.abort_flag, 0);
    expect_extent(slot(3), {-2, -1, 4.5f, 6.5f}, "copied");
    EXPECT_EQ(slot(3).subset_flag, 0);
    EXPECT_EQ(slot(3).subset_count, 4);
}

TEST_F(Extents, RecordWithoutCoordinatesIsSkipped)
{
    // North (1, 5) and South (3, Null): South says nothing about the extent.
    std::filesystem::copy_file(test::fixture_path("mapfiles/NULLY001.DBF"), workspace.file("NULLY001.DBF"));
    dbffile_mbr(workspace.file("NULLY001.DBF"), slot::origin_file);
    // South has an x of 3 but no y, and even that x must not widen the extent.
    expect_extent(slot(2), {1, 5, 1, 5}, "nully");
    // The skipped record still counts as an object.
    EXPECT_EQ(slot(2).object_count, 2);
}

TEST_F(Extents, MapFileSetHeaderGivesExtentKindAndCount)
{
    for (const char* member : {"square.001", "square.006"})
        std::filesystem::copy_file(test::fixture_path(std::string("mapfiles/") + member), workspace.file(member));
    // Two members of the set are copied, and naming one of them is enough to read the header.
    mapfile_mbr(workspace.file("square.001"));
    EXPECT_EQ(shell.abort_flag, 0);
    expect_extent(slot(1), {0, 0, 2, 2}, "square");
    EXPECT_EQ(slot(1).object_mode, 1);
    EXPECT_EQ(slot(1).object_count, 2);
}

} // namespace
} // namespace qv
