// A small chart drawn with QPainter on a picture: 40-odd rows along the
// category axis, value axes with their divisions and titles, the first
// series as bars and the second as a line. The chart windows show its
// picture; Print and Save capture it.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <string>
#include <vector>

class QPainter;

namespace qv {

struct ChartSeries {
    std::string label;
    std::vector<double> values; // one per row
};

struct ChartModel {
    std::string title;
    std::string category_title;
    std::string value_title;
    std::string secondary_title; // the value axis on the right, "" none
    double minimum = 0;
    double maximum = 1;
    int major_divisions = 4;
    int minor_divisions = 2;
    int rows = 40;
    // Above 0: the rows are classes of this width from category_start, and
    // the category axis is marked with their bounds rather than with row
    // numbers; with category_exponential the classes are of the logarithm,
    // and the bounds are marked as the values whose logarithm they are.
    double category_width = 0;
    double category_start = 0;
    bool category_exponential = false;
    // The first is drawn as bars, the second (when there is one) as a line.
    std::vector<ChartSeries> series;
};

// Where the plot lies in a picture of `size`.
QRectF chart_plot_area(const ChartModel& chart, QSize size);
// The point of `value` in the middle of row `row` (from 1).
QPointF chart_position(const ChartModel& chart, QSize size, int row, double value);
void chart_draw(QPainter& painter, const ChartModel& chart, QSize size);
QImage chart_image(const ChartModel& chart, QSize size);

// The colours of the two series, for tests and legends.
QRgb chart_bar_colour();
QRgb chart_line_colour();

} // namespace qv
