// The cosmetics dialog's legend-style sample: the flow drawer's calls and
// widths per class, the line zig-zag, the mixed kind and the area box.
#include "mapview/legpict.h"

#include "mapview/flowdraw.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "platform/hook.h"
#include "mapview_test_support.h"
#include "support/test_env.h"

#include <QColor>

#include <vector>

namespace qv {
namespace {

using test::flow_calls;
using test::FlowCall;
using test::record_flow;

// The tests run legpict_update on a 60 by 30 picture and judge the sample it draws for one class.
// SetUp makes the picture white and resets the WhiteBox pen and the current entry; draw() then
// sets kind, size and shape and runs the update. The class is set directly in
// mapview.current_entry, without loading a palette. Flow classes are checked through the recorded
// drawer calls, the other kinds by looking for red pixels.
constexpr int W = 60, H = 30;
constexpr std::int32_t red = 0x0000FF, white = 0xFFFFFF;

class LegPict : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        flow_calls.clear();
        quorcosm_pictures.LegPict = QImage(W, H, QImage::Format_RGB32);
        quorcosm_pictures.LegPict.fill(Qt::white);
        quorcosm_pictures.WhiteBox_pen = PenSettings{};
        mapview.current_entry = CurrentPaletteEntry{};
        mapview.current_entry.cur_symbol_color = red;
    }
    static void draw(std::int16_t kind, std::int32_t size, std::int16_t shape)
    {
        mapview.draw_kind = kind;
        mapview.current_entry.cur_symbol_size = size;
        mapview.current_entry.cur_symbol_shape = shape;
        legpict_update();
    }
    // Counts exact matches, so a pixel blended at a smoothed edge does not count.
    static int red_in_column(int x)
    {
        int n = 0;
        for (int y = 0; y < H; ++y)
            n += QColor(quorcosm_pictures.LegPict.pixel(x, y)) == color_of(red);
        return n;
    }
    static bool red_anywhere(int from_x, int to_x)
    {
        for (int x = from_x; x < to_x; ++x)
            if (red_in_column(x) > 0)
                return true;
        return false;
    }
};

TEST_F(LegPict, FlowClassesCallTheDrawerWithTheDialogsWidths)
{
    HookOverride<SampleFlowDraw> recorder(sample_flow_draw_hook, &record_flow);
    const double cy = H / 2.0;
    // Second widths of proportional classes: the arc takes half, 6 / 2 = 3, but stays at 1 for
    // size -1; the arrow takes a third, 9 / 3 = 3. Head -2 against the second pen of 3 becomes 3 +
    // 1 = 4.
    const struct {
        const char* name;
        std::int32_t size;
        std::int16_t shape;
        float head;
        std::vector<FlowCall> calls;
    } cases[] = {
        {"line 0 is a pixel wide", 0, 0, 5, {{1, 0, cy, W, cy, 5}}},
        {"arc -6", -6, 1, 5, {{6, 0, cy, W - 2, H, 5}, {3, 0, cy, 2 * W / 3.0, H, 5}}},
        {"arc -1", -1, 1, 5, {{1, 0, cy, W - 2, H, 5}, {1, 0, cy, 2 * W / 3.0, H, 5}}},
        {"arrow -9", -9, 2, 5, {{9, 0, H / 4.0, W / 2.0, 3 * H / 4.0, 5}, {3, W / 2.0, H / 4.0, W, 3 * H / 4.0, 5}}},
        // A head below the pen grows past it for the second arrow and comes back.
        {"arrow -9 head -2",
         -9,
         2,
         -2,
         {{9, 0, H / 4.0, W / 2.0, 3 * H / 4.0, -2}, {3, W / 2.0, H / 4.0, W, 3 * H / 4.0, 4}}},
        {"unknown shape", 3, 5, 5, {}},
    };
    for (const auto& c : cases) {
        flow_calls.clear();
        mapview.current_entry.cur_head_size = c.head;
        draw(2, c.size, c.shape);
        ASSERT_EQ(flow_calls.size(), c.calls.size()) << c.name;
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            const FlowCall& got = flow_calls[i];
            const FlowCall& want = c.calls[i];
            EXPECT_EQ(got.target, legpict_target) << c.name;
            EXPECT_EQ(got.width, want.width) << c.name << " call " << i;
            EXPECT_DOUBLE_EQ(got.x2, want.x2) << c.name << " call " << i;
            EXPECT_DOUBLE_EQ(got.y1, want.y1) << c.name << " call " << i;
            EXPECT_FLOAT_EQ(got.head, want.head) << c.name << " call " << i;
        }
        EXPECT_FLOAT_EQ(mapview.current_entry.cur_head_size, c.head) << c.name << ": the head is put back";
    }
}

TEST_F(LegPict, LineClassesZigZagInTheirWidth)
{
    mapview.smooth_drawing = false; // pen widths counted in whole pixels
    draw(1, 4, 0);
    EXPECT_EQ(red_in_column(W / 10), 4) << "first segment, 4 pixels";
    EXPECT_EQ(mapview.draw_width, 4);
    // The 4-pixel line is wiped, or its red would be counted with the next one.
    quorcosm_pictures.LegPict.fill(Qt::white);
    draw(1, -5, 0); // proportional: every segment one pixel
    EXPECT_EQ(red_in_column(W / 10), 1);
    EXPECT_EQ(red_in_column(9 * W / 10), 1);
    EXPECT_EQ(mapview.draw_width, 1);
}

TEST_F(LegPict, MixedKindDrawsALineOverTheLeftHalfThenThePoint)
{
    draw(8, 3, 2);
    // The kind has to read 8 still after both parts are drawn.
    EXPECT_EQ(mapview.draw_kind, 8);
    EXPECT_GT(red_in_column(W / 4), 0);
    // Covers columns 31 to 40; the upper bound 3 * 60 / 4 - 4 = 41 is not searched.
    EXPECT_FALSE(red_anywhere(W / 2 + 1, 3 * W / 4 - 4)) << "nothing between the line and the point";
    // The centre cx is 30 and the size 3, so the box's left side falls on column 1.5 * 30 - 3 =
    // 42.
    EXPECT_GT(red_in_column(3 * W / 4 - 3), 0) << "the box's left side at 1.5 cx - w";
}

TEST_F(LegPict, PointShapesAndTheAreaBox)
{
    mapview.smooth_drawing = false; // the circle's edge in whole pixels
    draw(0, 4, 1);                  // diamond: nothing
    EXPECT_FALSE(red_anywhere(0, W));
    // The circle's left edge is column 30 - 4 = 26; columns 0 to 23 have to stay bare.
    draw(0, 4, 0); // a circle of radius 4 at the centre
    EXPECT_GT(red_in_column(W / 2 - 4), 0);
    EXPECT_FALSE(red_anywhere(0, W / 2 - 6));

    quorcosm_pictures.LegPict.fill(Qt::white);
    quorcosm_pictures.WhiteBox_pen.fill_style = 0;
    quorcosm_pictures.WhiteBox_pen.fill_color = red;
    draw(3, 1, 0);
    const QImage& s = quorcosm_pictures.LegPict;
    EXPECT_EQ(QColor(s.pixel(W / 2, H / 2)), color_of(red)) << "filled with the WhiteBox fill";
    // The box reaches W / 3 = 20 columns to each side of the centre, so column 30 - 20 - 2 = 8
    // lies outside it.
    EXPECT_EQ(QColor(s.pixel(W / 2 - W / 3 - 2, H / 2)), color_of(white)) << "outside the box";
}

} // namespace
} // namespace qv
