// The spherical projection of longitude/latitude onto the plane (Lambert's
// azimuthal equal-area, forward) and its distortion estimate, with the
// planar units the projection can produce and the Earth's radius in each.
// Angles are radians; the projected coordinates are singles, as every
// coordinate of a map file.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

// Degrees to radians, by the constant every stored projection used.
inline constexpr double degrees_per_radian = 57.2958;

struct MapUnit {
    std::int16_t code; // map_unit_names position
    const char* name;  // as logs and messages write it
    double radius;     // the Earth's radius, 2E7 / pi meters, in this unit
    const char* mif_cell;
};

// The 13 planar units, in code order (earth coordinates, code 2, is none).
extern const std::array<MapUnit, 13> map_unit_table;
// The row of a unit code; nullptr for earth coordinates and unknown codes.
const MapUnit* map_unit_of(std::int16_t code);

// Projects one point about the centre with radius R. False, leaving x and y
// alone, for a point opposite the centre, which has no image.
bool reproject(double latitude, double longitude, double centre_latitude, double centre_longitude, double radius,
               float& x, float& y);
// The central angle of two points on the sphere (longitude first), in [0, pi].
double great_circle_angle(double longitude1, double latitude1, double longitude2, double latitude2);
// The length error of the projected segment on the unit sphere; false for
// an end opposite the centre.
bool compute_err(double latitude1, double longitude1, double latitude2, double longitude2, double centre_latitude,
                 double centre_longitude, double& error);

} // namespace qv
