// The painter on the map picture and the clipping of lines and rings to it.
#include "mapview/drawing.h"

#include "mapview/legend.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "shell/state.h"

#include <QPolygon>

#include <algorithm>

namespace qv {

std::vector<QPoint> polygon_points(1);
std::vector<std::int32_t> edge_work;
std::vector<dbase::Value> object_values;

namespace canvas_detail {
namespace {
// Far enough outside the picture that the widest pen's cut ends stay unseen.
double margin()
{
    return 2.0 * std::max<int>(mapview.picture.pen.draw_width, 1) + 4;
}
} // namespace
} // namespace canvas_detail

PictureCanvas::PictureCanvas() : painter_(&mapview.picture.image)
{
    const double m = canvas_detail::margin();
    left_ = -m;
    top_ = -m;
    right_ = mapview.picture.image.width() + m;
    bottom_ = mapview.picture.image.height() + m;
    apply_pen();
}

void PictureCanvas::apply_pen()
{
    const PenSettings& pen = mapview.picture.pen;
    const AppliedPen now{pen.fore_color, pen.fill_color, pen.fill_style, pen.draw_style, pen.draw_width};
    if (applied_ == now)
        return;
    painter_setup(painter_, pen);
    applied_ = now;
}

bool PictureCanvas::clipped_line(QPoint a, QPoint b, QLine& part) const
{
    if (inside(a) && inside(b)) {
        part = QLine(a, b);
        return true;
    }
    // Liang-Barsky on the clip box.
    double x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {x0 - left_, right_ - x0, y0 - top_, bottom_ - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const QPoint from(static_cast<int>(std::lround(x0 + t0 * dx)), static_cast<int>(std::lround(y0 + t0 * dy)));
    const QPoint to(static_cast<int>(std::lround(x0 + t1 * dx)), static_cast<int>(std::lround(y0 + t1 * dy)));
    if (from == to && a != b && t0 == 0 && t1 == 1)
        return false;
    part = QLine(from, to);
    return true;
}

void PictureCanvas::line(QPoint a, QPoint b)
{
    QLine part;
    if (clipped_line(a, b, part))
        painter_.drawLine(part);
}

void PictureCanvas::polyline(const std::vector<QPoint>& points)
{
    for (std::size_t i = 1; i < points.size(); ++i)
        line(points[i - 1], points[i]);
}

std::vector<QPoint> PictureCanvas::clipped_ring(const std::vector<QPoint>& ring) const
{
    // Sutherland-Hodgman against the four sides of the clip box.
    struct P {
        double x, y;
    };
    std::vector<P> in, out;
    in.reserve(ring.size());
    for (const QPoint& q : ring)
        in.push_back({static_cast<double>(q.x()), static_cast<double>(q.y())});
    const auto side = [&](auto inside, auto cross) {
        out.clear();
        for (std::size_t i = 0; i < in.size(); ++i) {
            const P& cur = in[i];
            const P& prev = in[(i + in.size() - 1) % in.size()];
            const bool ci = inside(cur), pi = inside(prev);
            if (ci != pi)
                out.push_back(cross(prev, cur));
            if (ci)
                out.push_back(cur);
        }
        in.swap(out);
    };
    const auto at_x = [](const P& a, const P& b, double x) {
        return P{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
    };
    const auto at_y = [](const P& a, const P& b, double y) {
        return P{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
    };
    side([&](const P& p) { return p.x >= left_; }, [&](const P& a, const P& b) { return at_x(a, b, left_); });
    side([&](const P& p) { return p.x <= right_; }, [&](const P& a, const P& b) { return at_x(a, b, right_); });
    side([&](const P& p) { return p.y >= top_; }, [&](const P& a, const P& b) { return at_y(a, b, top_); });
    side([&](const P& p) { return p.y <= bottom_; }, [&](const P& a, const P& b) { return at_y(a, b, bottom_); });
    std::vector<QPoint> result;
    result.reserve(in.size());
    for (const P& p : in)
        result.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    return result;
}

void PictureCanvas::ring_outline(const std::vector<QPoint>& ring)
{
    if (ring.size() < 2)
        return;
    // A cosmetic pen draws lines given in one call each as on its own; a
    // wider pen would stroke them together, so it gets them one by one.
    if (!painter_.pen().isCosmetic()) {
        for (std::size_t i = 0; i < ring.size(); ++i)
            line(ring[i], ring[(i + 1) % ring.size()]);
        return;
    }
    sides_.clear();
    QLine part;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (clipped_line(ring[i], ring[(i + 1) % ring.size()], part))
            sides_.push_back(part);
    }
    if (!sides_.empty())
        painter_.drawLines(sides_.data(), static_cast<int>(sides_.size()));
}

void PictureCanvas::fill_area(std::span<const std::vector<QPoint>> rings, const QBrush& brush)
{
    // One polygon of all rings, each closed and joined through the first
    // point: the joins are passed there and back, so under the alternate
    // rule they add nothing, and islands are cut out.
    area_.clear();
    for (const auto& ring : rings) {
        // A ring inside the clip box clips to itself.
        const bool whole =
            ring.size() >= 3 && std::all_of(ring.begin(), ring.end(), [&](QPoint p) { return inside(p); });
        const std::vector<QPoint> clipped = whole ? std::vector<QPoint>() : clipped_ring(ring);
        const std::vector<QPoint>& points = whole ? ring : clipped;
        if (points.size() < 3)
            continue;
        const QPoint start = area_.isEmpty() ? points.front() : area_.front();
        for (const QPoint& p : points)
            area_.append(p);
        area_.append(points.front());
        area_.append(start);
    }
    if (area_.isEmpty() || !painter_.isActive())
        return;
    QPainter& painter = fill_painter();
    painter.setBrush(brush);
    painter.drawPolygon(area_, Qt::OddEvenFill);
}

QPainter& PictureCanvas::fill_painter()
{
    if (fill_painter_)
        return *fill_painter_;
    // painter_ has the pixels to itself already: bits() makes no copy.
    QImage& image = mapview.picture.image;
    fill_view_ = QImage(image.bits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    QPainter& painter = fill_painter_.emplace(&fill_view_);
    // As painter_setup smooths, without the half-pixel shift of lines.
    painter.setRenderHint(QPainter::Antialiasing, mapview.smooth_drawing);
    painter.setPen(Qt::NoPen);
    return painter;
}

bool picture_point(float x, float y, QPoint& at)
{
    const std::int16_t saved = shell.abort_flag;
    shell.abort_flag = 0;
    const std::int32_t px = world2screen_x(x);
    const std::int32_t py = world2screen_y(y);
    const bool fits = shell.abort_flag != -1;
    shell.abort_flag = saved;
    if (fits)
        at = QPoint(px, py);
    return fits;
}

} // namespace qv
