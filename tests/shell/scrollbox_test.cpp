// The scrolling viewport's arithmetic: when each bar shows, where the bars
// and the corner box go, the maxima, and the half-resolution values.
#include "shell/scrollbox.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Sizes of a 1000 by 1000 area without a border: outer and inner height are equal, so the scale is
// 1 and the content's numbers count unchanged.
ScrollBoxSizes square_1000(double content_width, double content_height)
{
    return ScrollBoxSizes{1000, 1000, 1000, std::make_pair(content_width, content_height)};
}

TEST(ScrollBoxLayout, BarsCornerAndMaxima)
{
    // A bar shows when the content exceeds the area by more than 65, and takes 255 from the other
    // direction. At 1100 by 900 the width calls for a horizontal bar; that leaves a height of 745,
    // and 900 is more than 745 + 65, so the vertical one follows. The maxima are half the excess,
    // rounded to even: (900 - 745) / 2 = 77.5 gives 78. They are set for a hidden bar too, and are
    // negative for a smaller content: (700 - 745) / 2 gives -22.
    const struct {
        const char* name;
        double content_width, content_height;
        bool vbar, hbar;
        int vmax, hmax;
    } cases[] = {
        {"as tall as the area", 1000, 1000, false, false, 0, 0},
        {"65 taller: within the margin", 1000, 1065, false, false, 32, 0},
        {"66 taller: a bar", 700, 1066, true, false, 33, -22},
        {"wider only, then too tall for the rest", 1100, 900, true, true, 78, 178},
        {"wider and as tall: both", 2000, 1000, true, true, 128, 628},
    };
    for (const auto& c : cases) {
        ScrollBoxLogic box;
        ASSERT_TRUE(box.scrollbars_layout(square_1000(c.content_width, c.content_height))) << c.name;
        EXPECT_EQ(box.vscroll.visible, c.vbar) << c.name;
        EXPECT_EQ(box.hscroll.visible, c.hbar) << c.name;
        EXPECT_EQ(box.vscroll.max, c.vmax) << c.name;
        EXPECT_EQ(box.hscroll.max, c.hmax) << c.name;
        EXPECT_EQ(box.corner.visible, c.vbar && c.hbar) << c.name;
        // The bars meet at the corner box and never overlap.
        EXPECT_EQ(box.vscroll.left, 745) << c.name;
        EXPECT_EQ(box.vscroll.height, c.hbar ? 745 : 1000) << c.name;
        EXPECT_EQ(box.hscroll.top, 745) << c.name;
        EXPECT_EQ(box.hscroll.width, c.vbar ? 745 : 1000) << c.name;
        if (box.corner.visible) {
            EXPECT_EQ(box.corner.top, 745) << c.name;
            EXPECT_EQ(box.corner.left, 745) << c.name;
        }
    }
}

TEST(ScrollBoxLayout, MaximumBeyondSixteenBitsEndsTheLayout)
{
    ScrollBoxLogic box;
    ASSERT_TRUE(box.scrollbars_layout(square_1000(2000, 1000)));
    // Half of 70000 - 745 is about 34627, above the 32767 a signed 16-bit value can hold. The
    // layout then returns false before it changes either bar, so the maxima of the first layout
    // remain.
    EXPECT_FALSE(box.scrollbars_layout(square_1000(2000, 70000)));
    EXPECT_EQ(box.vscroll.max, 128) << "the bars keep their state";
    EXPECT_EQ(box.hscroll.max, 628);
}

TEST(ScrollBoxLayout, BorderScalesTheMargin)
{
    // A border makes the outer height larger than the inner: s = 1.25.
    ScrollBoxLogic box;
    // The content is divided by s before it is compared: 1250 wide becomes 1000, which fits, and
    // 1315 tall becomes 1052.
    ASSERT_TRUE(box.scrollbars_layout(ScrollBoxSizes{1250, 1000, 1000, std::make_pair(1250.0, 1315.0)}));
    EXPECT_FALSE(box.vscroll.visible) << "1052 inner, 52 over: within 65 / 1.25";
    EXPECT_FLOAT_EQ(box.PicScaleFactor(), 1.25f);
    EXPECT_EQ(box.WindowHeight(), 1250);
    EXPECT_EQ(box.saved_window_height, 1250);
}

TEST(ScrollBoxMembers, HalfResolutionAndIgnoredWrites)
{
    ScrollBoxLogic box;
    EXPECT_EQ(box.PicScaleFactor(), 0.0f);
    // The read on the line above is what stores the value, so the order of these two checks
    // counts.
    EXPECT_EQ(box.saved_scale_factor, 0.0f) << "reading before any layout saves 0";
    EXPECT_EQ(box.WindowWidth(), 0);

    box.VScrollValue(101);
    EXPECT_EQ(box.vscroll.value, 50) << "50.5 to even";
    // Bars hold half of what is written and reading doubles it, so an odd number comes back as an
    // even neighbour. The content moves by the doubled value, with the sign turned.
    EXPECT_EQ(box.VScrollValue(), 100);
    EXPECT_EQ(box.content_top(), -100);
    box.HScrollValue(103);
    EXPECT_EQ(box.hscroll.value, 52) << "51.5 to even";
    EXPECT_EQ(box.content_left(), -104);

    box.LargeChange(7);
    EXPECT_EQ(box.vscroll.large_change, 4);
    EXPECT_EQ(box.LargeChange(), 8);
    for (const int ignored : {0, -3}) {
        box.LargeChange(ignored);
        box.SmallChange(ignored);
    }
    // Zero and negative steps are dropped without an error, so both steps keep what they had: 8
    // from the write of 7, and the small step's initial 2.
    EXPECT_EQ(box.LargeChange(), 8);
    EXPECT_EQ(box.SmallChange(), 2);
    box.Appearance(2);
    box.BorderStyle(5);
    box.BackStyle(-1);
    EXPECT_EQ(box.Appearance(), 0);
    EXPECT_EQ(box.BorderStyle(), 0);
    EXPECT_EQ(box.BackStyle(), 1);
    box.Appearance(1);
    EXPECT_EQ(box.Appearance(), 1);
}

} // namespace
} // namespace qv
