// The scalebar figure.
#include "mapview/scalebar.h"

#include "mapview/legend.h"

#include <QPainter>

#include <cmath>

namespace qv {

void scalebar_draw(QImage& picture, int s, std::int32_t& left, float& unit)
{
    picture.fill(Qt::white);
    // A bar wider than the picture gives a negative left edge: width 200 with s = 50 gives -25.
    left = static_cast<std::int32_t>(std::nearbyint((picture.width() - 5.0 * s) / 2));
    unit = static_cast<float>(picture.height()) / 30;
    const float u = unit;
    QPainter painter(&picture);
    smooth_painter(painter);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    const auto line = [&](int x0, float y0, int x1, float y1) { painter.drawLine(QPointF(x0, y0), QPointF(x1, y1)); };
    const int l = left;
    // The bar as a box: its four sides.
    line(l, 5 * u, l + 5 * s, 5 * u);
    line(l, 13 * u, l + 5 * s, 13 * u);
    line(l, 5 * u, l, 25 * u);
    // The inner ticks end at 16 units, just below the box, while the two end lines run down to 25.
    for (int i = 1; i <= 4; ++i)
        line(l + i * s, 5 * u, l + i * s, 16 * u);
    // Only the first, third and fifth segments get the middle line, which makes the segments
    // alternate.
    for (int j = 0; j <= 4; j += 2)
        line(l + j * s, 9 * u, l + (j + 1) * s, 9 * u);
    line(l + 5 * s, 5 * u, l + 5 * s, 25 * u);
}

std::string scalebar_unit_normalise(std::int32_t& length, std::string& unit)
{
    const auto step = [&](double divisor, const char* larger) {
        length = static_cast<std::int32_t>(std::nearbyint(length / divisor));
        unit = larger;
    };
    // For each unit the largest threshold comes first, since a smaller one would catch the long
    // lengths too. Just one step is taken: 999 mm becomes 100 cm and not 1 m. Other units pass
    // unchanged.
    if (unit == "m" && length >= 1000)
        step(1000, "km");
    else if (unit == "cm" && length >= 100000)
        step(100000, "km");
    else if (unit == "cm" && length >= 100)
        step(100, "m");
    else if (unit == "mm" && length >= 1000000)
        step(1000000, "km");
    else if (unit == "mm" && length >= 1000)
        step(1000, "m");
    else if (unit == "mm" && length >= 10)
        step(10, "cm");
    return std::to_string(length) + " " + unit;
}

} // namespace qv
