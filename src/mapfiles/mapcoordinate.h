// The range of a map's coordinates, shared by every reader of them.
#pragma once

namespace qv {

// The coordinates a map holds: every area and every distance between two of
// its points then fits a Single and a distance table. A value beyond them
// (or no number) is damage, refused as it is read, before any geometry.
inline constexpr double map_coordinate_limit = 1E+18;
inline constexpr const char* beyond_map_coordinates = "beyond the coordinates a map holds (1E+18)";
inline bool map_coordinate(double value)
{
    return value >= -map_coordinate_limit && value <= map_coordinate_limit;
}

} // namespace qv
