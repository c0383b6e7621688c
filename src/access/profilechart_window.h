// A chart of the profile windows: one value per distance class on a fixed
// vertical scale of 0 to 100, drawn as bars or as a line.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

namespace qv {

class ProfileChart : public QWidget {
public:
    enum class Style { bars, line };
    explicit ProfileChart(Style style, QWidget* parent = nullptr);

    void set_series(std::vector<double> values);
    const std::vector<double>& series() const { return values_; }
    void set_titles(std::string title, std::string x_axis, std::string y_axis);
    const std::string& title() const { return title_; }
    const std::string& y_axis() const { return y_axis_; }

    QSize sizeHint() const override { return {520, 300}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style style_;
    std::vector<double> values_;
    std::string title_, x_axis_, y_axis_;
};

} // namespace qv
