// MOSS export files: the layout check, the object scan, both conversions
// and the texts of View File.
#include "convert/convert.h"
#include "convert/moss.h"
#include "convert/state.h"
#include "convert_support.h"
#include "mapfiles/fileinfo.h"
#include "mapfiles/state.h"
#include "shell/state.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// A header of 55 characters.
std::string header(int id, const std::string& label, long n, const char* end = "\r\n")
{
    // The fields add up to 5 + 10 + 32 + 8 = 55 characters, which fits the buffer with its ending
    // zero. The label field pads but does not cut, so a label over 32 characters would push the
    // count out of its columns and the header would no longer have 55 characters.
    char text[80];
    std::snprintf(text, sizeof text, "%5d%-10s%-32s%8ld", id, "", label.c_str(), n);
    return text + std::string(end);
}

// X and Y in fields of `width`, with a pen code when pen >= 0.
std::string xy(double x, double y, int pen = -1, int width = 10)
{
    // %g keeps six significant digits, so -120.5 is written exactly but -1234.567 would come out
    // as -1234.57. Test values must stay within that if they are compared exactly.
    char text[80];
    std::snprintf(text, sizeof text, "%*g%*g", width, x, width, y);
    std::string line = text;
    // The pen code adds two characters. At the default width a line has 20 characters without a
    // code and 22 with one, and this difference is all that tells the two layouts apart.
    if (pen >= 0)
        line += pen ? " 1" : " 0";
    return line + "\r\n";
}

// The fixture drives whole conversions by queueing the answers to the file dialogs. The queue is
// used in order, input first and output second, so a helper that swapped the two would convert in
// the wrong direction.
class Moss : public test::ConversionTest {
protected:
    void to_bna(const std::string& ee, const std::string& bna)
    {
        ui.queue_file(workspace.file(ee));
        ui.queue_file(workspace.file(bna));
        ConvMoss2BNA_Go();
    }
    void to_moss(const std::string& bna, const std::string& ee)
    {
        ui.queue_file(workspace.file(bna));
        ui.queue_file(workspace.file(ee));
        ConvBna2Moss_Go();
    }
};

// Each text is checked twice, quietly and with messages. A text that passes must yield the
// expected layout, and one that fails must set the abort flag and leave the expected detail text.
TEST_F(Moss, TheCheck)
{
    // Dropping the first blank shifts each field one column to the left. The type field then reads
    // nine blanks and the Z of "Zone", and the label begins at "one", which is what the expected
    // detail shows.
    const std::string first54 = header(1, "Zone", 4).substr(1);
    const struct {
        const char* name;
        std::string text;
        // In the passing cases pens is 6 when the lines carry a pen code and 7 when they do not.
        // Failing cases leave both numbers at 0 because they are not compared.
        int width, pens;
        std::string detail; // empty: passes
    } cases[] = {
        {"pen codes", header(1, "A", 4) + xy(1, 2, 0) + xy(3, 4, 1) + xy(5, 6, 0) + xy(1, 2, 0), 10, 6, ""},
        {"no pen codes", header(1, "A", 4) + xy(1, 2) + xy(3, 4) + xy(5, 6) + xy(1, 2), 10, 7, ""},
        {"line feeds", header(1, "A", 2, "\n") + "  1  2\n  3  4\n", 3, 7, ""},
        // The parts of the line as the layout would read them.
        {"54 characters", first54 + xy(1, 2), 0, 0,
         "First line in file does not agree with MOSS format\r\n\r\nID:       1 \r\nType:           Z\r\n"
         "Label: one                             \r\nNofXYs:      4 \r\n"},
        {"56 characters", " " + header(1, "Zone", 4) + xy(1, 2), 0, 0,
         "ID:         \r\nType:  1         \r\nLabel:  Zone                           \r\nNofXYs:        \r\n"},
        {"odd first line", header(1, "A", 2) + " " + xy(1, 2), 0, 0,
         "File does NOT contain correct fixed format coordinate data;\r\nX and Y coordinate must be of equal "
         "width\r\n"},
        {"another length later", header(1, "A", 2) + xy(1, 2) + xy(3, 4, 0), 0, 0,
         "File does not contain fixed format coordinate data:\r\n" + xy(1, 2) + xy(3, 4, 0)},
        {"a header counting 0", header(1, "A", 1) + xy(1, 2) + header(2, "B", 0) + xy(1, 2), 0, 0,
         "File contains non-MOSS data:\r\n" + header(2, "B", 0).substr(0, 55)},
        {"empty", "", 0, 0, "is empty"},
    };
    // The rejected texts each break one rule. "odd first line" has 21 characters, which cannot be
    // halved into two equal fields, and "another length later" follows a line of 20 characters
    // with one of 22.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(workspace.file("in.ee"), c.text);
        for (bool quiet : {true, false}) {
            // The transcript is emptied for each run, otherwise a message box from the run before
            // would be counted below.
            ui.clear_transcript();
            moss_check(workspace.file("in.ee"), quiet);
            const auto boxes = ui.events(UiEvent::Kind::message);
            if (c.detail.empty()) {
                EXPECT_EQ(shell.abort_flag, 0) << shell.error_detail_text;
                EXPECT_EQ(moss.layout.coord_width, c.width);
                EXPECT_EQ(moss.layout.pen_codes, c.pens);
                EXPECT_TRUE(boxes.empty());
            } else {
                EXPECT_EQ(shell.abort_flag, -1);
                EXPECT_NE(shell.error_detail_text.find(c.detail), std::string::npos)
                    << ::testing::PrintToString(shell.error_detail_text);
                // A quiet check still sets the flag and the detail text; only the message box is
                // left out.
                EXPECT_EQ(boxes.size(), quiet ? 0u : 1u);
            }
        }
    }
}

// The scan is run after a check of the same file each time. It sorts the objects into points,
// closed and open ones, remembers the last coordinate of each and gathers the extent of them all.
TEST_F(Moss, TheScan)
{
    // "Closed" ends on its first coordinate and "Open" does not, which decides where each is
    // counted. The single coordinate of "One" makes it a point.
    test::write_file(workspace.file("in.ee"), header(1, "One", 1) + xy(7, 8, 0) + header(2, "Closed", 5) + xy(0, 0, 0) +
                                                  xy(0, 9, 0) + xy(9, 9, 0) + xy(9, 0, 0) + xy(0, 0, 0) +
                                                  header(3, "Open", 3) + xy(1, 1, 0) + xy(2, 2, 0) + xy(3, -4, 0));
    moss_check(workspace.file("in.ee"), false);
    ASSERT_EQ(shell.abort_flag, 0);
    moss_scan(workspace.file("in.ee"));
    ASSERT_EQ(shell.abort_flag, 0);
    const MossCounts& c = moss.counts;
    EXPECT_EQ(c.points, 1);
    EXPECT_EQ(c.closed, 1);
    EXPECT_EQ(c.open, 1);
    EXPECT_EQ(c.ring_breaks, 0);
    // This must stop the test on failure, since the lines below index the three objects.
    ASSERT_EQ(c.objects.size(), 3u);
    EXPECT_EQ(std::pair(c.objects[0].x_last, c.objects[0].y_last), std::pair(7.f, 8.f));
    EXPECT_EQ(std::pair(c.objects[1].x_last, c.objects[1].y_last), std::pair(0.f, 0.f));
    EXPECT_EQ(std::pair(c.objects[2].x_last, c.objects[2].y_last), std::pair(3.f, -4.f));
    const WorkExtent& e = mapfiles.work_extent;
    // The extent spans all objects: 0 and 9 come from the closed one, while the lowest Y, -4,
    // comes from the last coordinate of the open one.
    EXPECT_EQ(std::vector<float>({e.xmin, e.ymin, e.xmax, e.ymax}), std::vector<float>({0, -4, 9, 9}));

    // Without pen codes a negative X after the first point starts a ring.
    test::write_file(workspace.file("rings.ee"), header(1, "R", 3) + xy(1, 1) + xy(-2, 2) + xy(3, 3));
    // The object runs from 1,1 to 3,3 and so does not end where it began, yet it is counted as
    // closed because it contains a ring break.
    moss_check(workspace.file("rings.ee"), false);
    moss_scan(workspace.file("rings.ee"));
    EXPECT_EQ(moss.counts.ring_breaks, 1);
    EXPECT_EQ(moss.counts.closed, 1);

    // A bad count past the lines the check reads is refused at its line.
    std::string many = header(1, "Long", 1200);
    for (int i = 0; i < 1200; ++i)
        many += xy(i, i, 0);
    many += header(2, "Bad", 0) + xy(1, 1, 0);
    test::write_file(workspace.file("many.ee"), many);
    // Set beforehand to show that a refused scan leaves the path of the current BNA file alone.
    mapfiles.bna_file_path = "/maps/zones.bna";
    moss_check(workspace.file("many.ee"), false);
    ASSERT_EQ(shell.abort_flag, 0);
    moss_scan(workspace.file("many.ee"));
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("The header in line 1202 does not count its coordinate lines"), std::string::npos)
        << last_message();
    EXPECT_NE(last_message().find("211 - Moss.EE file is corrupt"), std::string::npos) << last_message();
    EXPECT_EQ(mapfiles.bna_file_path, "/maps/zones.bna");
}

TEST_F(Moss, ObjectsBecomeBna)
{
    const std::string end(10, '\x1A');
    // Eight coordinates form two closed rings of four. Pen code 1 marks the first coordinate of
    // the second ring.
    const auto island = header(1, "Isle", 8) + xy(0, 0, 0) + xy(0, 9, 0) + xy(9, 9, 0) + xy(0, 0, 0) + xy(2, 2, 1) +
                        xy(2, 4, 0) + xy(4, 4, 0) + xy(2, 2, 0);
    test::write_file(workspace.file("isle.ee"), island);
    to_bna("isle.ee", "isle.bna");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const auto isle = test::bna_objects(test::read_file(workspace.file("isle.bna")));
    ASSERT_EQ(isle.size(), 1u);
    // BNA returns to the start of the first ring after a further ring, so 4 + 4 coordinates become
    // 9 and the last one is 0,0 again.
    EXPECT_EQ(isle[0].count, 9);
    EXPECT_EQ(isle[0].second, "1");
    EXPECT_EQ(isle[0].points.size(), 9u);
    EXPECT_EQ(isle[0].points.back(), std::pair(0.0, 0.0));
    EXPECT_EQ(last_message(), "For your convenience: Conversion completed successfully!\r\nFeature ID was added as "
                              "secondary label");

    // The substr skips the 55 characters of the old header and its line end, leaving the eight
    // coordinates to be reused under a header counting 12. With three rings there are two returns
    // to the start, hence 12 + 2 = 14.
    test::write_file(workspace.file("two.ee"),
                     header(1, "Isle", 12) + island.substr(57) + xy(5, 5, 1) + xy(5, 6, 0) + xy(6, 6, 0) + xy(5, 5, 0));
    to_bna("two.ee", "two.bna");
    const auto two = test::bna_objects(test::read_file(workspace.file("two.bna")));
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].count, 14);
    EXPECT_EQ(test::bna_rings(two[0]).size(), 3u);

    // Without pen codes the minus sign of -120.5 only marks the ring start. It must be gone in the
    // BNA, and the ring closes on the positive 120.5,2.
    test::write_file(workspace.file("neg.ee"), header(1, "N", 4) + xy(1, 1) + xy(-120.5, 2) + xy(3, 3) + xy(120.5, 2));
    to_bna("neg.ee", "neg.bna");
    const auto neg = test::bna_objects(test::read_file(workspace.file("neg.bna")));
    ASSERT_EQ(neg.size(), 1u);
    EXPECT_EQ(neg[0].points[1], std::pair(120.5, 2.0));

    // Closed and open objects without rings: the question decides.
    test::write_file(workspace.file("ask.ee"), header(1, "Ring", 4) + xy(0, 0, 0) + xy(0, 9, 0) + xy(9, 9, 0) +
                                                   xy(0, 0, 0) + header(2, "Road", 2) + xy(1, 1, 0) + xy(5, 5, 0) +
                                                   header(3, "Stop", 1) + xy(3, 3, 0));
    // Yes turns the closed object into a line, count -4, and no keeps it an area, count 4. The
    // open object and the point come out the same either way.
    for (int reply : {reply::yes, reply::no}) {
        ui.clear_transcript();
        ui.queue_reply(reply);
        to_bna("ask.ee", "ask.bna");
        ASSERT_EQ(ui.events(UiEvent::Kind::question).size(), 1u);
        std::vector<int> counts;
        for (const auto& o : test::bna_objects(test::read_file(workspace.file("ask.bna"))))
            counts.push_back(o.count);
        EXPECT_EQ(counts, reply == reply::yes ? std::vector<int>({-4, -2, 1}) : std::vector<int>({4, -2, 1}));
    }
    // Only closed objects: no question.
    ui.clear_transcript();
    to_bna("isle.ee", "isle.bna");
    EXPECT_TRUE(ui.events(UiEvent::Kind::question).empty());

    // Another program cuts the file short while the question is open: the
    // conversion writes the objects it counted, never a header it did not.
    const std::string asked = test::read_file(workspace.file("ask.bna"));
    // The function given with the reply runs when the question is answered, after the objects were
    // counted. It replaces the input with a header promising nine coordinates and a broken line.
    ui.queue_reply(reply::no, [&] { test::write_file(workspace.file("ask.ee"), header(1, "Cut", 9) + "   1"); });
    to_bna("ask.ee", "ask.bna");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(test::read_file(workspace.file("ask.bna")), asked);
}

// Writing drops the coordinates MOSS does not need: the 9 of "Isle" become 8 without the return to
// the start, and the 4 of "Loop road" become 3 without the closing one.
TEST_F(Moss, BnaBecomesMossAndReadsBack)
{
    std::string bna = "\"Isle\",9\r\n0,0\r\n0,9\r\n9,9\r\n0,0\r\n2,2\r\n2,4\r\n4,4\r\n2,2\r\n0,0\r\n"
                      "\"Loop road\",-4\r\n1,1\r\n5,1\r\n5,5\r\n1,1\r\n"
                      "\"A label of more than thirty-two characters\",\"x\",1\r\n-1234.567,0.0001234567\r\n";
    // The last object tests the field limits. Its label is cut after 32 characters, and
    // 0.0001234567 loses its leading zero because it would otherwise fill all 12 columns and touch
    // the X field.
    test::write_file(workspace.file("in.bna"), bna);
    to_moss("in.bna", "out.ee");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const std::string ee = test::read_file(workspace.file("out.ee"));
    const std::string expected =
        "-0001          Isle                            00000008\r\n"
        "           0           0 0\r\n           0           9 0\r\n           9           9 0\r\n"
        "           0           0 0\r\n           2           2 1\r\n           2           4 0\r\n"
        "           4           4 0\r\n           2           2 0\r\n"
        "-0002          Loop road                       00000003\r\n"
        "           1           1 0\r\n           5           1 0\r\n           5           5 0\r\n"
        "-0003          A label of more than thirty-two 00000001\r\n"
        "   -1234.567 .0001234567 0\r\n";
    EXPECT_EQ(ee, expected);

    // Read back: the same objects, whatever was scanned before.
    to_bna("out.ee", "back.bna");
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const auto back = test::bna_objects(test::read_file(workspace.file("back.bna")));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].count, 9);
    // The closing coordinate was dropped on the way out, so the road comes back with three points
    // ending at 5,5. The round trip is not exact for closed lines.
    EXPECT_EQ(back[1].count, -3);
    EXPECT_EQ(back[1].points.back(), std::pair(5.0, 5.0));
    // The 32nd character kept in the file is a blank, and reading trims it, which leaves 31.
    EXPECT_EQ(back[2].label, "A label of more than thirty-two");
    EXPECT_EQ(back[2].second, "3");
    EXPECT_NEAR(back[2].points[0].first, -1234.567, 1e-3);

    // The 10000th object and all after it carry -9999.
    std::string points;
    // The ID field has five columns, so a minus sign leaves room for four digits and -9999 is the
    // last number that fits.
    for (int i = 0; i < 10001; ++i)
        points += "\"p\",1\r\n1,2\r\n";
    test::write_file(workspace.file("many.bna"), points);
    to_moss("many.bna", "many.ee");
    const std::string many = test::read_file(workspace.file("many.ee"));
    // A coordinate line here is two fields of 12, two characters for the pen code and the line
    // end, 28 in all. With objects of equal size the last ones can be found by counting back from
    // the end of the file.
    const std::size_t object = 57 + 28;                           // a header and one coordinate line
    EXPECT_EQ(many.substr(many.size() - 3 * object, 5), "-9999"); // the 9999th
    EXPECT_EQ(many.substr(many.size() - 2 * object, 5), "-9999");
    EXPECT_EQ(many.substr(many.size() - object, 5), "-9999");
    EXPECT_EQ(many.substr(many.size() - 4 * object, 5), "-9998");
}

TEST_F(Moss, ViewFileTexts)
{
    test::write_file(workspace.file("in.ee"),
                     header(1, "One", 1) + xy(7, 8, 0) + header(2, "Road", 2) + xy(0, 0, 0) + xy(1, 1, 0));
    const FileInfo head = info_header_text(workspace.file("in.ee"));
    EXPECT_EQ(head.show, FileInfo::Show::list);
    EXPECT_EQ(head.text, "File Type:  Moss input file\r\nMap units:  Positive decimals\r\n");
    // The full text is asked for with the input name set to the same file, so keep this line
    // before the call.
    shell.input_dataset_name = workspace.file("in.ee");
    const std::string full = info_full_text(workspace.file("in.ee"));
    EXPECT_NE(full.find("Contents (objects):\r\nPoints:          1\r\nLines:           1\r\n"), std::string::npos)
        << full;
    // A file that fails the layout check shows the reason as its header text and offers no further
    // details.
    test::write_file(workspace.file("bad.ee"), "short\r\n");
    const FileInfo bad = info_header_text(workspace.file("bad.ee"));
    EXPECT_NE(bad.text.find("First line in file does not agree with MOSS format"), std::string::npos);
    EXPECT_FALSE(bad.more);
}

} // namespace
} // namespace qv
