// The edges around one area of an open area map: every edge-list entry of
// every ring of the area (island rings too), as an edge number without its
// walking sign, in the order of the rings and their lists.
#pragma once

#include "mapfiles/mapgeometry.h"
#include "mapfiles/records.h"

#include <cstdint>

namespace qv {

template <class Visit> void area_edges(const MapGeometry& geo, const AreaRecord& area, Visit visit)
{
    for (std::int32_t r = area.first_ring; r <= area.last_ring; ++r) {
        const std::int32_t ring = geo.ring_ref(r);
        const auto [first, last] = geo.ring(ring < 0 ? -ring : ring);
        for (std::int32_t k = first; k <= last; ++k) {
            const std::int32_t ref = geo.edge_ref(k);
            visit(ref < 0 ? -ref : ref);
        }
    }
}

} // namespace qv
