// The scrolling viewport control ScrollBox without its widgets: the layout
// of its two bars and corner box over a contained control, and its public
// members. Bar values are half outer units: a value v moves the content by
// 2 v, so the 16-bit bars reach 65,534 outer units. A bar shows only when
// the content exceeds the visible area by more than 65 outer units.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace qv {

struct ScrollBoxBar {
    bool visible = false;
    std::int16_t value = 0;
    std::int16_t max = 32767;
    std::int16_t large_change = 1;
    std::int16_t small_change = 1;
    std::int32_t left = 0, top = 0, width = 255, height = 255;
};

// The sizes a layout starts from: the control's outer Height, its client
// area in inner units, and the contained control's outer size if any.
struct ScrollBoxSizes {
    double height = 0;
    double scale_width = 0, scale_height = 0;
    std::optional<std::pair<double, double>> content; // width, height
};

// Half of a value, rounded to the nearest, halves to even.
std::int32_t half_rounded(double value);

class ScrollBoxLogic {
public:
    ScrollBoxBar vscroll; // VScroll1
    ScrollBoxBar hscroll; // HScroll1
    struct Corner {
        bool visible = false;
        std::int32_t left = 0, top = 0;
    } corner; // picCorner

    // Lays the bars out; false when the layout ended early (a maximum
    // beyond the 16-bit range), the rest of the bars as they were.
    bool scrollbars_layout(const ScrollBoxSizes& sizes);

    std::int32_t LargeChange() const { return 2 * hscroll.large_change; }
    void LargeChange(std::int32_t value);
    std::int32_t SmallChange() const { return 2 * hscroll.small_change; }
    void SmallChange(std::int32_t value);
    std::int16_t Appearance() const { return appearance_; }
    void Appearance(std::int16_t value);
    std::int16_t BorderStyle() const { return border_style_; }
    void BorderStyle(std::int16_t value);
    std::int16_t BackStyle() const { return back_style_; }
    void BackStyle(std::int16_t value);
    std::int32_t VScrollValue() const { return 2 * vscroll.value; }
    void VScrollValue(std::int32_t value);
    std::int32_t HScrollValue() const { return 2 * hscroll.value; }
    void HScrollValue(std::int32_t value);
    std::int32_t HScrollMax() const { return 2 * hscroll.max; }
    std::int32_t VScrollMax() const { return 2 * vscroll.max; }
    // Reading these also makes them the saved values.
    float PicScaleFactor();
    std::int32_t WindowWidth();
    std::int32_t WindowHeight();
    bool Active = true;

    // Where the contained control stands for the bars' values.
    std::int32_t content_left() const { return -2 * static_cast<std::int32_t>(hscroll.value); }
    std::int32_t content_top() const { return -2 * static_cast<std::int32_t>(vscroll.value); }

    // The values written to the saved settings.
    float saved_scale_factor = 1.0f;
    std::int32_t saved_window_width = 0, saved_window_height = 0;

private:
    float scale_factor_ = 0;
    std::int32_t window_width_ = 0, window_height_ = 0;
    std::int16_t appearance_ = 0, border_style_ = 0, back_style_ = 1;
};

} // namespace qv
