// The regular tiles as the tile file holds them, and the criteria that
// keep some of them.
#include "geometry/fixture.h"
#include "mapview/state.h"
#include "platform/files.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "tessellation/regulartess.h"
#include "tessellation/tessellation.h"
#include "workspace/state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace qv {
namespace {

// Checks the regular tile generator at two levels, both driven by global program state that a test
// has to set first. A test calls view to place the extent, then either generate, which calls
// regulartess directly and reads the raw tile file back, or run, which fills the parameters and
// goes through tessellation_effe so that the criteria apply as well. The files are read back as
// tiles and compared, as labels or as point text, with results worked out by hand. The abort flag
// and the last message tell how a run ended.
class Tiles : public test::ProgramTest {
protected:
    void view(float xmin, float ymin, float xmax, float ymax)
    {
        // The fixture has a member named workspace too, which supplies file paths and hides the
        // program's global, hence the qualified name.
        qv::workspace.view_extent = {xmin, ymin, xmax, ymax};
        qv::workspace.view_is_set = -1;
    }
    // The tile file regulartess writes over the view.
    std::vector<Tile> generate(std::int16_t type, float side)
    {
        tessellation.tessellation_params.tile_type = type;
        tessellation.tessellation_params.side_length = side;
        const std::string path = this->workspace.file("tiles.tyd");
        const int number = file_free();
        file_open(number, path, OpenMode::output);
        // regulartess advances this number for each tile it labels. Starting at 10000 makes the
        // first label 10001, and the difference afterwards is the number of tiles.
        std::int32_t count = 10000;
        regulartess(number, count);
        // The file is closed before it is read back, so that no record is still waiting in a
        // buffer.
        file_close(number);
        std::vector<Tile> tiles;
        std::string why;
        EXPECT_TRUE(tile_file_read(path, tiles, why)) << why;
        EXPECT_EQ(count - 10000, static_cast<std::int32_t>(tiles.size()));
        return tiles;
    }
    // Runs the regular command into tiles.bna.
    void run(std::int16_t type, float side, std::int16_t frame, std::int16_t vertices)
    {
        auto& p = tessellation.tessellation_params;
        // The values go in by member order, where the vertex minimum comes before the frame
        // option, the reverse of this method's own parameters.
        p = {type, side, vertices, frame, 1};
        shell.current_command = caption2command(std::string_view(regular_caption));
        shell.input_dataset_name = this->workspace.file("tiles.bna");
        // The flag outlives a run, so one left by an earlier refusal would be taken for the result
        // of this run.
        shell.abort_flag = 0;
        tessellation_effe();
    }
    std::string last_message() const
    {
        const auto shown = ui.events(UiEvent::Kind::message);
        return shown.empty() ? std::string() : shown.back().text;
    }
    std::vector<std::string> labels_of(const std::string& path)
    {
        std::vector<Tile> tiles;
        std::string why;
        EXPECT_TRUE(tile_file_read(path, tiles, why)) << why;
        std::vector<std::string> labels;
        for (const Tile& t : tiles)
            labels.push_back(t.label);
        return labels;
    }
};

std::string points(const Tile& t)
{
    std::string text;
    for (std::size_t i = 0; i < t.x.size(); ++i)
        text += "(" + tile_number_text(t.x[i]) + "," + tile_number_text(t.y[i]) + ")";
    return text;
}

TEST_F(Tiles, SquaresCoverTheViewFromItsLowerLeftCorner)
{
    view(0, 0, 100, 100);
    // Squares are centred on 0, 50 and 100 along each axis, which gives 3 x 3 = 9. Two per axis
    // would end at 75, short of the view's 100.
    const std::vector<Tile> tiles = generate(tile_type_code::square, 50);
    ASSERT_EQ(tiles.size(), 9u);
    EXPECT_EQ(tiles.front().label, "\"10001\"");
    EXPECT_EQ(tiles.back().label, "\"10009\"");
    EXPECT_EQ(points(tiles.front()), "(-25,-25)(-25,25)(25,25)(25,-25)(-25,-25)");
    EXPECT_EQ(points(tiles[1]), "(-25,25)(-25,75)(25,75)(25,25)(-25,25)") << "each column from the bottom up";
    EXPECT_EQ(points(tiles[3]), "(25,-25)(25,25)(75,25)(75,-25)(25,-25)");
    const WorkExtent& e = mapfiles.work_extent;
    EXPECT_EQ(std::vector<float>({e.xmin, e.ymin, e.xmax, e.ymax}), std::vector<float>({-25, -25, 125, 125}));
    const std::string text = test::read_file(workspace.file("tiles.tyd"));
    // The 28 characters are the header (11), the first point (9) and the second (8), each with its
    // CR LF. The 5 in the header counts the closing point.
    EXPECT_EQ(text.substr(0, 28), "\"10001\",5\r\n-25,-25\r\n-25,25\r\n");
}

TEST_F(Tiles, BricksOfEvenRowsShiftLeftWithMidPoints)
{
    view(0, 0, 100, 100);
    const std::vector<Tile> tiles = generate(tile_type_code::brick, 50);
    ASSERT_EQ(tiles.size(), 9u);
    // The extra points at x = 0 are where two bricks of the shifted next row meet, halfway along
    // this brick's top and bottom.
    EXPECT_EQ(points(tiles[0]), "(-25,-25)(-25,25)(0,25)(25,25)(25,-25)(0,-25)(-25,-25)");
    EXPECT_EQ(points(tiles[1]), "(-50,25)(-50,75)(-25,75)(0,75)(0,25)(-25,25)(-50,25)");
}

TEST_F(Tiles, HexagonsOfEvenRowsInTheLastColumnAreDropped)
{
    view(0, 0, 100, 100);
    const std::vector<Tile> tiles = generate(tile_type_code::hexagon, 10);
    // Columns at x = 0, 17.3 ... 103.9 (7), rows at y = 0, 15 ... 105 (8).
    ASSERT_EQ(tiles.size(), 7u * 8 - 4);
    EXPECT_EQ(points(tiles[0]), "(0,-10)(-8.660254,-5)(-8.660254,5)(0,10)(8.660254,5)(8.660254,-5)(0,-10)");
    EXPECT_EQ(tile_number_text(tiles[1].x[0]), "8.660254") << "even rows shift right";
    EXPECT_EQ(tile_number_text(tiles.back().x[0]), "103.923");
    // Index 3 is the top vertex, so the centre is at y = 90, the seventh row. The eighth row, at
    // 105, is even and has no hexagon in this column.
    EXPECT_EQ(tile_number_text(tiles.back().y[3]), "100") << "the last column ends on an odd row";
}

TEST_F(Tiles, TrianglesOnTheViewsEdgeAreDropped)
{
    view(0, 0, 100, 100);
    const std::vector<Tile> tiles = generate(tile_type_code::triangle, 10);
    ASSERT_FALSE(tiles.empty());
    // The first cell, centred on the corner: only the triangles to the top
    // right reach into the view.
    EXPECT_EQ(points(tiles[0]), "(0,0)(0,10)(8.660254,5)(0,0)");
    EXPECT_EQ(points(tiles[1]), "(0,0)(8.660254,5)(8.660254,-5)(0,0)");
    for (const Tile& t : tiles) {
        // A triangle lies outside when all its vertices are on or beyond the same side of the
        // view. Three vertices are enough to test, as the fourth point repeats the first.
        bool left = true, right = true, below = true, above = true;
        for (std::size_t i = 0; i < 3; ++i) {
            left = left && t.x[i] <= 0, right = right && t.x[i] >= 100;
            below = below && t.y[i] <= 0, above = above && t.y[i] >= 100;
        }
        EXPECT_FALSE(left || right || below || above) << t.label << points(t);
    }
}

TEST_F(Tiles, CoordinatesAreWrittenInTheShortGeneralForm)
{
    // Seven significant digits are kept, so 123456.78 rounds to 123456.8, and the zero before a
    // decimal point is dropped.
    const std::pair<double, const char*> cases[] = {
        {15000000, "1.5E+07"}, {123456.78, "123456.8"}, {0.25, ".25"}, {-0.5, "-.5"}, {-25, "-25"}, {0, "0"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(tile_number_text(value), text) << value;
}

TEST_F(Tiles, AnUnsoundSideLengthWritesNothing)
{
    view(0, 0, 100, 100);
    // The last value is positive but would need about 100 / 0.001 = 100000 squares along each
    // axis.
    for (const float side : {0.0f, -5.0f, 0.001f}) {
        // Old content is put in place on each turn to show that a refused run leaves an existing
        // file as it was.
        test::write_file(workspace.file("tiles.bna"), "kept");
        run(tile_type_code::square, side, 0, 1);
        EXPECT_NE(shell.abort_flag, 0) << side;
        EXPECT_EQ(test::read_file(workspace.file("tiles.bna")), "kept") << side;
    }
    // Being after the loop, this looks at the message for the side of 0.001.
    EXPECT_NE(last_message().find("choose a larger side length"), std::string::npos);
}

TEST_F(Tiles, FullViewCriterionCountsVerticesOnTheBorderAsInside)
{
    view(0, 0, 100, 100);
    run(tile_type_code::square, 50, 0, 4);
    ASSERT_EQ(shell.abort_flag, 0);
    // Only the middle square (25..75) has all four vertices in the view.
    EXPECT_EQ(labels_of(workspace.file("tiles.bna")), std::vector<std::string>{"\"10005\""});
    EXPECT_EQ(mapfiles.work_extent.xmax, 125) << "the generator's extent stays";
    // Tile 10001 has just one vertex, (25,25), in this narrower view, so a minimum of two leaves
    // it out.
    view(0, 0, 25, 75);
    run(tile_type_code::square, 50, 0, 2);
    EXPECT_EQ(labels_of(workspace.file("tiles.bna")), std::vector<std::string>{"\"10002\""})
        << "(25,25) and (25,75) lie on the border";
}

TEST_F(Tiles, AreaCriteriaCountVerticesInSelectedPolygons)
{
    test::l_and_s_project(workspace);
    view(0, 0, 100, 100);
    // Tile 10005 has (25,25), (25,75) and (75,25) in the L and (75,75) in the S. Tiles 10006 and
    // 10008 have one vertex in each area, and under option 1 these do not add up to two.
    run(tile_type_code::square, 50, 1, 2);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(labels_of(workspace.file("tiles.bna")),
              (std::vector<std::string>{"\"10002\"", "\"10004\"", "\"10005\""}));
    const WorkExtent& e = mapfiles.work_extent;
    EXPECT_EQ(std::vector<float>({e.xmin, e.ymin, e.xmax, e.ymax}), std::vector<float>({-25, -25, 75, 75}))
        << "the box of the kept tiles";
    // Option 2 counts vertices over both areas together, which brings in 10006 with (25,75) and
    // (75,75), and 10008 with (75,25) and (75,75).
    run(tile_type_code::square, 50, 2, 2);
    EXPECT_EQ(labels_of(workspace.file("tiles.bna")),
              (std::vector<std::string>{"\"10002\"", "\"10004\"", "\"10005\"", "\"10006\"", "\"10008\""}));
    // A square has four corners, so a minimum of five cannot be met and the run must abort.
    run(tile_type_code::square, 50, 1, 5);
    EXPECT_NE(shell.abort_flag, 0);
    EXPECT_EQ(last_message(), "No tiles meet tessellation criteria; no file created!");
}

} // namespace
} // namespace qv
