// Program-wide state of the geometric tools: the option of the running
// geometric command. The longest distance's reference kind is the shared
// file_kind_code of mapfiles ("Grv" or "Mbr").
//
// Who moves what:
//   geom_option   qrvCircIN's option buttons and InCirc_load (trial points);
//                 CreaPIP_Go (0 / 1 gravity points from origins / destinations)
#pragma once

#include <cstdint>

namespace qv {

struct GeometryState {
    std::int16_t geom_option = 0;
};
extern GeometryState geometry;

} // namespace qv
