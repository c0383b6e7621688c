// View File and More for BNA files and for the area maps the conversion
// writes: the first object's labels and kind, the scan's statistics, and the
// table of areas with complex polygons.
#include "bna/bnainfo.h"
#include "bna/polygonmap.h"

#include "mapfiles/fileinfo.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <cstdlib>
#include <filesystem>

namespace qv {
namespace {

// Checks the two texts a user can ask for about a map file: the short one from info_header_text
// and the longer one from info_full_text. The tests write a small file into the workspace or take
// a fixture, request a text, and compare it with literal lines or, where it is long, with a golden
// file. Texts pass through listed() first, so that a comparison sees separate lines, whatever
// their line ends. Failure shows in shell.abort_flag, which turns -1.
class BnaFileInfo : public test::ProgramTest {
protected:
    static std::string listed(const std::string& text)
    {
        std::string lines;
        for (const std::string& line : info_list_lines(text))
            lines += line + "\n";
        return lines;
    }
    // The golden text `name` of the file information fixtures.
    static ::testing::AssertionResult matches_golden(const std::string& got, const std::string& name)
    {
        return test::matches_golden(got, "fileinfo/" + name);
    }
};

TEST_F(BnaFileInfo, FirstObject)
{
    // The count decides the kind: -5 gives Curve, 1 Point, 2 Circle, 7 Area boundary, and 0 leaves
    // the kind blank. A third label is dropped, so "A","B","C", 7 shows just A and B.
    const struct {
        const char* first_line;
        const char* lines;
    } cases[] = {
        {"\"A12\",\"North\",-5", "File Format: BNA \nPrimary label first map object:\n\"A12\"\n"
                                 "Secondary label first map object: \n\"North\"\nType first map object:\nCurve\n\n"},
        {"\"Well\",1",
         "File Format: BNA \nPrimary label first map object:\n\"Well\"\nType first map object:\nPoint\n\n"},
        {"\"C\",\"r\",2",
         "File Format: BNA \nPrimary label first map object:\n\"C\"\nSecondary label first map object: "
         "\n\"r\"\nType first map object:\nCircle\n\n"},
        {"\"Z\",0", "File Format: BNA \nPrimary label first map object:\n\"Z\"\nType first map object:\n\n"},
        {"\"A\",\"B\",\"C\", 7",
         "File Format: BNA \nPrimary label first map object:\n\"A\"\n"
         "Secondary label first map object: \n\"B\"\nType first map object:\nArea boundary\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_line);
        // One coordinate pair follows whatever count the header states, so -5 and 7 are never
        // reached. The short text must still come out whole, since it depends on the header alone.
        test::write_file(workspace.file("map.bna"), std::string(c.first_line) + "\r\n1,2\r\n");
        const FileInfo info = info_header_text(workspace.file("map.bna"));
        EXPECT_EQ(info.show, FileInfo::Show::list);
        EXPECT_TRUE(info.more);
        EXPECT_EQ(listed(info.text), c.lines);
    }

    test::write_file(workspace.file("empty.bna"), "");
    const FileInfo empty = info_header_text(workspace.file("empty.bna"));
    EXPECT_EQ(listed(empty.text), "File " + workspace.file("empty.bna") + " is empty\n");
    EXPECT_FALSE(empty.more);
    EXPECT_EQ(shell.abort_flag, -1);
}

TEST_F(BnaFileInfo, StatisticsMatchGoldenText)
{
    const std::string mixed = test::fixture_path("bna/mixed.bna");
    std::string text = info_full_text(mixed);
    EXPECT_TRUE(matches_golden(listed(text), "mixed_bna.txt"));

    // Polygons only: no total.
    std::string polygons;
    // Twelve closed triangles, each with its first point repeated as the fourth.
    for (int i = 0; i < 12; ++i)
        polygons += "\"P" + std::to_string(i) + "\",4\r\n0,0\r\n1,0\r\n0,1\r\n0,0\r\n";
    test::write_file(workspace.file("twelve.bna"), polygons);
    text = info_full_text(workspace.file("twelve.bna"));
    EXPECT_NE(text.find("Number of polygon objects:        12\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Number of objects:"), std::string::npos) << text;

    // A scan that fails adds nothing.
    test::write_file(workspace.file("bad.bna"), "no header\r\n");
    EXPECT_EQ(info_full_text(workspace.file("bad.bna")), "");
    EXPECT_EQ(shell.abort_flag, -1);
}

TEST_F(BnaFileInfo, ConvertedAreaMapMatchesGoldenText)
{
    // Three areas: a lake with two islands, a plain square, and one area of
    // two separate squares.
    std::string input = workspace.file("regions.bna"), output = workspace.file("regions.006");
    // The 17 points of Lakes are 5 for the outer ring, then twice 6: an island's closed ring of 5
    // and a step back to 0,0. Twin comes as two objects with one label, so four objects make three
    // areas.
    test::write_file(input, "\"Lakes\",17\r\n0,0\r\n10,0\r\n10,10\r\n0,10\r\n0,0\r\n"
                            "1,1\r\n3,1\r\n3,3\r\n1,3\r\n1,1\r\n0,0\r\n"
                            "5,5\r\n7,5\r\n7,7\r\n5,7\r\n5,5\r\n0,0\r\n"
                            "\"Plain\",5\r\n20,0\r\n21,0\r\n21,1\r\n20,1\r\n20,0\r\n"
                            "\"Twin\",5\r\n30,0\r\n31,0\r\n31,1\r\n30,1\r\n30,0\r\n"
                            "\"Twin\",5\r\n40,0\r\n41,0\r\n41,1\r\n40,1\r\n40,0\r\n");
    BNA2QV_polygon_effe(input, output);
    ASSERT_EQ(shell.abort_flag, 0);
    const FileInfo info = info_header_text(output);
    // Both texts go into one golden file with a divider between them, so a line that moves from
    // one view to the other shows up as a difference.
    EXPECT_TRUE(matches_golden(listed(info.text) + "--- More ---\n" + listed(info_full_text(output)), "regions.txt"));
}

} // namespace
} // namespace qv
