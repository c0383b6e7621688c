// dbf1file_load on a four-town location file: rows in file order, extents,
// coordinates stored as text with either separator, replacing rows of one
// kind only, and refusals of files that cannot be loaded.
#include "mapfiles/loaders.h"

#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapfiles_test_support.h"
#include "platform/dbase.h"
#include "shell/state.h"

#include <vector>

namespace qv {
namespace {

// Loads location tables through dbf1file_load and compares the resulting rows of rc_table, the
// counter passed in and the slot of the active file. Rows are told apart by RCcode, R for origins
// and C for destinations, and rows() reads one kind back in file order. Failures show in
// shell.abort_flag and in the last ui message. The flag must be 0 before a load that is meant to
// run, because a set flag makes the loader return without reading.
class LocationLoad : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::copy_fixtures(workspace, {"TOWNS001.DBF", "NULLY001.DBF"});
    }
    // Returns copies of the rows of one kind. The index sorts by code and then by Iorder, which
    // starts at 1, so seeking order 0 lands on the first row of the kind and the first other code
    // ends the run. Iorder stays the active index.
    std::vector<RcRow> rows(const char* code)
    {
        std::vector<RcRow> found;
        rc_table.set_index(RcIndex::Iorder);
        for (bool ok = rc_table.seek(SeekCompare::at_or_after, code, 0); ok && !rc_table.eof(); rc_table.move_next()) {
            if (rc_table.row().RCcode != code)
                break;
            found.push_back(rc_table.row());
        }
        return found;
    }
    // Gives a readable placeholder when nothing was reported, so back() is never called on an
    // empty list.
    std::string last_message()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
};

TEST_F(LocationLoad, OriginsInFileOrderWithTheirExtent)
{
    // The fixture is stored in upper case, so the file must be found whatever the case of the
    // name. The slot keeps the spelling given here.
    std::string path = "towns001.dbf";
    dbf1file_load("R", path, mapfiles.origin_count);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(mapfiles.origin_count, 4);
    const auto r = rows("R");
    ASSERT_EQ(r.size(), 4u);
    const struct {
        const char* label;
        double x, y;
    } expected[] = {{"Alpha", 1.5, 2}, {"Bravo", 4.5, -1}, {"Charlie", 3, 6.5}, {"Delta", -2, 0.25}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r[i].Label, expected[i].label);
        EXPECT_EQ(r[i].Iorder, i + 1);
        // A location is a single point, so its minimum and maximum coincide and nxy is 1.
        EXPECT_EQ(r[i].xmin, expected[i].x) << expected[i].label << ": text X, \".\" or \",\" alike";
        EXPECT_EQ(r[i].xmax, expected[i].x);
        EXPECT_EQ(r[i].ymin, expected[i].y);
        EXPECT_EQ(r[i].ymax, expected[i].y);
        EXPECT_EQ(r[i].nxy, 1);
        EXPECT_EQ(r[i].color, -1);
        EXPECT_TRUE(r[i].selectcode);
        // No sum exists yet, which is different from a sum of zero.
        EXPECT_FALSE(r[i].total.has_value());
    }
    // Origins use slot 2 and destinations slot 3.
    const active_file_slot& slot = mapfiles.active_file_slots[2];
    EXPECT_EQ(slot.file_name.substr(0, 12), "towns001.dbf");
    EXPECT_EQ(slot.object_mode, 0);
    EXPECT_EQ(slot.object_count, 4);
    // The extent over all four towns: x runs from Delta at -2 to Bravo at 4.5, y from Bravo at -1
    // to Charlie at 6.5.
    EXPECT_EQ((std::vector<float>{slot.xmin, slot.xmax, slot.ymin, slot.ymax}),
              (std::vector<float>{-2, 4.5f, -1, 6.5f}));
    EXPECT_EQ(slot.subset_ymax, 6.5f);
    EXPECT_EQ(mapfiles.work_extent.xmin, -2.0f);
    EXPECT_EQ(rc_table.index(), RcIndex::Iorder);
    EXPECT_EQ(path, "towns001.dbf");
}

TEST_F(LocationLoad, EachKindReplacesOnlyItsOwnRows)
{
    // A row of a third kind, added first, to show that neither load removes it.
    RcRow map_object;
    map_object.RCcode = "P";
    map_object.Label = "Area";
    map_object.Iorder = 1;
    rc_table.add(map_object);
    std::string path = "TOWNS001.DBF";
    dbf1file_load("R", path, mapfiles.origin_count);
    dbf1file_load("C", path, mapfiles.destination_count);
    EXPECT_EQ(rows("R").size(), 4u);
    EXPECT_EQ(rows("C").size(), 4u);
    EXPECT_EQ(mapfiles.active_file_slots[3].object_count, 4);

    // Loading the same kind again must give 4 rows and not 8, and must leave the destinations
    // loaded in between alone.
    dbf1file_load("R", path, mapfiles.origin_count);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(rows("R").size(), 4u) << "the old origins went first";
    EXPECT_EQ(rows("C").size(), 4u);
    EXPECT_EQ(rows("P").size(), 1u);
    EXPECT_EQ(mapfiles.origin_count, 4);
}

TEST_F(LocationLoad, LabelsAreCutAndMayRepeat)
{
    dbase::TableWriter writer(
        workspace.file("LONG0001.DBF"),
        {dbase::character_field("NAME", 40), dbase::numeric_field("X", 8, 2), dbase::numeric_field("Y", 8, 2)});
    // 40 characters, of which the row keeps 32.
    writer.append({std::string(40, 'a'), 1.0, 1.0});
    writer.append({std::string("Same"), 2.0, 2.0});
    writer.append({std::string("Same"), 3.0, 3.0});
    writer.append({dbase::Value{}, 4.0, 4.0});
    writer.commit();
    std::string path = "LONG0001.DBF";
    dbf1file_load("C", path, mapfiles.destination_count);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const auto c = rows("C");
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].Label, std::string(32, 'a'));
    EXPECT_EQ(c[3].Label, "") << "a null label loads empty";
    rc_table.set_index(RcIndex::ldex);
    // The lookup ignores case: "same" finds "Same". Of records 2 and 3, which share the label, the
    // earlier one is returned.
    ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "C", "same"));
    EXPECT_EQ(rc_table.row().Iorder, 2) << "a lookup by label finds the first of two";
}

TEST_F(LocationLoad, NullCoordinateIsReportedNotReadAsZero)
{
    std::string path = "NULLY001.DBF";
    // A marker that would be overwritten if the refused load still filled in the slot.
    mapfiles.active_file_slots[2].object_count = -1;
    dbf1file_load("R", path, mapfiles.origin_count);
    EXPECT_EQ(shell.abort_flag, -1);
    // Records are counted from 1. Reading the missing value as 0 would silently put the town on
    // the x axis.
    EXPECT_NE(last_message().find("Record 2 of NULLY001.DBF has no Y coordinate"), std::string::npos) << last_message();
    EXPECT_EQ(mapfiles.active_file_slots[2].object_count, -1) << "the slot is not updated";
}

TEST_F(LocationLoad, FilesThatCannotBeLoaded)
{
    // A table with fields but no records, next to a file of zero bytes further down; both get the
    // same message.
    dbase::create_table(
        workspace.file("EMPTY001.DBF"),
        {dbase::character_field("LABEL", 10), dbase::numeric_field("X", 8, 2), dbase::numeric_field("Y", 8, 2)});
    dbase::TableWriter two(workspace.file("TWO00001.DBF"),
                           {dbase::character_field("LABEL", 10), dbase::numeric_field("X", 8, 2)});
    two.append({std::string("A"), 1.0});
    two.commit();
    test::write_file(workspace.file("ZERO0001.DBF"), "");
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"MISSING1.DBF", "File not found"},
        {"EMPTY001.DBF", "EMPTY001.DBF is likely to be corrupt; records are missing"},
        {"ZERO0001.DBF", "ZERO0001.DBF is likely to be corrupt; records are missing"},
        {"TWO00001.DBF", "needs a label, an X and a Y field"},
    };
    for (const auto& c : cases) {
        // Needed in each pass: the -1 left by the case before would make the loader refuse without
        // opening the file.
        shell.abort_flag = 0;
        std::string path = c.file;
        std::int32_t count = 99;
        dbf1file_load("R", path, count);
        EXPECT_EQ(shell.abort_flag, -1) << c.file;
        EXPECT_NE(last_message().find(c.says), std::string::npos) << c.file << ": " << last_message();
        // A failed load keeps the path, unlike a load refused because the abort flag was already
        // set.
        EXPECT_EQ(path, c.file);
    }
}

// A coordinate stored as text is a number, with a point or a comma as its
// decimal mark, or the table is refused naming record, field and text: no
// leading part of it, no other base, no digits run together across a blank.
TEST_F(LocationLoad, TextCoordinatesAreNumbersOrRefused)
{
    // Blanks around the number and a bare point before or after the digits are accepted. "1,2.5"
    // fails because it holds two decimal marks, "1e" because the exponent has no digits, and
    // "0x10" and "nan" although common conversion functions would take them.
    const struct {
        const char* text;
        bool number;
        float x;
    } cases[] = {
        {"1,5", true, 1.5f},   {" 2.25 ", true, 2.25f}, {"-1e3", true, -1000.0f}, {"+.5", true, 0.5f},
        {"7.", true, 7.0f},    {"0x10", false, 0},      {"1 2", false, 0},        {"1,2.5", false, 0},
        {"1.2.3", false, 0},   {"1e5x", false, 0},      {"--1", false, 0},        {"1e", false, 0},
        {"abc", false, 0},     {"nan", false, 0},       {".", false, 0},          {"12abc", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        shell.abort_flag = 0;
        dbase::TableWriter writer(workspace.file("TEXT0001.DBF"),
                                  {dbase::character_field("LABEL", 10), dbase::character_field("XCOORD", 13),
                                   dbase::character_field("YCOORD", 13)});
        // A good first record, so the message has to name record 2 and not just the start of the
        // table.
        writer.append({std::string("A"), std::string("3"), std::string("4")});
        writer.append({std::string("B"), std::string(c.text), std::string("4")});
        writer.commit();
        std::string path = "TEXT0001.DBF";
        dbf1file_load("R", path, mapfiles.origin_count);
        if (!c.number) {
            EXPECT_EQ(shell.abort_flag, -1);
            EXPECT_NE(last_message().find("Record 2 of TEXT0001.DBF has the X coordinate"), std::string::npos)
                << last_message();
            EXPECT_NE(last_message().find("(field XCOORD)"), std::string::npos) << last_message();
            continue;
        }
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        const auto r = rows("R");
        ASSERT_EQ(r.size(), 2u);
        // Exact comparison works because every accepted value in the table has an exact binary
        // form.
        EXPECT_EQ(r[1].xmin, c.x);
    }
}

TEST_F(LocationLoad, AbortSetOnEntryRefusesAndEmptiesThePath)
{
    std::string path = "TOWNS001.DBF";
    // The loader takes the set flag as a cancelled request: it clears the flag, empties the path
    // and adds no rows.
    shell.abort_flag = -1;
    dbf1file_load("R", path, mapfiles.origin_count);
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(path, "");
    EXPECT_TRUE(rows("R").empty());

    // An empty path is no error; the load simply does nothing.
    std::string none;
    dbf1file_load("R", none, mapfiles.origin_count);
    EXPECT_EQ(shell.abort_flag, 0);
}

TEST_F(LocationLoad, CancelLeavesRowsSoFarAndTheSlot)
{
    dbase::TableWriter writer(
        workspace.file("MANY0001.DBF"),
        {dbase::character_field("LABEL", 10), dbase::numeric_field("X", 8, 2), dbase::numeric_field("Y", 8, 2)});
    for (int i = 1; i <= 100; ++i)
        writer.append({"P" + std::to_string(i), double(i), double(-i)});
    writer.commit();
    std::string path = "MANY0001.DBF";
    // The progress display yields at 1 %, 6 %, 11 % ...
    for (int n = 1; n <= 4; ++n)
        ui.at_yield(n, [] {
            if (rc_table.record_count() >= 5)
                shell.abort_flag = -1;
        });
    dbf1file_load("R", path, mapfiles.origin_count);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(rows("R").size(), 6u);
    // The counter reports the rows really present, although the load was cancelled.
    EXPECT_EQ(mapfiles.origin_count, 6);
    EXPECT_EQ(mapfiles.active_file_slots[2].object_count, 0) << "the slot is not updated";
}

} // namespace
} // namespace qv
