// Legend samples of flows, symbol displays and colour ramps.
#include "mapview/legendsamples.h"

#include "mapview/drawing.h"
#include "mapview/flowdraw.h"
#include "mapview/labels.h"
#include "mapview/legend.h"
#include "shell/startup.h"
#include "shell/text.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv {

namespace legendsamples_detail {
namespace {

// The legend samples' own font size, which a font sample keeps.
constexpr std::int32_t font_sample_points = 8;

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int rounded(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

// A pen of a whole number of pixels, never under one.
QPen solid_pen(std::int32_t color, double width)
{
    QPen pen(color_of(color));
    pen.setWidth(std::max(1, rounded(width)));
    return pen;
}

// Clamps each channel and packs it with red lowest, the layout color_of unpacks: (300, 128, 0)
// becomes 255 + 256 * 128 = 33023.
std::int32_t legendsamples_rgb(int r, int g, int b)
{
    return std::clamp(r, 0, 255) + 256 * std::clamp(g, 0, 255) + 65536 * std::clamp(b, 0, 255);
}

// Draws the fill first, then the border over it, then the baseline, each according to its own
// setting. Sizes are multiples of mapview.screen_unit around the centre of the sample.
void symbol_display_sample(QPainter& painter, double w, double h)
{
    const SymbolDisplaySettings& s = mapview.symbol_display;
    const double su = mapview.screen_unit;
    const double cx = w / 2, cy = h / 2;
    // The foot of the bar lies half a unit below the centre, so a bar one unit high is centred
    // vertically.
    const double y0 = cy + 0.5 * su;
    const double b = 0.5 * su * s.symbol_bar_width;
    const std::int32_t fill = legendsamples_rgb(label_rgb[0], label_rgb[1], label_rgb[2]);
    const std::int32_t border = legendsamples_rgb(s.symbol_border_red, s.symbol_border_green, s.symbol_border_blue);
    const int type = s.symbol_display_type;
    if (type < 0 || type > 3)
        return;
    // The ellipse takes its fill and outline from the painter's current pen and brush, so both
    // must be set before each call. Rectangles choose between fillRect, which draws no outline,
    // and drawRect.
    const auto shape = [&](bool filled, std::int32_t color) {
        if (type == 2) {
            painter.drawEllipse(QPointF(cx, cy), 0.5 * su, 0.5 * su);
            return;
        }
        const QRectF box = type == 3
                               ? QRectF(QPointF(cx - 0.5 * su, cy - 0.5 * su), QPointF(cx + 0.5 * su, cy + 0.5 * su))
                               : QRectF(QPointF(cx - b, y0 - su), QPointF(cx + b, y0));
        if (filled)
            painter.fillRect(box, color_of(color));
        else
            painter.drawRect(box);
    };
    if (s.symbol_solid_fill) {
        painter.setPen(solid_pen(fill, 1));
        painter.setBrush(color_of(fill));
        shape(true, fill);
    }
    if (s.symbol_border) {
        painter.setPen(solid_pen(border, s.symbol_border_width));
        painter.setBrush(Qt::NoBrush);
        shape(false, border);
    }
    // Type 1 gets a baseline whatever the setting says; the other types only on request.
    if (type == 1 || s.symbol_baseline) {
        // The width is read from the pen still in place: the border's if one was drawn, otherwise
        // 1. The line is twice as wide as the bar, reaching half a bar width beyond it on each
        // side.
        painter.setPen(solid_pen(s.symbol_border ? border : fill, painter.pen().widthF()));
        painter.drawLine(QPointF(cx - su * s.symbol_bar_width, y0), QPointF(cx + su * s.symbol_bar_width, y0));
    }
}

// Draws the ramp as 255 short horizontal strokes along the middle. Proportional strokes widen from
// the base width towards the interval width: from 1 to 11, stroke 0 is 1 wide and stroke 254
// computes 10.96, rounded to 11.
void gradient_drawing_ramp(QPainter& painter, double w, double h)
{
    const double step = w / 255;
    for (int i = 0; i < 255; ++i) {
        const double width =
            mapview.gradient_proportional
                ? (mapview.range_interval_width - mapview.gradient_base_width) * i / 255.0 + mapview.gradient_base_width
                : mapview.range_interval_width;
        painter.setPen(solid_pen(ramp_color(i), width));
        painter.drawLine(QPointF(step * i, h / 2), QPointF(step * (i + 1), h / 2));
    }
}

// A closed arrowhead pointing right, 10 units long and 5 high at its base. It keeps that size
// however large the sample is.
void direction_mark(QPainter& painter, double w, double h)
{
    const double cx = w / 2, cy = h / 2;
    painter.setPen(solid_pen(0, 1));
    painter.drawLine(QPointF(cx + 5, cy), QPointF(cx - 5, cy + 2.5));
    painter.drawLine(QPointF(cx + 5, cy), QPointF(cx - 5, cy - 2.5));
    painter.drawLine(QPointF(cx - 5, cy + 2.5), QPointF(cx - 5, cy - 2.5));
}

} // namespace
} // namespace legendsamples_detail

// Draws through sample_flow_draw_hook according to the shape in the current palette entry. A
// negative size calls for a second, thinner stroke, whose width and threshold differ between
// legend and dialog. In shape 2 the entry itself is changed between strokes, so
// mapview.current_entry must not be relied on as constant during the call.
void flow_sample(QPainter& painter, std::int32_t target, double w, double h, FlowSampleOf of)
{
    CurrentPaletteEntry& cur = mapview.current_entry;
    const double s = cur.cur_symbol_size;
    const bool dialog = of == FlowSampleOf::cosmetics_dialog;
    // The legend draws a flow of size 0 one pixel wide; no pen is thinner.
    int width = legendsamples_detail::rounded(std::abs(s));
    // width is captured by reference, so assigning it between calls changes the next stroke.
    const auto draw = [&](double x1, double y1, double x2, double y2) {
        sample_flow_draw_hook(painter, target, std::max(width, 1), x1, y1, x2, y2);
    };
    const double cy = h / 2;
    switch (cur.cur_symbol_shape) {
    case 0:
        if (s >= 0) {
            draw(0, cy, w, cy);
            return;
        }
        // A negative size splits the line: -6 draws the left half 6 wide and the right half 3
        // wide, and above -2 the right half is 1 wide.
        draw(0, cy, w / 2, cy);
        width = s > -2 ? 1 : legendsamples_detail::rounded(std::abs(s)) / 2;
        draw(w / 2, cy, w, cy);
        return;
    case 1:
        draw(0, cy, dialog ? w - 2 : w, h);
        // The second stroke ends at two thirds of the width. Size -6 makes it 3 wide in the dialog
        // and 2 in the legend, which draws it only below -2.
        if (dialog && s < 0) {
            width = s > -2 ? 1 : legendsamples_detail::rounded(-s / 2);
            draw(0, cy, 2 * w / 3, h);
        } else if (!dialog && s < -2) {
            width = legendsamples_detail::rounded(std::abs(s) / 3);
            draw(0, cy, 2 * w / 3, h);
        }
        return;
    case 2: {
        const double y1 = h / 4, y2 = 3 * h / 4;
        const bool offset = cur.cur_directional_offset != 0;
        // One arrow across the whole sample is enough only if neither size nor head is negative;
        // otherwise two arrows of half the width stand side by side.
        if (s >= 0 && cur.cur_head_size >= 0) {
            draw(0, y1, w, y2);
            if (offset)
                draw(w, y2, 0, y1);
            return;
        }
        // The signed head size is kept here, because the code below overwrites it before the
        // second arrow.
        const int h0 = legendsamples_detail::rounded(cur.cur_head_size);
        draw(0, y1, w / 2, y2);
        if (offset)
            draw(w / 2, y2, 0, y1);
        // The right arrow's line is a third of the size in the dialog and half in the legend: -6
        // gives 2 and 3.
        if (dialog && s < 0)
            width = s > -3 ? 1 : legendsamples_detail::rounded(-s / 3);
        if (!dialog && s < 0)
            width = s < -2 ? legendsamples_detail::rounded(-s) / 2 : 1;
        // A negative head size is made positive and reduced for the right arrow: -10 becomes about
        // 7.04 and a stretch of 50 becomes 35. A classic wedge keeps its stretch.
        if (cur.cur_head_size < 0) {
            cur.cur_head_size = static_cast<float>(-cur.cur_head_size / 1.42);
            if (!cur.cur_classic_wedge)
                cur.cur_head_stretch =
                    static_cast<std::int16_t>(legendsamples_detail::rounded(cur.cur_head_stretch / 1.42));
            cur.cur_head_indent = static_cast<std::int16_t>(legendsamples_detail::rounded(cur.cur_head_indent / 1.42));
        }
        if (cur.cur_head_size <= std::max(width, 1))
            cur.cur_head_size = static_cast<float>(std::max(width, 1) + 1);
        draw(w / 2, y1, w, y2);
        if (offset)
            draw(w, y2, w / 2, y1);
        // The entry is shared, so the negative head size is put back and the scaled values are
        // multiplied up again, a stretch of 35 returning to 50.
        if (h0 < 0) {
            cur.cur_head_size = static_cast<float>(h0);
            if (!cur.cur_classic_wedge)
                cur.cur_head_stretch =
                    static_cast<std::int16_t>(legendsamples_detail::rounded(cur.cur_head_stretch * 1.42));
            cur.cur_head_indent = static_cast<std::int16_t>(legendsamples_detail::rounded(cur.cur_head_indent * 1.42));
        }
        return;
    }
    default: return;
    }
}

namespace legendsamples_detail {
namespace {

// Fills count bands, each 1/255 of the width, with the ramp colour index_of gives for the band.
// With 256 bands the last one starts at the right edge and falls outside the sample.
void bands(QPainter& painter, double w, double h, int count, const auto& index_of)
{
    // Bands narrower than a pixel: each pixel takes one band's colour.
    const UnshiftedFill unshifted(painter);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double step = w / 255;
    for (int j = 0; j < count; ++j)
        painter.fillRect(QRectF(QPointF(step * j, 0), QPointF(step * (j + 1), h)), color_of(ramp_color(index_of(j))));
}

// The label commands and the topology: their layers are texts, and so is
// their sample, never an area of some palette class.
bool label_layer_command()
{
    for (const char* caption : {label_caption::destination, label_caption::origin, label_caption::map,
                                label_caption::flow, label_caption::intrazonal, draw_caption::show_topology})
        if (command_is(caption))
            return true;
    return false;
}

// "ABC" centred, in the labels' font and colour at the sample's own size.
void font_sample(QPainter& painter, double w, double h)
{
    // Works on a copy, so the labels' own font keeps its size and name; a blank name is replaced
    // by the program font.
    TextFont sample = text_font;
    sample.size = font_sample_points;
    if (trim_blanks(sample.name).empty())
        sample.name = program_font();
    painter.setFont(font_of(sample));
    painter.setPen(QColor(label_rgb[0], label_rgb[1], label_rgb[2]));
    painter.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, "ABC");
}

} // namespace
} // namespace legendsamples_detail

// The ends of the ramp are percentages, three channels each, and 2.55 turns them into 0 to 255. A
// channel running from 20 to 80 gives 51 at t = 0 and 204 at t = 255.
std::int32_t ramp_color(int t)
{
    const auto& g = mapview.gradient_rgb;
    const auto channel = [t](int low, int high) {
        return legendsamples_detail::rounded((low + (high - low) / 255.0 * t) * 2.55);
    };
    return legendsamples_detail::legendsamples_rgb(channel(g[0], g[3]), channel(g[1], g[4]), channel(g[2], g[5]));
}

// Cuts the 256 positions into runs of k and spreads the run numbers evenly over the ramp. Range
// 100 with interval 25 gives k = 64 and 3 classes, so the runs take the indexes 0, 85, 170 and
// 255.
std::array<int, 256> interval_ramp_indexes()
{
    std::array<int, 256> t{};
    const float range = mapview.cutoff_max - mapview.cutoff_min;
    const float interval = mapview.range_interval_width;
    // Written as negated comparisons so that NaN is caught too. The zero-filled array then gives
    // the ramp's first colour throughout.
    if (!(range > 0) || range < interval || !(interval > 0))
        return t;
    // At least one band per interval, however narrow the interval.
    const int k = std::max(1, legendsamples_detail::rounded(interval * 255.0 / range));
    const int classes = std::max(1, 255 / k);
    for (int j = 0; j < 256; ++j)
        t[static_cast<std::size_t>(j)] = std::min(255, legendsamples_detail::rounded((j / k) * 255.0 / classes));
    return t;
}

// Picks the sample by kind, family and current command, and the first match wins, so the order of
// the tests matters. A false result means nothing was drawn and the caller still has to supply the
// sample.
bool legend_special_sample(QImage& sample, PenSettings& pen, std::int16_t e)
{
    const std::int16_t kind = mapview.draw_kind;
    const int family = palette_family(kind);
    const double w = sample.width(), h = sample.height();
    QPainter painter(&sample);
    smooth_painter(painter);
    if (kind == -1) {
        legendsamples_detail::symbol_display_sample(painter, w, h);
        return true;
    }
    if ((family == 1 || kind == 8) && command_is(draw_caption::gradient_drawing)) {
        legendsamples_detail::gradient_drawing_ramp(painter, w, h);
        return true;
    }
    // Kind 22 belongs to family 2, so it must be tested before the flow branch, which would
    // otherwise take it.
    if (kind == 22) {
        legendsamples_detail::direction_mark(painter, w, h);
        return true;
    }
    if (family == 2) {
        // The flow colour and solid styles go into a copy, leaving the caller's pen unchanged.
        PenSettings flow = pen;
        flow.fore_color = flow.fill_color = mapview.current_entry.cur_symbol_color;
        flow.fill_style = 0;
        flow.draw_style = 0;
        painter_setup(painter, flow);
        flow_sample(painter, e + 35, w, h, FlowSampleOf::legend);
        return true;
    }
    if (family == 3 && kind >= 1 && legendsamples_detail::label_layer_command()) {
        legendsamples_detail::font_sample(painter, w, h);
        return true;
    }
    if (family == 3 && kind >= 1 && command_is(draw_caption::gradient_shading)) {
        // The gradient uses each band number directly as its ramp index, while the interval ramp
        // below looks it up, so neighbouring bands share a colour.
        legendsamples_detail::bands(painter, w, h, 255, [](int j) { return j; });
        return true;
    }
    if (family == 3 && kind >= 1 && command_is(draw_caption::interval_shading)) {
        const std::array<int, 256> t = interval_ramp_indexes();
        legendsamples_detail::bands(painter, w, h, 256, [&t](int j) { return t[static_cast<std::size_t>(j)]; });
        return true;
    }
    return false;
}

} // namespace qv
