// The tessellation end to end: the real program replays a Full log that
// opens the L and S map, sets the view and writes squares as a BNA file
// and a map file set; two runs write the same bytes.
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
    for (const char* member : {"TILES.001", "TILES.002", "TILES.003", "TILES.004", "TILES.005", "TILES.006"})
        EXPECT_EQ(test::read_file(first.file(member)), test::read_file(second.file(member))) << member;
    EXPECT_FALSE(std::filesystem::exists(first.file("IGNORED.001"))) << "the BNA file names the map file set";
}

TEST_F(TessellationReplay, ANegativeSideLengthFailsTheRunAndWritesNothing)
{
    std::string log = test::fixture_log("tessellation_replay.flg", workspace);
    log.replace(log.find("        25\r\n"), 12, "        -5\r\n");
    EXPECT_EQ(run(workspace, log), 1);
    EXPECT_FALSE(std::filesystem::exists(workspace.file("tiles.bna")));
    EXPECT_FALSE(std::filesystem::exists(workspace.file("TILES.001")));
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
