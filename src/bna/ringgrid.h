// A ring of the open area map on the local grid of area_rec's frame, for the
// even-odd ring tests of the polygon conversion and of the commands that ask
// which rings of an area hold a point.
#pragma once

#include "mapfiles/mapgeometry.h"
#include "mapfiles/region.h"

#include <cstdint>
#include <vector>

namespace qv {

// The outline of the ring whose .004 entries run from `first` to `last`, in
// walking order and closed with its first point. Points off the grid are
// kept as grid_unmapped and abort_flag is cleared again: the outline is
// tested as far as it goes.
std::vector<GridPoint> ring_outline(const MapGeometry& geo, std::int32_t first, std::int32_t last);

} // namespace qv
