// The local grid frame over work_extent and area_rec.
#include "mapfiles/gridframe.h"

#include "mapfiles/state.h"
#include "platform/run_error.h"
#include "shell/state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace qv {

namespace gridframe_detail {
namespace {

std::int16_t grid_value(double value)
{
    const double rounded = std::nearbyint(value); // halves to even
    // The negated test also catches NaN, which fails both comparisons, so neither it nor an
    // out-of-range value reaches the cast. 32767.4 rounds to 32767 and passes; 32767.5 rounds to
    // 32768 and does not.
    if (!(rounded >= std::numeric_limits<std::int16_t>::min() && rounded <= std::numeric_limits<std::int16_t>::max())) {
        shell.abort_flag = -1;
        return grid_unmapped;
    }
    return static_cast<std::int16_t>(rounded);
}

// The larger magnitude of the two bounds sets the scale, so that an area
// from a large negative minimum to a maximum near 0 still fits a Long.
std::int32_t coord_fix(float value, float low, float high)
{
    const double magnitude = std::max(std::fabs(static_cast<double>(low)), std::fabs(static_cast<double>(high)));
    // Adding 1 keeps the logarithm defined for a box at 0. With a magnitude of 500000, e is 5 and
    // the factor 10: 123456.78 becomes the text 123456.8 and then 1234568. Values within the
    // bounds stay below 10^7.
    const double e = std::floor(std::log10(magnitude + 1));
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
    // Our own "%.7g" text read back: a rounding to seven digits, no reading.
    const double fixed = std::nearbyint(std::strtod(text, nullptr) * std::pow(10.0, 6 - e));
    if (!(std::fabs(fixed) <= 2147483647.0))
        raise_error(err::overflow, "Overflow: the coordinate " + std::string(text) + " does not fit the fixed grid");
    return static_cast<std::int32_t>(fixed);
}

} // namespace
} // namespace gridframe_detail

void local_minmax(float x, float y)
{
    WorkExtent& e = mapfiles.work_extent;
    if (x < e.xmin)
        e.xmin = x;
    if (x > e.xmax)
        e.xmax = x;
    if (y < e.ymin)
        e.ymin = y;
    if (y > e.ymax)
        e.ymax = y;
}

void local_parameters_strech()
{
    const AreaRecord& area = mapfiles.area_rec;
    // The box fields change meaning here: xmin and ymin hold the offsets, xmax and ymax the cell
    // sizes. For x from 100 to 740 they hold -100 and 0.02, so x = 420 maps to 320 / 0.02 = column
    // 16000.
    mapfiles.work_extent = {-area.xmin, area.ymax, (area.xmax - area.xmin) / grid_cells,
                            (area.ymax - area.ymin) / grid_cells};
}

void local_parameters_square()
{
    const AreaRecord& area = mapfiles.area_rec;
    const float w = area.xmax - area.xmin;
    const float h = area.ymax - area.ymin;
    const float cell = (w > h ? w : h) / grid_cells;
    mapfiles.work_extent = {-area.xmin, area.ymax, cell, cell};
}

std::int16_t local_grid_x(float x)
{
    const WorkExtent& frame = mapfiles.work_extent;
    // xmin already holds the negated left bound, hence the addition. Widening to double first
    // avoids rounding the sum to a float.
    return gridframe_detail::grid_value((static_cast<double>(x) + frame.xmin) / frame.xmax);
}

std::int16_t local_grid_y(float y)
{
    const WorkExtent& frame = mapfiles.work_extent;
    return gridframe_detail::grid_value((static_cast<double>(frame.ymin) - y) / frame.ymax);
}

std::int32_t coord_fix_x(float x)
{
    return gridframe_detail::coord_fix(x, mapfiles.area_rec.xmin, mapfiles.area_rec.xmax);
}

std::int32_t coord_fix_y(float y)
{
    return gridframe_detail::coord_fix(y, mapfiles.area_rec.ymin, mapfiles.area_rec.ymax);
}

bool grid_points_adjacent(std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2)
{
    // The difference is taken in 64 bits because two Longs of opposite sign can lie further apart
    // than a Long holds.
    const auto step = [](std::int32_t a, std::int32_t b) { return std::llabs(static_cast<long long>(b) - a) <= 1; };
    return (x1 == x2 && step(y1, y2)) || (y1 == y2 && step(x1, x2));
}

bool linecross_calc(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float& x, float& y)
{
    const bool vertical1 = x1 == x2;
    const bool vertical2 = x3 == x4;
    // The 0 only avoids dividing by zero; the slope and intercept of a vertical line are not used
    // below.
    const float m1 = vertical1 ? 0.0f : (y1 - y2) / (x1 - x2);
    const float b1 = y1 - m1 * x1;
    const float m2 = vertical2 ? 0.0f : (y3 - y4) / (x3 - x4);
    const float b2 = y3 - m2 * x3;
    if ((vertical1 && vertical2) || (!vertical1 && !vertical2 && m1 == m2))
        return false;
    if (vertical1) {
        x = x1;
        y = m2 * x1 + b2;
    } else if (vertical2) {
        x = x3;
        y = m1 * x3 + b1;
    } else {
        // Setting m1 * x + b1 equal to m2 * x + b2 gives x. For y = x and y = 4 - x that is (4 -
        // 0) / (1 + 1) = 2, and y is 2.
        x = (b2 - b1) / (m1 - m2);
        y = m1 * x + b1;
    }
    return true;
}

} // namespace qv
