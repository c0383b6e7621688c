// Proportional symbols at origins and intrazonal flows: sizes, order and
// shifts on the map picture, the legend entry, the DISPLAY SYMBOLOGY SECTION
// written, read back (also as an old DISPLAY BARS section) and replayed by
// the real program.
#include "symbols/symbols.h"

#include "bna/polygonmap.h"
#include "mapfiles/rcdata.h"
#include "mapview/labels.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "platform/dbase.h"
#include "platform/outputpass.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "shell/state.h"
#include "shell/text.h"
#include "mapview/mapview_test_support.h"
#include "support/test_env.h"

#include <QColor>

#include <cmath>
#include <filesystem>

namespace qv {
namespace {

// section() writes these same intensities, 0, 0 and 255, into its text, and the pixel probes look
// for this colour, so the two must change together.
const QColor fill(0, 0, 255);
const QColor outline(255, 0, 0);

// Sets up a small map with four towns and probes the drawn picture pixel by pixel. A test fills in
// a Section, turns it into log text with section(), runs it with replay() and then measures from
// the point that at() returns.
class Symbols : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The ring repeats its first corner as its fifth point to close. It spans -3 to 6 and -2
        // to 7, so all four towns below lie inside the region.
        test::convert_regions(workspace, "\"Land\",\"all\",5\r\n-3,-2\r\n6,-2\r\n6,7\r\n-3,7\r\n-3,-2\r\n");
        std::filesystem::copy_file(test::fixture_path("mapfiles/TRIPS002.DBF"), workspace.file("TRIPS002.DBF"));
        // POP 100..400 as in the fixture, SHIFT with a zero and a negative value.
        dbase::TableWriter table(workspace.file("TOWNS001.DBF"),
                                 {dbase::character_field("LABEL", 32), dbase::numeric_field("XCOORD", 10, 2),
                                  dbase::numeric_field("YCOORD", 10, 2), dbase::numeric_field("POP", 8, 0),
                                  dbase::numeric_field("SHIFT", 8, 0)});
        table.append({std::string("Alpha"), 1.5, 2.0, 100.0, 0.0});
        table.append({std::string("Bravo"), 4.5, -1.0, 200.0, -200.0});
        table.append({std::string("Charlie"), 3.0, 6.5, 300.0, 300.0});
        table.append({std::string("Delta"), -2.0, 0.25, 400.0, 0.0});
        table.commit();
        // The fixture log is cut just behind the first end marker of a view section. What remains
        // opens the files and sets the view, and each test appends its own sections to it.
        const std::string full = test::fixture_log("flow_replay.flg", workspace);
        const std::string view_end = "# END VIEW SECTION\n";
        prefix = full.substr(0, full.find(view_end) + view_end.size());
    }
    // The members are strings so that a test can also write a zero scale, an unknown field or no
    // value at all. The defaults form a valid section in which a value of 400 gets a symbol of 4
    // base units.
    struct Section {
        std::string option = "show symbols from origin file";
        std::string field = "POP";
        // Empty stands for the resolution in force, and "-" leaves the key out altogether.
        std::string unit;
        std::string x_offset = "0", y_offset = "0";
        // An empty largest size switches scaling off, and the scale value is then not written
        // either.
        std::string largest = "4", scale = "400";
        std::string bar_width = "1";
        std::string type = "CIRCLES";
        std::string border = "No";
        // Complete lines placed just before the end marker, so that the reader meets them while
        // still inside the section.
        std::string extra;
    };
    std::string section(const Section& s) const
    {
        std::string text = "# BEGIN DISPLAY SYMBOLOGY SECTION\n     # DISPLAY SYMBOLOGY OPTION:\n        " + s.option +
                           "\n     # VARIABLE NAME:\n        " + s.field + "\n";
        // The resolution is read when the text is built, which is before replay() sets the view. A
        // test that depends on the resolution of a particular view has to replay that view first.
        const std::string unit = s.unit.empty() ? std::to_string(screen_resolution_unit()) : s.unit;
        if (unit != "-")
            text += "     # SCREEN RESOLUTION UNIT:\n        " + unit + "\n";
        text += "     # X-OFFSET:\n        " + s.x_offset + "\n     # Y-OFFSET:\n        " + s.y_offset + "\n";
        if (s.largest.empty())
            text += "     # SCALING:\n        no\n";
        else
            text += "     # SCALING:\n        yes\n     # SIZE LARGEST SYMBOL:\n        " + s.largest +
                    "\n     # SCALE VALUE:\n        " + s.scale + "\n";
        text += "     # BAR WIDTH:\n        " + s.bar_width +
                "\n     # RED INTENSITY (0-255):\n        0\n     # GREEN INTENSITY (0-255):\n        0\n"
                "     # BLUE INTENSITY (0-255):\n        255\n     # SYMBOLOGY TYPE:\n        " +
                s.type + "\n     # FILL STYLE:\n        Solid\n     # BORDER:\n        " + s.border + "\n";
        // The border is red where the fill is blue, so a pixel of an outline can be told from a
        // pixel of a symbol lying over it.
        if (s.border == "Yes")
            text += "     # BORDER THICKNESS:\n         1\n     # BORDER RED INTENSITY (0-255):\n        255\n"
                    "     # BORDER GREEN INTENSITY (0-255):\n        0\n     # BORDER BLUE INTENSITY (0-255):\n"
                    "        0\n";
        return text + s.extra + "# END DISPLAY SYMBOLOGY SECTION\n";
    }
    // Replays the opening of the files, the view and `body`.
    void replay(const std::string& body) { replay_from_menu(prefix.substr(prefix.find("# MENU BUTTON: file")) + body); }
    // The picture point of an origin.
    static QPoint at(const char* label)
    {
        // The lookup goes by label among the "R" rows. It changes the index and the current row of
        // the shared rc_table, so nothing may count on its position across a call.
        rc_table.set_index(RcIndex::ldex);
        // A fatal assertion needs a function that returns void, so a missing label is only
        // reported here and the code goes on to read the current row.
        EXPECT_TRUE(rc_table.seek(SeekCompare::equal, "R", label)) << label;
        const RcRow& row = rc_table.row();
        return QPoint(world2screen_x(static_cast<float>(row.xmin)), world2screen_y(static_cast<float>(row.ymin)));
    }
    static QColor pixel(int x, int y) { return mapview.picture.image.pixelColor(x, y); }
    // How far the fill colour reaches right of a point.
    static int reach_right(QPoint p)
    {
        // Counting starts at the pixel beside the point, and the point's own pixel is not tested.
        // From the centre of a circle the result is therefore close to its radius, and 0 means no
        // fill next to the point.
        int r = 0;
        // A smoothed edge's last pixel counts when it is mostly fill.
        while (test::inked(pixel(p.x() + r + 1, p.y()), fill))
            ++r;
        return r;
    }
    // How far the fill colour reaches up (positive) or down (negative) from a point.
    static int reach_vertical(QPoint p)
    {
        // Both directions are walked and the longer run wins, with a tie counting as up: 7 up and
        // 1 down gives 7, 0 up and 3 down gives -3. The start pixel is not counted, so callers
        // that start inside a bar add it back themselves.
        int up = 0, down = 0;
        while (pixel(p.x(), p.y() - up - 1) == fill)
            ++up;
        while (pixel(p.x(), p.y() + down + 1) == fill)
            ++down;
        return up >= down ? up : -down;
    }

    // The log text through the end of the view section. replay() drops whatever stands before the
    // first file menu button, while the test of the real program passes the text on whole.
    std::string prefix;
};

TEST_F(Symbols, CirclesGrowWithTheRootOfTheValueAndTheLargestIsDrawnFirst)
{
    replay(section({}));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    // Read after the replay, because the length of a base unit in pixels belongs to the view just
    // set.
    const int su = mapview.screen_unit;
    // With a unit of 0 every expected radius would be 0 as well, and a map without any symbols
    // would pass.
    ASSERT_GT(su, 0);
    const struct {
        const char* label;
        double value;
    } towns[] = {{"Alpha", 100}, {"Bravo", 200}, {"Charlie", 300}, {"Delta", 400}};
    for (const auto& t : towns) {
        // The area follows the value, so the radius follows its root. The largest diameter is 4
        // units at 400, which gives Delta 2 * su and Alpha, with a quarter of the value, 1 * su.
        const double radius = 2 * su * std::sqrt(t.value / 400);
        EXPECT_NEAR(reach_right(at(t.label)), radius, 1.0) << t.label;
    }
    // The count is 1 and the entry is read at index 1, as the legend entries are numbered from 1.
    ASSERT_EQ(mapview.legend_count, 1);
    EXPECT_EQ(mapview.legend_entries[1].text, " File:  TOWNS001.DBF\r\n  POP: 100 All origins");
    EXPECT_EQ(mapview.draw_kind, -1);

    // Circles large enough to overlap: Alpha (100) lies over Delta's (400) outline.
    Section big;
    // At this size Delta has a radius of 20 units and Alpha one of 20 * sqrt(100 / 400) = 10
    // units.
    big.largest = "40";
    big.border = "Yes";
    replay(section(big));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    const QPoint alpha = at("Alpha"), delta = at("Delta");
    const double d = std::hypot(alpha.x() - delta.x(), alpha.y() - delta.y());
    const double delta_radius = 20.0 * su;
    ASSERT_LT(d, delta_radius + 10.0 * su) << "the circles must overlap";
    // Together the two bounds make the circles overlap while Alpha's centre stays outside Delta.
    // Delta's outline then crosses Alpha between the two centres, where the probe is placed.
    ASSERT_GT(d, delta_radius);
    // Goes from Delta's centre towards Alpha's and stops one pixel short of Delta's radius, which
    // is on its outline. The pixel is blue if Alpha was drawn later and would be red if Delta had
    // been drawn last.
    const double k = (delta_radius - 1) / d;
    const QPoint on_outline(static_cast<int>(std::lround(delta.x() + k * (alpha.x() - delta.x()))),
                            static_cast<int>(std::lround(delta.y() + k * (alpha.y() - delta.y()))));
    EXPECT_EQ(pixel(on_outline.x(), on_outline.y()), fill);
}

TEST_F(Symbols, BarsStandOnTheirLocationsShiftedInBarWidths)
{
    Section bars;
    bars.type = "Bars";
    bars.bar_width = "2";
    // Offsets count in bar widths, so 1 with a width of 2 moves each bar by 2 base units.
    bars.x_offset = "1";
    replay(section(bars));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    const int su = mapview.screen_unit;
    const struct {
        const char* label;
        int length;
    } towns[] = {{"Alpha", 1}, {"Bravo", 2}, {"Charlie", 3}, {"Delta", 4}};
    for (const auto& t : towns) {
        const QPoint p = at(t.label);
        // Two base units right of the location, length value / 100 base units.
        EXPECT_NEAR(reach_vertical(QPoint(p.x() + 2 * su, p.y() - 1)) + 1, t.length * su, 1) << t.label;
        // The column above the location itself must be free of fill, or the bar was drawn without
        // its shift.
        EXPECT_NE(pixel(p.x(), p.y() - 2), fill) << t.label;
    }
    EXPECT_NE(mapview.legend_entries[1].text.find("  POP: 100 "), std::string::npos);

    // A value of 0 draws nothing, a negative bar goes down.
    bars.field = "SHIFT";
    bars.x_offset = "0";
    // One unit now stands for 100, so Charlie's 300 becomes 3 units although the largest size is
    // 1. That size belongs to the scale value and does not cap larger values.
    bars.scale = "100";
    bars.largest = "1";
    replay(section(bars));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_NE(pixel(at("Alpha").x(), at("Alpha").y() - 2), fill);
    // This bar hangs below its location, so the walk starts one pixel under it, and the start
    // pixel is added back on the negative side.
    EXPECT_NEAR(reach_vertical(QPoint(at("Bravo").x(), at("Bravo").y() + 1)) - 1, -2 * su, 1);
    EXPECT_NEAR(reach_vertical(QPoint(at("Charlie").x(), at("Charlie").y() - 1)) + 1, 3 * su, 1);
}

TEST_F(Symbols, IntrazonalFlowsStandAtTheirOrigin)
{
    Section intra;
    intra.option = "show intrazonal interaction as symbols";
    intra.field = "";
    intra.type = "SQUARES";
    replay(section(intra));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    // The one intrazonal flow is the largest: its square is the largest size.
    const int su = mapview.screen_unit;
    // A square of 4 units reaches half its side, 2 units, to the right of its centre.
    EXPECT_NEAR(reach_right(at("Alpha")), 2 * su, 1);
    // Bravo has no flow to itself, so not even the pixel at its location may be filled.
    EXPECT_NE(pixel(at("Bravo").x(), at("Bravo").y()), fill);
    EXPECT_NE(mapview.legend_entries[1].text.find("TRIPS002.DBF\r\n  Intra: 100 "), std::string::npos)
        << mapview.legend_entries[1].text;
}

TEST_F(Symbols, RefusalsStopTheReplayAndCloseNothingOpen)
{
    // Each case alters one setting of an otherwise valid section, so the refusal can be traced to
    // that setting.
    const struct {
        const char* name;
        std::function<void(Section&)> change;
        std::string message;
    } cases[] = {
        {"scale value 0", [](Section& s) { s.scale = "0"; },
         "Scale Value and Largest Diameter Value must be UNequal to zero"},
        {"misspelt key", [](Section& s) { s.extra = "     # BAR WIDHT:\n        1\n"; },
         "Illegal key-phrase in batch file:"},
        {"misspelt field", [](Section& s) { s.field = "POPP"; },
         "Field does not exist: POPP in table " + workspace.file("TOWNS001.DBF")},
    };
    for (const auto& c : cases) {
        Section s;
        c.change(s);
        replay(section(s));
        EXPECT_FALSE(project.batch_run_succeeded) << c.name;
        EXPECT_NE(report_text().find(c.message), std::string::npos) << c.name << "\n" << report_text();
        // A refusal must reach the user as its own message and not as an internal error.
        EXPECT_EQ(report_text().find("Programming error"), std::string::npos) << c.name << "\n" << report_text();
        // A refused section must not leave a legend entry behind.
        EXPECT_EQ(mapview.legend_count, 0) << c.name;
    }

    // A flow file without intrazonal records.
    {
        // Another program writes the open flow file anew.
        const HeldRewrite elsewhere(workspace.file("TRIPS002.DBF"));
        dbase::TableWriter table(workspace.file("TRIPS002.DBF"),
                                 {dbase::character_field("ORIG", 10), dbase::character_field("DEST", 10),
                                  dbase::numeric_field("FLOW", 8, 1)});
        // Origin and destination differ in the single record, which leaves no flow within a zone.
        table.append({std::string("Alpha"), std::string("Bravo"), 7.0});
        table.commit();
    }
    Section intra;
    intra.option = "show intrazonal interaction as symbols";
    replay(section(intra));
    EXPECT_FALSE(project.batch_run_succeeded);
    EXPECT_NE(report_text().find("contains no intrazonal data"), std::string::npos) << report_text();
}

// The flow file checked at its open may change after it: a size that is no
// number is refused then, naming field, record and table, not drawn as 0.
TEST_F(Symbols, AnIntrazonalSizeThatIsNoNumberIsRefusedNamingItsRecord)
{
    // Each round ends with a damaged flow file, so the sound bytes are kept here and put back
    // before the files are opened again.
    const std::string sound = test::read_file(workspace.file("TRIPS002.DBF"));
    // The C library's strtod would take "0x10" and "nan" as numbers, and "1e39" fits a double but
    // not a float. Each of them must be refused just like plain text.
    for (const char* value : {"abc", "0x10", "nan", "1e39"}) {
        SCOPED_TRACE(value);
        {
            const HeldRewrite back(workspace.file("TRIPS002.DBF"));
            test::write_file(workspace.file("TRIPS002.DBF"), sound);
        }
        // Opens the files and the view while the flow file is still sound, so the check made at
        // the open passes.
        replay("");
        ASSERT_TRUE(project.batch_run_succeeded) << report_text();
        {
            const HeldRewrite elsewhere(workspace.file("TRIPS002.DBF"));
            // FLOW is now a character field, since the values under test have to be stored as
            // text.
            dbase::TableWriter table(workspace.file("TRIPS002.DBF"),
                                     {dbase::character_field("ORIG", 10), dbase::character_field("DEST", 10),
                                      dbase::character_field("FLOW", 8)});
            table.append({std::string("Alpha"), std::string("Bravo"), std::string("7")});
            // This is the one intrazonal record. The sound record in front of it makes the
            // expected record number 2, so a message that named the first record would not match.
            table.append({std::string("Alpha"), std::string("Alpha"), std::string(value)});
            table.commit();
        }
        Section intra;
        intra.option = "show intrazonal interaction as symbols";
        intra.field = "";
        // Only the section is replayed, on the files already open. replay() would open them again,
        // and the damaged value would then meet the check at the open.
        replay_from_menu(section(intra));
        EXPECT_FALSE(project.batch_run_succeeded);
        EXPECT_NE(report_text().find("Field FLOW of record 2 in TRIPS002.DBF holds \"" + std::string(value) + "\""),
                  std::string::npos)
            << report_text();
        EXPECT_EQ(mapview.legend_count, 0);
    }
}

TEST_F(Symbols, SectionMatchesItsGoldenTextAndReadsBack)
{
    ASSERT_EQ(test::apply_view(-300, -200, 600, 700), ViewOutcome::applied);
    // A reference to the program's own settings, so the assignments here, the reset further down
    // and the values read back all concern the same object.
    SymbolDisplaySettings& s = mapview.symbol_display;
    s.symbol_display_type = 0;
    s.symbol_field_name = "POP";
    // A fraction and a negative number with decimals, and further down different values for the
    // three colour parts, so that a lost sign, a rounded offset or swapped colours would show.
    s.symbol_x_offset = 0.5f;
    s.symbol_y_offset = -1.25f;
    s.symbol_largest_size = 4;
    s.symbol_scale_value = 400;
    s.symbol_bar_width = 2;
    s.symbol_baseline = -1;
    s.symbol_solid_fill = 0;
    s.symbol_border = -1;
    s.symbol_border_width = 2;
    s.symbol_border_red = 10;
    s.symbol_border_green = 20;
    s.symbol_border_blue = 30;
    label_rgb = {1, 2, 3};
    shell.current_command = "show symbols from origin file";
    // A copy is needed because s is reset before the log is read back.
    const SymbolDisplaySettings written = s;
    log_open();
    Display_symbology_effe();
    const std::string log = log_close();
    EXPECT_TRUE(test::matches_golden(log, "symbols/display_symbology.flg"));

    // With settings and colour cleared, the values compared below have to come from the log text.
    s = SymbolDisplaySettings{};
    label_rgb = {0, 0, 0};
    replay(log);
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_EQ(s.symbol_display_type, written.symbol_display_type);
    EXPECT_EQ(s.symbol_field_name, written.symbol_field_name);
    EXPECT_FLOAT_EQ(s.symbol_x_offset, written.symbol_x_offset);
    EXPECT_FLOAT_EQ(s.symbol_y_offset, written.symbol_y_offset);
    EXPECT_FLOAT_EQ(s.symbol_largest_size, written.symbol_largest_size);
    EXPECT_FLOAT_EQ(s.symbol_scale_value, written.symbol_scale_value);
    EXPECT_FLOAT_EQ(s.symbol_bar_width, written.symbol_bar_width);
    EXPECT_EQ(s.symbol_baseline, -1);
    EXPECT_EQ(s.symbol_solid_fill, 0);
    EXPECT_EQ(s.symbol_border, -1);
    EXPECT_FLOAT_EQ(s.symbol_border_width, 2);
    EXPECT_EQ(s.symbol_border_blue, 30);
    EXPECT_EQ(label_rgb, (std::array<std::int32_t, 3>{1, 2, 3}));
}

TEST_F(Symbols, OldBarsSectionAndAnotherResolutionReplay)
{
    const std::string old =
        "# BEGIN DISPLAY BARS SECTION\n     # DISPLAY BARS OPTION:\n        show bars from origin file\n"
        "     # VARIABLE NAME:\n        POP\n     # X-OFFSET:\n        1\n     # Y-OFFSET:\n"
        "        0\n     # SCALING:\n        yes\n     # SIZE LARGEST BAR:\n        4\n"
        "     # SCALE VALUE:\n        400\n     # BAR WIDTH:\n        1\n"
        "     # SYMBOLOGY TYPE:\n        ELSE\n# END DISPLAY BARS SECTION\n";
    // Set to another type first, so that the 0 expected after the replay must come from the old
    // section.
    mapview.symbol_display.symbol_display_type = 2;
    label_rgb = {0, 0, 255}; // the old section keeps the colour
    replay(old);
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_EQ(mapview.symbol_display.symbol_display_type, 0);
    // The old section names the bars command, but the replay must leave the current name of the
    // command behind.
    EXPECT_EQ(trim_blanks(shell.current_command), "show symbols from origin file");
    // No resolution unit: the offsets are kept.
    EXPECT_FLOAT_EQ(mapview.symbol_display.symbol_x_offset, 1);
    const int su = mapview.screen_unit;
    const QPoint delta = at("Delta");
    // An offset of 1 at a bar width of 1 shifts the bar by one unit, and Delta's 400 makes it 4
    // units long.
    EXPECT_NEAR(reach_vertical(QPoint(delta.x() + su, delta.y() - 1)) + 1, 4 * su, 1);

    // Logged at twice the current map length of a base unit: offsets double.
    for (const char* bound : {"-3", "-2", "6", "7"}) {
        const std::string line = "        " + std::string(bound) + "\n";
        // The search begins at the view section so that equal numbers before it stay untouched,
        // and it matches a whole line. "-3" becomes "-300" and the others likewise, so the view
        // grows a hundredfold.
        prefix.replace(prefix.find(line, prefix.find("# BEGIN VIEW SECTION")), line.size(),
                       line.substr(0, line.size() - 1) + "00\n");
    }
    // The wider view has to be in force before its resolution is read for the next section.
    replay("");
    ASSERT_GT(screen_resolution_unit(), 1);
    Section s;
    // The offsets are converted by the ratio of the logged unit to the current one, here 2, so 1
    // becomes 2 and -2 becomes -4.
    s.unit = std::to_string(2 * screen_resolution_unit());
    s.x_offset = "1";
    s.y_offset = "-2";
    replay(section(s));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_FLOAT_EQ(mapview.symbol_display.symbol_x_offset, 2);
    EXPECT_FLOAT_EQ(mapview.symbol_display.symbol_y_offset, -4);
}

TEST_F(Symbols, TheProgramReplaysSymbolSectionsOfEveryKind)
{
    Section intra;
    intra.option = "show intrazonal interaction as symbols";
    // section() would otherwise write the resolution of this test process, while the program that
    // replays the file sets a view of its own.
    intra.unit = "-";
    Section origins;
    origins.unit = "-";
    // A shorter old section without offsets, bar width and sizes, which the program must accept
    // too.
    const std::string old =
        "# BEGIN DISPLAY BARS SECTION\n     # DISPLAY BARS OPTION:\n        show bars from origin file\n"
        "     # VARIABLE NAME:\n        POP\n     # SCALING:\n        no\n"
        "     # SYMBOLOGY TYPE:\n        ELSE\n# END DISPLAY BARS SECTION\n";
    // All three kinds run in one log, one after the other. The program returns 0 when the replay
    // succeeds, and its error output and report are shown if it does not.
    EXPECT_EQ(test::replay_program(workspace, "symbols.flg", prefix + section(origins) + old + section(intra)), 0)
        << test::read_file(workspace.file("run.err")) << test::read_file(workspace.file("symbols_run.txt"));

    origins.scale = "0";
    // A refused section must show in the exit code, 1, as well as in the report written beside the
    // log.
    EXPECT_EQ(test::replay_program(workspace, "symbols.flg", prefix + section(origins)), 1);
    EXPECT_NE(test::read_file(workspace.file("symbols_run.txt")).find("must be UNequal to zero"), std::string::npos);
}

} // namespace
} // namespace qv
