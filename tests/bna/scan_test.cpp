// The topology scan and the quick scan: hand-counted statistics of a file
// with points, lines, polygons, an island, slivers and a circle, and the
// messages for files that are not BNA.
#include "bna/bnascan.h"

#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <cstdint>

namespace qv {
namespace {

// Gives the scan tests a way to write small inputs and read the last box. The results are read
// from the session state that the scans fill.
class BnaScan : public test::ProgramTest {
protected:
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = workspace.file(name);
        test::write_file(path, text);
        return path;
    }
    std::string shown()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no box>") : messages.back().text;
    }
};

// Holds the counts on which the full and the quick scan must agree for mixed.bna. Vertices,
// slivers, degenerated objects and the extent are checked by the callers, because the quick scan
// does not work them out.
void expect_mixed_counts(const BnaScanStats& s)
{
    EXPECT_EQ(s.objects, 10);
    EXPECT_EQ(s.points, 3);
    EXPECT_EQ(s.duplicate_labels, 1);
    EXPECT_EQ(s.curves, 3);
    EXPECT_EQ(s.single_point_curves, 1);
    EXPECT_EQ(s.polygons, 3);
    EXPECT_EQ(s.circles, 1);
    EXPECT_EQ(s.unlabelled, 1);
    EXPECT_EQ(s.second_labels, 2);
    EXPECT_EQ(s.object_kind, 5);
}

TEST_F(BnaScan, FullScanMatchesHandCounts)
{
    std::string path = test::fixture_path("bna/mixed.bna");
    BnaScanStats& s = bna.bna_stats;
    bnafile_scan(path, s);
    ASSERT_EQ(shell.abort_flag, 0) << shown();
    expect_mixed_counts(s);
    EXPECT_EQ(s.degenerated, 2);
    EXPECT_EQ(s.slivers, 2);
    EXPECT_EQ(s.embedded_regions, 1);
    EXPECT_EQ(s.max_embedded_regions, 1);
    EXPECT_EQ(s.vertices, 30);
    EXPECT_EQ(s.xmin, -5.0f);
    EXPECT_EQ(s.ymin, 0.0f);
    EXPECT_EQ(s.xmax, 10.0f);
    EXPECT_EQ(s.ymax, 20.0f);
    // Nine labels for ten objects, as one has no label. The list is sorted and keeps repeats, so
    // the two P1 entries stand side by side and match the one duplicate counted.
    EXPECT_EQ(QuorExtend.ListSort,
              (std::vector<std::string>{"Deg", "Isl", "L1", "L2", "P1", "P1", "P2", "Sliv", "Sq"}));
}

TEST_F(BnaScan, LineEndsAndBlanksDoNotMatter)
{
    std::string text = test::read_file(test::fixture_path("bna/mixed.bna"));
    std::string lf;
    for (char c : text) {
        // Dropping each carriage return leaves bare line feeds; the blank line of the file is
        // still there.
        if (c != '\r')
            lf += c;
    }
    std::string path = write("lf.bna", lf);
    bnafile_scan(path, bna.bna_stats);
    ASSERT_EQ(shell.abort_flag, 0) << shown();
    expect_mixed_counts(bna.bna_stats);
    EXPECT_EQ(bna.bna_stats.vertices, 30);
}

TEST_F(BnaScan, QuickScanCountsLabelsButNoGeometry)
{
    std::string text = test::read_file(test::fixture_path("bna/mixed.bna"));
    // Removing one of two adjacent line ends joins the lines around the blank one. The file must
    // contain such a pair: without it, find returns npos and erase throws.
    text.erase(text.find("\r\n\r\n"), 2); // the quick scan refuses blank lines
    std::string path = write("quick.bna", text);
    BnaScanStats& s = bna.bna_stats;
    // A marker value, so that a scan writing to the extent would be noticed.
    s.xmin = 99;
    bnafile_scanquick(path, s);
    ASSERT_EQ(shell.abort_flag, 0) << shown();
    expect_mixed_counts(s);
    EXPECT_EQ(s.vertices, 0);
    EXPECT_EQ(s.slivers, 0);
    EXPECT_EQ(s.degenerated, 0);
    EXPECT_EQ(s.xmin, 99.0f) << "the quick scan leaves the extent fields";
    EXPECT_EQ(mapfiles.work_extent.xmin, 10.0f) << "work_extent keeps the first pair";
}

TEST_F(BnaScan, SinglePointFileAndLabelsOnLinesOnly)
{
    std::string path = write("p.bna", "\"P1\",1\r\n10,20\r\n");
    bnafile_scan(path, bna.bna_stats);
    EXPECT_EQ(bna.bna_stats.objects, 1);
    // object_kind and the slot's object_mode are numbered differently: a file of points alone is
    // kind 3 but mode 1.
    EXPECT_EQ(bna.bna_stats.object_kind, 3);
    EXPECT_EQ(bna.bna_stats.xmin, 10.0f);
    EXPECT_EQ(bna.bna_stats.ymax, 20.0f);
    const active_file_slot& slot = mapfiles.active_file_slots[slot::import_file];
    // The slot stores the name padded with blanks, so it is trimmed before comparing.
    EXPECT_EQ(trim_right(slot.file_name), path);
    EXPECT_EQ(slot.object_mode, 1);
    EXPECT_EQ(slot.object_count, 1);
    EXPECT_EQ(slot.subset_xmax, 10.0f);

    // path is about to be reused, and the slot must still show this first name after the second
    // scan.
    const std::string first = path;
    path = write("l.bna", "\"A\",-2\r\n0,0\r\n1,1\r\n\"A\",-2\r\n1,1\r\n2,2\r\n");
    bnafile_scan(path, bna.bna_stats);
    EXPECT_EQ(bna.bna_stats.duplicate_labels, 0) << "duplicates count only with points present";
    EXPECT_EQ(bna.bna_stats.object_kind, 2);
    EXPECT_EQ(trim_right(slot.file_name), first) << "a slot holding another file stays";
    // Lines would give mode 4, so the 1 shows that the second scan left the slot alone.
    EXPECT_EQ(slot.object_mode, 1);
}

TEST_F(BnaScan, TheImportSlotSaysWhatTheFileHoldsAsTheProjectWindowReadsIt)
{
    // Content bits: 1 points, 2 polygons, 4 lines, the ones the project
    // window's "Contains ..." texts and the line-file commands read.
    const std::string square = "\"S\",4\r\n0,0\r\n1,0\r\n1,1\r\n0,0\r\n";
    const std::string line = "\"L\",-2\r\n0,0\r\n1,1\r\n";
    const std::string point = "\"P\",1\r\n5,5\r\n";
    // The expected mode is the sum of the content bits, such as 4 + 2 = 6 for lines and polygons.
    struct Case {
        const char* name;
        std::string text;
        std::int16_t mode;
    } cases[] = {
        {"polygons", square, 2},
        {"lines", line, 4},
        {"points and polygons", point + square, 3},
        {"lines and polygons", line + square, 6},
        {"all three", point + line + square, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A slot that holds another file is not refilled, so without this reset every case after
        // the first would see the mode of the first.
        mapfiles.active_file_slots[slot::import_file] = active_file_slot{};
        std::string path = write(std::string(c.name) + ".bna", c.text);
        bnafile_scan(path, bna.bna_stats);
        ASSERT_EQ(shell.abort_flag, 0) << shown();
        EXPECT_EQ(mapfiles.active_file_slots[slot::import_file].object_mode, c.mode);
    }
}

// Both scans read the same file, so the blank line alone decides the difference. The refusal names
// the last component read before it.
TEST_F(BnaScan, FullScanAcceptsBlankLinesQuickScanRefuses)
{
    std::string path = write("b.bna", "\"A\",1\r\n1,1\r\n\r\n\"B\",1\r\n2,2\r\n");
    bnafile_scan(path, bna.bna_stats);
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(bna.bna_stats.objects, 2);
    bnafile_scanquick(path, bna.bna_stats);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(shown().find(" contains Non-BNA data after component \"A\",1"), std::string::npos) << shown();
}

// name also becomes the file name, and message is only a part of the text expected in the box.
struct FaultCase {
    const char* name;
    const char* text;
    const char* message;
};

TEST_F(BnaScan, FaultsAreReportedAndStopTheScan)
{
    const FaultCase cases[] = {
        {"empty", "", "301 - Vavaz.BNA file is corrupt"},
        {"empty", "", " is empty"},
        {"nonbna", "x,y\r\n", " contains Non-BNA data"},
        {"first", "\"A\",1\r\nabc,1\r\n", "\"abc\" is not a coordinate"},
        {"extra", "\"A\",1\r\n1,1\r\n2,2\r\n", "contains Non-BNA data after component: \"A\",1"},
        {"missing", "\"A\",-3\r\n1,1\r\n2,2\r\n\"B\",1\r\n3,3\r\n", "Line 4: a coordinate is missing"},
        {"short", "\"A\",-3\r\n1,1\r\n2,2\r\n", "end before its count is reached"},
        {"range", "\"A\",1\r\n1,1\r\n\"B\",1\r\n1e39,1\r\n", "216 - Data out of Range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = write(std::string(c.name) + ".bna", c.text);
        // Clears the box of the case before, so that a fault passing in silence shows as <no box>.
        ui.clear_transcript();
        bnafile_scan(path, bna.bna_stats);
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_NE(shown().find(c.message), std::string::npos) << shown();
    }
}

} // namespace
} // namespace qv
