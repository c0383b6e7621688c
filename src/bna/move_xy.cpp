// The point nudge.
#include "bna/move_xy.h"

#include "bna/bna_format.h"
#include "platform/run_error.h"
#include "shell/trace.h"

#include <cfloat>
#include <cmath>

namespace qv {

namespace move_xy_detail {
namespace {

constexpr double first_keep = 0.999;

float checked(double value)
{
    if (!(std::fabs(value) <= FLT_MAX))
        raise_error(err::overflow);
    return static_cast<float>(value);
}

// Moves one coordinate towards its target f until it prints apart from p.
float visible(float moved, float p, float f)
{
    for (int i = -3; f != p && bnaio::number_text(moved) == bnaio::number_text(p);) {
        ++i;
        if (i > 38)
            raise_error(err::overflow);
        moved = checked(f + (1.0 - std::pow(10.0, i)) * (static_cast<double>(p) - f));
    }
    return moved;
}

} // namespace
} // namespace move_xy_detail

void move_xy(float ax, float ay, float& px, float& py, float bx, float by)
{
    TraceFrame frame("move_xy");
    float fx = px, fy = py;
    bool move_x = true, move_y = true;
    if (bx != ax && by != ay) {
        // The foot of the perpendicular from P on the line through A and B.
        const double dx = static_cast<double>(bx) - ax, dy = static_cast<double>(by) - ay;
        const double along =
            ((static_cast<double>(px) - ax) * dx + (static_cast<double>(py) - ay) * dy) / (dx * dx + dy * dy);
        fx = move_xy_detail::checked(ax + along * dx);
        fy = move_xy_detail::checked(ay + along * dy);
        // A point on the line moves along it towards A, as on the axes.
        if (fx == px && fy == py) {
            fx = ax;
            fy = ay;
        }
    } else if (bx == ax) {
        if (px != ax) {
            fx = ax;
            move_y = false;
        } else {
            fy = ay;
            move_x = false;
        }
    } else {
        if (py != ay) {
            fy = ay;
            move_x = false;
        } else {
            fx = ax;
            move_y = false;
        }
    }
    float nx = px, ny = py;
    if (move_x)
        nx = move_xy_detail::visible(
            move_xy_detail::checked(fx + move_xy_detail::first_keep * (static_cast<double>(px) - fx)), px, fx);
    if (move_y)
        ny = move_xy_detail::visible(
            move_xy_detail::checked(fy + move_xy_detail::first_keep * (static_cast<double>(py) - fy)), py, fy);
    px = nx;
    py = ny;
}

} // namespace qv
