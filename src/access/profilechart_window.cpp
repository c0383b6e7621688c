#include "access/profilechart_window.h"

#include "platform/codepage.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qv {

ProfileChart::ProfileChart(Style style, QWidget* parent) : QWidget(parent), style_(style)
{
    setMinimumSize(360, 220);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void ProfileChart::set_series(std::vector<double> values)
{
    values_ = std::move(values);
    update();
}

void ProfileChart::set_titles(std::string title, std::string x_axis, std::string y_axis)
{
    title_ = std::move(title);
    x_axis_ = std::move(x_axis);
    y_axis_ = std::move(y_axis);
    update();
}

void ProfileChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics = painter.fontMetrics();
    const int line = metrics.height();
    const QRect plot = rect().adjusted(line * 3 + 8, line * 2, -12, -line * 2 - 6);
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    painter.drawText(QRect(0, 0, width(), line * 2), Qt::AlignCenter, to_qstring(title_));
    painter.drawText(QRect(0, height() - line - 2, width(), line), Qt::AlignCenter, to_qstring(x_axis_));
    painter.save();
    painter.translate(line / 2 + 2, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-plot.height() / 2, -line / 2, plot.height(), line), Qt::AlignCenter, to_qstring(y_axis_));
    painter.restore();

    // The fixed scale 0..100 with a grid line every 20.
    const auto y_of = [&](double v) { return plot.bottom() - std::clamp(v, 0.0, 100.0) / 100.0 * plot.height(); };
    painter.setPen(QColor(210, 210, 210));
    for (int v = 0; v <= 100; v += 20) {
        const int y = static_cast<int>(y_of(v));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(Qt::black);
        painter.drawText(QRect(plot.left() - line * 2 - 4, y - line / 2, line * 2, line),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
        painter.setPen(QColor(210, 210, 210));
    }
    painter.setPen(Qt::black);
    painter.drawRect(plot);
    const int n = static_cast<int>(values_.size());
    if (n == 0)
        return;
    const double step = static_cast<double>(plot.width()) / n;
    for (int k = 0; k < n; k += 5)
        painter.drawText(QRectF(plot.left() + k * step, plot.bottom() + 2, step * 5, line), Qt::AlignLeft,
                         QString::number(k + 1));
    if (style_ == Style::bars) {
        painter.setBrush(QColor(60, 110, 180));
        for (int k = 0; k < n; ++k) {
            const double top = y_of(values_[static_cast<std::size_t>(k)]);
            painter.drawRect(QRectF(plot.left() + k * step + 1, top, std::max(1.0, step - 2), plot.bottom() - top));
        }
        return;
    }
    QPainterPath path;
    for (int k = 0; k < n; ++k) {
        const QPointF point(plot.left() + (k + 0.5) * step, y_of(values_[static_cast<std::size_t>(k)]));
        if (k == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    painter.setPen(QPen(QColor(180, 40, 40), 2));
    painter.drawPath(path);
}

} // namespace qv
