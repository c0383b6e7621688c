// The regular tile generator: triangles, squares, hexagons or bricks of one
// edge length over the current view, each tile written as one closed BNA
// polygon record to the tile file. The grid is anchored at the view's
// lower-left corner; the last column and row overhang the right and top
// edges. Hexagon positions of even rows wholly right of the view and
// triangles wholly outside it are not written.
#pragma once

#include "mapfiles/state.h"

#include <cstdint>
#include <string>

namespace qv {

namespace tile_type_code {
inline constexpr std::int16_t triangle = 0;
inline constexpr std::int16_t square = 1;
inline constexpr std::int16_t hexagon = 2;
inline constexpr std::int16_t brick = 3;
} // namespace tile_type_code

// A run over a view whose estimate reaches this many tiles is refused.
inline constexpr double tile_estimate_limit = 1e8;

// The number of tiles a run is expected to write over `view`: the progress
// total, and the size check before anything is written.
double regular_estimate(std::int16_t tile_type, float side_length, const WorkExtent& view);

// A coordinate as the tile file holds it: rounded to single precision, up to
// seven significant digits, "." whatever the locale, no zero before the
// point (".25"), exponent form from ten million on ("1.5E+07").
std::string tile_number_text(double value);

// Writes the tiles of tessellation_params over workspace.view_extent to the
// open text file `tile_file_number`; raises tile_count (10000 on entry) by
// one per tile and labels each tile with the raised count. Sets work_extent
// to the view grown over the points written. Tests abort_flag after every
// column and then returns with the records written so far.
void regulartess(int tile_file_number, std::int32_t& tile_count);

} // namespace qv
