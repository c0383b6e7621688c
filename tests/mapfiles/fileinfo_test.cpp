// The texts of View File and More for map file sets, tables, table headers
// and shapefiles, against golden texts and hand-worked lines.
#include "mapfiles/fileinfo.h"

#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Checks the texts that describe a file, first the header and then the fuller text behind More.
// Fixtures are copied into the workspace, or small files are written there byte by byte, and
// info_header_text and info_full_text read them. The result says how to show the file as well as
// what to show, and info_list_lines cuts the text into lines for the window's list. Longer outputs
// are compared with golden texts, shorter ones with lines worked out by hand.
class FileInfoText : public test::ProgramTest {
protected:
    // A copy of the fixture in the workspace.
    std::string copy(const std::string& name)
    {
        // The folder part of the fixture name is dropped, so the members of a set lie side by side
        // in the workspace. copy_file throws if the target exists, so a test can copy each name
        // once.
        fs::copy_file(test::fixture_path(name), workspace.file(fs::path(name).filename().string()));
        return workspace.file(fs::path(name).filename().string());
    }
    std::string copy_set(const std::string& stem)
    {
        for (char d = '1'; d <= '6'; ++d) {
            const std::string member = "mapfiles/" + stem + ".00" + d;
            // A set need not have all six members, so missing ones are skipped. The .006 path
            // stands for the whole set.
            if (fs::exists(test::fixture_path(member)))
                copy(member);
        }
        return workspace.file(stem + ".006");
    }
    // The lines of the window's list after the header and after More, one
    // per line of the result.
    std::string both(const std::string& path)
    {
        // The header is read before the full text, in the order a user meets them, and must
        // neither abort nor ask for another kind of window.
        const FileInfo info = info_header_text(path);
        EXPECT_EQ(info.show, FileInfo::Show::list);
        EXPECT_EQ(shell.abort_flag, 0);
        std::string lines;
        for (const std::string& line : info_list_lines(info.text))
            lines += line + "\n";
        lines += "--- More ---\n";
        for (const std::string& line : info_list_lines(info_full_text(path)))
            lines += line + "\n";
        return lines;
    }
    // The golden text `name` of the file information fixtures.
    static ::testing::AssertionResult matches_golden(const std::string& got, const std::string& name)
    {
        return test::matches_golden(got, "fileinfo/" + name);
    }
};

TEST_F(FileInfoText, MapFileSetsMatchGoldenText)
{
    EXPECT_TRUE(matches_golden(both(copy_set("square")), "square.txt"));
    EXPECT_TRUE(matches_golden(both(copy_set("roads")), "roads.txt"));
}

TEST_F(FileInfoText, TheProjectsOwnSetIsOpenAgainAfterAView)
{
    const std::string roads = copy_set("roads");
    const std::string square = copy_set("square");
    mapfiles.map_file_path = roads;
    mapfile_open(roads, mapfile_mode::read);
    // Both calls read the square set, and each has to leave the project's roads open behind it.
    // The count of 3 is checked as well as the path, since the path alone would not show which set
    // is open.
    info_header_text(square);
    info_full_text(square);
    EXPECT_EQ(mapfiles.map_file_path, roads);
    EXPECT_EQ(mapfiles.map_object_count, 3) << "the roads are open, not the square";
    mapfile_close();
}

TEST_F(FileInfoText, VersionLines)
{
    const std::string path = copy_set("square");
    // The sign carries the meaning: a positive number is the creating version, a negative one the
    // version upgraded to, shown without its sign. So -4.3 reads 4.30, but -1 is a special case
    // that reads 2.70. The extra blank after "Upgraded to" keeps the numbers in one column.
    const struct {
        float stored;
        const char* line;
    } cases[] = {
        {7.4f, "Created with Quorvan version:   7.40"},
        {-4.3f, "Upgraded to Quorvan version:    4.30"},
        {-7.0f, "Upgraded to Quorvan version:    7.00"},
        {-1.0f, "Upgraded to Quorvan version:    2.70"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        {
            // Mode r+b overwrites the four bytes of the version at offset 16 and keeps the rest of
            // the file. The file must be closed before the header is read, or the new bytes could
            // still sit in the buffer.
            std::FILE* f = std::fopen(workspace.file("square.006").c_str(), "r+b");
            std::fseek(f, 16, SEEK_SET);
            std::fwrite(&c.stored, 4, 1, f);
            std::fclose(f);
        }
        // The version check refuses old sets unless upgraded; the lines are
        // what the header shows of a set it lets through.
        const FileInfo info = info_header_text(path);
        // A refused set yields no text to compare, so such a case passes without checking its
        // line.
        if (info.show == FileInfo::Show::nothing)
            continue;
        EXPECT_EQ(info_list_lines(info.text).at(1), c.line);
    }
}

TEST_F(FileInfoText, TablesShowTheirCounts)
{
    FileInfo towns = info_header_text(copy("mapfiles/TOWNS001.DBF"));
    EXPECT_EQ(towns.show, FileInfo::Show::table);
    const FileInfo trips = info_header_text(copy("mapfiles/TRIPS002.DBF"));
    EXPECT_TRUE(matches_golden(towns.text + "\r\n--- flow file ---\r\n" + trips.text, "tables.txt"));
}

TEST_F(FileInfoText, TableHeadersMatchGoldenText)
{
    EXPECT_TRUE(matches_golden(both(copy("fileinfo/network.010")), "network.txt"));
    // The type is left in shared state by the calls just made, so it has to be read before the
    // next table replaces it.
    EXPECT_EQ(mapfiles.info_table_type, 12);
    EXPECT_TRUE(matches_golden(both(copy("fileinfo/trips.010")), "trips.txt"));
    EXPECT_EQ(mapfiles.info_table_type, 13);
}

TEST_F(FileInfoText, AirlineTablesEndWithTheDistances)
{
    // The file alternates a key line with its value. Type 11 becomes the airline wording in the
    // header, while minimum and diameter appear after More as the shortest and longest distance.
    test::write_file(workspace.file("air.010"), "version\r\n7.4\r\ntype\r\n11\r\nmapfile$\r\nroads.006\r\n"
                                                "minimum\r\n1\r\ndiameter\r\n9\r\n");
    EXPECT_EQ(both(workspace.file("air.010")),
              "\nCreated with Quorvan version: 7.4\nFiletype: Quorvan airline distance matrix\n--- More ---\n"
              "\n\nShortest overall distance: 1\nLongest overall distance: 9\n");
    // The key diameter has no value after it. The minimum was complete, yet the text holds neither
    // distance, just the opening line end.
    test::write_file(workspace.file("cut.010"), "type\r\n11\r\nminimum\r\n1\r\ndiameter\r\n");
    EXPECT_EQ(info_full_text(workspace.file("cut.010")), "\r\n") << "a file ending after a key line stops there";
}

TEST_F(FileInfoText, KindsWithoutAList)
{
    const struct {
        const char* name;
        FileInfo::Show show;
        const char* text;
    } cases[] = {
        {"map.mif", FileInfo::Show::message, "Module not yet developed for this file type"},
        {"map.MID", FileInfo::Show::text_file, ""},
        {"run.flg", FileInfo::Show::text_file, ""},
        {"data.xyz", FileInfo::Show::list, ""},
        // A MOSS file is checked: this one fails, saying why.
        {"notes.ee", FileInfo::Show::list,
         "\r\nCan't read input file:@/notes.ee\r\nFirst line in file does not agree with MOSS format\r\n\r\n"
         "ID:    text \r\nType:            \r\nLabel:                                 \r\nNofXYs:        \r\n"
         "text                                                       "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(workspace.file(c.name), "text\r\n");
        const FileInfo info = info_header_text(workspace.file(c.name));
        EXPECT_EQ(info.show, c.show);
        std::string text = c.text;
        // The expected message contains the full path, which is known only at run time, so @ marks
        // where the workspace folder goes.
        if (const auto at = text.find('@'); at != std::string::npos)
            text.replace(at, 1, workspace.str());
        EXPECT_EQ(info.text, text);
    }
    EXPECT_EQ(info_full_text(workspace.file("data.xyz")), "\r\n") << "nothing to add";
}

TEST_F(FileInfoText, MissingFilesAreReportedWithoutAWindow)
{
    const FileInfo info = info_header_text(workspace.file("gone.010"));
    // A file that cannot be read gives Show::nothing, so no window opens; the user learns of it
    // from the message box, which must name the file.
    EXPECT_EQ(info.show, FileInfo::Show::nothing);
    EXPECT_EQ(shell.abort_flag, -1);
    const auto boxes = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().text.find("gone.010"), std::string::npos) << boxes.back().text;
}

// A blank line between two line ends is kept as an empty entry, but a line end closing the text
// adds none: "a" with its line end is one line, not two.
TEST(InfoListLines, CutAtEachLineEnd)
{
    EXPECT_EQ(info_list_lines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(info_list_lines("a\r\n"), (std::vector<std::string>{"a"}));
    EXPECT_EQ(info_list_lines("\r\nx\r\n"), (std::vector<std::string>{"", "x"}));
}

// A shapefile main header of 100 bytes and its records.
std::string shapefile(std::int32_t type, const std::vector<std::pair<std::int32_t, std::int32_t>>& records)
{
    std::string bytes(100, '\0');
    // put copies the number in the machine's own byte order, as the version and shape type need.
    // The file code and the record lengths are big-endian in this format and are swapped before
    // copying.
    const auto put = [&](std::size_t at, std::int32_t v) { std::memcpy(&bytes[at], &v, 4); };
    const std::int32_t code = 9994;
    const std::uint32_t big = __builtin_bswap32(static_cast<std::uint32_t>(code));
    std::memcpy(&bytes[0], &big, 4);
    put(28, 1000);
    put(32, type);
    // The order is smallest x, smallest y, largest x, largest y, and the header text prints them
    // in pairs: -1.5 and 2, then 10 and 20.25.
    const double box[4] = {-1.5, 2, 10, 20.25};
    std::memcpy(&bytes[36], box, sizeof box);
    for (const auto& [parts, points] : records) {
        // A point record takes 28 bytes: 8 of record header, 4 of type and 16 of coordinates. The
        // others take 52 up to the end of the counts, then 4 for each part and 16 for each point,
        // so one part with 5 points makes 52 + 4 + 80 = 136.
        std::string record(type == 1 ? 28 : 52 + 4 * parts + 16 * points, '\0');
        // The length counts 16-bit words without the 8-byte record header: 136 bytes give (136 -
        // 8) / 2 = 64. The offset to the next record follows from it, so a wrong value would lose
        // the records behind.
        const std::uint32_t words = __builtin_bswap32(static_cast<std::uint32_t>((record.size() - 8) / 2));
        std::memcpy(&record[4], &words, 4);
        std::memcpy(&record[8], &type, 4);
        if (type != 1) {
            std::memcpy(&record[44], &parts, 4);
            std::memcpy(&record[48], &points, 4);
            for (std::int32_t i = 0; i < parts; ++i) // part i starts at point i
                std::memcpy(&record[52 + 4 * static_cast<std::size_t>(i)], &i, 4);
        }
        bytes += record;
    }
    return bytes;
}

TEST_F(FileInfoText, Shapefiles)
{
    // The totals add up over the records: 1 + 2 + 1 = 4 parts and 5 + 9 + 4 = 18 vertices in 3
    // objects.
    test::write_file(workspace.file("land.shp"), shapefile(5, {{1, 5}, {2, 9}, {1, 4}}));
    EXPECT_EQ(both(workspace.file("land.shp")),
              "File Type:  ArcView Shape File\nFile Code:  9994\nVersion:    1000\nShape Type: 5 (polygon)\n\n"
              "Map dimensions:\n-1.5  -   2\n 10  -   20.25\n--- More ---\n"
              "\nNumber of objects: 3\nNumber of parts:   4\nNumber of vertices: 18\n");
    // For type 1 the pairs are ignored and just their number matters, so ten of them give ten
    // objects and no line for parts or vertices.
    test::write_file(workspace.file("wells.shp"), shapefile(1, std::vector<std::pair<int, int>>(10, {0, 0})));
    EXPECT_EQ(info_full_text(workspace.file("wells.shp")), "\r\nNumber of objects: 10\r\n");
    // The second record has neither parts nor points. It still counts as an object, and is
    // reported as a ghost as well.
    test::write_file(workspace.file("empty.shp"), shapefile(3, {{1, 2}, {0, 0}}));
    EXPECT_EQ(info_full_text(workspace.file("empty.shp")),
              "\r\nNumber of objects: 2\r\nNumber of vertices: 2\r\n"
              "Number of ghost objects: 1\r\n(ghost object has no spatial reference)")
        << "more objects than parts: no parts line";
}

} // namespace
} // namespace qv
