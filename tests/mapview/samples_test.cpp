// The picker's samples of a class: areas, flows and the mixed kind.
#include "mapview/samples.h"

#include "mapview/state.h"
#include "mapview/symbology.h"
#include "support/test_env.h"

#include <QColor>

namespace qv {
namespace {

// Paints samples and judges them by single pixels. quorsymb_set draws the given class of the
// current draw kind into the picture of the same number, so the kind, and any changed symbology
// entry, must be set before the call. The built-in symbology is loaded anew for each test.
class Samples : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        symbology_builtin_load();
    }
};

TEST_F(Samples, AreaClassIsAFilledRectangleOnItsBackground)
{
    mapview.draw_kind = 3;
    quorsymb_set(12);
    const QImage& image = symbol_samples.pictures[12];
    ASSERT_EQ(image.size(), QSize(32, 24));
    EXPECT_EQ(image.pixelColor(16, 12), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(238, 238, 238));
}

TEST_F(Samples, ProportionalArrowShowsAFullAndAReducedArrow)
{
    symbology_record& s = mapview.symbology;
    // Entries lie in blocks of 32 per draw kind: class 7 of kind 2 is entry 71.
    const std::size_t e = 2 * 32 + 7;
    s.symbol_shape[e] = 2;
    s.symbol_size[e] = -6;
    s.head_size[e] = -12;
    s.head_position[e] = 0;
    s.head_stretch[e] = 30;
    s.head_indent[e] = 10;
    s.directional_offset[e] = 0;
    s.classic_wedge[e] = 0;
    s.symbol_style[e] = 0;
    mapview.draw_kind = 2;
    quorsymb_set(7);
    const CurrentPaletteEntry& cur = mapview.current_entry;
    // The current entry still holds the reduced arrow, the last one drawn. Each measure is divided
    // by 1.42: the head, its sign dropped, is about 8.45, stretch 30 becomes 21 and indent 10
    // becomes 7.
    EXPECT_NEAR(cur.cur_head_size, 12 / 1.42, 1e-4);
    EXPECT_EQ(cur.cur_head_stretch, 21);
    EXPECT_EQ(cur.cur_head_indent, 7);
    const QImage& image = symbol_samples.pictures[7];
    const QColor ink = image.pixelColor(8, 12);
    const QColor back = image.pixelColor(0, 23);
    EXPECT_NE(ink, back);
    // The wide left arrow covers more of its column than the narrow right one.
    auto inked = [&](int x) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            n += image.pixelColor(x, y) != back;
        return n;
    };
    EXPECT_GT(inked(8), inked(24));
    EXPECT_GT(inked(24), 0);
}

TEST_F(Samples, MixedSampleHasALineAndAPointAndKeepsTheKind)
{
    mapview.draw_kind = 8;
    quorsymb_set(3);
    EXPECT_EQ(mapview.draw_kind, 8);
    const QImage& image = symbol_samples.pictures[3];
    const QColor back = image.pixelColor(0, 0);
    EXPECT_NE(image.pixelColor(4, 12), back);
    EXPECT_NE(image.pixelColor(24, 12), back);
}

} // namespace
} // namespace qv
