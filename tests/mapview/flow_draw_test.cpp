// Flows on the map: the geometry of lines, bands, arrows and arcs, tables of
// desire lines in flow classes, and their DRAW SECTIONs replayed.
#include "mapview/flowdraw.h"

#include "bna/polygonmap.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "mapview/view.h"
#include "project/logwriter.h"
#include "shell/state.h"
#include "tables/state.h"
#include "project/state.h"
#include "platform/files.h"
#include "mapview/mapview_test_support.h"
#include "support/test_env.h"
#include "workspace/state.h"

#include <QColor>
#include <QImage>

#include <filesystem>
#include <sstream>
#include <vector>

namespace qv {
namespace {

// Checks flow drawing by what it leaves behind: pixels in the shared picture, legend entries,
// records in the export file and the abort flag. FlowReplay keeps a project log as text, which its
// tests cut or extend and then hand to replay_program or replay in place with replay_from_menu;
// after the latter the global mapview, mapfiles and project state can be inspected or changed for
// another draw. FlowGeometry needs no log and calls flow_draw on a blank picture with a hand-set
// flow class. The last tests check width and bounds arithmetic alone.
QColor class_color(int family, int palette)
{
    // The colour table holds 32 palette slots per family, so family 2 with palette 3 reads entry
    // 67.
    const std::int32_t c = mapview.symbology.symbol_color[static_cast<std::size_t>(family * 32 + palette)];
    // Red sits in the lowest byte and blue in the third, so 0x0000FF gives pure red, the reverse
    // of the usual 0xRRGGBB reading.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

class FlowReplay : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        log = test::flow_project(workspace);
    }
    int run() { return test::replay_program(workspace, "flow_replay.flg", log); }
    std::string report() const { return test::read_file(workspace.file("flow_replay_run.txt")); }
    // The body after the header, up to the first DRAW section of `palette`.
    std::string body_through_class(int palette) const
    {
        const std::string mark = "# END DRAW SECTION\n";
        // The palette number is logged after eight blanks and before one, and the first section
        // end after it closes that class's DRAW. If the palette is missing, the inner find gives
        // npos and the outer search, starting there, gives npos too.
        const std::size_t end = log.find(mark, log.find("        " + std::to_string(palette) + " \n"));
        const std::size_t from = log.find("# MENU BUTTON: file");
        EXPECT_NE(end, std::string::npos);
        return log.substr(from, end + mark.size() - from);
    }
    static QPoint at(const char* label)
    {
        // A replay must already have filled rc_table and set the view; the row's minimum corner is
        // taken as the town's point.
        rc_table.set_index(RcIndex::ldex);
        EXPECT_TRUE(rc_table.seek(SeekCompare::equal, "R", label)) << label;
        const RcRow& row = rc_table.row();
        return QPoint(world2screen_x(static_cast<float>(row.xmin)), world2screen_y(static_cast<float>(row.ymin)));
    }

    std::string log;
};

TEST_F(FlowReplay, FullLogOfDesireLinesInThreeClassesReplays)
{
    EXPECT_EQ(run(), 0) << test::read_file(workspace.file("run.err")) << report();
    EXPECT_NE(report().find("processed successfully!"), std::string::npos) << report();
}

TEST_F(FlowReplay, WithoutAFlowFileTheRunFails)
{
    const std::size_t from = log.find("# MENU BUTTON: file\n   # MENU BUTTON: open\n      # MENU BUTTON: flow file");
    const std::size_t to = log.find("# END FILE OPEN SECTION\n", from);
    ASSERT_NE(from, std::string::npos);
    // 24 is the length of the end mark with its newline, so the whole section goes and the next
    // one still starts on its own line.
    log.erase(from, to + 24 - from);
    EXPECT_EQ(run(), 1) << test::read_file(workspace.file("run.err"));
    EXPECT_NE(report().find("Flow File not defined in batch file project session"), std::string::npos) << report();
}

TEST_F(FlowReplay, LinesBetweenTownsHaveTheClassColour)
{
    symbology_builtin_load();
    replay_from_menu(body_through_class(3));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    const QImage& image = mapview.picture.image;
    // Delta -> Alpha, size 0: width 1 in a proportional class.
    const QPoint a = at("Alpha"), d = at("Delta");
    const QPoint middle = (a + d) / 2;
    EXPECT_TRUE(test::inked(image.pixelColor(middle), class_color(2, 3)));
    EXPECT_NE(image.pixelColor(middle + QPoint(0, 4)), class_color(2, 3));
    const std::string legend = mapview.legend_entries.back().text;
    EXPECT_TRUE(legend.ends_with("TRIPS002.DBF\r\n  All flowsizes")) << legend;
}

// The flows a DRAW of desire lines in `palette` exports, as their names.
std::string exported_flows(test::TempFolder& folder, std::int16_t palette)
{
    const std::string path = folder.file("drawn.bna");
    // The export step opens the file before the project holds it.
    workspace.export_file_number = static_cast<std::int16_t>(file_free());
    file_open(workspace.export_file_number, path, OpenMode::output);
    workspace.active_export_file = path;
    menubutton_dump(draw_caption::desire_lines);
    mapview.draw_kind = 2;
    mapview.palette_number = palette;
    draw_effe();
    file_close(workspace.export_file_number);
    workspace.export_file_number = 0;
    // A path left behind would make a later flow open and write the file by itself, as it does
    // when the number is 0.
    workspace.active_export_file.clear();
    // Each record's header: its two names, then its count.
    std::string names;
    std::istringstream lines(test::read_file(path));
    for (std::string line; std::getline(lines, line);) {
        // Names are quoted and coordinates are not, which tells headers from points. Cutting at
        // the last comma drops the count even when a name has a comma in it: "Alpha","Bravo",-2
        // gives "Alpha","Bravo".
        if (line.starts_with("\""))
            names += line.substr(0, line.rfind(',')) + ";";
    }
    return names;
}

TEST_F(FlowReplay, AbsoluteBoundsDrawTheFlowsWithinThemInclusive)
{
    symbology_builtin_load();
    replay_from_menu(body_through_class(3));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    // Alpha -> Alpha has no length and Echo is no town: neither is drawn.
    EXPECT_EQ(exported_flows(workspace, 3), "\"Alpha\",\"Bravo\";\"Bravo\",\"Charlie\";\"Charlie\",\"Bravo\";"
                                            "\"Delta\",\"Alpha\";\"Bravo\",\"Alpha\";");
    EXPECT_TRUE(mapview.legend_entries.back().text.ends_with("\r\n  All flowsizes"));
    auto& options = mapfiles.flow_selection_options;
    // Entry 9 at -1 makes the bounds absolute sizes, with 11 the lower and 12 the upper. Of the
    // five flows drawn before, Bravo -> Charlie (2.5) and Delta -> Alpha (0) fall below 7; the 7
    // and both 9s stay.
    options[9] = -1;
    options[11] = 7;
    options[12] = 9;
    EXPECT_EQ(exported_flows(workspace, 3), "\"Alpha\",\"Bravo\";\"Charlie\",\"Bravo\";\"Bravo\",\"Alpha\";");
    EXPECT_TRUE(mapview.legend_entries.back().text.ends_with("\r\n   7 - 9")) << mapview.legend_entries.back().text;
}

// A SUBSET section of the log that selects `file`'s objects of the listed labels.
std::string list_selection(const std::string& file, const std::vector<std::string>& labels)
{
    std::string section = "# MENU BUTTON: subset\n   # MENU BUTTON: select objects " + file +
                          "\n# BEGIN SUBSET SECTION\n     # SUBSET OPTION:\n        select objects " + file +
                          "\n     # SUBSET METHOD:\n        LIST\n     # SUBSET FIELD:\n        LABEL\n"
                          "     # NUMBER OF SELECTED OBJECTS:\n        " +
                          std::to_string(labels.size()) + "\n     # LIST OF SELECTED OBJECTS:\n";
    for (const std::string& label : labels)
        section += "        \"" + label + "\"\n";
    return section + "# END SUBSET SECTION\n";
}

// The log's DRAW of desire lines in class 3, once more.
std::string desire_lines_draw()
{
    return "# MENU BUTTON: maps\n   # MENU BUTTON: draw desire lines from flow file\n# BEGIN DRAW SECTION\n"
           "     # DRAW OPTION:\n        draw desire lines from flow file\n"
           "     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):\n        3 \n"
           "     # NAME FLOWSIZE FIELD:\n        FLOW      \n"
           "     # NAME ORIGIN REFERENCE FIELD:\n        ORIG      \n"
           "     # NAME DESTINATION REFERENCE FIELD:\n        DEST      \n# END DRAW SECTION\n";
}

// Replayed desire lines with origins or destinations selected: the legend
// gives the sizes of the flows drawn and says that a subset is on; with
// none drawn it says so instead of naming bounds.
TEST_F(FlowReplay, DesireLinesBetweenSelectedTripEndsNameTheSizesDrawn)
{
    symbology_builtin_load();
    const struct {
        const char* file;
        std::vector<std::string> labels;
        const char* legend;
    } cases[] = {
        // Bravo -> Charlie 2.5, Charlie -> Bravo 9, Bravo -> Alpha 9.
        {"origin file", {"Bravo", "Charlie"}, "\r\n   2.5 - 9 Subset"},
        // Alpha -> Bravo 7, Charlie -> Bravo 9.
        {"destination file", {"Bravo"}, "\r\n   7 - 9 Subset"},
        // No flow ends at Delta.
        {"destination file", {"Delta"}, "\r\n  No flows in Subset"},
    };
    for (const auto& c : cases) {
        // Starting over from the opening sections drops the selection of the case before.
        // Otherwise origins Bravo and Charlie would still hold in the second case and Alpha ->
        // Bravo (7) would be missing.
        replay_from_menu(body_through_class(3) + list_selection(c.file, c.labels) + desire_lines_draw());
        ASSERT_TRUE(project.batch_run_succeeded) << c.file << report_text();
        // Entries count from 1, so the one at legend_count is the latest, here that of the draw
        // after the selection.
        const std::string legend = mapview.legend_entries[static_cast<std::size_t>(mapview.legend_count)].text;
        EXPECT_TRUE(legend.ends_with(c.legend)) << c.file << ": " << legend;
    }
    // The same sections replay through the program.
    EXPECT_EQ(test::replay_program(workspace, "flow_replay.flg",
                                   log + list_selection("origin file", {"Bravo", "Charlie"}) + desire_lines_draw()),
              0)
        << report();
    // Without a selection the bounds are the legend's, as before.
    replay_from_menu(body_through_class(3) + desire_lines_draw());
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_TRUE(
        mapview.legend_entries[static_cast<std::size_t>(mapview.legend_count)].text.ends_with("\r\n  All flowsizes"));
}

TEST_F(FlowReplay, ProportionalClassWithoutAReferenceSizeIsRefused)
{
    symbology_builtin_load();
    replay_from_menu(body_through_class(3));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    // A proportional width is a share of a reference size. Both places that can hold one are
    // cleared, so there is nothing to scale by.
    mapfiles.flow_width_reference = 0;
    mapfiles.flow_selection_options[13] = 0;
    const QImage before = mapview.picture.image.copy();
    const std::int16_t entries = mapview.legend_count;
    // The refusal comes before the first effect: no record exported, no legend entry added and no
    // pixel changed, with the abort flag at -1 as the sign.
    EXPECT_EQ(exported_flows(workspace, 3), "");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(mapview.legend_count, entries);
    EXPECT_TRUE(mapview.picture.image == before);
}

TEST_F(FlowReplay, AllocationLinesWantTheirLocationFileFirst)
{
    symbology_builtin_load();
    replay_from_menu(body_through_class(3));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    const struct {
        const char* caption;
        std::string MapfilesState::*path;
        std::int16_t code;
    } cases[] = {
        {draw_caption::allocation_origin, &MapfilesState::origin_file_path, 14},
        {draw_caption::allocation_destination, &MapfilesState::destination_file_path, 15},
    };
    for (const auto& c : cases) {
        const std::string kept = mapfiles.*c.path;
        mapfiles.*c.path = "";
        tables.field_source_file = kept;
        // Cleared per case so that the code and flag checked below stem from this draw and not
        // from the one before.
        project.batch_error_code = 0;
        shell.abort_flag = 0;
        menubutton_dump(c.caption);
        mapview.palette_number = 3;
        draw_effe();
        EXPECT_EQ(project.batch_error_code, c.code) << c.caption;
        EXPECT_EQ(shell.abort_flag, -1) << c.caption;
        mapfiles.*c.path = kept;
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A picture of `size` pixels on which map (x, y) is picture (x, size - y).
class FlowGeometry : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        symbology_builtin_load();
        mapview.view_transform = {1, 1, 0, 0};
        export_path = workspace.file("flows.bna");
        workspace_state().active_export_file = export_path;
        workspace_state().export_file_number = static_cast<std::int16_t>(file_free());
        file_open(workspace_state().export_file_number, export_path, OpenMode::output);
    }
    void TearDown() override
    {
        close_export();
        workspace_state().active_export_file.clear();
        ProgramTest::TearDown();
    }
    // Inside the fixture the plain name `workspace` means the test's temporary folder, which hides
    // the program's global of the same name; this gives access to the global.
    static WorkspaceState& workspace_state() { return qv::workspace; }
    void close_export()
    {
        // The number goes back to 0 after closing, so a second call does nothing. exported()
        // followed by TearDown relies on this.
        if (workspace_state().export_file_number > 0)
            file_close(workspace_state().export_file_number);
        workspace_state().export_file_number = 0;
    }
    void picture(int size, int pen_width)
    {
        mapview.view_transform.view_y_offset = static_cast<float>(size);
        mapview.picture.image = QImage(size, size, QImage::Format_RGB32);
        mapview.picture.image.fill(Qt::white);
        mapview.picture.pen = PenSettings{};
        mapview.picture.pen.fill_style = 0;
        // The pen width decides the form of a flow: at 1 the tests below get a two-point line, at
        // 5 a closed band.
        mapview.picture.pen.draw_width = static_cast<std::int16_t>(pen_width);
    }
    // Flow class 0 as an arrow or an arc, made current.
    void flow_class(std::int16_t shape, float head, std::int16_t stretch, std::int16_t indent)
    {
        symbology_record& s = mapview.symbology;
        const std::size_t e = 64;
        s.symbol_shape[e] = shape;
        s.symbol_style[e] = 0;
        s.directional_offset[e] = 0;
        s.head_size[e] = head;
        s.head_position[e] = 0;
        s.head_stretch[e] = stretch;
        s.head_indent[e] = indent;
        s.classic_wedge[e] = 0;
        // flow_draw works from the current entry, so edits to the table have no effect until this
        // call carries them over.
        std::int16_t index = 0, family = 2;
        symb2arrprop(index, family);
    }
    std::string exported()
    {
        close_export();
        return test::read_file(export_path);
    }
    std::string export_path;
};

TEST_F(FlowGeometry, ArrowOnTheMapHasItsHeadRescaledToTheFlow)
{
    picture(300, 1);
    flow_class(2, 12, 30, 10);
    double x1 = 100, y1 = 200, x2 = 190, y2 = 80;
    // The flow is 150 long, 90 across and 120 down. flow_draw takes the ends by reference and
    // hands them back in picture coordinates, y as 300 - 200 = 100 and 300 - 80 = 220, while the
    // export keeps map coordinates.
    flow_draw(map_target, x1, y1, x2, y2);
    EXPECT_EQ(QPointF(x1, y1), QPointF(100, 100));
    EXPECT_EQ(QPointF(x2, y2), QPointF(190, 220));
    // The new values fit percentages of the flow's length: 14% of 150 is 21, which sets the two
    // wings 21 behind the tip and 6 to either side for a head of 12. The indent of 5% is 7.5,
    // which puts the inner corner 13.5 behind the tip, at about (182, 91).
    EXPECT_EQ(mapview.current_entry.cur_head_stretch, 14);
    EXPECT_EQ(mapview.current_entry.cur_head_indent, 5);
    const std::string text = exported();
    EXPECT_NE(text.find("\"4\",\"0\",5\r\n182,100\r\n190,80\r\n173,93\r\n182,91\r\n182,100\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"1\",\"0\",-2\r\n100,200\r\n190,80\r\n"), std::string::npos) << text;
}

// A flow drawn on its own (a fusion step, a service model's step) opens the
// project's export file for its drawing and closes it after: the first
// drawing since the file was named starts it anew, the next adds to it.
TEST_F(FlowGeometry, AFlowDrawnOnItsOwnOpensTheExportFileForItsDrawing)
{
    close_export();
    test::write_file(export_path, "drawings of an earlier session\r\n");
    // With this flag false the first drawing replaces the old text. It has to change with that
    // drawing, or the second would wipe out the first.
    workspace_state().export_file_written = false;
    picture(300, 1);
    flow_class(2, 12, 30, 10);
    const std::string line = "\"1\",\"0\",-2\r\n100,200\r\n190,80\r\n";
    std::string text;
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        double x1 = 100, y1 = 200, x2 = 190, y2 = 80;
        flow_draw(map_target, x1, y1, x2, y2);
        EXPECT_EQ(workspace_state().export_file_number, 0) << "closed after the drawing";
        text = test::read_file(export_path);
        EXPECT_EQ(text.find("earlier session"), std::string::npos) << text;
        std::size_t lines = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++lines;
        EXPECT_EQ(lines, static_cast<std::size_t>(n)) << text;
    }
}

TEST_F(FlowGeometry, WideArrowIsABand)
{
    picture(300, 5);
    flow_class(2, 12, 30, 10);
    // A quote inside a name would end it early in the export, so it goes out as an apostrophe; the
    // comma may stay because it is inside the quotes.
    flow_drawing.export_name1 = "Here \",there";
    flow_drawing.export_name2 = "B";
    double x1 = 100, y1 = 200, x2 = 190, y2 = 80;
    flow_draw(map_target, x1, y1, x2, y2);
    flow_drawing.export_name1.clear();
    flow_drawing.export_name2.clear();
    const std::string text = exported();
    // Half the width of 5, laid at right angles to the flow, is about (2, 1.5). The corners are
    // exported 2 across and 1 up or down from the ends: 100 + 2 and 200 + 1 first, 100 - 2 and 200
    // - 1 on the way back.
    EXPECT_NE(text.find("\"Here ',there\",\"B\",5\r\n102,201\r\n192,81\r\n188,79\r\n98,199\r\n102,201\r\n"),
              std::string::npos)
        << text;
}

// Both flows run along picture row 570 - 270 = 300. Left to right the arc passes 65 pixels above
// it, right to left 65 below, so it bulges to the left of its direction both times and opposite
// flows stay apart.
TEST_F(FlowGeometry, ArcBulgesToTheSideOfItsDirection)
{
    struct Case {
        double from_x, to_x;
        QPoint drawn, empty;
    } cases[] = {
        {100, 300, {200, 235}, {200, 300}},
        {300, 100, {200, 365}, {200, 300}},
    };
    for (const Case& c : cases) {
        picture(570, 1);
        flow_class(1, 25, 0, 0);
        double x1 = c.from_x, y1 = 270, x2 = c.to_x, y2 = 270;
        flow_draw(map_target, x1, y1, x2, y2);
        const QImage& image = mapview.picture.image;
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
            near = near || image.pixelColor(c.drawn + QPoint(0, dy)) != QColor(Qt::white);
        EXPECT_TRUE(near) << c.from_x;
        EXPECT_EQ(image.pixelColor(c.empty), QColor(Qt::white)) << c.from_x;
    }
    EXPECT_TRUE(exported().starts_with("\"25\",")) << exported();
}

TEST_F(FlowGeometry, DirectionalOffsetShiftsHorizontalFlowsBelowEitherWay)
{
    picture(300, 1);
    mapview.symbology.symbol_size[0] = mapview.symbology.symbol_size[1] = 4;
    flow_class(0, 0, 0, 0);
    // Set after flow_class, which zeroes the offset, and followed by another symb2arrprop so that
    // the current entry takes it up.
    mapview.symbology.directional_offset[64] = -1;
    std::int16_t index = 0, family = 2;
    symb2arrprop(index, family);
    double x1 = 100, y1 = 150, x2 = 200, y2 = 150;
    flow_draw(map_target, x1, y1, x2, y2);
    // Assigned anew since the first call left picture coordinates. Both exports show 150 - 6 =
    // 144, so turning the flow round does not mirror the shift.
    x1 = 200, y1 = 150, x2 = 100, y2 = 150;
    flow_draw(map_target, x1, y1, x2, y2);
    EXPECT_EQ(exported(), "\"1\",\"0\",-2\r\n100,144\r\n200,144\r\n\"1\",\"0\",-2\r\n200,144\r\n100,144\r\n");
}

TEST_F(FlowGeometry, FarEndsStillDrawWhatLiesInThePicture)
{
    picture(300, 1);
    flow_class(0, 0, 0, 0);
    // The visible part must be painted although the end lies far beyond 16-bit picture
    // coordinates, and x2 comes back as 1e7, not as a clipped end.
    double x1 = 100, y1 = 150, x2 = 1e7, y2 = 150;
    flow_draw(map_target, x1, y1, x2, y2);
    EXPECT_EQ(x2, 1e7);
    EXPECT_NE(mapview.picture.image.pixelColor(250, 150), QColor(Qt::white));
    EXPECT_EQ(mapview.picture.image.pixelColor(250, 160), QColor(Qt::white));
}

TEST(FlowWidths, ProportionalClassesGrowWithTheFlow)
{
    struct Case {
        // A negative size is the width at the reference flow. The expected values fit 1 + round((n
        // - 1) * flow / reference): for -5 and 7 of 9 that is 1 + round(3.11) = 4, and a flow of 0
        // still gets 1. Flows above the reference grow on, 200 of 100 giving 15 for -8, up to a
        // cap of 32766, which a 16-bit pen width can hold.
        std::int32_t size;
        float flow, reference;
        int width;
    } cases[] = {
        {-5, 9, 9, 5},     {-5, 7, 9, 4},    {-5, 2.5f, 9, 2},   {-5, 0, 9, 1},
        {-8, 100, 100, 8}, {-8, 50, 100, 5}, {-8, 200, 100, 15}, {-25, 1e9f, 1, 32766},
    };
    for (const Case& c : cases)
        EXPECT_EQ(proportional_width(c.size, c.flow, c.reference), c.width) << c.size << " " << c.flow;
}

TEST(FlowBoundsCheck, LargeScaleValuesAreDividedDown)
{
    // 123456 is scaled by 10 to 12345.6, and upper_max is a whole number above that. The captions
    // keep the undivided value and the factor.
    const FlowBounds b = flowbounds_check(123456);
    EXPECT_NEAR(b.value, 12345.6, 1e-6);
    EXPECT_EQ(b.upper_max, 12347);
    EXPECT_EQ(b.maxval_caption, "123456");
    EXPECT_EQ(b.factor_caption, "10");
}

} // namespace
} // namespace qv
