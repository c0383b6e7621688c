// The tessellation end to end: the real program replays a Full log that
// opens the L and S map, sets the view and writes squares as a BNA file
// and a map file set; two runs write the same bytes.
#include "bna/polygonmap.h"
#include "mapfiles/mapfileset.h"
#include "geometry/fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

class TessellationReplay : public test::ProgramTest {
protected:
    int run(const test::TempFolder& folder, const std::string& log)
    {
        test::polygon_map(folder, test::l_and_s, {{"L", {25, 25}}, {"S", {60, 90}}});
        return test::replay_program(folder, "tiles.flg", log);
    }
};

TEST_F(TessellationReplay, FullLogWritesTheTilesAlikeTwice)
{
    test::TempFolder first, second;
    ASSERT_EQ(run(first, test::fixture_log("tessellation_replay.flg", first)), 0)
        << test::read_file(first.file("run.err")) << test::read_file(first.file("run.out"));
    ASSERT_EQ(run(second, test::fixture_log("tessellation_replay.flg", second)), 0);
    const std::string tiles = test::read_file(first.file("tiles.bna"));
    EXPECT_EQ(tiles.rfind("\"100", 0), 0u) << tiles.substr(0, 100);
    EXPECT_EQ(tiles, test::read_file(second.file("tiles.bna")));
    for (const char* member : {"tiles.001", "tiles.002", "tiles.003", "tiles.004", "tiles.005", "tiles.006"})
        EXPECT_EQ(test::read_file(first.file(member)), test::read_file(second.file(member))) << member;
    EXPECT_FALSE(std::filesystem::exists(first.file("ignored.001"))) << "the BNA file names the map file set";
}

// Voronoi cells of the origins cut to their areas and over the view, then
// the BNA file converted and the map file set opened.
TEST_F(TessellationReplay, VoronoiOriginsReplayAlikeTwice)
{
    test::TempFolder runs[2];
    for (const test::TempFolder& folder : runs) {
        test::polygon_map(folder, test::l_and_s, {{"L", {25, 25}}, {"S", {60, 90}}});
        test::location_table(folder.file("ORIGS001.DBF"), test::l_and_s_origins);
        ASSERT_EQ(test::replay_program(folder, "cells.flg", test::fixture_log("voronoi_replay.flg", folder)), 0)
            << test::read_file(folder.file("run.err")) << test::read_file(folder.file("run.out"));
    }
    for (const char* file :
         {"same.bna", "full.bna", "FULL.001", "FULL.002", "FULL.003", "FULL.004", "FULL.005", "FULL.006"})
        EXPECT_EQ(test::read_file(runs[0].file(file)), test::read_file(runs[1].file(file))) << file;
    EXPECT_EQ(test::read_file(runs[0].file("same.bna")).substr(0, 14), "\"P1\",5\r\n50,0\r\n");

    shell.abort_flag = 0;
    std::string bna = runs[0].file("same.bna"), map = workspace.file("same.006");
    BNA2QV_polygon_effe(bna, map);
    ASSERT_EQ(shell.abort_flag, 0);
    mapfile_open(workspace.file("same.006"), mapfile_mode::read);
    EXPECT_EQ(member_record_count(mapfile_number::areas), 4);
    mapfile_close();
    mapfile_open(runs[0].file("FULL.006"), mapfile_mode::read);
    EXPECT_EQ(member_record_count(mapfile_number::areas), 4);
    mapfile_close();
}

// A lake whose ring runs back to the shore's first point without closing on
// its own: the area loses that ring, and the place between the lake and the
// shore's corner is in no area. A location there stops the run naming the
// area; a location in a true lake only goes without a cell.
TEST_F(TessellationReplay, VoronoiCellsStopAtAnAreaWithAnEmbeddedRingThatDoesNotClose)
{
    const std::string shore = "\"Shore\",\"1\",5\r\n0,0\r\n100,0\r\n100,100\r\n0,100\r\n0,0\r\n";
    const std::string closed_lake = "60,40\r\n80,40\r\n80,60\r\n60,60\r\n60,40\r\n0,0\r\n";
    const std::string open_lake = "60,40\r\n80,40\r\n80,60\r\n60,60\r\n0,0\r\n";
    struct Case {
        const char* what;
        std::string map;
        int status;
        std::size_t cells;
    };
    const Case cases[] = {
        {"a lake that closes", shore.substr(0, 12) + "11" + shore.substr(13) + closed_lake, 0, 3},
        {"a lake that does not close", shore.substr(0, 12) + "10" + shore.substr(13) + open_lake, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        test::polygon_map(folder, c.map);
        // P4 lies in the lake, P3 between the lake and the corner at 0,0.
        test::location_table(folder.file("ORIGS001.DBF"), {{10, 50}, {90, 50}, {40, 35}, {70, 50}});
        std::string log = test::fixture_log("voronoi_replay.flg", folder);
        log = log.substr(0, log.rfind("# MENU BUTTON: create"));
        EXPECT_EQ(test::replay_program(folder, "cells.flg", log), c.status) << test::read_file(folder.file("run.err"));
        const std::string report = test::read_file(folder.file("cells_run.txt"));
        const std::string cells = test::read_file(folder.file("same.bna"));
        std::size_t records = 0;
        for (std::size_t at = cells.find("\"P"); at != std::string::npos; at = cells.find("\"P", at + 1))
            ++records;
        if (c.status == 0) {
            EXPECT_EQ(records, c.cells) << cells;
            EXPECT_EQ(cells.find("\"P4\""), std::string::npos) << cells;
            EXPECT_NE(cells.find("\"P3\""), std::string::npos) << cells;
        } else {
            EXPECT_TRUE(cells.empty()) << cells;
            EXPECT_NE(report.find("Due to topological problems with area Shore calculation of voronoi polygons must "
                                  "be aborted"),
                      std::string::npos)
                << report;
        }
    }
}

TEST_F(TessellationReplay, ANegativeSideLengthFailsTheRunAndWritesNothing)
{
    std::string log = test::fixture_log("tessellation_replay.flg", workspace);
    log.replace(log.find("        25\r\n"), 12, "        -5\r\n");
    EXPECT_EQ(run(workspace, log), 1);
    EXPECT_FALSE(std::filesystem::exists(workspace.file("tiles.bna")));
    EXPECT_FALSE(std::filesystem::exists(workspace.file("tiles.001")));
}

TEST_F(TessellationReplay, AnOptionNamingNoTessellationStopsTheRun)
{
    std::string log = test::fixture_log("tessellation_replay.flg", workspace);
    log.replace(log.find("        regular tessellation\r\n"), 30, "        irregular tessellation\r\n");
    EXPECT_EQ(run(workspace, log), 1);
    EXPECT_FALSE(std::filesystem::exists(workspace.file("tiles.bna")));
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Squares of 0.38 over the view of 100 x 100 are 264 x 264 = 69,696 tiles
// (the last row and column reach past the view), more polygons than a map
// file set numbers: refused before any file is written, naming the limit;
// the same squares as a BNA file alone are made.
TEST(TessellationLimit, MoreTilesThanAMapSetNumbersAreRefusedBeforeWriting)
{
    test::TempFolder folder;
    std::string log = test::fixture_log("tessellation_replay.flg", folder);
    const auto swap = [&](const std::string& from, const std::string& to) {
        const auto at = log.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        log.replace(at, from.size(), to);
    };
    swap("        ALL AREAS\r\n", "        FULL VIEW\r\n");
    swap("INSIDE FRAME:\r\n        2\r\n", "INSIDE FRAME:\r\n        1\r\n");
    swap("        25\r\n", "        .38\r\n");
    test::polygon_map(folder, test::l_and_s, {{"L", {25, 25}}, {"S", {60, 90}}});
    const auto before = test::folder_files(folder.str());
    EXPECT_EQ(test::replay_program(folder, "tiles.flg", log), 1);
    const std::string report = test::read_file(folder.file("tiles_run.txt"));
    EXPECT_NE(report.find("The number of polygons exceeds the system limit of 65,534:\r\nthe tessellation makes 69696 "
                          "tiles; no file created!"),
              std::string::npos)
        << report;
    auto after = test::folder_files(folder.str());
    for (const char* own : {"tiles.flg", "tiles_run.txt", "run.out", "run.err"})
        after.erase(own);
    EXPECT_TRUE(after == before) << "a refused tessellation wrote a file";

    // Without the map file set the BNA file takes them all.
    const auto map_lines = log.find("     # OUTPUT FOLDER QUORVAN FILE:");
    log.erase(map_lines, log.find("# END TESSELLATION SECTION") - map_lines);
    EXPECT_EQ(test::replay_program(folder, "tiles.flg", log), 0) << test::read_file(folder.file("tiles_run.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder.file("tiles.bna")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("tiles.001")));
}

} // namespace
} // namespace qv
