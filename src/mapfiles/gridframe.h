// The local grid frame: the one program-wide box `work_extent`, grown point
// by point, and the frame that maps the box of area_rec onto a grid of
// 32000 x 32000 cells of 16-bit columns and rows (row 0 at the box's ymax),
// with the fixed-precision coordinates, grid adjacency and the crossing of
// two lines that the topology, network and tessellation code share.
//
// Calling order: seed work_extent with a first point (xmin = xmax = x,
// ymin = ymax = y), then local_minmax for every further point; or read an
// area record into area_rec, set the frame once (local_parameters_strech or
// _square) and map every vertex and test point of that area. Setting a
// frame overwrites the box and the other way round.
#pragma once

#include <cstdint>

namespace qv {

// The value of a coordinate that cannot be mapped onto the grid.
inline constexpr std::int16_t grid_unmapped = -32000;
inline constexpr float grid_cells = 32000.0f;

// Widens work_extent by one point; a value equal to a bound changes nothing.
void local_minmax(float x, float y);
// The frame of area_rec's box, each axis scaled on its own.
void local_parameters_strech();
// The frame of area_rec's box with one cell size for both axes: the longer
// axis spans 0..32000, shapes keep their proportions.
void local_parameters_square();
// Grid column and row, rounded half to even; grid_unmapped with abort_flag
// -1 when the value is no number or lies outside -32768..32767 (also for a
// box of no width or height). Nothing is shown.
std::int16_t local_grid_x(float x);
std::int16_t local_grid_y(float y);
// x (or y) to seven significant digits on the scale of area_rec's larger
// bound magnitude, as an exact integer; run-time error 6 beyond the Long
// range.
std::int32_t coord_fix_x(float x);
std::int32_t coord_fix_y(float y);
// Equal points and horizontal or vertical neighbours; not diagonal ones.
bool grid_points_adjacent(std::int32_t x1, std::int32_t x2, std::int32_t y1, std::int32_t y2);
// The crossing of the infinite lines through 1-2 and 3-4, in Single
// arithmetic; false (x, y untouched) for parallel lines and two verticals.
bool linecross_calc(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, float& x, float& y);

} // namespace qv
