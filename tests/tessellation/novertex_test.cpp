// Tile files saved as map file sets.
#include "geometry/fixture.h"
#include "mapfiles/mapfileset.h"
#include "shell/numtext.h"
#include "tessellation/novertex.h"
#include "workspace/state.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

// Checks how tiles become shared nodes and edges and then a saved map file set, against numbers
// worked out by hand. `tile_topology` is asked directly for the numbering, while `save` sends
// tiles through a BNA file and `novertex`, whose outcome is read from `shell.abort_flag` and the
// tiles.00X files. Labels carry their own quotes, as they stand in a BNA record. Malformed input
// bypasses `save` and is written as raw text.
Tile tile(const std::string& label, std::vector<float> x, std::vector<float> y)
{
    return {"\"" + label + "\"", std::move(x), std::move(y)};
}

// Both rings repeat their first point at the end and run clockwise, so "a" walks the common side
// at x = 1 downwards and "b" walks it upwards.
const std::vector<Tile> two_squares = {tile("a", {0, 0, 1, 1, 0}, {0, 1, 1, 0, 0}),
                                       tile("b", {1, 1, 2, 2, 1}, {0, 1, 1, 0, 0})};

class SavedTiles : public test::ProgramTest {
protected:
    // Writes `tiles` as tiles.bna and saves them as tiles.00X.
    void save(const std::vector<Tile>& tiles)
    {
        std::string text;
        for (const Tile& t : tiles)
            tile_record_text(text, t);
        test::write_file(workspace.file("tiles.bna"), text);
        shell.result_file_path = workspace.file("tiles.bna");
        // Wide enough for the largest layout saved here, the 3 x 3 grid.
        mapfiles.work_extent = {0, 0, 3, 3};
        std::int32_t count = static_cast<std::int32_t>(tiles.size());
        novertex("tiles.bna", count);
    }
};

TEST_F(SavedTiles, SharedSidesAreOneEdgeRunBothWays)
{
    const TileTopology t = tile_topology(two_squares);
    EXPECT_EQ(t.nodes(), 6);
    // Slot 0 is a filler, so nodes count from 1. They are ordered by x, then y: (1,0) is node 3
    // and (1,1) is node 4.
    EXPECT_EQ(t.node_x, (std::vector<float>{0, 0, 0, 1, 1, 2, 2}));
    EXPECT_EQ(t.node_y, (std::vector<float>{0, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(t.edge_lo, (std::vector<std::int32_t>{0, 1, 1, 2, 3, 3, 4, 5}));
    EXPECT_EQ(t.edge_hi, (std::vector<std::int32_t>{0, 2, 3, 4, 4, 5, 6, 6}));
    // The sign is the direction: edge 4 joins nodes 3 and 4, "a" walks it from 4 to 3 as -4 and
    // "b" from 3 to 4 as 4.
    EXPECT_EQ(t.edge_list, (std::vector<std::int32_t>{1, 3, -4, -2, 4, 6, -7, -5}));
    // Ring bounds are places in `edge_list` counted from 1, so the second ring holds places 5 to
    // 8.
    EXPECT_EQ(t.ring_first, (std::vector<std::int32_t>{1, 5}));
    EXPECT_EQ(t.ring_last, (std::vector<std::int32_t>{4, 8}));

    save(two_squares);
    ASSERT_EQ(shell.abort_flag, 0);
    mapfile_open(workspace.file("tiles.006"), mapfile_mode::read);
    // Three records stand before the edges, then two for each edge: 3 + 2 * 7 = 17, which puts the
    // ends of edge 4 in records 10 and 11.
    EXPECT_EQ(member_record_count(mapfile_number::vertices), 17);
    EXPECT_EQ(vertex_get(2 * 4 + 2).x, 1) << "edge 4 runs from (1,0)";
    EXPECT_EQ(vertex_get(2 * 4 + 3).y, 1) << "to (1,1)";
    EXPECT_EQ(edge_ref_get(7), -7);
    EXPECT_EQ(area_get(2).size, 1);
    EXPECT_EQ(trim_blanks(area_get(2).label), "b");
    mapfile_close();
}

TEST_F(SavedTiles, PiecesOfOneLabelAreRingsOfOneArea)
{
    const TileTopology t =
        tile_topology({tile("a", {0, 0, 1, 1, 0}, {0, 1, 1, 0, 0}), tile("a", {5, 5, 6, 6, 5}, {0, 1, 1, 0, 0})});
    EXPECT_EQ(t.area_label.size(), 1u);
    EXPECT_EQ(t.area_last_ring, std::vector<std::int32_t>{2});
    EXPECT_EQ(t.ring_first, (std::vector<std::int32_t>{1, 5}));
    EXPECT_EQ(t.edges(), 8) << "no side joins the two pieces";
}

TEST_F(SavedTiles, NineSquaresOpenAsAMapAndConvertAlike)
{
    std::vector<Tile> tiles;
    for (float x = 0; x < 3; ++x)
        for (float y = 0; y < 3; ++y)
            tiles.push_back(tile(std::to_string(tiles.size() + 1), {x, x, x + 1, x + 1, x}, {y, y + 1, y + 1, y, y}));
    save(tiles);
    ASSERT_EQ(shell.abort_flag, 0);
    // Nine squares have 36 sides, and the 12 inner ones are shared by two squares: 36 - 12 = 24.
    EXPECT_EQ(tile_topology(tiles).edges(), 24);
    // The vertex count again, 3 + 2 * 24 = 51 records, at eight bytes each.
    EXPECT_EQ(std::filesystem::file_size(workspace.file("tiles.006")), 51u * 8);
    test::open_file(open_title::map, workspace.file("tiles.006"));
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(mapfiles.map_kind, map_kind_code::area);
    EXPECT_EQ(mapfiles.map_object_count, 9);

    // The same tiles through the BNA conversion.
    std::string bna;
    for (const Tile& t : tiles)
        tile_record_text(bna, t);
    test::convert_regions(workspace, bna);
    mapfile_open(workspace.file("regions.006"), mapfile_mode::read);
    EXPECT_EQ(member_record_count(mapfile_number::areas), 9);
    mapfile_close();
}

TEST_F(SavedTiles, AMalformedTileFileIsRefusedAndLeavesNoSet)
{
    // The first ring is closed but has just two distinct points, the second ends at 0,1 instead of
    // 0,0, and the third announces five points and gives two.
    const std::pair<const char*, const char*> cases[] = {
        {"\"a\",3\r\n0,0\r\n1,1\r\n0,0\r\n", "at least three points"},
        {"\"a\",5\r\n0,0\r\n0,1\r\n1,1\r\n1,0\r\n0,1\r\n", "not closed"},
        {"\"a\",5\r\n0,0\r\n0,1\r\n", "ends inside a tile"},
        {"\"a\",5\r\n0,0\r\n0,x\r\n1,1\r\n1,0\r\n0,0\r\n", "x,y was expected"},
    };
    for (const auto& [text, why] : cases) {
        test::write_file(workspace.file("tiles.bna"), text);
        shell.result_file_path = workspace.file("tiles.bna");
        // Reset for each case, or the abort of the case before would pass for this one.
        shell.abort_flag = 0;
        std::int32_t count = 1;
        novertex("tiles.bna", count);
        EXPECT_NE(shell.abort_flag, 0) << text;
        EXPECT_FALSE(std::filesystem::exists(workspace.file("tiles.001"))) << text;
        const auto shown = ui.events(UiEvent::Kind::message);
        ASSERT_FALSE(shown.empty());
        EXPECT_NE(shown.back().text.find(why), std::string::npos) << shown.back().text;
    }
}

} // namespace
} // namespace qv
