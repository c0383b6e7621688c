// quorsymb_set: the picker's sample of one class, drawn with the drawers of
// the map so that a sample looks like what the class draws.
#include "mapview/samples.h"

#include "mapview/flowdraw.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "shell/trace.h"

#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace qv {

// The pictures stay null until quorsymb_set draws them, one class per call. A changed size reaches
// a class only at its next redraw.
SymbolSamples symbol_samples;

namespace samples_detail {
namespace {

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int whole(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

// The class colour goes to both pen and brush, so the outline and filling of a sample match. Each
// call starts from fresh PenSettings, so no value carries over from the call before.
void set_pen(QPainter& painter, const CurrentPaletteEntry& cur, std::int16_t fill_style, std::int16_t draw_style,
             int width)
{
    PenSettings pen;
    pen.fore_color = cur.cur_symbol_color;
    pen.fill_color = cur.cur_symbol_color;
    pen.fill_style = fill_style;
    pen.draw_style = draw_style;
    pen.draw_width = static_cast<std::int16_t>(width);
    painter_setup(painter, pen);
}

void line_sample(QPainter& painter, const CurrentPaletteEntry& cur, double w, double h, bool mixed)
{
    const double cy = h / 2;
    mapview.draw_width = static_cast<float>(std::abs(cur.cur_symbol_size));
    // A negative size stands for a line of varying width, and s is a quarter of the span from 1
    // pixel to the full width. Size -5 gives s = 1 and the widths 2, 3, 5, 1 and 4 along the
    // zigzag; a positive size leaves s at 0 and all five segments equally wide.
    const double s = cur.cur_symbol_size < 0 ? (std::abs(cur.cur_symbol_size) - 1) / 4.0 : 0;
    const double dw = mapview.draw_width;
    auto segment = [&](double width, QPointF a, QPointF b) {
        set_pen(painter, cur, cur.cur_symbol_style, cur.cur_symbol_style, whole(width));
        painter.drawLine(a, b);
    };
    if (mixed) {
        segment(dw, {0, cy}, {w, cy});
        return;
    }
    segment(dw - 3 * s, {0, cy}, {w / 5, cy});
    segment(dw - 2 * s, {w / 5, cy}, {2 * w / 5, h});
    segment(dw, {2 * w / 5, h}, {3 * w / 5, 0});
    segment(dw - 4 * s, {3 * w / 5, 0}, {4 * w / 5, cy});
    segment(dw - s, {4 * w / 5, cy}, {w, cy});
}

void point_sample(QPainter& painter, const CurrentPaletteEntry& cur, double cx, double cy)
{
    mapview.draw_width = static_cast<float>(std::abs(cur.cur_symbol_size));
    // The size acts as a radius here and the pen stays 1 pixel wide, so size 4 spans 8 pixels. The
    // diamond consists of separate lines and therefore has no filling, whatever the style.
    const double r = mapview.draw_width;
    set_pen(painter, cur, cur.cur_symbol_style, 0, 1);
    if (cur.cur_symbol_shape == 0)
        painter.drawEllipse(QPointF(cx, cy), r, r);
    else if (cur.cur_symbol_shape == 1) {
        // A diamond as four lines through left, top, right and bottom.
        const QPointF left(cx - r, cy), top(cx, cy - r), right(cx + r, cy), bottom(cx, cy + r);
        painter.drawLine(left, top);
        painter.drawLine(top, right);
        painter.drawLine(right, bottom);
        painter.drawLine(bottom, left);
    } else
        painter.drawRect(QRectF(QPointF(whole(cx - r), whole(cy - r)), QPointF(whole(cx + r), whole(cy + r))));
}

// Changes the head values in the shared current entry, because flow_draw_on takes no head
// arguments. The palette record is not touched, and the next symb2arrprop overwrites the changes.
void samples_flow_sample(QPainter& painter, std::int16_t index, double w, double h)
{
    CurrentPaletteEntry& cur = mapview.current_entry;
    const std::int32_t target = index + 3;
    const double cy = h / 2;
    const int size = std::abs(cur.cur_symbol_size);
    int width = cur.cur_symbol_size == 0 ? 1 : size;
    set_pen(painter, cur, 0, 0, 1);
    // Captures width by reference, so a width reduced between two calls applies to the second one.
    // Shape 2 with a directional offset also gets the flow in the opposite direction.
    auto flow = [&](double x1, double y1, double x2, double y2) {
        flow_draw_on(painter, target, width, x1, y1, x2, y2);
        if (cur.cur_directional_offset != 0 && cur.cur_symbol_shape == 2)
            flow_draw_on(painter, target, width, x2, y2, x1, y1);
    };
    if (cur.cur_symbol_shape == 0) {
        if (cur.cur_symbol_size >= 0) {
            flow_draw_on(painter, target, width, 0, cy, w, cy);
        } else {
            const int half = whole(w) / 2;
            flow_draw_on(painter, target, width, 0, cy, half, cy);
            // The right half shows the narrower end of the range: size -6 gives 6 on the left and
            // 3 on the right. Widths of 2 or less give 1.
            width = width > 2 ? size / 2 : 1;
            flow_draw_on(painter, target, width, half, cy, w, cy);
        }
    } else if (cur.cur_symbol_shape == 1) {
        width = size;
        flow_draw_on(painter, target, width, 0, cy, w - 2, 2 * cy);
        // The second, shorter flow starts at the same point with half the width, as 3 for size -6.
        if (cur.cur_symbol_size < -2) {
            width = size / 2;
            flow_draw_on(painter, target, width, 0, cy, 2 * w / 3, 2 * cy);
        }
    } else {
        const double y1 = h / 4, y2 = 3 * h / 4;
        // A negative symbol or head size means that it varies, which takes two flows side by side:
        // full size on the left, reduced on the right.
        if (cur.cur_symbol_size >= 0 && cur.cur_head_size >= 0) {
            flow(0, y1, w, y2);
        } else {
            flow(0, y1, w / 2, y2);
            // The test on width keeps the division from reaching 0: size -3 still gives 1.
            if (cur.cur_symbol_size < 0 && width > 2)
                width = size / 3;
            if (cur.cur_head_size < 0) {
                // The sign must go before the comparison with width below, which a negative head
                // would always meet. A head of -17 becomes about 11.97 and a stretch of 50 becomes
                // 35; a classic wedge keeps its stretch and indent.
                cur.cur_head_size = static_cast<float>(std::abs(cur.cur_head_size) / 1.42);
                if (!cur.cur_classic_wedge) {
                    cur.cur_head_stretch = static_cast<std::int16_t>(std::nearbyint(cur.cur_head_stretch / 1.42));
                    cur.cur_head_indent = static_cast<std::int16_t>(std::nearbyint(cur.cur_head_indent / 1.42));
                }
            }
            if (cur.cur_head_size <= width)
                cur.cur_head_size = static_cast<float>(width + 1);
            flow(w / 2, y1, w, y2);
        }
    }
}

void area_sample(QPainter& painter, const CurrentPaletteEntry& cur, double w, double h)
{
    const double cx = w / 2, cy = h / 2;
    const int size = std::abs(cur.cur_symbol_size);
    // Both corners belong to a QRect built from two points. The default 32 by 24 picture gives the
    // corners (5, 4) and (27, 20).
    const QRect box(QPoint(whole(cx - w / 3), whole(cy - h / 3)), QPoint(whole(cx + w / 3), whole(cy + h / 3)));
    set_pen(painter, cur, cur.cur_symbol_style, 5, 1);
    painter.drawRect(box);
    if (size > 0) {
        // The outline lies inside the rectangle.
        set_pen(painter, cur, 1, 0, 1);
        // Each pass moves one pixel inwards, so a wider outline never enlarges the box. Fill style
        // 1 is transparent and leaves the filling visible.
        for (int i = 0; i < size; ++i)
            painter.drawRect(box.adjusted(i, i, -i, -i));
    }
}

} // namespace
} // namespace samples_detail

void quorsymb_set(std::int16_t index)
{
    guarded("quorsymb_set", [&] {
        std::int16_t family = static_cast<std::int16_t>(mapview.draw_kind & 3);
        std::int16_t at = index;
        symb2arrprop(at, family);
        // A reference, not a copy: the later symb2arrprop calls of the mixed kind change what cur
        // shows.
        const CurrentPaletteEntry& cur = mapview.current_entry;
        QImage& picture = symbol_samples.pictures.at(static_cast<std::size_t>(index));
        picture = QImage(symbol_samples.size, QImage::Format_RGB32);
        picture.fill(color_of(cur.cur_back_color));
        QPainter painter(&picture);
        smooth_painter(painter);
        const double w = picture.width(), h = picture.height();
        // The mixed kind shows the line class in the left half and the point class of the same
        // index at three quarters of the width. draw_kind is 9 only while the line half is drawn.
        if (mapview.draw_kind == 8) {
            std::int16_t line = 1, point = 0;
            mapview.draw_kind = 9;
            symb2arrprop(at, line);
            // Replaces the point class's back colour, set by the first fill, with that of the line
            // class. The point is then drawn on it without another fill.
            painter.fillRect(picture.rect(), color_of(cur.cur_back_color));
            samples_detail::line_sample(painter, cur, w / 2, h, true);
            mapview.draw_kind = 8;
            symb2arrprop(at, point);
            samples_detail::point_sample(painter, cur, 0.75 * w, h / 2);
        } else if (family == 1) {
            samples_detail::line_sample(painter, cur, w, h, false);
        } else if (family == 0) {
            samples_detail::point_sample(painter, cur, w / 2, h / 2);
        } else if (family == 2) {
            samples_detail::samples_flow_sample(painter, index, w, h);
        } else {
            samples_detail::area_sample(painter, cur, w, h);
        }
    });
}

} // namespace qv
