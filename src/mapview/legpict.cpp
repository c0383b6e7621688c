// legpict_update: the class being edited as a legend entry shows it.
#include "mapview/legpict.h"

#include "mapview/drawing.h"
#include "mapview/legend.h"
#include "mapview/legendsamples.h"
#include "platform/state_registry.h"
#include "shell/trace.h"

#include <QPainter>

#include <cmath>

namespace qv {

// The dialog's two pictures with their pens, shared state of this code. legpict_update copies the
// WhiteBox pen to LegPict, draws lines and points itself, and passes flow kinds to flow_sample and
// area kinds to polygon_fill. Those two get the target code legpict_target instead of the image,
// so the pen must be copied before they run.
CosmeticsPictures quorcosm_pictures;

namespace legpict_detail {
namespace {

// After a reset LegPict is a null image, and legpict_update returns at once until it has a size
// again.
const bool pictures_reset = register_state_reset([] { quorcosm_pictures = CosmeticsPictures{}; });

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int legpict_rounded(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

// A segment in the symbol colour; no pen is thinner than a pixel.
void segment(QPainter& painter, double width, double x1, double y1, double x2, double y2)
{
    QPen pen(color_of(mapview.current_entry.cur_symbol_color));
    pen.setWidth(std::max(1, legpict_rounded(width)));
    painter.setPen(pen);
    painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

} // namespace
} // namespace legpict_detail

void legpict_update()
{
    guarded("legpict_update", [] {
        CosmeticsPictures& p = quorcosm_pictures;
        QImage& sample = p.LegPict;
        if (sample.isNull())
            return;
        // Field by field, so what else the LegPict pen holds, such as its tag, stays.
        p.LegPict_pen.draw_width = p.WhiteBox_pen.draw_width;
        p.LegPict_pen.draw_style = p.WhiteBox_pen.draw_style;
        p.LegPict_pen.fill_style = p.WhiteBox_pen.fill_style;
        p.LegPict_pen.fill_color = p.WhiteBox_pen.fill_color;
        p.LegPict_pen.fore_color = p.WhiteBox_pen.fore_color;
        const CurrentPaletteEntry& cur = mapview.current_entry;
        const double s = cur.cur_symbol_size;
        // A negative size draws with width 1. The value stays in mapview.draw_width after the
        // call.
        mapview.draw_width = static_cast<float>(s < 0 ? 1 : s);
        const double w = mapview.draw_width;
        const double W = sample.width(), H = sample.height();
        double cx = W / 2;
        const double cy = H / 2;
        QPainter painter(&sample);
        painter_setup(painter, p.LegPict_pen);
        // A reference: the steps below write to mapview.draw_kind itself. Kind 8 becomes 9 for its
        // line and is 8 again before its point is drawn.
        std::int16_t& kind = mapview.draw_kind;
        if (palette_family(kind) == 1 || kind == 8) {
            // The mixed kind: a line over the left half, its point after it.
            const double end = kind == 8 ? W / 2 : W;
            if (kind == 8)
                kind = 9;
            if (kind == 9) {
                legpict_detail::segment(painter, p.LegPict_pen.draw_width, 0, cy, end, cy);
                kind = 8;
            } else {
                const double f = s < 0 ? (w - 1) / 4 : 0;
                // A zigzag in five steps of W / 5. For W 50 and H 20 it runs (0,10), (10,10),
                // (20,20), (30,0), (40,10), (50,10).
                legpict_detail::segment(painter, w - f, 0, cy, W / 5, cy);
                legpict_detail::segment(painter, w - 3 * f, W / 5, cy, 2 * W / 5, H);
                legpict_detail::segment(painter, w, 2 * W / 5, H, 3 * W / 5, 0);
                legpict_detail::segment(painter, w - 4 * f, 3 * W / 5, 0, 4 * W / 5, cy);
                legpict_detail::segment(painter, w - 2 * f, 4 * W / 5, cy, W, cy);
            }
        }
        // Taken after the line part, which may have changed the kind.
        const int family = palette_family(kind);
        if (family == 0) {
            if (kind == 8)
                cx *= 1.5;
            // segment left its own pen on the painter.
            painter_setup(painter, p.LegPict_pen);
            painter.setPen(QPen(color_of(cur.cur_symbol_color),
                                std::max(1, legpict_detail::legpict_rounded(p.LegPict_pen.draw_width))));
            if (cur.cur_symbol_shape == 0)
                painter.drawEllipse(QPointF(cx, cy), w, w);
            else if (cur.cur_symbol_shape == 2)
                painter.drawRect(QRectF(QPointF(cx - w, cy - w), QPointF(cx + w, cy + w)));
        } else if (family == 2) {
            flow_sample(painter, legpict_target, W, H, FlowSampleOf::cosmetics_dialog);
        } else if (family == 3) {
            // Qt allows one active painter per image, and polygon_fill opens its own on LegPict.
            painter.end();
            const auto at = [](double x, double y) {
                return QPoint(legpict_detail::legpict_rounded(x), legpict_detail::legpict_rounded(y));
            };
            // Slot 0 is a filler, as polygon_fill reads from slot 1. A 60 by 30 sample gives the
            // corners (10,5), (10,25), (50,25), (50,5).
            polygon_points = {QPoint(), at(cx - W / 3, cy - H / 3), at(cx - W / 3, cy + H / 3),
                              at(cx + W / 3, cy + H / 3), at(cx + W / 3, cy - H / 3)};
            polygon_fill(legpict_target, 4);
        }
    });
}

} // namespace qv
