/*
 * Builds a Qt chart of class values on a fixed 0 to 100 scale, as bars or as a line, and can read
 * the plotted values back from the finished view. Both directions depend on the chart holding a
 * single series whose points stand in class order.
 */
#include "access/profilechart_window.h"

#include "platform/codepage.h"

#include <QtCharts/QCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

namespace qv {

QChartView* profile_chart(QWidget* parent, const char* name, ProfileStyle style, const std::vector<double>& values,
                          const std::string& title, const std::string& class_axis, const std::string& value_axis)
{
    auto* chart = new QChart;
    chart->setTitle(to_qstring(title));
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));

    // Class k sits at x = k - 1; every fifth class is labelled.
    auto* classes = new QCategoryAxis;
    // Half a class of room on each side keeps the outer bars whole: 10 values span -0.5 to 9.5.
    classes->setRange(-0.5, static_cast<double>(values.size()) - 0.5);
    // Puts each label at its class position; by default it would sit in the middle of the interval
    // between labels.
    classes->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    classes->append("1", 0);
    // Twelve values give the labels 1, 5 and 10 at x = 0, 4 and 9.
    for (std::size_t k = 5; k <= values.size(); k += 5)
        classes->append(QString::number(k), static_cast<double>(k) - 1);
    classes->setTitleText(to_qstring(class_axis));
    auto* scale = new QValueAxis;
    scale->setRange(0, 100);
    // Six ticks over 0 to 100 fall on every 20, so the whole-number labels are exact.
    scale->setTickCount(6);
    scale->setLabelFormat("%d");
    scale->setTitleText(to_qstring(value_axis));
    // Axes and series must both belong to the chart before attachAxis can join them.
    chart->addAxis(classes, Qt::AlignBottom);
    chart->addAxis(scale, Qt::AlignLeft);

    if (style == ProfileStyle::bars) {
        // Bars are placed by their index from 0, which matches the x values given to the line
        // below.
        auto* set = new QBarSet(to_qstring(value_axis));
        for (double v : values)
            *set << v;
        auto* series = new QBarSeries;
        series->setBarWidth(0.9);
        series->append(set);
        chart->addSeries(series);
        series->attachAxis(classes);
        series->attachAxis(scale);
    } else {
        auto* series = new QLineSeries;
        for (std::size_t k = 0; k < values.size(); ++k)
            series->append(static_cast<double>(k), values[k]);
        chart->addSeries(series);
        series->attachAxis(classes);
        series->attachAxis(scale);
    }
    // The view takes ownership of the chart, and the chart owns its axes and series; the view
    // itself belongs to `parent`.
    auto* view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(420, 240);
    return view;
}

// Reads the first series only, returning a bar's height or a point's y in class order. A null view
// or a chart without series gives an empty vector.
std::vector<double> profile_chart_values(const QChartView* view)
{
    std::vector<double> values;
    if (!view || view->chart()->series().isEmpty())
        return values;
    QAbstractSeries* series = view->chart()->series().front();
    if (auto* bars = qobject_cast<QBarSeries*>(series)) {
        if (bars->count() > 0) {
            const QBarSet* set = bars->barSets().front();
            for (int k = 0; k < set->count(); ++k)
                values.push_back(set->at(k));
        }
    } else if (auto* line = qobject_cast<QLineSeries*>(series)) {
        for (const QPointF& p : line->points())
            values.push_back(p.y());
    }
    return values;
}

} // namespace qv
