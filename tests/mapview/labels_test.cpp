// Labels on the map: texts top-left at their points in the label colour, and
// the DISPLAY LABELS SECTION written, read back and rescaled to the view.
#include "mapview/labels.h"

#include "convert/state.h"
#include "bna/linemap.h"
#include "bna/polygonmap.h"
#include "mapfiles/state.h"
#include "mapview/flowdraw.h"
#include "mapview/legend.h"
#include "project/logwriter.h"
#include "mapview/drawing.h"
#include "mapview/state.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "platform/outputpass.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "mapview/mapview_test_support.h"
#include "support/test_env.h"
#include "workspace/state.h"

#include <QColor>
#include "support/widgets_app.h"

#include <filesystem>

namespace qv {
namespace {

// Replays label sections, or calls the label code directly, and searches the picture for pixels of
// the exact label colour near the expected points. Labels keeps a log that opens a small square
// map, and section() supplies a DISPLAY LABELS SECTION whose option and field the tests replace as
// text. FlowLabels opens the flow fixtures and then works through the globals label_params,
// label_rgb, text_font and mapfiles, which have to be set before QuorLBLS_effe runs. Further tests
// cover the section's round trip, refused input and the font dialog.
class Labels : public test::ProgramTest {
protected:
    // Texts need the fonts of an application, as the program has one.
    static void SetUpTestSuite() { test::application(); }
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::convert_regions(workspace, "\"A\",5\r\n0,0\r\n4,0\r\n4,4\r\n0,4\r\n0,0\r\n");
        std::string full = test::fixture_log("draw_replay.flg", workspace);
        log = full.substr(full.find("# MENU BUTTON: file"));
        // What remains stops before the first maps menu, so a test adds its own section to a map
        // that is opened but not yet drawn from that menu.
        log = log.substr(0, log.find("# MENU BUTTON: maps"));
    }
    static std::string section(const std::string& unit, const std::string& x_offset)
    {
        // The colour is pure red because red_in looks for exactly that. LABEL stands at the end of
        // its line, so tests can find it with its newline without hitting the section's title.
        return "# BEGIN DISPLAY LABELS SECTION\n     # DISPLAY LABELS OPTION:\n        show labels from map file\n"
               "     # VARIABLE NAME:\n        LABEL\n     # SCREEN RESOLUTION UNIT:\n        " +
               unit + "\n     # X-OFFSET:\n        " + x_offset +
               "\n     # Y-OFFSET:\n        0\n     # RED INTENSITY (0-255):\n        255\n"
               "     # GREEN INTENSITY (0-255):\n        0\n     # BLUE INTENSITY (0-255):\n        0\n"
               "     # FONT BOLD:\n        TRUE\n     # FONT ITALIC:\n        FALSE\n     # FONT NAME:\n        \n"
               "     # FONT SIZE:\n        14\n     # FONT STRIKETHRU:\n        FALSE\n"
               "     # FONT UNDERLINE:\n        FALSE\n# END DISPLAY LABELS SECTION\n";
    }
    // Whether any pixel of the box is pure red.
    static bool red_in(int left, int top, int width, int height)
    {
        const QImage& image = mapview.picture.image;
        // The box is clipped to the picture, so a box wholly outside gives false rather than an
        // invalid pixel read.
        for (int y = std::max(0, top); y < std::min(image.height(), top + height); ++y)
            for (int x = std::max(0, left); x < std::min(image.width(), left + width); ++x)
                if (image.pixelColor(x, y) == QColor(Qt::red))
                    return true;
        return false;
    }

    std::string log;
};

TEST_F(Labels, AreaLabelStandsTopLeftAtItsPointInTheLabelColour)
{
    replay_from_menu(log + section("0", "0"));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    QPoint at;
    ASSERT_TRUE(picture_point(2, 2, at)); // the square's label point
    // Ink to the lower right and none to the left shows that the point is the text's top left
    // corner. The empty boxes are 39 wide, not 40, which leaves out the pixel column beside the
    // point.
    EXPECT_TRUE(red_in(at.x(), at.y(), 40, 40));
    EXPECT_FALSE(red_in(at.x() - 40, at.y() - 40, 39, 39));
    EXPECT_FALSE(red_in(at.x() - 40, at.y(), 39, 40));
    ASSERT_EQ(mapview.legend_count, 1);
    EXPECT_NE(mapview.legend_entries[1].text.find("regions.006\r\n  Labels: LABEL"), std::string::npos)
        << mapview.legend_entries[1].text;

    // Offsets in screen units move the text right by x and up by y.
    replay_from_menu(log + section("0", "4"));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    // The section's unit of 0 means that offsets are not rescaled, so 4 counts in screen units of
    // the present view. The strip before the text must be empty, which also shows that the first
    // label is gone.
    const int dx = 4 * mapview.screen_unit;
    EXPECT_TRUE(red_in(at.x() + dx, at.y(), 40, 40));
    EXPECT_FALSE(red_in(at.x(), at.y(), dx - 1, 40));
}

TEST_F(Labels, EachOriginGetsItsOwnRecordsValueInAnUnsortedFile)
{
    {
        dbase::TableWriter table(workspace.file("TOWNS001.DBF"),
                                 {dbase::character_field("LABEL", 10), dbase::numeric_field("X", 10, 2),
                                  dbase::numeric_field("Y", 10, 2), dbase::numeric_field("POP", 10, 0)});
        // Zeta comes first in the file but after Alpha by name, and its POP is null. If values
        // were matched by position in the sorted order, Alpha's 3 would turn up at Zeta's point.
        table.append({std::string("Zeta"), 1.0, 1.0, dbase::Value()});
        table.append({std::string("Alpha"), 3.0, 3.0, 3.0});
        table.commit();
    }
    std::string text = section("0", "2");
    // 25 is the length of the replaced option. The field is then matched with its newline, but
    // just its five letters are swapped, which leaves the line break in place.
    text.replace(text.find("show labels from map file"), 25, "show labels from origin file");
    text.replace(text.find("LABEL\n"), 5, "POP");
    const std::string open = "# BEGIN FILE OPEN SECTION\n     # FILE OPEN OPTION:\n        open origin file\n"
                             "     # FILE NAME:\n        TOWNS001.DBF\n     # FOLDER NAME:\n        " +
                             workspace.str() + "/\n# END FILE OPEN SECTION\n";
    replay_from_menu(log + open + text);
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    const int dx = 2 * mapview.screen_unit;
    QPoint zeta, alpha;
    ASSERT_TRUE(picture_point(1, 1, zeta));
    ASSERT_TRUE(picture_point(3, 3, alpha));
    EXPECT_TRUE(red_in(alpha.x() + dx, alpha.y(), 30, 30));
    EXPECT_FALSE(red_in(zeta.x() + dx, zeta.y(), 30, 30));
}

// A replayed label field the data file lacks fails the run naming the field
// and the table, whichever file the labels come from.
TEST_F(Labels, AMisspeltFieldFailsTheRunNamingFieldAndTable)
{
    std::string bna = workspace.file("roads.bna");
    test::write_file(bna, "\"A\",-2\r\n1,1\r\n9,9\r\n");
    std::string map = workspace.file("roads.006");
    // Converting gives a line map whose own table is ROADS003.DBF, the one the second case expects
    // in its message.
    BNA2QV_line_effe(bna, map);
    ASSERT_EQ(shell.abort_flag, 0);
    std::filesystem::copy_file(test::fixture_path("mapfiles/TOWNS001.DBF"), workspace.file("TOWNS001.DBF"));
    const std::string origins = "# BEGIN FILE OPEN SECTION\n     # FILE OPEN OPTION:\n        open origin file\n"
                                "     # FILE NAME:\n        TOWNS001.DBF\n     # FOLDER NAME:\n        " +
                                workspace.str() + "/\n# END FILE OPEN SECTION\n";
    const struct {
        const char* map;
        const char* option;
        const char* table; // named in the message
    } cases[] = {
        {"regions.006", "show labels from map file", "REGIONS1.DBF"},
        {"roads.006", "show labels from map file", "ROADS003.DBF"},
        {"regions.006", "show labels from origin file", "TOWNS001.DBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.map) + ", " + c.option);
        std::string opened = log;
        opened.replace(opened.find("regions.006"), 11, c.map);
        std::string text = section("0", "0");
        text.replace(text.find("show labels from map file"), 25, c.option);
        text.replace(text.find("LABEL\n"), 5, "LABLE");
        // The origin file is opened in all three cases, so in the first two the latest table
        // opened is not the one that lacks the field; the message has to name the table the labels
        // come from.
        replay_from_menu(opened + origins + text);
        EXPECT_FALSE(project.batch_run_succeeded);
        const std::string report = report_text();
        EXPECT_NE(report.find("Field does not exist: LABLE in table " + workspace.file(c.table)), std::string::npos)
            << report;
        EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
    }
}

TEST_F(Labels, SectionRoundTripsAndRescalesToTheView)
{
    project.log_file_name = workspace.file("log.flg");
    project.log_file_number = static_cast<std::int16_t>(file_free());
    file_open(project.log_file_number, project.log_file_name, OpenMode::output);
    menubutton_dump("Show Lab&els from Origin File");
    label_params = {"POP", 0.25f, -3};
    mapview.view_transform.view_x_scale = 10;
    mapview.screen_unit = 10;
    {
        // The section object has to end before the log file is closed, hence the block of its own.
        LogSection open("DISPLAY LABELS");
        QuorLBLS_dump();
    }
    file_close(project.log_file_number);
    project.log_file_number = 0;
    const std::string written = test::read_file(project.log_file_name);
    EXPECT_NE(written.find("# X-OFFSET:\r\n        .25\r\n     # Y-OFFSET:\r\n        -3\r\n"), std::string::npos)
        << written;

    // The expected offsets fit a factor of the logged unit over the present one, which is x scale
    // times screen unit. A logged 100 against 5 * 10 = 50 doubles .25 to .5 and -3 to -6; against
    // 10 * 10 it leaves them alone.
    struct Case {
        const char* logged;
        float scale;
        float x_offset;
    };
    // Same view; zoomed in twice as far; a unit of 0 on either side keeps the offsets.
    for (const Case& c : {Case{"100", 10, 0.25f}, Case{"100", 5, 0.5f}, Case{"0", 5, 0.25f}, Case{"100", 0, 0.25f}}) {
        std::string text = written.substr(written.find("# BEGIN DISPLAY LABELS SECTION"));
        const std::size_t unit = text.find("UNIT:\r\n") + 7;
        text.replace(unit, text.find("\r\n", unit) - unit, std::string("        ") + c.logged);
        const std::string path = workspace.file(std::string("section") + c.logged + std::to_string(c.scale) + ".flg");
        test::write_file(path, text);
        // The reader is set up in order: name the file, reset the position, open it and take the
        // BEGIN line, after which QuorLBLS_load reads on from the option.
        project.batch_file_path = path;
        batch_position_reset();
        batchfile_open();
        batch_read_line();
        // Cleared so that the values checked below can come from the file alone.
        label_params = {};
        mapview.view_transform.view_x_scale = c.scale;
        QuorLBLS_load();
        EXPECT_EQ(label_params.field, "POP");
        EXPECT_FLOAT_EQ(label_params.x_offset, c.x_offset) << c.logged << " at " << c.scale;
        EXPECT_FLOAT_EQ(label_params.y_offset, -3 * c.x_offset / 0.25f) << c.logged << " at " << c.scale;
    }
}

// Labels from the flow file: the towns and trips of the flow fixtures.
class FlowLabels : public Labels {
protected:
    void SetUp() override
    {
        Labels::SetUp();
        for (const char* name : {"TOWNS001.DBF", "TRIPS002.DBF"})
            std::filesystem::copy_file(test::fixture_path(std::string("mapfiles/") + name), workspace.file(name),
                                       std::filesystem::copy_options::overwrite_existing);
        const std::string full = test::fixture_log("flow_replay.flg", workspace);
        const std::string view_end = "# END VIEW SECTION\n";
        const std::size_t from = full.find("# MENU BUTTON: file");
        // The replay stops right after the first VIEW SECTION, leaving the files open and the view
        // set for direct calls to the label code.
        replay_from_menu(full.substr(from, full.find(view_end) + view_end.size() - from));
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
        label_rgb = {255, 0, 0};
        // The labels' font is carried from one run to the next: the one a
        // fresh program starts with, whatever an earlier test chose.
        text_font = TextFont{};
        label_params = {"FLOW", 0, 0};
        // The direct calls in run() have no section to read the size field from, so it is set here
        // along with label_params.
        flow_fields.flowsize_field = "FLOW";
    }
    static QPoint point(float x, float y)
    {
        QPoint at;
        EXPECT_TRUE(picture_point(x, y, at));
        return at;
    }
    void run(const char* caption)
    {
        // The caption tells QuorLBLS_effe whether to label flows or intrazonal sizes, so it has to
        // be recorded first.
        menubutton_dump(caption);
        QuorLBLS_effe();
    }
};

TEST_F(FlowLabels, FlowsOfTheSizeClassAreLabelledTwoThirdsOfTheWay)
{
    auto& o = mapfiles.flow_selection_options;
    // Entry 9 is -1 for absolute bounds and 0 for percentages, with the reference size in entry
    // 13. An upper bound of -1 means no limit, which the legend words as "All flowsizes".
    const struct {
        float absolute, lo, hi, reference;
        const char* legend;
    } classes[] = {
        {-1, 10, 20, 0, "   10 - 20"}, {0, 50, 100, 400, "   50% - 100%"}, {-1, 0, -1, 0, "  All flowsizes"}};
    for (const auto& c : classes) {
        o[9] = c.absolute;
        o[11] = c.lo;
        o[12] = c.hi;
        o[13] = c.reference;
        run(label_caption::flow);
        EXPECT_EQ(flow_drawing.legend_text, c.legend);
    }
    EXPECT_FLOAT_EQ(flow_drawing.class_bounds[1], -1);
    // An upper bound at the end of the criteria dialog's range, or a step
    // above it as older logs hold it: the legend names the largest flow.
    ASSERT_GT(mapfiles.flow_size_max, 0);
    o[9] = -1;
    o[11] = 0;
    o[13] = mapfiles.flow_size_max;
    for (const float upper : {text2single(flowbounds_check(o[13]).maxval_caption), o[13] + 1}) {
        o[12] = upper;
        run(label_caption::flow);
        // print_form puts a blank before a positive number, which is why the literal ends at the
        // dash and the legend still reads like "10 - 20".
        EXPECT_EQ(flow_drawing.legend_text, "   0 -" + print_form(mapfiles.flow_size_max)) << upper;
    }

    // Only Alpha -> Bravo (7) lies in 5..8: at (3.5, 0), two thirds of the way.
    view_reset();
    o[9] = -1;
    o[11] = 5;
    o[12] = 8;
    run(label_caption::flow);
    EXPECT_EQ(shell.abort_flag, 0);
    // With Alpha at (1.5, 2) and Bravo at (4.5, -1), origin plus twice the destination, over
    // three, gives ((1.5 + 9) / 3, (2 - 2) / 3) = (3.5, 0). Charlie -> Bravo below follows the
    // same formula from (3, 6.5).
    const QPoint at = point(3.5f, 0);
    EXPECT_TRUE(red_in(at.x(), at.y(), 20, 20));
    EXPECT_FALSE(red_in(at.x() - 20, at.y() - 20, 19, 19));
    // Charlie -> Bravo (9) is outside the class.
    const QPoint charlie = point((3 + 9.0f) / 3, (6.5f - 2) / 3);
    EXPECT_FALSE(red_in(charlie.x(), charlie.y(), 20, 20));
    EXPECT_NE(mapview.legend_entries.at(static_cast<std::size_t>(mapview.legend_count))
                  .text.find("TRIPS002.DBF\r\n  Labels: FLOW"),
              std::string::npos);
}

TEST_F(FlowLabels, IntrazonalFlowsPrintTheirSizeAtTheirOrigin)
{
    run(label_caption::intrazonal);
    EXPECT_EQ(shell.abort_flag, 0);
    // A flow that ends where it starts has no line to go along, so its label stands at the town's
    // own point.
    const QPoint alpha = point(1.5f, 2);
    EXPECT_TRUE(red_in(alpha.x(), alpha.y(), 20, 20));
    // Delta -> Alpha is no intrazonal flow.
    const QPoint delta = point(-2, 0.25f);
    EXPECT_FALSE(red_in(delta.x(), delta.y(), 20, 20));
    // The run replaces the FLOW set in SetUp with this fixed title.
    EXPECT_EQ(label_params.field, "Intrazonal Interaction");
}

// A flow file changed after its open: a size that is no number reads at the
// window as a typed text does, and a run no one watches refuses it naming
// field, record and table.
TEST_F(FlowLabels, ASizeThatIsNoNumberIsRefusedInAnUnattendedRun)
{
    {
        // Stays alive while the table is rewritten; both end with the block, before the labels
        // read the file.
        const HeldRewrite elsewhere(workspace.file("TRIPS002.DBF"));
        dbase::TableWriter table(workspace.file("TRIPS002.DBF"),
                                 {dbase::character_field("ORIG", 10), dbase::character_field("DEST", 10),
                                  dbase::character_field("FLOW", 8)});
        table.append({std::string("Alpha"), std::string("Bravo"), std::string("7")});
        // The bad size sits in a flow from Alpha to itself, so the intrazonal labels meet it as
        // well as the flow labels. FLOW is a character field here, which lets it hold such text.
        table.append({std::string("Alpha"), std::string("Alpha"), std::string("abc")});
        table.commit();
    }
    for (const char* caption : {label_caption::flow, label_caption::intrazonal}) {
        SCOPED_TRACE(caption);
        shell.io_mode_saved = io::interactive;
        ui.clear_transcript();
        run(caption);
        EXPECT_EQ(shell.abort_flag, 0);
        // No message yet, so the single one expected after the second run belongs to that run.
        EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
        // A model run inside a replay: the window's message box shows it.
        shell.io_mode_saved = io::batch_menu;
        run(caption);
        // Reset ahead of the assertion that could leave the test early.
        shell.io_mode_saved = io::interactive;
        const auto messages = ui.events(UiEvent::Kind::message);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].text.find("Field FLOW of record 2 in TRIPS002.DBF holds \"abc\""), std::string::npos)
            << messages[0].text;
    }
}

TEST_F(Labels, NodeNumbersStandInGreyAtBothEndsOfEachLine)
{
    std::string bna = workspace.file("roads.bna");
    test::write_file(bna, "\"A\",-2\r\n1,1\r\n9,9\r\n");
    std::string map = workspace.file("roads.006");
    BNA2QV_line_effe(bna, map);
    ASSERT_EQ(shell.abort_flag, 0);
    std::string lines_log = log;
    lines_log.replace(lines_log.find("regions.006"), 11, "roads.006");
    const std::string nodes = "# MENU BUTTON: maps\n   # MENU BUTTON: show topology\n# BEGIN DRAW SECTION\n"
                              "     # DRAW OPTION:\n        show topology\n     # TOPOLOGY OPTION:\n"
                              "        node numbers\n# END DRAW SECTION\n";
    replay_from_menu(lines_log + nodes);
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    const QColor grey(128, 128, 128);
    // The box starts a quarter unit right of the point and one unit above it, where the number is
    // expected, and spans 20 pixels.
    const auto grey_in = [&](QPoint p) {
        const QImage& image = mapview.picture.image;
        const int su = mapview.screen_unit;
        for (int y = p.y() - su; y < p.y() - su + 20; ++y)
            for (int x = p.x() + su / 4; x < p.x() + su / 4 + 20; ++x)
                if (image.valid(x, y) && image.pixelColor(x, y) == grey)
                    return true;
        return false;
    };
    QPoint first, last;
    ASSERT_TRUE(picture_point(1, 1, first));
    ASSERT_TRUE(picture_point(9, 9, last));
    EXPECT_TRUE(grey_in(first));
    EXPECT_TRUE(grey_in(last));
    // Node numbers bring their own colour and font and leave both in the shared state, so a later
    // label run that wants others has to set them.
    EXPECT_EQ(label_rgb, (std::array<std::int32_t, 3>{128, 128, 128}));
    EXPECT_TRUE(text_font.italic);
    EXPECT_EQ(text_font.size, 10);
    ASSERT_EQ(mapview.legend_count, 1);
    EXPECT_NE(mapview.legend_entries[1].text.find("roads.006\r\n  Node numbers"), std::string::npos);

    // replay_from_menu starts at the file menu, while the whole program is given the log's header
    // as well, taken here from the fixture.
    std::string header = test::fixture_log("draw_replay.flg", workspace);
    header = header.substr(0, header.find("# MENU BUTTON: file"));
    const int status = test::replay_program(workspace, "nodes.flg", header + lines_log + nodes);
    EXPECT_EQ(status, 0) << test::read_file(workspace.file("run.err"))
                         << test::read_file(workspace.file("nodes_run.txt"));
}

TEST_F(Labels, FontDialogSetsTheTextFontAndCancelChangesNothingButTheFlag)
{
    text_font = TextFont{false, false, "Serif", 10, false, false};
    // The family name is longer than the 25 characters that are kept, so it comes back cut after
    // "long".
    ui.queue_font(FontChoice{true, true, "A family with a name longer than twenty-five", 11.5, false, true});
    font_change();
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_TRUE(text_font.bold && text_font.italic && text_font.underline);
    EXPECT_EQ(text_font.name, "A family with a name long");
    EXPECT_EQ(text_font.size, 12); // halves to the even neighbour
    const std::vector<UiEvent> asked = ui.events(UiEvent::Kind::font);
    ASSERT_EQ(asked.size(), 1u);
    // The dialog is opened on the font in use, not on a default.
    EXPECT_EQ(asked[0].text, "Serif");

    const TextFont kept = text_font;
    ui.clear_transcript();
    ui.queue_font_cancel();
    font_change();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(text_font.name, kept.name);
    EXPECT_EQ(text_font.size, kept.size);
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
}

TEST_F(FlowLabels, TheProgramReplaysFlowAndIntrazonalLabels)
{
    std::string flows = section("0", "0");
    flows.replace(flows.find("show labels from map file"), 25, "show labels from flow file");
    flows.replace(flows.find("LABEL\n"), 5, "FLOW");
    // Copied after the edits, so it carries the FLOW field too; 26 below is the length of the flow
    // option it replaces.
    std::string intrazonal = flows;
    intrazonal.replace(intrazonal.find("show labels from flow file"), 26, "show intrazonal interaction as labels");
    std::string full = test::fixture_log("flow_replay.flg", workspace);
    const std::string view_end = "# END VIEW SECTION\n";
    // The header stays in and the cut falls after the first VIEW SECTION. Both label sections then
    // run in one replay, the second on the state that the first leaves behind.
    full = full.substr(0, full.find(view_end) + view_end.size());
    const int status = test::replay_program(workspace, "flow_labels.flg", full + flows + intrazonal);
    const std::string report = test::read_file(workspace.file("flow_labels_run.txt"));
    EXPECT_EQ(status, 0) << test::read_file(workspace.file("run.err")) << report;
    EXPECT_NE(report.find("processed successfully!"), std::string::npos) << report;
}

} // namespace
} // namespace qv
