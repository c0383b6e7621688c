// Drawing layers on the map picture: shading and line drawing of a polygon
// map, location and BNA files, the legend entries and their removal, and
// the DRAW SECTION written and read back.
#include "mapview/drawing.h"

#include "bna/linemap.h"
#include "bna/polygonmap.h"
#include "bna/state.h"
#include "mapfiles/loaders.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "tables/state.h"
#include "workspace/state.h"
#include "mapfiles/state.h"
#include "mapview/legend.h"
#include "mapview/mappage.h"
#include "mapview/symbology.h"
#include "platform/files.h"
#include "project/batchfile.h"
#include "shell/iomode.h"
#include "mapview_test_support.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QColor>

#include <filesystem>
#include <functional>

namespace qv {
namespace {

using test::atoll;

// Converts small BNA texts into map file sets, draws layers on them and checks pixels, legend
// entries, halt codes and the DRAW SECTION text. square() builds one closed ring, whose count is 5
// because the first corner is repeated at the end. A test calls open_map first, which leaves a
// loaded map and an applied view, and then run(), which names the command, sets kind and palette
// and draws. load() goes the other way and feeds section text to the reader. Results are read from
// the shared mapview, project and shell state, so a test that goes on after a halt has to clear
// the abort flag itself.
std::string square(const char* label, int x0, int y0, int x1, int y1)
{
    const auto p = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y) + "\r\n"; };
    return "\"" + std::string(label) + "\",5\r\n" + p(x0, y0) + p(x1, y0) + p(x1, y1) + p(x0, y1) + p(x0, y0);
}

class Draw : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        symbology_builtin_load();
    }
    // Converts the text, loads the resulting set and applies a view of 0 to 10 both ways. Both
    // paths are stored, since the import command draws from the BNA file and the other layers from
    // the map set. The width check guards the pixel positions written as numbers in the tests,
    // which hold for 570 pixels only.
    void open_map(const std::string& bna_text)
    {
        bna_path = workspace.file("in.bna");
        test::write_file(bna_path, bna_text);
        std::string map = workspace.file("regions.006");
        BNA2QV_polygon_effe(bna_path, map);
        ASSERT_EQ(shell.abort_flag, 0);
        mapfiles.map_file_path = map;
        mapfiles.bna_file_path = bna_path;
        mapfile_load();
        ASSERT_EQ(shell.abort_flag, 0);
        ASSERT_EQ(test::apply_view(0, 0, 10, 10), ViewOutcome::applied);
        ASSERT_EQ(map_picture_width(), 570);
    }
    // The kind and palette stay in mapview after the call, and the drawing itself may change the
    // kind: an import started with 8 leaves 1.
    void run(const char* caption, std::int16_t kind, std::int16_t palette)
    {
        menubutton_dump(caption);
        mapview.draw_kind = kind;
        mapview.palette_number = palette;
        draw_effe();
    }
    // Reads one DRAW SECTION body (after its begin line) through draw_load.
    void load(const std::string& body)
    {
        const std::string path = workspace.file("section.flg");
        test::write_file(path, "# BEGIN DRAW SECTION\r\n" + body + "# END DRAW SECTION\r\n");
        project.batch_file_path = path;
        // The same file name is written anew for each section, so the reading position must go
        // back to the start before the file is opened.
        batch_position_reset();
        batchfile_open();
        // Consumes the begin line, because draw_load expects to start at the body.
        batch_read_line();
        draw_load();
        file_close(project.batch_file_number);
        project.batch_file_number = 0;
    }
    static QColor pixel(int x, int y) { return mapview.picture.image.pixelColor(x, y); }
    std::string bna_path;
};

TEST_F(Draw, UniformShadingFillsTheAreaAndCutsOutTheHole)
{
    open_map(atoll);
    run(draw_caption::uniform_shading, 3, 24);
    // Column 7 is x = 0 and column 118 is x = 2, about 55.5 pixels to a unit. This point is (1, 1)
    // in the outer area; the next two are (5, 5) in the inner area and (3, 3) in the hole between
    // them.
    EXPECT_EQ(pixel(63, 507), QColor(Qt::red));
    EXPECT_EQ(pixel(285, 285), QColor(Qt::red));
    EXPECT_EQ(pixel(174, 396), QColor(Qt::white));
    ASSERT_EQ(mapview.legend_count, 1);
    EXPECT_EQ(mapview.legend_entries[1].text, " File:  regions.00x\r\n  Shades: All polygons");
}

TEST_F(Draw, UniformDrawingDrawsTheEdges)
{
    open_map(atoll);
    run(draw_caption::uniform_drawing, 5, 13);
    EXPECT_EQ(pixel(7, 285), QColor(Qt::black));
    EXPECT_EQ(pixel(118, 285), QColor(Qt::black));
    // The column beside the edge stays white, so the line does not spread to its right.
    EXPECT_EQ(pixel(119, 285), QColor(Qt::white));
    EXPECT_EQ(mapview.legend_entries[1].text, " File:  regions.00x\r\n  Edges: All polygons");
}

TEST_F(Draw, DirectionIndicatorsMarkTheEdgesMiddles)
{
    open_map(atoll);
    run(draw_caption::show_topology, 22, -1);
    // The bottom edge runs along y = 0; its arrowhead stands near its middle.
    EXPECT_EQ(mapview.legend_entries.at(1).text, " File:  regions.00x\r\n  Direction indicators");
    // The start values lie off the map's edges, so a call that sets nothing would not pass for a
    // found middle.
    float x = -1, y = -1;
    mapfile_open(mapfiles.map_file_path, 0);
    GetEdgeCenter(1, x, y);
    EXPECT_TRUE(test::inked(pixel(world2screen_x(x), world2screen_y(y)), Qt::black));
    // The edge itself is not drawn.
    const EdgeRecord edge = edge_get(1);
    // At least four vertices make three segments, which lets the first segment be tested apart
    // from the arrowhead at the edge's middle.
    ASSERT_GE(edge.end_vertex - edge.start_vertex, 3);
    const VertexRecord a = vertex_get(edge.start_vertex), b = vertex_get(edge.start_vertex + 1);
    EXPECT_EQ(pixel(world2screen_x((a.x + b.x) / 2), world2screen_y((a.y + b.y) / 2)), QColor(Qt::white));
}

// The arrowhead of an edge that bends lies along the segment that holds
// the middle and points to that segment's end; an edge whose middle has no
// direction (one pixel long, so that its middle is its end) gets none, and
// nothing is drawn elsewhere for it.
TEST_F(Draw, DirectionIndicatorsPointAlongTheSegmentOfTheMiddle)
{
    std::string input = workspace.file("bends.bna");
    std::string map = workspace.file("bends.006");
    // The first line is 100 + 90 = 190 long, so its middle is 95 along, at (95, 0) and before the
    // bend. The second is 0.6 long, which the view below turns into about one pixel. The negative
    // counts mark open lines.
    test::write_file(input, "\"Bend\",-3\r\n0,0\r\n100,0\r\n100,90\r\n\"Dot\",-2\r\n200,0\r\n200.6,0\r\n");
    BNA2QV_line_effe(input, map);
    ASSERT_EQ(shell.abort_flag, 0);
    mapfiles.map_file_path = map;
    mapfile_load();
    ASSERT_EQ(test::apply_view(-10, -100, 310, 200), ViewOutcome::applied);
    ASSERT_EQ(world2screen_x(200.6f) - world2screen_x(200.0f), 1) << "the short edge is one pixel long";
    run(draw_caption::show_topology, 22, -1);
    float x = -1, y = -1;
    mapfile_open(mapfiles.map_file_path, 0);
    GetEdgeCenter(1, x, y);
    ASSERT_EQ(y, 0.0f) << "the middle lies on the first segment";
    const int mx = world2screen_x(x), my = world2screen_y(y);
    // The tip at the middle, the base 8 pixels before it along the edge.
    EXPECT_TRUE(test::inked(pixel(mx, my), Qt::black));
    EXPECT_TRUE(test::inked(pixel(mx - 8, my), Qt::black));
    // A head that followed the second segment, which runs up the screen, would have its base below
    // the tip.
    EXPECT_EQ(pixel(mx, my + 8), QColor(Qt::white)) << "a head pointing up has its base here";
    std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
    mapview.picture.image.save(QString::fromStdString(std::string(QUORVAN_SCREENSHOTS) + "/direction-indicators.png"));
    // The short edge's middle keeps no centre, and no head stands at the
    // map's origin or anywhere near the short edge.
    x = y = -1;
    // Edge 2 has no usable middle, so the call must leave the preset -1 untouched.
    GetEdgeCenter(2, x, y);
    EXPECT_EQ(x, -1.0f);
    const int ox = world2screen_x(0.0f), oy = world2screen_y(0.0f);
    const int sx = world2screen_x(200.0f), sy = world2screen_y(0.0f);
    // Both windows are 21 pixels square. The only head expected stands near x = 95, far from x = 0
    // and x = 200, and this command does not draw the edges themselves, so not one pixel may be
    // inked.
    int near_origin = 0, near_short_edge = 0;
    for (int dy = -10; dy <= 10; ++dy)
        for (int dx = -10; dx <= 10; ++dx) {
            near_origin += pixel(ox + dx, oy + dy) != QColor(Qt::white);
            near_short_edge += pixel(sx + dx, sy + dy) != QColor(Qt::white);
        }
    EXPECT_EQ(near_origin, 0);
    EXPECT_EQ(near_short_edge, 0);
}

TEST_F(Draw, FullResetEmptiesTheWindowAndLogsNothing)
{
    open_map(atoll);
    run(draw_caption::uniform_shading, 3, 24);
    log_open();
    // Makes a new command current without drawing, so that the reset runs while a command is
    // pending.
    menubutton_dump("&Uniform Drawing");
    full_reset();
    // The reset clears picture and legend but keeps the current command.
    EXPECT_TRUE(command_is(draw_caption::uniform_drawing));
    const std::string log = log_close();
    EXPECT_EQ(log.find("SECTION"), std::string::npos) << log;
    EXPECT_EQ(log.find("erase screen"), std::string::npos) << log;
    EXPECT_EQ(log.find("undo all selections"), std::string::npos) << log;
    EXPECT_EQ(mapview.legend_count, 0);
    EXPECT_EQ(pixel(285, 285), QColor(Qt::white));
}

TEST_F(Draw, ImportFileDrawsRingsWithoutTheirConnectors)
{
    open_map(atoll);
    run(draw_caption::import_file, 8, 13);
    // This point was red under the shading; the import draws outlines only and leaves it white.
    EXPECT_EQ(pixel(63, 507), QColor(Qt::white));
    EXPECT_EQ(pixel(118, 285), QColor(Qt::black));
    EXPECT_EQ(bna.bna_stats.polygons, 1);
    // The drawing replaces the kind 8 given above with 1.
    EXPECT_EQ(mapview.draw_kind, 1);
    EXPECT_EQ(mapview.legend_entries[1].text, " File:  in.bna\r\n  Polygons");
}

TEST_F(Draw, FarVerticesStillDrawWhatLiesInThePicture)
{
    open_map(atoll);
    // Vertices some 170,000 pixels outside the picture.
    ASSERT_EQ(test::apply_view(1.99f, 4.99f, 2.01f, 5.01f), ViewOutcome::applied);
    // The view is 0.02 units wide, which makes roughly 27,750 pixels to a unit. The side at x = 2
    // crosses the whole height of the picture, so it must show in the middle and also in row 2.
    run(draw_caption::uniform_drawing, 5, 13);
    const int x = world2screen_x(2.0f), y = world2screen_y(5.0f);
    EXPECT_EQ(pixel(x, y), QColor(Qt::black));
    EXPECT_EQ(pixel(x, 2), QColor(Qt::black));
    ASSERT_EQ(test::apply_view(4.99f, 4.99f, 5.01f, 5.01f), ViewOutcome::applied);
    run(draw_caption::uniform_shading, 3, 24);
    // The new view has the same size and is centred on (5, 5), so x and y still mark the middle of
    // the picture. No edge passes through it, and the fill must reach the corner all the same.
    EXPECT_EQ(pixel(x, y), QColor(Qt::red));
    EXPECT_EQ(pixel(2, 2), QColor(Qt::red));
}

TEST_F(Draw, ImportRecordOfNoPairsReadsNone)
{
    open_map(atoll);
    // The map set keeps the old polygons, but the import reads this file afresh. If the record
    // with count 0 took a coordinate line, it would swallow the header of the line that follows.
    test::write_file(bna_path, "\"Nothing\",0\r\n\"Line\",-2\r\n2,5\r\n8,5\r\n");
    run(draw_caption::import_file, 8, 13);
    EXPECT_EQ(shell.abort_flag, 0);
    // The empty record is not counted as a curve.
    EXPECT_EQ(bna.bna_stats.curves, 1);
    EXPECT_EQ(pixel(world2screen_x(5.0f), world2screen_y(5.0f)), QColor(Qt::black));
}

TEST_F(Draw, OriginsArePointSymbolsAndTheSampleShowsTheClass)
{
    open_map(atoll);
    std::string towns = workspace.file("TOWNS001.DBF");
    std::filesystem::copy_file(test::fixture_path("mapfiles/TOWNS001.DBF"), towns);
    std::int32_t count = 0;
    dbf1file_load("R", towns, count);
    ASSERT_GT(count, 0);
    mapfiles.origin_file_path = towns;
    ASSERT_EQ(test::apply_view(-2, -1, 4.5f, 6.5f), ViewOutcome::applied);
    run(draw_caption::origin_file, 0, 24);
    const QColor red(Qt::red);
    // Guards against a loop that passes because no town fell inside the picture.
    bool seen = false;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        const RcRow& row = rc_table.row();
        if (row.RCcode != "R")
            continue;
        // A point keeps its position in xmin and ymin.
        const int x = world2screen_x(static_cast<float>(row.xmin)), y = world2screen_y(static_cast<float>(row.ymin));
        if (x >= 0 && y >= 0 && x < map_picture_width() && y < map_picture_height()) {
            EXPECT_EQ(pixel(x, y), red) << row.Label;
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
    const QImage& sample = mapview.legend_entries.at(1).sample_image;
    EXPECT_EQ(sample.pixelColor(sample.width() / 2, sample.height() / 2), red);
    // The corner shows the sample's background, so the symbol does not fill the whole sample.
    EXPECT_EQ(sample.pixelColor(0, 0), QColor(238, 238, 238));
}

TEST_F(Draw, RemoveTopEntryRestoresTheLayerBefore)
{
    open_map(atoll);
    run(draw_caption::uniform_shading, 3, 24);
    run(draw_caption::uniform_drawing, 5, 13);
    // A deep copy of the picture with two layers, which the third drawing cannot touch.
    const QImage second = mapview.picture.image.copy();
    run(draw_caption::import_file, 8, 3);
    ASSERT_EQ(mapview.legend_count, 3);
    // The kind left by the last drawing is passed back unchanged, as the removal goes by the
    // command's name.
    run(draw_caption::remove_top, mapview.draw_kind, -1);
    EXPECT_EQ(mapview.legend_count, 2);
    // QImage compares by content, so this holds only if the whole picture is back as it was before
    // the import.
    EXPECT_TRUE(mapview.picture.image == second);
    run(draw_caption::remove_top, mapview.draw_kind, -1);
    run(draw_caption::remove_top, mapview.draw_kind, -1);
    EXPECT_EQ(mapview.legend_count, 0);
    EXPECT_EQ(pixel(285, 285), QColor(Qt::white));
}

// Layers lie one over the other in the order drawn: a shading covers the
// outlines drawn before it, and the legend says so, the newest entry on top;
// taking the shading off shows the outlines again.
TEST_F(Draw, AShadingCoversEarlierOutlinesAndStandsAboveThemInTheLegend)
{
    test::application();
    open_map(square("A", 0, 2, 5, 7) + square("B", 5, 2, 10, 7));
    run(draw_caption::uniform_drawing, 5, 13);
    // The squares share the side x = 5 from y = 2 to y = 7, and 4.5 is its middle.
    const float side_x = 5, side_y = 4.5f;
    const QPoint side(world2screen_x(side_x), world2screen_y(side_y));
    const QColor outline = pixel(side.x(), side.y());
    ASSERT_NE(outline, QColor(Qt::white)) << "the shared side is drawn";
    run(draw_caption::uniform_shading, 3, 24);
    // Twenty pixels to the left is well inside square A, so this is the plain fill colour to
    // compare the side with.
    const QColor shade = pixel(side.x() - 20, side.y());
    EXPECT_EQ(pixel(side.x(), side.y()), shade) << "the shading covers the side";
    ASSERT_EQ(mapview.legend_count, 2);
    EXPECT_NE(mapview.legend_entries[2].text.find("Shades"), std::string::npos) << mapview.legend_entries[2].text;
    // Entries are numbered from 1 in the order drawn, and a smaller top lies higher on the screen.
    EXPECT_LT(legend_text_rect(2).top(), legend_text_rect(1).top()) << "the shading is listed above the outlines";
    run(draw_caption::remove_top, mapview.draw_kind, -1);
    EXPECT_EQ(pixel(side.x(), side.y()), outline);
}

TEST_F(Draw, TopologicalHullLeavesTheSharedSideOut)
{
    open_map(square("A", 0, 2, 5, 7) + square("B", 5, 2, 10, 7));
    run(draw_caption::topological_hull, 13, 13);
    // This pixel is (5, 5), on the side shared by both squares. The next one, at x = 0, is on the
    // outer side of A.
    EXPECT_EQ(pixel(285, 285), QColor(Qt::white));
    EXPECT_EQ(pixel(7, 285), QColor(Qt::black));
    EXPECT_EQ(mapview.legend_entries[1].text, " File:  regions.00x\r\n  Hull: All polygons");
}

TEST_F(Draw, OutlineWalkOfALineNetworkLeavesItsInsideOut)
{
    const auto line = [](int x0, int y0, int x1, int y1) {
        return "\"L\",-2\r\n" + std::to_string(x0) + "," + std::to_string(y0) + "\r\n" + std::to_string(x1) + "," +
               std::to_string(y1) + "\r\n";
    };
    std::string input = workspace.file("net.bna");
    std::string map = workspace.file("net.006");
    // Four lines form a square from 2 to 8, and the fifth is its diagonal from corner to corner.
    test::write_file(input,
                     line(2, 2, 2, 8) + line(2, 8, 8, 8) + line(8, 8, 8, 2) + line(8, 2, 2, 2) + line(2, 2, 8, 8));
    BNA2QV_line_effe(input, map);
    ASSERT_EQ(shell.abort_flag, 0);
    mapfiles.map_file_path = map;
    mapfile_load();
    // A view left of the whole network: the walk still starts, at its leftmost vertex.
    ASSERT_EQ(test::apply_view(-30, 0, -20, 10), ViewOutcome::applied);
    run(draw_caption::topological_hull, 13, 13);
    EXPECT_EQ(shell.abort_flag, 0);
    ASSERT_EQ(test::apply_view(0, 0, 10, 10), ViewOutcome::applied);
    run(draw_caption::topological_hull, 13, 13);
    // The middles of the bottom and right sides belong to the outline. The point (5, 5) below is
    // the middle of the diagonal, which the walk must leave out.
    EXPECT_EQ(pixel(world2screen_x(5), world2screen_y(2)), QColor(Qt::black));
    EXPECT_EQ(pixel(world2screen_x(8), world2screen_y(5)), QColor(Qt::black));
    EXPECT_EQ(pixel(world2screen_x(5), world2screen_y(5)), QColor(Qt::white));
}

TEST_F(Draw, MissingFilesAndMissingViewDrawNothing)
{
    open_map(atoll);
    mapfiles.origin_file_path.clear();
    run(draw_caption::origin_file, 0, 24);
    EXPECT_EQ(project.batch_error_code, 14);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(mapview.legend_count, 0);
    // A halt would otherwise still be in force, and the white picture below would say nothing
    // about the missing view.
    shell.abort_flag = 0;
    // The qualifier is needed because the fixture has a member named workspace that hides the
    // global one.
    qv::workspace.view_is_set = 0;
    run(draw_caption::uniform_shading, 3, 24);
    EXPECT_EQ(pixel(285, 285), QColor(Qt::white));
    EXPECT_EQ(mapview.legend_count, 0);
}

// The halt code says which kind of file was not given.
TEST_F(Draw, AnUnnamedPointFileHaltsWithTheCodeOfItsKind)
{
    const struct {
        const char* kind;
        int code;
    } cases[] = {{"N", halt::map_file_undefined},
                 {"R", halt::origin_file_undefined},
                 {"C", halt::destination_file_undefined},
                 {"X", halt::import_file_undefined}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Code and flag are cleared for each kind, so that a value from the round before cannot
        // satisfy the checks.
        project.batch_error_code = halt::none;
        shell.abort_flag = 0;
        // A name of blanks counts as no name.
        dbf1file_draw("  ", c.kind);
        EXPECT_EQ(project.batch_error_code, c.code);
        EXPECT_EQ(shell.abort_flag, -1);
    }
}

TEST_F(Draw, SectionOfUniformShadingIsWrittenClosedAndReadBack)
{
    open_map(atoll);
    log_open();
    run(draw_caption::uniform_shading, 3, 24);
    // Without a map path the next drawing fails, so the golden text holds the section of the
    // shading alone.
    mapfiles.map_file_path.clear();
    run(draw_caption::uniform_drawing, 5, 13); // fails its file check: no section
    const std::string log = log_close();
    EXPECT_TRUE(test::matches_golden(log, "mapview/draw_sections.flg"));

    // Both values are wiped first, so what is checked below must come from the reader and not from
    // the drawing above.
    mapview.palette_number = 0;
    mapview.draw_kind = 0;
    load("     # DRAW OPTION:\r\n        uniform shading\r\n     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):\r\n"
         "        24 \r\n");
    // The section holds the option's name and no kind number; the reader derives 3 from "uniform
    // shading".
    EXPECT_EQ(mapview.draw_kind, 3);
    EXPECT_EQ(mapview.palette_number, 24);
    EXPECT_TRUE(command_is(draw_caption::uniform_shading));
}

TEST_F(Draw, ReaderKeys)
{
    struct Case {
        const char* name;
        std::string body;
        std::function<void()> check;
    };
    // Prefix of a key line; v ends that line and indents the value on the next one.
    const std::string k = "     # ";
    const std::string v = "\r\n        ";
    // With 30 entries taken, the case that asks for 12 classes must come out with 2.
    mapview.legend_count = 30;
    const Case cases[] = {
        {"old palette key",
         k + "DRAW OPTION:" + v + "uniform drawing\r\n" + k + "PALETTE NUMBER (TOP-DOWN = 0-7):" + v + "5\r\n",
         [] {
             EXPECT_EQ(mapview.palette_number, 5);
             EXPECT_EQ(mapview.draw_kind, 5);
         }},
        {"remove top", k + "DRAW OPTION:" + v + "remove top legend entry\r\n",
         [] { EXPECT_EQ(mapview.palette_number, -1); }},
        {"minimum and maximum",
         k + "GRADIENT LOWER BOUND:" + v + "minimum\r\n" + k + "GRADIENT UPPER BOUND:" + v + "Maximum\r\n",
         [] {
             // The bounds are words in mixed case here and in capitals below, and both spellings
             // are understood.
             EXPECT_EQ(tables.select_method, "MINIMAX");
             EXPECT_EQ(mapview.cutoff_max, 2);
         }},
        {"lowpos", k + "GRADIENT LOWER BOUND:" + v + "LOWPOS\r\n" + k + "GRADIENT UPPER BOUND:" + v + "MAXIMUM\r\n",
         [] { EXPECT_EQ(tables.select_method, "LOWMAX"); }},
        {"bound", k + "GRADIENT LOWER BOUND:" + v + "3.5\r\n" + k + "GRADIENT UPPER BOUND:" + v + "MAXIMUM\r\n",
         [] {
             // A number as lower bound goes into cutoff_min, and the method then names the upper
             // bound alone.
             EXPECT_EQ(tables.select_method, "MAXIMUM");
             EXPECT_EQ(mapview.cutoff_min, 3.5f);
         }},
        {"draw width of gradient drawing",
         k + "DRAW OPTION:" + v + "gradient drawing\r\n" + k + "DRAWWIDTH (in pixels):" + v + "2.6\r\n",
         [] { EXPECT_EQ(mapview.range_interval_width, 3); }},
        {"draw width of interval shading",
         k + "DRAW OPTION:" + v + "interval shading\r\n" + k + "DRAWWIDTH (in pixels):" + v + "2.6\r\n",
         [] { EXPECT_FLOAT_EQ(mapview.range_interval_width, 2.6f); }},
        {"classes beyond the free entries", k + "MAXIMUM NUMBER OF CLASSES:" + v + "12\r\n",
         [] { EXPECT_EQ(mapview.cutoff_max, 2); }},
        {"topology option", k + "DRAW OPTION:" + v + "show topology\r\n" + k + "TOPOLOGY OPTION:" + v + "CENTROIDS\r\n",
         [] { EXPECT_EQ(mapview.draw_kind, -4); }},
        {"old command", k + "DRAW OPTION:" + v + "draw nodes\r\n", [] { EXPECT_EQ(mapview.draw_kind, 20); }},
    };
    // The cases share one mapview, so each check looks at values that its own section sets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.abort_flag = 0;
        load(c.body);
        EXPECT_EQ(shell.abort_flag, 0);
        c.check();
    }
    // A misspelt key is not skipped: it halts the reading with code 10.
    load(k + "PALETE NUMBER:" + v + "3\r\n");
    EXPECT_EQ(project.batch_error_code, 10);
    EXPECT_EQ(shell.abort_flag, -1);
}

} // namespace
} // namespace qv
