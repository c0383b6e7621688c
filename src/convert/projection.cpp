// Lambert's azimuthal equal-area projection on the sphere.
#include "convert/projection.h"

#include "shell/trace.h"

#include <cmath>

namespace qv {

namespace projection_detail {
namespace {

// 1 + cos c for the central angle c of a point from the centre; below this
// the point is taken as opposite the centre (c within about 1e-5 of pi).
constexpr double opposite_limit = 5e-11;

} // namespace
} // namespace projection_detail

// Code 2 has no row, so from there on a row's index is one less than its code: index 2 holds code
// 3. Search by code instead of indexing. A row missing from the 13 would be zero-filled and pass
// for code 0 with a null name.
const std::array<MapUnit, 13> map_unit_table = {{
    {0, "centimeters", 636619770, "cm"},
    {1, "chains", 316461.11, "ch"},
    {3, "feet", 20886475, "ft"},
    {4, "inches", 250637700, "in"},
    {5, "kilometers", 6366.1977, "km"},
    {6, "links", 31646178, "li"},
    {7, "meters", 6366197.7, "m"},
    {8, "miles", 3955.7713, "mi"},
    {9, "millimeters", 6366197700, "mm"},
    {10, "nautical miles", 3437.4718, "nmi"},
    {11, "rods", 1265844.4, "ro"},
    {12, "survey feet", 20886433, "sur"},
    {13, "yards", 6962157.9, "yd"},
}};

// The result points into the static table, so it stays valid for the whole run and is not to be
// freed.
const MapUnit* map_unit_of(std::int16_t code)
{
    for (const MapUnit& unit : map_unit_table) {
        if (unit.code == code)
            return &unit;
    }
    return nullptr;
}

bool reproject(double latitude, double longitude, double centre_latitude, double centre_longitude, double radius,
               float& x, float& y)
{
    const double dl = longitude - centre_longitude;
    const double cos_c =
        std::sin(centre_latitude) * std::sin(latitude) + std::cos(centre_latitude) * std::cos(latitude) * std::cos(dl);
    // Must come before the division below, which would otherwise blow up as 1 + cos c nears 0.
    if (1 + cos_c < projection_detail::opposite_limit)
        return false;
    // The scale is 1 at the centre and grows outwards: 90 degrees away cos c is 0, k is 1.41421,
    // and the point lands 1.41421 radii from the centre. It is rounded to single before use, so
    // keeping it double would shift results slightly.
    const float k = static_cast<float>(std::sqrt(2 / (1 + cos_c)));
    const double kr = static_cast<double>(k) * radius;
    x = static_cast<float>(std::sin(dl) * kr * std::cos(latitude));
    y = static_cast<float>((std::cos(centre_latitude) * std::sin(latitude) -
                            std::sin(centre_latitude) * std::cos(latitude) * std::cos(dl)) *
                           kr);
    return true;
}

double great_circle_angle(double longitude1, double latitude1, double longitude2, double latitude2)
{
    // Turns a position into a point on the unit sphere, in single precision.
    const auto unit = [](double lon, double lat) {
        return std::array<float, 3>{static_cast<float>(std::sin(lon) * std::cos(lat)),
                                    static_cast<float>(std::sin(lat)),
                                    static_cast<float>(std::cos(lon) * std::cos(lat))};
    };
    const auto a = unit(longitude1, latitude1);
    const auto b = unit(longitude2, latitude2);
    double s = 0;
    for (int i = 0; i < 3; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        s += d * d;
    }
    // A quarter of the squared chord is the squared sine of half the angle. For points 90 degrees
    // apart the sum is 2, s is 0.5, both roots are equal, and twice atan2 gives pi / 2.
    s *= 0.25;
    // atan2 keeps antipodes (s = 1) at pi; rounding may carry s past 1.
    return 2 * std::atan2(std::sqrt(s), std::sqrt(std::max(0.0, 1 - s)));
}

bool compute_err(double latitude1, double longitude1, double latitude2, double longitude2, double centre_latitude,
                 double centre_longitude, double& error)
{
    TraceFrame frame("compute_err");
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Radius 1 makes planar lengths comparable with angles in radians. On failure `error` is left
    // as it was.
    if (!reproject(latitude1, longitude1, centre_latitude, centre_longitude, 1, x1, y1) ||
        !reproject(latitude2, longitude2, centre_latitude, centre_longitude, 1, x2, y2))
        return false;
    const double dx = static_cast<double>(x1) - x2;
    const double dy = static_cast<double>(y1) - y2;
    const double d = std::sqrt(dx * dx + dy * dy);
    // Note the argument order: longitude first here, latitude first in reproject. With one end at
    // the centre and the other 90 degrees away, the error is 1.5708 - 1.4142, about 0.1566.
    error = std::fabs(d - great_circle_angle(longitude1, latitude1, longitude2, latitude2));
    return true;
}

} // namespace qv
