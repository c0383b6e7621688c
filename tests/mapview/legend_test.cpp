// draw_set's pen and brush from the palette classes, the built-in palettes,
// symb2arrprop, the clean sheet after 32 entries, legend_check's limit, and
// the legend box's layout and scrolling.
#include "mapview/legend.h"
#include "mapview/mappage.h"
#include "mapview/state.h"

#include "mapview/symbology.h"
#include "mapview_test_support.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "workspace/hooks.h"
#include "workspace/projectfile.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace qv {
namespace {

// The tests work on the shared `mapview` and `shell` state, into which SetUp loads the built-in
// palettes through Symbology_effe. A test sets the kind, class or legend entries by hand, calls
// the legend or palette code, and reads the result from that state, from the recorded message
// events or from pixels of the drawn images. Tests that paint on the map picture call apply_view
// first. The legend box is laid out in twips, while text rectangles and images are in pixels.
class Legend : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Symbology_effe();
    }
    // The palette arrays are flat, 32 classes to a family: 0 point, 1 line, 2 flow, 3 area. Flow
    // class 19 is 2 * 32 + 19 = 83.
    std::size_t entry(int family, int c) const { return static_cast<std::size_t>(family * 32 + c); }
    // n layers in the legend, as legend_update leaves them.
    void fill_legend(int n)
    {
        // Entries count from 1 and slot 0 stays unused, so n layers need n + 1 slots and
        // legend_count is also the index of the newest.
        mapview.legend_entries.resize(static_cast<std::size_t>(n) + 1);
        mapview.legend_count = static_cast<std::int16_t>(n);
    }
};

TEST_F(Legend, BuiltInPalettesHoldTheirValues)
{
    const symbology_record& s = mapview.symbology;
    // A negative size marks a proportional class, as in flow 19 and 21; the sign is part of the
    // stored value.
    const struct {
        const char* name;
        int family, c;
        std::int32_t back, color, size;
        int style, shape;
    } cases[] = {
        {"point 31", 0, 31, rgb(238, 238, 238), rgb(255, 0, 255), 4, 6, 0},
        {"point 30", 0, 30, rgb(238, 238, 238), rgb(255, 0, 255), 3, 0, 2},
        {"point 5", 0, 5, rgb(238, 238, 238), rgb(204, 255, 255), 2, 0, 0},
        {"line 12", 1, 12, rgb(238, 238, 238), rgb(0, 0, 0), 1, 2, 0},
        {"line 3", 1, 3, rgb(238, 238, 238), rgb(204, 204, 255), 2, 0, 0},
        {"line 7", 1, 7, rgb(238, 238, 238), rgb(221, 221, 221), 1, 0, 0},
        {"area 12", 3, 12, rgb(238, 238, 238), rgb(0, 0, 0), 0, 0, 0},
        {"area 13", 3, 13, rgb(238, 238, 238), rgb(0, 0, 0), 0, 6, 0},
        {"area 15", 3, 15, rgb(238, 238, 238), rgb(0, 0, 0), 2, 5, 0},
        {"flow 0", 2, 0, rgb(238, 238, 238), 0, 1, 3, 0},
        {"flow 16", 2, 16, rgb(159, 159, 159), rgb(0, 255, 0), 1, 0, 0},
        {"flow 19", 2, 19, rgb(159, 159, 159), rgb(223, 223, 32), -5, 3, 0},
        {"flow 21", 2, 21, rgb(238, 238, 238), rgb(0, 0, 255), -3, 2, 2},
    };
    for (const auto& c : cases) {
        const std::size_t e = entry(c.family, c.c);
        EXPECT_EQ(s.back_color[e], c.back) << c.name;
        EXPECT_EQ(s.symbol_color[e], c.color) << c.name;
        EXPECT_EQ(s.symbol_size[e], c.size) << c.name;
        EXPECT_EQ(s.symbol_style[e], c.style) << c.name;
        EXPECT_EQ(s.symbol_shape[e], c.shape) << c.name;
    }
    EXPECT_EQ(s.head_size[entry(2, 0)], -12);
    EXPECT_EQ(s.head_size[entry(2, 19)], -7);
    EXPECT_EQ(s.head_stretch[entry(2, 22)], 35);
    EXPECT_EQ(s.head_position[entry(2, 22)], 55);
    EXPECT_EQ(s.head_indent[entry(2, 26)], 15);
    EXPECT_EQ(s.directional_offset[entry(2, 28)], -1);
    EXPECT_EQ(s.classic_wedge[entry(2, 31)], -1);
    EXPECT_EQ(s.classic_wedge[entry(2, 30)], 0);
    EXPECT_EQ(mapview.symbology_reference, mapview.symbology);
}

TEST_F(Legend, ProjectDefaultsLoadTheBuiltInPalettes)
{
    const symbology_record loaded = mapview.symbology;
    // Both copies are blanked first, so the equalities below hold through project_defaults and not
    // through what SetUp loaded.
    mapview.symbology = mapview.symbology_reference = symbology_record{};
    project_defaults();
    EXPECT_EQ(mapview.symbology, loaded);
    EXPECT_EQ(mapview.symbology_reference, loaded);
    EXPECT_NE(loaded, symbology_record{});
}

TEST_F(Legend, OneFamilysDefaultTouchesOnlyItAndTheFlowBackgrounds)
{
    symbology_record record;
    mapview.draw_kind = 1;
    symbology_default(record);
    for (std::size_t e = 0; e < palette_entries; ++e) {
        const bool line = e >= 32 && e < 64;
        // Flow classes 16 to 19, entries 80 to 83, get their background even when the line family
        // is asked for, hence the exemption for back_color but not for symbol_color.
        const bool flow_background = e >= entry(2, 16) && e <= entry(2, 19);
        if (!line) {
            EXPECT_EQ(record.symbol_color[e], 0) << e;
        }
        if (!line && !flow_background) {
            EXPECT_EQ(record.back_color[e], 0) << e;
        }
    }
    EXPECT_EQ(record.back_color[entry(2, 17)], rgb(159, 159, 159));
}

TEST_F(Legend, Symb2arrpropReadsOneEntry)
{
    // An index below 0 raises no error: the expected shape, style and head are those the built-in
    // table gives flow class 0.
    std::int16_t index = -3;
    std::int16_t family = 6; // taken as 2
    symb2arrprop(index, family);
    EXPECT_EQ(mapview.current_entry.cur_symbol_shape, 0);
    EXPECT_EQ(mapview.current_entry.cur_symbol_style, 3);
    EXPECT_EQ(mapview.current_entry.cur_head_size, -12);
    EXPECT_EQ(shell.abort_flag, 0);

    index = 31, family = -1; // the area family
    symb2arrprop(index, family);
    EXPECT_EQ(mapview.current_entry.cur_symbol_style, 5);
    EXPECT_EQ(mapview.current_entry.cur_symbol_size, 2);

    // Class 32 lies past its family: error 9, nothing read.
    index = 32, family = 0;
    symb2arrprop(index, family);
    EXPECT_EQ(shell.abort_flag, -1);
    const auto told = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].text.find("9"), std::string::npos) << told[0].text;
    // The 5 is still that of area class 31, so the refused call left the current entry as it was.
    EXPECT_EQ(mapview.current_entry.cur_symbol_style, 5);
}

TEST_F(Legend, DrawSetTakesPenAndBrushFromTheClass)
{
    // The tag is the class's background colour as decimal text with a leading space: 238 * 65536 +
    // 238 * 256 + 238 = 15658734, and grey 159 gives 10461087. For an area the style goes to the
    // fill, the size to the line width, and size 0 selects draw style 5. Lines and flows change
    // the fore colour and the tag and leave the rest.
    const struct {
        const char* name;
        std::int16_t kind, palette;
        const char* command;
        PenSettings expected;
    } cases[] = {
        {"point class 31", 0, 31, "", {rgb(255, 0, 255), rgb(255, 0, 255), 6, 0, 1, " 15658734"}},
        {"mixed import", 8, 4, "", {rgb(255, 255, 204), rgb(255, 255, 204), 0, 0, 1, " 15658734"}},
        {"line class 13", 5, 13, "", {0, 7, 1, 0, 1, " 15658734"}},
        {"area class 15", 3, 15, "", {0, 0, 5, 6, 2, " 15658734"}},
        {"area class 12, no border", 3, 12, "", {0, 0, 0, 5, 1, " 15658734"}},
        {"flow class 16", 2, 16, "", {rgb(0, 255, 0), 7, 1, 0, 1, " 10461087"}},
        {"gradient shading keeps the pen", 3, 15, "&Gradient Shading", {7, 7, 1, 0, 1, "x"}},
        {"no class", 1, -1, "", {7, 7, 1, 0, 1, "x"}},
    };
    for (const auto& c : cases) {
        // The 7s and the "x" are markers that no class in the table produces, so a field that
        // still holds one was left alone.
        mapview.picture.pen = {7, 7, 1, 0, 1, "x"};
        mapview.draw_kind = c.kind;
        mapview.palette_number = c.palette;
        shell.current_command = caption2command(std::string_view(c.command));
        draw_set();
        const PenSettings& p = mapview.picture.pen;
        EXPECT_EQ(p.fore_color, c.expected.fore_color) << c.name;
        EXPECT_EQ(p.fill_color, c.expected.fill_color) << c.name;
        EXPECT_EQ(p.fill_style, c.expected.fill_style) << c.name;
        EXPECT_EQ(p.draw_style, c.expected.draw_style) << c.name;
        EXPECT_EQ(p.draw_width, c.expected.draw_width) << c.name;
        EXPECT_EQ(p.tag, c.expected.tag) << c.name;
    }

    // -1 leaves the pen alone; the sample keeps the pen the last layer used.
    mapview.picture.pen = {7, 7, 1, 3, 4, "x"};
    // Here the class number is valid and the kind alone stops the change, the reverse of the "no
    // class" case above.
    mapview.draw_kind = -1;
    mapview.palette_number = 2;
    draw_set();
    EXPECT_EQ(mapview.picture.pen, (PenSettings{7, 7, 1, 3, 4, "x"}));
}

TEST_F(Legend, ThirtyTwoEntriesStartACleanSheet)
{
    ASSERT_EQ(test::apply_view(0, 0, 2, 2), ViewOutcome::applied);
    mapview.draw_kind = 3;
    mapview.palette_number = 0;
    fill_legend(31);
    // The temporary painter ends with the statement, so the image is no longer being painted on
    // when draw_set gets to it.
    QPainter(&mapview.picture.image).fillRect(0, 0, 10, 10, Qt::black);
    draw_set();
    EXPECT_EQ(mapview.legend_count, 31);
    EXPECT_EQ(mapview.legend_entries.size(), 32u);
    EXPECT_EQ(mapview.picture.image.pixel(5, 5), QColor(Qt::black).rgb());

    // At 32 draw_set empties the legend before another layer is added: the count goes to 0, slot 0
    // remains and the picture turns white.
    fill_legend(32);
    draw_set();
    EXPECT_EQ(mapview.legend_count, 0);
    EXPECT_EQ(mapview.legend_entries.size(), 1u);
    EXPECT_EQ(mapview.picture.image.pixel(5, 5), QColor(Qt::white).rgb());
}

TEST_F(Legend, CheckPassesThirtyTwoAndRefusesMore)
{
    // Exactly 32 entries still pass; the 33rd sets abort_flag to -1 and tells the user once.
    fill_legend(32);
    legend_check();
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());

    fill_legend(33);
    legend_check();
    EXPECT_EQ(shell.abort_flag, -1);
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].text.find("Sorry, Legend Box is full"), std::string::npos);
}

TEST_F(Legend, ClearAndResetEmptyWhatTheyOwn)
{
    ASSERT_EQ(test::apply_view(0, 0, 2, 2), ViewOutcome::applied);
    QPainter(&mapview.picture.image).fillRect(0, 0, 10, 10, Qt::black);
    // An empty legend: the drawing stays.
    legend_clear();
    EXPECT_EQ(mapview.picture.image.pixel(5, 5), QColor(Qt::black).rgb());
    EXPECT_FALSE(mapview.legend_box.box_visible);
    view_reset();
    EXPECT_EQ(mapview.picture.image.pixel(5, 5), QColor(Qt::white).rgb());

    // A snapshot keeps the pixels it was taken with.
    fill_legend(1);
    QPainter(&mapview.picture.image).fillRect(0, 0, 10, 10, Qt::black);
    // QImage shares its pixels until one copy is painted on; the red fill then detaches the
    // picture, and the snapshot stays black.
    mapview.legend_entries[1].snapshot = mapview.picture.image;
    QPainter(&mapview.picture.image).fillRect(0, 0, 10, 10, Qt::red);
    EXPECT_EQ(mapview.legend_entries[1].snapshot.pixel(5, 5), QColor(Qt::black).rgb());
    legend_clear();
    EXPECT_EQ(mapview.legend_count, 0);
    EXPECT_EQ(mapview.picture.image.pixel(5, 5), QColor(Qt::white).rgb());
}

// On the fixed page of a run without a window, a long entry shows whole at
// the legend's type: the box grows to the left to hold it, below a map that
// leaves room; beside the map it grows up to the map, never over it.
TEST_F(Legend, ABoxGrowsToHoldItsLongestEntryOnANarrowPage)
{
    test::application();
    ASSERT_EQ(test::apply_view(0, 0, 2, 1), ViewOutcome::applied);
    fill_legend(2);
    mapview.legend_entries[1].text = " REGION.00x\r\n  Shades: All polygons";
    mapview.legend_entries[2].text = " GvViz012.DBF\r\n  SIZE Range: 0 - 150 step 30 of the interaction matrix";
    legend_resize();
    // The box as designed, turned from twips into pixels; just its left and right edges matter, so
    // top 0 and height 1 are fillers.
    const QRect designed(static_cast<int>(mapview.legend_box.box_left / twips_per_pixel), 0,
                         static_cast<int>(mapview.legend_box.box_width / twips_per_pixel), 1);
    QFont type;
    // 8 points at 96 dots per inch: 8 * 96 / 72 = 10.67, rounded to 11 pixels.
    type.setPixelSize(static_cast<int>(std::lround(8.0 * 96 / 72)));
    const int long_line = QFontMetrics(type).horizontalAdvance("  SIZE Range: 0 - 150 step 30 of the interaction matrix");
    // If the entry fitted the designed box, the checks below would hold without any growth.
    ASSERT_GT(long_line + legend_sample_width, designed.width()) << "the entry is longer than the designed box";
    for (int k = 1; k <= 2; ++k) {
        const QRect text = legend_text_rect(k);
        EXPECT_GE(text.width(), long_line) << "entry " << k;
        EXPECT_EQ(text.right(), designed.right()) << "the box keeps its right edge";
    }
    // The page shows the text left of the designed box.
    const QImage page = map_page_picture();
    // Rectangles alone do not prove that text was drawn, so dark pixels are counted in the strip
    // gained left of the designed box.
    const QRect grown = legend_text_rect(2);
    int inked = 0;
    for (int y = grown.top(); y <= grown.bottom(); ++y)
        for (int x = grown.left(); x < designed.left(); ++x)
            inked += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(inked, 20);

    // A square map stands beside the legend: the box stops short of it.
    ASSERT_EQ(test::apply_view(0, 0, 2, 2), ViewOutcome::applied);
    fill_legend(2);
    mapview.legend_entries[2].text = " GvViz012.DBF\r\n  SIZE Range: 0 - 150 step 30 of the interaction matrix";
    legend_resize();
    const int map_right = static_cast<int>(mapview.layout.map_left / twips_per_pixel) + map_picture_width() - 1;
    // The sample stands left of the text, so the text has to start more than a sample's width past
    // the map for the whole row to clear it.
    EXPECT_GT(legend_text_rect(2).left(), map_right + legend_sample_width);
    EXPECT_LT(legend_text_rect(2).width(), long_line) << "the entry is set smaller instead";
}

TEST_F(Legend, ResizeScrollsOnlyBeyondTwelveEntries)
{
    ASSERT_EQ(test::apply_view(0, 0, 2, 2), ViewOutcome::applied);
    const double p = legend_pitch();
    const LegendBox& box = mapview.legend_box;

    fill_legend(12);
    legend_resize();
    EXPECT_FALSE(box.scroll_visible);
    EXPECT_EQ(box.border_style, 0);
    EXPECT_DOUBLE_EQ(box.box_height, 12 * p + 60);
    // The box's lower edge lies at 9000 - 420 - 90 + 300 = 8790, a sum without entry count or
    // pitch, so a taller box starts higher.
    EXPECT_DOUBLE_EQ(box.heading_top + 240 + 60 + box.box_height, 9000 - 420 - 90 + 300);
    // The newest entry stands on top: entry k of n starts at (n - k) * p + 60, here 60, and with
    // 13 entries entry 1 starts at 12 * p + 60.
    EXPECT_DOUBLE_EQ(mapview.legend_entries[12].top, 0 + 60);

    fill_legend(13);
    legend_resize();
    EXPECT_TRUE(box.scroll_visible);
    EXPECT_EQ(box.border_style, 1);
    EXPECT_EQ(box.scroll_min, 0);
    // One scroll step is one entry: 13 entries less the 12 that show leave a range of 0 to 1.
    EXPECT_EQ(box.scroll_max, 1);
    EXPECT_DOUBLE_EQ(box.box_height, 12 * p + 60);
    EXPECT_DOUBLE_EQ(box.inner_height, 13 * p + 60);
    EXPECT_DOUBLE_EQ(mapview.legend_entries[1].top, 12 * p + 60);
    EXPECT_TRUE(box.box_visible && box.heading_visible);

    // At step 1 the inner area moves up by one pitch, so its lower end, 13 * p + 60 - p, meets the
    // box height 12 * p + 60 and the oldest entry comes into view.
    VScroll_Change(1);
    EXPECT_DOUBLE_EQ(box.inner_top, -p);
}

} // namespace
} // namespace qv
