// The legend samples of flow classes (the calls of the flow drawer), the
// proportional symbol and the colour ramps of gradient and interval shading.
#include "mapview/legendsamples.h"

#include "mapview/drawing.h"
#include "mapview/flowdraw.h"
#include "mapview/labels.h"
#include "mapview/symbology.h"
#include "mapview_test_support.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "workspace/hooks.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace qv {
namespace {

using test::flow_calls;
using test::FlowCall;
using test::record_flow;

// SetUp loads the built-in palettes and applies a 10 by 10 view, so that a test can add a legend
// entry and look at its sample picture. sample() sets the command, kind and class in the shared
// state, calls legend_update and returns the newest entry's image; the tests then compare pixels
// or, for flow classes, the calls that record_flow collected in flow_calls. Ramp tests set the
// gradient and interval values beforehand, and flow tests overwrite flow class 0 through
// flow_class. The interval ramp is also tested directly, without a sample.
class LegendSamples : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Symbology_effe();
        ASSERT_EQ(test::apply_view(0, 0, 10, 10), ViewOutcome::applied);
        flow_calls.clear();
    }
    // The sample of a new legend entry for the current kind and command.
    const QImage& sample(const std::string& command, std::int16_t kind, std::int16_t palette)
    {
        shell.current_command = command;
        mapview.draw_kind = kind;
        mapview.palette_number = palette;
        legend_update("LAYER");
        // After legend_update the count is the newest entry's index. The reference points into the
        // entry list, so its pixels have to be read before the next call adds an entry and may
        // move them.
        return mapview.legend_entries.at(static_cast<std::size_t>(mapview.legend_count)).sample_image;
    }
    // Flow class 0 with the given size and shape.
    void flow_class(std::int32_t size, std::int16_t shape, float head = 5, std::int16_t offset = 0)
    {
        symbology_record& s = mapview.symbology;
        // Entry 64 is 2 * 32 + 0, the first flow class; a negative size makes it proportional.
        s.symbol_size[64] = size;
        s.symbol_shape[64] = shape;
        s.head_size[64] = head;
        s.directional_offset[64] = offset;
        s.head_stretch[64] = 30;
        s.head_indent[64] = 10;
    }
};

TEST_F(LegendSamples, IntervalRampTakesOneColourPerInterval)
{
    mapview.gradient_rgb = {100, 100, 0, 100, 0, 0};
    mapview.cutoff_min = 0;
    mapview.cutoff_max = 100;
    mapview.range_interval_width = 25;
    // 100 / 25 gives 4 intervals of 256 / 4 = 64 bands. Over three steps green falls by 255 / 3 =
    // 85, from 255 through 170 and 85 to 0, so the last interval reaches the upper end colour.
    const std::array<int, 256> t = interval_ramp_indexes();
    const struct {
        int first, last;
        std::int32_t color;
    } stretches[] = {{0, 63, rgb(255, 255, 0)},
                     {64, 127, rgb(255, 170, 0)},
                     {128, 191, rgb(255, 85, 0)},
                     {192, 255, rgb(255, 0, 0)}};
    for (const auto& s : stretches)
        for (int j = s.first; j <= s.last; ++j)
            ASSERT_EQ(ramp_color(t[static_cast<std::size_t>(j)]), s.color) << "band " << j;

    // Equal bounds, and an interval wider than the range: one colour.
    for (const auto& [min, max, interval] : {std::array<float, 3>{50, 50, 10}, {0, 100, 150}, {0, 100, 0}}) {
        // Each triple is lower bound, upper bound, interval. The third has an interval of 0, which
        // must give index 0 as well.
        mapview.cutoff_min = min;
        mapview.cutoff_max = max;
        mapview.range_interval_width = interval;
        for (int index : interval_ramp_indexes())
            ASSERT_EQ(index, 0) << min << ".." << max << " by " << interval;
    }
    // An interval under 1/510 of the range: every band its own interval.
    mapview.cutoff_min = 0;
    mapview.cutoff_max = 1000;
    // 1000 intervals for 256 bands: 1 lies under 1000 / 510 = 1.96, so the index is the band's own
    // number.
    mapview.range_interval_width = 1;
    const std::array<int, 256> fine = interval_ramp_indexes();
    EXPECT_EQ(fine[0], 0);
    EXPECT_EQ(fine[128], 128);
    EXPECT_EQ(fine[255], 255);
}

TEST_F(LegendSamples, ShadingRampsRunFromTheLowerToTheUpperEnd)
{
    mapview.gradient_rgb = {100, 100, 0, 100, 0, 0};
    mapview.cutoff_min = 0;
    mapview.cutoff_max = 100;
    mapview.range_interval_width = 25;
    // A 26-pixel sample shows about ten bands in a pixel: the gradient's
    // ends are near the end colours, the interval ramp's ends are them.
    const QImage& gradient = sample("gradient shading", 3, 0);
    // The colours are copied out here because the second sample() call below may invalidate the
    // reference. With 256 / 26 = 9.8 bands to a pixel, green has dropped by less than 10 in the
    // first one, hence the bounds 240 and 10.
    const QColor left(gradient.pixel(0, 5)), right(gradient.pixel(gradient.width() - 1, gradient.height() - 1));
    EXPECT_EQ(left.red(), 255);
    EXPECT_GE(left.green(), 240);
    EXPECT_EQ(right.red(), 255);
    EXPECT_LE(right.green(), 10);
    const QImage& interval = sample("interval shading", 3, 0);
    EXPECT_EQ(QColor(interval.pixel(0, 5)), QColor(255, 255, 0));
    // In a 26-pixel sample this is pixel 12, bands 118 to 127, which lie wholly in the second
    // interval, 64 to 127, so the exact colour can be expected.
    EXPECT_EQ(QColor(interval.pixel(interval.width() / 2 - 1, 5)), QColor(255, 170, 0));
    EXPECT_EQ(QColor(interval.pixel(interval.width() - 1, 5)), QColor(255, 0, 0));
}

TEST_F(LegendSamples, GradientDrawingRampWidensOnlyWhenProportional)
{
    mapview.gradient_rgb = {100, 100, 0, 100, 0, 0};
    mapview.gradient_base_width = 1;
    mapview.range_interval_width = 10;
    const int cy = legend_sample_height / 2;
    for (const bool proportional : {true, false}) {
        mapview.gradient_proportional = proportional;
        const QImage& s = sample("gradient drawing", 1, 0);
        const QColor background(s.pixel(0, 0));
        EXPECT_NE(QColor(s.pixel(1, cy)), background) << proportional;
        EXPECT_NE(QColor(s.pixel(legend_sample_width - 2, cy - 4)), background) << proportional;
        // Four rows above the centre, the left end is still background when the ramp starts thin,
        // and painted when it has one width throughout.
        EXPECT_EQ(QColor(s.pixel(1, cy - 4)) == background, proportional) << proportional;
    }
}

TEST_F(LegendSamples, FlowSamplesCallTheFlowDrawerWithTheirWidths)
{
    // The override puts record_flow in the drawer's place, so widths and end points are compared
    // as numbers and not read from pixels.
    HookOverride<SampleFlowDraw> recorder(sample_flow_draw_hook, &record_flow);
    const double w = legend_sample_width, h = legend_sample_height, cy = h / 2;
    // A proportional class shows a large and a small width in one sample. The line's second width
    // is half the first, 6 / 2 = 3, and the arc's a third, 9 / 3 = 3; for a line of size -1 the
    // half is raised to 1.
    const struct {
        const char* name;
        std::int32_t size;
        std::int16_t shape;
        std::vector<FlowCall> calls;
    } cases[] = {
        {"line", 4, 0, {{4, 0, cy, w, cy, 5}}},
        {"proportional line -6", -6, 0, {{6, 0, cy, w / 2, cy, 5}, {3, w / 2, cy, w, cy, 5}}},
        {"proportional line -1", -1, 0, {{1, 0, cy, w / 2, cy, 5}, {1, w / 2, cy, w, cy, 5}}},
        {"proportional arc -9", -9, 1, {{9, 0, cy, w, h, 5}, {3, 0, cy, 2 * w / 3, h, 5}}},
        {"arrow", 2, 2, {{2, 0, h / 4, w, 3 * h / 4, 5}}},
        {"unknown shape", 2, 7, {}},
    };
    for (const auto& c : cases) {
        flow_class(c.size, c.shape);
        flow_calls.clear();
        sample("desire", 2, 0);
        // Has to stop the test on a mismatch, since the loop below indexes flow_calls by the
        // expected count.
        ASSERT_EQ(flow_calls.size(), c.calls.size()) << c.name;
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            const FlowCall& got = flow_calls[i];
            const FlowCall& want = c.calls[i];
            EXPECT_EQ(got.width, want.width) << c.name << " call " << i;
            EXPECT_DOUBLE_EQ(got.x1, want.x1) << c.name << " call " << i;
            EXPECT_DOUBLE_EQ(got.y1, want.y1) << c.name << " call " << i;
            EXPECT_DOUBLE_EQ(got.x2, want.x2) << c.name << " call " << i;
            EXPECT_DOUBLE_EQ(got.y2, want.y2) << c.name << " call " << i;
        }
    }
}

TEST_F(LegendSamples, ProportionalArrowHeadOutgrowsThePenAndIsPutBack)
{
    HookOverride<SampleFlowDraw> recorder(sample_flow_draw_hook, &record_flow);
    flow_class(-8, 2, -3, -1);
    sample("desire", 2, 0);
    // Both arrows twice, in both directions.
    ASSERT_EQ(flow_calls.size(), 4u);
    // Calls 0 and 1 are the large arrow there and back, 2 and 3 the small one with half the width,
    // 8 / 2 = 4; call 3 starts at the right edge because it runs backwards.
    EXPECT_EQ(flow_calls[0].width, 8);
    EXPECT_EQ(flow_calls[2].width, 4);
    EXPECT_DOUBLE_EQ(flow_calls[3].x1, legend_sample_width);
    // 3 / 1.42 is not above the pen width 4: the head becomes 5.
    EXPECT_FLOAT_EQ(flow_calls[2].head, 5);
    // The enlarged head is temporary: the current entry has to hold the class's own -3 again, sign
    // included, or later drawing from it would use 5.
    EXPECT_FLOAT_EQ(mapview.current_entry.cur_head_size, -3);
    EXPECT_EQ(mapview.current_entry.cur_head_stretch, 30);
}

TEST_F(LegendSamples, SymbolDisplaySampleDrawsOnlyWhatIsSet)
{
    SymbolDisplaySettings& s = mapview.symbol_display;
    const int su = mapview.screen_unit;
    // The probes below lie up to half a symbol from the centre, so the symbol needs an inside and
    // has to fit the sample.
    ASSERT_GT(su, 4);
    ASSERT_LT(su, legend_sample_width);
    s.symbol_display_type = 3;
    s.symbol_solid_fill = 0;
    s.symbol_border = -1;
    s.symbol_border_width = 0.4f; // under one pixel: drawn as one
    s.symbol_border_red = 255;
    label_rgb = {0, 0, 255};
    const QImage& square = sample("show symbols from origin file", -1, 8);
    const int c = legend_sample_width / 2;
    // With solid fill off the middle of the square is bare, so the centre pixel serves as
    // background and must be neither fill nor border colour.
    const QColor background(square.pixel(c, c));
    EXPECT_EQ(QColor(square.pixel(c - su / 2, c)), QColor(255, 0, 0));
    EXPECT_NE(background, QColor(0, 0, 255));
    EXPECT_NE(background, QColor(255, 0, 0));

    // Bars with baseline, solid: the bar in the fill colour, the baseline
    // half a bar width beyond each side.
    s.symbol_display_type = 1;
    s.symbol_solid_fill = -1;
    s.symbol_border = 0;
    s.symbol_bar_width = 0.5f;
    const QImage& bars = sample("show symbols from origin file", -1, 8);
    // Baseline row, half a symbol below the middle. The bar is 0.5 of the symbol wide and reaches
    // su / 4 to each side, the baseline su / 2; column c - su / 2 + 1 is therefore painted in this
    // row and bare two rows higher.
    const int foot = legend_sample_height / 2 + su / 2;
    EXPECT_EQ(QColor(bars.pixel(c, foot - su / 2)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(bars.pixel(c - su / 2 + 1, foot)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(bars.pixel(c - su / 2 + 1, foot - 2)), QColor(bars.pixel(0, 0)));
}

// The label commands and the topology show a font sample: "ABC" in the
// labels' colour, centred, never an area of the palette class (whose first
// area class is a shade close to the second's).
TEST_F(LegendSamples, LabelsAndTopologyShowTheirTextInTheirColour)
{
    test::application();
    const struct {
        const char* command;
        std::int16_t kind;
        std::array<std::int32_t, 3> rgb;
        TextFont font;
    } cases[] = {
        {"show labels from origin file", 19, {0, 0, 0}, {true, false, "", 10, false, false}},
        {"show labels from destination file", 19, {0, 0, 200}, {false, true, "", 10, false, true}},
        {"show topology", 35, {128, 128, 128}, {false, true, "", 10, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        label_rgb = c.rgb;
        text_font = c.font;
        const QImage& image = sample(c.command, c.kind, -1);
        const QColor text(c.rgb[0], c.rgb[1], c.rgb[2]);
        // Entry 96 is 3 * 32 + 0, the first area class.
        const QColor area = color_of(mapview.symbology.symbol_color[96]);
        const QColor back(image.pixel(0, 0));
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        // The pixels the text marks, the one marked most, and where they lie.
        int marked = 0, in_area = 0, left = image.width(), right = 0;
        QColor strongest = back;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor at(image.pixel(x, y));
                in_area += at == area;
                if (at == back)
                    continue;
                ++marked;
                left = std::min(left, x);
                right = std::max(right, x);
                if (distance(at, back) > distance(strongest, back))
                    strongest = at;
            }
        EXPECT_GT(marked, 10) << "a text";
        // Smoothed glyph edges mix text and background, so just the pixel furthest from the
        // background is compared, with a tolerance of 40 over the three channels.
        EXPECT_LE(distance(strongest, text), 40) << "in the labels' colour: " << strongest.name().toStdString();
        EXPECT_EQ(in_area, 0) << "no area of the first area class";
        // left + right is twice the middle of the text, so a limit of 4 allows it 2 pixels off
        // centre.
        EXPECT_LE(std::abs((left + right) - image.width()), 4) << "centred: " << left << ".." << right;
    }
    // Any other area command keeps the area sample.
    const QImage& shading = sample("uniform shading", 3, 0);
    EXPECT_EQ(QColor(shading.pixel(legend_sample_width / 2, legend_sample_height / 2)),
              color_of(mapview.symbology.symbol_color[96]));
}

} // namespace
} // namespace qv
