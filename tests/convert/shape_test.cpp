// The shapefile set to BNA conversion: the word readers, the sets of the
// fixtures converted from the menu, every kind of bad set refused with the
// output left as it was, the pick list, and sets written by an independent
// program read as that program's reader reads them.
#include "bna/move_xy.h"
#include "bna/bna_format.h"
#include "convert/convert.h"
#include "convert/quorlist.h"
#include "convert/shapefile.h"
#include "convert/state.h"
#include "convert_support.h"
#include "shell/state.h"

#include <limits>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Checks the shapefile conversion at three levels: the byte readers on hand-made strings, the
// whole conversion on copied fixtures, and the pick list by itself. The conversion and the list
// are modal, so a test queues its file and form answers first and then makes the call that uses
// them up. Results are read from the output file, the last message and the shared shell and
// convert state, where abort_flag is 0 after success and -1 after a refusal or cancel.
std::string bytes(std::initializer_list<int> values)
{
    // Appended value by value, so zero bytes are kept; a string made from a C literal would end at
    // the first one.
    std::string text;
    for (int v : values)
        text += static_cast<char>(v);
    return text;
}

TEST(ShapeWords, ReadAsTheFileStoresThem)
{
    // The second argument picks the byte order: 0 reads the high byte first, so 00 00 27 0A is
    // 0x270A = 9994, and 1 reads the low byte first, so E8 03 00 00 is 0x03E8 = 1000.
    EXPECT_EQ(bytes_to_long(bytes({0x00, 0x00, 0x27, 0x0A}), 0), 9994);
    EXPECT_EQ(bytes_to_long(bytes({0xE8, 0x03, 0x00, 0x00}), 1), 1000);
    // The top bit is taken as a sign and the other 31 as a magnitude, not as two's complement: FF
    // FF FF FF gives -0x7FFFFFFF, not -1. For the same reason the count of -4 in the refused sets
    // below is reported as -2147483644.
    EXPECT_EQ(bytes_to_long(bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0), -2147483647);
    EXPECT_EQ(bytes_to_double(bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})), 1.0);

    // Positions count 4-byte words from 1, so nine filler words put the first coordinate at
    // position 10, byte 36.
    std::string file(4 * 9, '\0');
    file += bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x40});
    std::int64_t position = 10;
    double x = 0, y = 0;
    shape_read_xy(position, file, x, y);
    // The position is left on the last word read, not on the one after it: two doubles fill words
    // 10 to 13.
    EXPECT_EQ(position, 13);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 2.0);
    std::vector<double> xs = {7}, ys = {8};
    position = 10;
    // A count of 0 must leave the position and what the vectors already hold alone.
    shape_read_points(position, file, 0, xs, ys);
    EXPECT_EQ(position, 10);
    EXPECT_EQ(xs, std::vector<double>{7});
    // Starting at word 11 the pair would need words 11 to 14, and the file has 13.
    position = 11;
    EXPECT_THROW(shape_read_xy(position, file, x, y), RunError); // the last word lies past the end
}

class ShapeConvert : public test::ConversionTest {
protected:
    // The tests work on copies in the workspace, so the damaged sets can be written over them
    // without touching the fixtures.
    void SetUp() override
    {
        ProgramTest::SetUp();
        for (const char* stem : {"points", "lines", "areas"})
            for (const char* ext : {".shp", ".shx", ".dbf"})
                test::copy_fixture(workspace, std::string(stem) + ext);
    }
    // "&Arcview (Shape) -> BNA" from the menu, labelling by column `column`.
    void convert_from_menu(const std::string& shp, const std::string& bna, int column)
    {
        // File answers are taken in the order queued, so the shapefile must come before the BNA
        // name.
        ui.queue_file(workspace.file(shp));
        pick(column);
        ui.queue_file(workspace.file(bna));
        ConvArcvBNA_Go();
    }
};

std::string moved_s_text()
{
    // The hole of "Notch" starts at S = (0, 0); its neighbours are (5, 1) and (1, 5).
    float x = 0, y = 0;
    // The point is passed between its two neighbours and moved in place. The expected text is
    // taken from move_xy and xy_text themselves, so it follows their rounding instead of repeating
    // a number here.
    move_xy(5, 1, x, y, 1, 5);
    return bnaio::xy_text(x, y) + "\r\n";
}

TEST_F(ShapeConvert, FixturesBecomeTheExpectedBna)
{
    // Each converted file ends in ten end-of-file bytes, 0x1A, whatever its shapes.
    const std::string end(10, '\x1A');
    // The number after a label also tells the kind of object: 1 for a point, minus the point count
    // for a line, the point count for an area. Notch has 10: five for the closed outer ring, four
    // for the closed triangle and one for the return to S. An empty table cell becomes the label
    // [Null].
    const struct {
        const char* shp;
        int column;
        std::string expected;
    } cases[] = {
        {"points.shp", 0, "\"Oak\",1\r\n1.5,2.25\r\n\"[Null]\",1\r\n-3,4\r\n\"Ash 'tree'\",1\r\n100000.125,-0.5\r\n"},
        {"points.shp", 1, "\"1200\",1\r\n1.5,2.25\r\n\"30\",1\r\n-3,4\r\n\"[Null]\",1\r\n100000.125,-0.5\r\n"},
        {"points.shp", 2, "\".25\",1\r\n1.5,2.25\r\n\"[Null]\",1\r\n-3,4\r\n\"1.5\",1\r\n100000.125,-0.5\r\n"},
        {"points.shp", 3, "\"True\",1\r\n1.5,2.25\r\n\"False\",1\r\n-3,4\r\n\"[Null]\",1\r\n100000.125,-0.5\r\n"},
        // One BNA line per part, each with the record's label.
        {"lines.shp", 0,
         "\"A1\",-3\r\n0,0\r\n10,0\r\n10,10\r\n\"A1\",-2\r\n20,20\r\n30,30\r\n\"B2\",-2\r\n1,1\r\n2,2\r\n"},
        // S a b c S / F d e f F: 11 points, the hole returning to S; two
        // outer rings alike; a hole starting at S nudged at both its ends.
        {"areas.shp", 0,
         "\"Lake\",11\r\n0,0\r\n0,10\r\n10,10\r\n10,0\r\n0,0\r\n2,2\r\n4,2\r\n4,4\r\n2,4\r\n2,2\r\n0,0\r\n"
         "\"Twin\",11\r\n0,0\r\n0,10\r\n10,10\r\n10,0\r\n0,0\r\n20,0\r\n20,5\r\n25,5\r\n25,0\r\n20,0\r\n0,0\r\n"
         "\"Notch\",10\r\n0,0\r\n0,10\r\n10,10\r\n10,0\r\n0,0\r\n" +
             moved_s_text() + "5,1\r\n1,5\r\n" + moved_s_text() + "0,0\r\n"},
    };
    // The areas must stay the last case: the message checked after the loop is the one their
    // conversion leaves, naming Ghost.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shp) + " column " + std::to_string(c.column));
        convert_from_menu(c.shp, "out.bna", c.column);
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        EXPECT_EQ(test::read_file(workspace.file("out.bna")), c.expected + end);
    }
    // The null shape gives no object; the one without coordinates is named.
    EXPECT_EQ(last_message(),
              "Conversion to BNAformat completed successfully!\r\n\r\nObjects skipped because reference "
              "to coordinates missing\r\n\"Ghost\",");
    // The input path ends at the set's table, although the .shp file was the one picked.
    EXPECT_EQ(shell.input_file_path, workspace.file("areas.dbf"));
    const auto lists = ui.events(UiEvent::Kind::form);
    ASSERT_FALSE(lists.empty());
}

TEST_F(ShapeConvert, TheListOffersEveryColumnWithItsType)
{
    ui.queue_file(workspace.file("points.shp"));
    // The script runs when the conversion shows the list, so it has to be queued before
    // ConvArcvBNA_Go.
    ui.queue_form("Quorlist", [](ModalForm& form) {
        auto& list = static_cast<QuorlistForm&>(form);
        EXPECT_NE(list.view().caption.find("Converting "), std::string::npos);
        EXPECT_NE(list.view().caption.find("points.dbf"), std::string::npos);
        EXPECT_EQ(list.view().title, "Select datacolumn for labelling map features");
        // Each entry is the column name padded to 16 characters, followed by its type.
        EXPECT_EQ(list.view().entries, (std::vector<std::string>{"NAME            Text", "POP             Long",
                                                                 "SHARE           Double", "COASTAL         Yes/No"}));
        list.Cancel_Click();
    });
    // Existing content shows whether a cancelled conversion touched the output.
    test::write_file(workspace.file("out.bna"), "keep me");
    ui.queue_file(workspace.file("out.bna"));
    ConvArcvBNA_Go();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(test::read_file(workspace.file("out.bna")), "keep me");
}

TEST_F(ShapeConvert, TheBnaReaderFindsTheRings)
{
    convert_from_menu("areas.shp", "out.bna", 0);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const auto objects = test::bna_objects(test::read_file(workspace.file("out.bna")));
    ASSERT_EQ(objects.size(), 3u);
    for (const auto& o : objects) {
        EXPECT_EQ(o.count, static_cast<int>(o.points.size())) << o.label;
        // Two rings each: Lake's outline and hole, Twin's two separate squares, Notch's outline
        // and triangle.
        EXPECT_EQ(test::bna_rings(o).size(), 2u) << o.label;
    }
    const auto notch = test::bna_rings(objects[2]);
    ASSERT_EQ(notch[1].size(), 4u);
    // The hole's start was moved off S; left at (0, 0) it would be the very point that closes the
    // outer ring. The shift has to stay under 0.01, and the ring's first and last points must move
    // alike or it would no longer close.
    EXPECT_NE(notch[1][0], notch[0][0]);
    EXPECT_NEAR(notch[1][0].first, 0, 0.01);
    EXPECT_NEAR(notch[1][0].second, 0, 0.01);
    EXPECT_EQ(notch[1][0], notch[1][3]);
}

// Overwrites four bytes at a byte offset counted from 0, without growing the string, so at + 4
// must lie within it. Going through uint32_t keeps the bit pattern of negative values: -4 is
// stored low byte first as FC FF FF FF.
void put_long(std::string& file, std::size_t at, std::int32_t value, bool big_endian)
{
    for (int i = 0; i < 4; ++i) {
        const int shift = big_endian ? 24 - 8 * i : 8 * i;
        file[at + static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(value) >> shift) & 0xFF);
    }
}

TEST_F(ShapeConvert, BadSetsAreRefusedAndTheOutputStays)
{
    const std::string good = test::read_file(workspace.file("areas.shp"));
    const std::string good_shx = test::read_file(workspace.file("areas.shx"));
    const std::string good_dbf = test::read_file(workspace.file("areas.dbf"));
    // Record 1 ("Lake") starts at byte 100: its type at 108, part count at
    // 144, second part start at 156. Record 5 ("Ghost") starts at 756.
    const struct {
        const char* name;
        std::function<void(std::string& shp, std::string& shx, std::string& dbf)> damage;
        // False where the set is refused before the pick list appears, as for a wrong file size or
        // version; true where the fault is found only after a column was chosen.
        bool list_shown;
        std::string message;
    } cases[] = {
        {"truncated", [](std::string& s, std::string&, std::string&) { s.resize(s.size() - 10); }, false,
         "File size error in shapefile: \r\n" + workspace.file("areas.shp")},
        {"record past the end", [](std::string& s, std::string&, std::string&) { put_long(s, 760, 100, true); }, true,
         "Record 5 lies past the end of the file"},
        {"part start out of range", [](std::string& s, std::string&, std::string&) { put_long(s, 156, 12, false); },
         true, "Record 1 has part 2 starting at point 12: part starts must rise within its 10 points"},
        {"wrong record type", [](std::string& s, std::string&, std::string&) { put_long(s, 108, 3, false); }, true,
         "Record 1 has shape type 3 (Polyline), not the file's type 5 (Polygon)"},
        {"0 parts with points", [](std::string& s, std::string&, std::string&) { put_long(s, 144, 0, false); }, true,
         "No matching coordinates found\r\nfor feature labelled \"Lake\""},
        {"negative count", [](std::string& s, std::string&, std::string&) { put_long(s, 148, -4, false); }, true,
         "Record 1 counts 2 parts and -2147483644 points"},
        {"100-byte SHX", [](std::string&, std::string& x, std::string&) { x.resize(100); }, false,
         "212 - Shapefile set is incomplete"},
        {"rows and records unequal",
         [](std::string&, std::string&, std::string& d) {
             // A valid table from another set, so only the row count, 2 against 5, is wrong.
             d = test::read_file(test::fixture_path("convert/lines.dbf"));
         },
         true, "The table AREAS.DBF has 2 rows for 5 records"},
        {"multipoint", [](std::string& s, std::string&, std::string&) { put_long(s, 32, 8, false); }, false,
         "Wrong shape type (MultiPoint) in shapefile: \r\n" + workspace.file("areas.shp")},
        {"polygonz",
         [](std::string& s, std::string&, std::string&) {
             // The file's type and those of the first two records are changed together, so that
             // the refusal is about the unsupported type and not a mismatch between record and
             // file. Record 1 takes 220 bytes from 100, which puts the type of record 2 at 320 + 8
             // = 328.
             put_long(s, 32, 15, false);
             for (std::size_t at : {108u, 328u})
                 put_long(s, at, 15, false);
         },
         true,
         "Conversion aborted; shapefile type 15 (PolygonZ) not supported by Quorvan\r\nSee Help/Technical Support"},
        {"wrong version", [](std::string& s, std::string&, std::string&) { put_long(s, 28, 999, false); }, false,
         "Wrong version (not 1000) in shapefile: \r\n" + workspace.file("areas.shp")},
        {"NaN coordinate",
         [](std::string& s, std::string&, std::string&) {
             const double nan = std::numeric_limits<double>::quiet_NaN();
             // Copied in the machine's own byte order, which is the file's order only on a
             // little-endian machine.
             std::memcpy(s.data() + 160, &nan, 8); // record 1's first x
         },
         true, "Record 1 has point 1 at (NaN, "},
        {"infinite coordinate",
         [](std::string& s, std::string&, std::string&) {
             const double inf = -std::numeric_limits<double>::infinity();
             std::memcpy(s.data() + 168, &inf, 8); // record 1's first y
         },
         true, ", -Infinity), which is no coordinate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the undamaged bytes and rewrites all three files, so no damage
        // carries over to the next.
        std::string shp = good, shx = good_shx, dbf = good_dbf;
        c.damage(shp, shx, dbf);
        test::write_file(workspace.file("areas.shp"), shp);
        test::write_file(workspace.file("areas.shx"), shx);
        test::write_file(workspace.file("areas.dbf"), dbf);
        test::write_file(workspace.file("out.bna"), "keep me");
        ui.queue_file(workspace.file("areas.shp"));
        // Okay_Click without a selection takes the first column, which is why a message can name
        // the feature "Lake".
        if (c.list_shown)
            ui.queue_form("Quorlist", [](ModalForm& form) { static_cast<QuorlistForm&>(form).Okay_Click(); });
        ui.queue_file(workspace.file("out.bna"));
        ConvArcvBNA_Go();
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_NE(last_message().find(c.message), std::string::npos) << last_message();
        EXPECT_EQ(test::read_file(workspace.file("out.bna")), "keep me");
    }
}

TEST_F(ShapeConvert, ThePickList)
{
    const std::vector<std::string> entries = {"NAME            Text", "A_VERY_LONG_NAME_OF_A_COLUMN Text"};
    const struct {
        const char* name;
        std::function<void(QuorlistForm&)> script;
        int abort;
        std::string chosen;
        std::int32_t index;
    } cases[] = {
        {"nothing selected",
         [](QuorlistForm& f) {
             // Ok with nothing selected must count as a cancel, not as a choice of entry -1.
             f.view().selected = -1;
             f.Okay_Click();
         },
         -1, "unchanged", 9},
        {"close box", [](QuorlistForm& f) { f.close_box(); }, -1, "unchanged", 9},
        {"cancel", [](QuorlistForm& f) { f.Cancel_Click(); }, -1, "unchanged", 9},
        {"long entry",
         [](QuorlistForm& f) {
             // The name is cut to the 25 characters the field holds, so "COLUMN" ends as "COL";
             // the index counts from 0.
             f.view().selected = 1;
             f.Okay_Click();
         },
         0, "A_VERY_LONG_NAME_OF_A_COL", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What an earlier choice left: only a confirmed choice replaces it.
        convert.field_choice_index = 9;
        // Nine letters and 16 blanks fill the 25 characters, so an untouched name compares equal
        // to the padded one below.
        convert.field_choice_name = "unchanged" + std::string(16, ' ');
        ui.queue_form("Quorlist", [&](ModalForm& form) {
            auto& list = static_cast<QuorlistForm&>(form);
            // The list opens with its first entry selected.
            EXPECT_EQ(list.view().selected, 0);
            EXPECT_EQ(list.view().title, "Pick one");
            c.script(list);
        });
        const bool chosen = quorlist_choose("Caption", "Pick one", entries);
        // The return value and abort_flag must agree: true goes with 0, false with -1.
        EXPECT_EQ(chosen, c.abort == 0);
        EXPECT_EQ(shell.abort_flag, c.abort);
        EXPECT_EQ(convert.field_choice_index, c.index);
        std::string name = c.chosen;
        name.resize(25, ' ');
        EXPECT_EQ(convert.field_choice_name, name);
    }
}

} // namespace
} // namespace qv
