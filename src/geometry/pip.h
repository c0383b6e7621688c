// Point-in-polygon matching on the active area map: for every point, the
// first selected area in record order (and within it the first part) whose
// outline holds it. A part is an outer ring with the islands that follow it
// in the ring list, combined by the even-odd rule, so a lake is outside and
// an island in the lake inside again. The test is exact in map coordinates,
// with the border rule of mapfiles/region.h: west and north borders belong
// to an area, east and south ones do not; a point on a shared side belongs
// to exactly one of the two areas.
//
// The caller opens nothing: PIP_proc opens map_file_path (left open) and
// walks "RC data" in the order of the index the caller chose (Iorder, so
// that the k-th "P" row is area record k).
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

struct PipSelection {
    // Selection by location: subset_or_expand Or the first subset type flag
    // of the selection command; with the pick-a-point mode (map_tool_state
    // 3) an area that holds a point is then marked selected, and the rest of
    // that part's points are not tested.
    bool marks_new = false;
};

// Arrays from 1 to n (element 0 unused). A point whose match_ring is not 0
// on entry is never tested; a matched point gets the ring-list position of
// its part's outer ring and the area number; the others keep both.
void PIP_proc(std::vector<std::int32_t>& match_ring, std::vector<std::int32_t>& match_area,
              const std::vector<double>& x, const std::vector<double>& y, std::int32_t n, PipSelection selection = {});

} // namespace qv
