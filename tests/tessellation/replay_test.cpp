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
