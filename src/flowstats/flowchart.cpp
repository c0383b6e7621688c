/*
 * Turns a ChartModel into a picture with QPainter. chart_image creates the picture and passes a
 * painter on it to chart_draw, which takes the plot rectangle from chart_plot_area and places
 * axes, bars, line, titles and legend relative to it. chart_position gives outside callers the
 * point of a single value by the same scaling. Nothing is kept between calls; the one outside
 * setting read is the shell's decimal separator.
 */
#include "flowstats/flowchart.h"

#include "platform/codepage.h"
#include "shell/numtext.h"
#include "shell/state.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qv {

namespace flowchart_detail {
namespace {

// Pixels left free around the plot. The left margin holds the value labels and the turned title,
// the top one the chart title, and the bottom one the row marks above the category title.
constexpr double margin_left = 64;
constexpr double margin_right_plain = 16;
constexpr double margin_right_secondary = 64;
constexpr double margin_top = 34;
constexpr double margin_bottom = 46;

// Serves as a divisor throughout, so a zero or inverted span counts as 1: with minimum 5 and
// maximum 5 the axis runs from 5 to 6.
double range(const ChartModel& chart)
{
    const double r = chart.maximum - chart.minimum;
    return r > 0 ? r : 1;
}

std::string axis_number(double value)
{
    return general_text(value, 7, shell.decimal_separator);
}

// A title whose pieces stand apart by long runs of blanks is laid out
// across the width: first piece left, last right, the rest centred.
std::vector<std::string> title_pieces(const std::string& title)
{
    // Blanks are only counted until the next other character decides their fate: ten or more end
    // the piece, fewer are put back into it. "Low", twelve blanks, "High" gives two pieces, while
    // "Flow size" stays one. Leading and trailing blanks drop out, and a blank title gives no
    // pieces.
    std::vector<std::string> pieces;
    std::string piece;
    std::size_t blanks = 0;
    for (const char c : title) {
        if (c == ' ') {
            ++blanks;
            continue;
        }
        if (blanks >= 10 && !piece.empty()) {
            pieces.push_back(piece);
            piece.clear();
        } else if (blanks > 0 && !piece.empty()) {
            piece.append(blanks, ' ');
        }
        blanks = 0;
        piece += c;
    }
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}

// The pieces share one band and differ only in alignment, so no widths need measuring. A title
// without pieces falls through to the loop, which then draws nothing.
void draw_category_title(QPainter& painter, const std::string& title, const QRectF& band)
{
    const std::vector<std::string> pieces = title_pieces(title);
    if (pieces.size() == 1) {
        painter.drawText(band, Qt::AlignCenter, to_qstring(pieces.front()));
        return;
    }
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const Qt::Alignment where = k == 0 ? Qt::AlignLeft : k + 1 == pieces.size() ? Qt::AlignRight : Qt::AlignHCenter;
        painter.drawText(band, where | Qt::AlignVCenter, to_qstring(pieces[k]));
    }
}

} // namespace
} // namespace flowchart_detail

QRgb chart_bar_colour()
{
    return qRgb(0, 64, 160);
}

QRgb chart_line_colour()
{
    return qRgb(208, 0, 0);
}

QRectF chart_plot_area(const ChartModel& chart, QSize size)
{
    // A titled right axis needs room for its own labels: a picture 400 wide has a plot of 320
    // without it and 272 with it. The floor of 1 below keeps the plot's size positive in a tiny
    // picture.
    const double right =
        chart.secondary_title.empty() ? flowchart_detail::margin_right_plain : flowchart_detail::margin_right_secondary;
    const double width = std::max(1.0, size.width() - flowchart_detail::margin_left - right);
    const double height = std::max(1.0, size.height() - flowchart_detail::margin_top - flowchart_detail::margin_bottom);
    return {flowchart_detail::margin_left, flowchart_detail::margin_top, width, height};
}

QPointF chart_position(const ChartModel& chart, QSize size, int row, double value)
{
    const QRectF plot = chart_plot_area(chart, size);
    const double slot = plot.width() / std::max(1, chart.rows);
    // Rows count from 1, so half a slot is taken off to reach the middle: with 40 rows on a width
    // of 320 a slot is 8, and row 1 lies 4 to the right of the plot's edge.
    const double x = plot.left() + (row - 0.5) * slot;
    // Picture y grows downwards, hence the subtraction from the bottom. The value is not clamped,
    // so one beyond the axis gives a point outside the plot, unlike the bars and line in
    // chart_draw.
    const double y = plot.bottom() - (value - chart.minimum) / flowchart_detail::range(chart) * plot.height();
    return {x, y};
}

void chart_draw(QPainter& painter, const ChartModel& chart, QSize size)
{
    // Paired with the restore at the end, so the caller's painter gets its own pen back.
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    const QRectF plot = chart_plot_area(chart, size);
    const QFontMetrics metrics(painter.font());
    const double text_height = metrics.height();

    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 4, size.width(), flowchart_detail::margin_top - 8), Qt::AlignCenter,
                     to_qstring(chart.title));

    // Divisions: major lines across the plot with their values, minor ticks.
    const int major = std::max(1, chart.major_divisions);
    const int minor = std::max(1, chart.minor_divisions);
    // Walks all minor steps in one loop: 4 major and 2 minor divisions give k from 0 to 8, where
    // even k are labelled grid lines and odd k short ticks. Both ends of the axis are major.
    for (int k = 0; k <= major * minor; ++k) {
        const double value = chart.minimum + flowchart_detail::range(chart) * k / (major * minor);
        const double y = plot.bottom() - (value - chart.minimum) / flowchart_detail::range(chart) * plot.height();
        if (k % minor != 0) {
            painter.setPen(Qt::black);
            painter.drawLine(QPointF(plot.left() - 3, y), QPointF(plot.left(), y));
            continue;
        }
        painter.setPen(QColor(210, 210, 210));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(plot.left() - 6, y), QPointF(plot.left(), y));
        const QString label = to_qstring(flowchart_detail::axis_number(value));
        painter.drawText(QRectF(0, y - text_height / 2, plot.left() - 8, text_height),
                         Qt::AlignRight | Qt::AlignVCenter, label);
        // The right axis repeats the left one's numbers, because both series are drawn on the same
        // scale.
        if (!chart.secondary_title.empty())
            painter.drawText(
                QRectF(plot.right() + 8, y - text_height / 2, flowchart_detail::margin_right_secondary, text_height),
                Qt::AlignLeft | Qt::AlignVCenter, label);
    }

    const double slot = plot.width() / std::max(1, chart.rows);
    // Keeps bars and line inside the plot by drawing an outlying value at the nearest edge. The
    // upper bound is built from range() rather than the maximum, so it stays above the lower one,
    // as std::clamp requires.
    const auto clamp_y = [&](double value) {
        const double v = std::clamp(value, chart.minimum, chart.minimum + flowchart_detail::range(chart));
        return plot.bottom() - (v - chart.minimum) / flowchart_detail::range(chart) * plot.height();
    };
    if (!chart.series.empty()) {
        const ChartSeries& bars = chart.series.front();
        const double width = std::max(1.0, slot * 0.8);
        // Values past the last row are ignored. Here k starts at 0, so adding a half gives the
        // same middle that chart_position gets by subtracting one.
        for (std::size_t k = 0; k < bars.values.size() && static_cast<int>(k) < chart.rows; ++k) {
            const double x = plot.left() + (static_cast<double>(k) + 0.5) * slot;
            const double top = clamp_y(bars.values[k]);
            painter.fillRect(QRectF(x - width / 2, top, width, plot.bottom() - top), QColor(chart_bar_colour()));
        }
    }
    if (chart.series.size() > 1) {
        const ChartSeries& line = chart.series[1];
        QPainterPath path;
        for (std::size_t k = 0; k < line.values.size() && static_cast<int>(k) < chart.rows; ++k) {
            const QPointF p(plot.left() + (static_cast<double>(k) + 0.5) * slot, clamp_y(line.values[k]));
            if (k == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        painter.setPen(QPen(QColor(chart_line_colour()), 2));
        painter.drawPath(path);
    }

    painter.setPen(Qt::black);
    painter.drawRect(plot);
    // Every fifth row: its number, or for classes the bound where it ends.
    for (int row = 5; row <= chart.rows; row += 5) {
        // A class bound belongs at the right edge of its row, a row number at the middle. With
        // classes of width 10 from 0, the mark for row 5 stands 5 slots in and reads 50; as a
        // plain row it would stand 4.5 slots in and read 5.
        const bool bounds = chart.category_width > 0;
        const double x = plot.left() + (bounds ? row : row - 0.5) * slot;
        double bound = chart.category_start + row * chart.category_width;
        if (chart.category_exponential)
            bound = std::exp(bound);
        const QString label =
            bounds ? to_qstring(general_text(bound, 4, shell.decimal_separator)) : QString::number(row);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        painter.drawText(QRectF(x - 30, plot.bottom() + 4, 60, text_height), Qt::AlignCenter, label);
    }
    flowchart_detail::draw_category_title(
        painter, chart.category_title, QRectF(plot.left(), plot.bottom() + 4 + text_height, plot.width(), text_height));
    if (!chart.value_title.empty()) {
        // The origin moves to the middle of the title before turning, so the rectangle is centred
        // on 0 and its width is the plot's height. The inner save and restore confine the turn to
        // this title.
        painter.save();
        painter.translate(12, plot.center().y());
        painter.rotate(-90);
        painter.drawText(QRectF(-plot.height() / 2, -text_height / 2, plot.height(), text_height), Qt::AlignCenter,
                         to_qstring(chart.value_title));
        painter.restore();
    }
    if (!chart.secondary_title.empty()) {
        painter.save();
        painter.translate(size.width() - 10, plot.center().y());
        painter.rotate(90);
        painter.drawText(QRectF(-plot.height() / 2, -text_height / 2, plot.height(), text_height), Qt::AlignCenter,
                         to_qstring(chart.secondary_title));
        painter.restore();
    }
    // The legend names the series when they have names.
    double x = plot.right() - 8;
    // Laid out from the right edge leftwards, so the last series goes first and the reading order
    // comes out right. Each entry takes its text, a swatch 12 wide with a gap of 4, and 12 more
    // before the next one. Testing before decrementing lets the unsigned counter stop at 0 and
    // copes with no series.
    for (std::size_t k = chart.series.size(); k-- > 0;) {
        const QString label = to_qstring(chart.series[k].label);
        if (label.isEmpty())
            continue;
        const double w = metrics.horizontalAdvance(label);
        x -= w;
        painter.setPen(Qt::black);
        painter.drawText(QPointF(x, plot.top() + 4 + metrics.ascent()), label);
        x -= 16;
        const QColor colour(k == 0 ? chart_bar_colour() : chart_line_colour());
        painter.fillRect(QRectF(x, plot.top() + 4 + metrics.ascent() / 2.0 - 3, 12, 6), colour);
        x -= 12;
    }
    painter.restore();
}

QImage chart_image(const ChartModel& chart, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    chart_draw(painter, chart, size);
    // The painter must let go of the image before it is returned.
    painter.end();
    return image;
}

} // namespace qv
