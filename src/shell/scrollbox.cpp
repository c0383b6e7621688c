/*
 * Works out where two scroll bars and a corner box go over a contained control, with no widgets
 * involved. The caller sets the bars' thickness, then calls scrollbars_layout, which fills
 * positions, visibility and maxima and keeps the visible size for WindowWidth and WindowHeight.
 * The setters halve outer units on the way in and the header's getters double them on the way out,
 * so odd values come back even.
 */
#include "shell/scrollbox.h"

#include <cmath>
#include <limits>

namespace qv {

namespace scrollbox_detail {
namespace {

std::int32_t rounded(double value)
{
    // nearbyint follows the current rounding mode; in the default mode 147.5 gives 148 and 150.5
    // gives 150.
    return static_cast<std::int32_t>(std::nearbyint(value));
}

// The margin by which the content may exceed the visible area without a bar.
constexpr double bar_margin = 65.0;

} // namespace
} // namespace scrollbox_detail

std::int32_t half_rounded(double value)
{
    return scrollbox_detail::rounded(value / 2.0);
}

bool ScrollBoxLogic::scrollbars_layout(const ScrollBoxSizes& sizes)
{
    // Leaves the previous layout untouched and keeps the division below from dividing by 0.
    if (sizes.scale_height <= 0)
        return false;
    // Outer units per inner unit. Content sizes and the margin are divided by it to compare them
    // with the client area.
    const double s = sizes.height / sizes.scale_height;
    scale_factor_ = static_cast<float>(s);
    std::int32_t a = scrollbox_detail::rounded(sizes.scale_height);
    std::int32_t b = scrollbox_detail::rounded(sizes.scale_width);
    window_height_ = scrollbox_detail::rounded(sizes.scale_height * s);
    window_width_ = scrollbox_detail::rounded(sizes.scale_width * s);
    std::int32_t e = 0, f = 0;
    if (sizes.content) {
        e = scrollbox_detail::rounded(sizes.content->second / s);
        f = scrollbox_detail::rounded(sizes.content->first / s);
    }
    // Twice: the room one bar takes can make the other necessary.
    for (int pass = 0; pass < 2; ++pass) {
        // Take s = 1, an area 4000 wide and 3000 high, bars 255 thick and content of 4200 x 3040.
        // In the first pass 2975 > 3000 fails, but 4135 > 4000 shows the horizontal bar and cuts
        // the height to 2745. In the second pass 2975 > 2745 shows the vertical bar too.
        vscroll.visible = e - scrollbox_detail::bar_margin / s > a;
        if (vscroll.visible) {
            b = scrollbox_detail::rounded(sizes.scale_width - vscroll.width);
            window_width_ = scrollbox_detail::rounded(s * b);
        }
        hscroll.visible = f - scrollbox_detail::bar_margin / s > b;
        if (hscroll.visible) {
            a = scrollbox_detail::rounded(sizes.scale_height - hscroll.height);
            window_height_ = scrollbox_detail::rounded(s * a);
        }
    }
    vscroll.left = scrollbox_detail::rounded(sizes.scale_width - vscroll.width);
    vscroll.top = 0;
    vscroll.height = scrollbox_detail::rounded(sizes.scale_height) - (hscroll.visible ? hscroll.height : 0);
    hscroll.left = 0;
    hscroll.top = scrollbox_detail::rounded(sizes.scale_height - hscroll.height);
    hscroll.width = scrollbox_detail::rounded(sizes.scale_width) - (vscroll.visible ? vscroll.width : 0);
    if (sizes.content) {
        const auto fits = [](std::int32_t v) {
            return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
        };
        // Half the hidden part, as a bar step moves the content by 2. In the example above, 3040 -
        // 2745 = 295 gives 148. Content smaller than the area gives a negative maximum, which
        // ScrollBox raises to 0 for its widget.
        const std::int32_t vmax = half_rounded(sizes.content->second - window_height_);
        if (!fits(vmax))
            return false;
        vscroll.max = static_cast<std::int16_t>(vmax);
        const std::int32_t hmax = half_rounded(sizes.content->first - window_width_);
        if (!fits(hmax))
            return false;
        hscroll.max = static_cast<std::int16_t>(hmax);
    }
    corner.visible = vscroll.visible && hscroll.visible;
    if (corner.visible) {
        corner.top = vscroll.height;
        corner.left = hscroll.width;
    }
    return true;
}

void ScrollBoxLogic::LargeChange(std::int32_t value)
{
    if (value < 1)
        return;
    // Both bars take the same step, which is why the getter can read it from either one.
    vscroll.large_change = hscroll.large_change = static_cast<std::int16_t>(half_rounded(value));
}

void ScrollBoxLogic::SmallChange(std::int32_t value)
{
    if (value < 1)
        return;
    vscroll.small_change = hscroll.small_change = static_cast<std::int16_t>(half_rounded(value));
}

void ScrollBoxLogic::Appearance(std::int16_t value)
{
    if (value == 0 || value == 1)
        appearance_ = value;
}

void ScrollBoxLogic::BorderStyle(std::int16_t value)
{
    if (value == 0 || value == 1)
        border_style_ = value;
}

void ScrollBoxLogic::BackStyle(std::int16_t value)
{
    if (value == 0 || value == 1)
        back_style_ = value;
}

void ScrollBoxLogic::VScrollValue(std::int32_t value)
{
    // Stored without a check against max; ScrollBox::VScrollValue limits it through the widget.
    vscroll.value = static_cast<std::int16_t>(half_rounded(value));
}

void ScrollBoxLogic::HScrollValue(std::int32_t value)
{
    hscroll.value = static_cast<std::int16_t>(half_rounded(value));
}

float ScrollBoxLogic::PicScaleFactor()
{
    saved_scale_factor = scale_factor_;
    return scale_factor_;
}

std::int32_t ScrollBoxLogic::WindowWidth()
{
    saved_window_width = window_width_;
    return window_width_;
}

std::int32_t ScrollBoxLogic::WindowHeight()
{
    saved_window_height = window_height_;
    return window_height_;
}

} // namespace qv
