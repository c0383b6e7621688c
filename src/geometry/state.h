// Program-wide state of the geometric tools: the option of the running
// geometric command. The longest distance's reference kind is the shared
// file_kind_code of mapfiles ("Grv" or "Mbr").
//
// Who moves what:
//   geom_option   qrvCircIN's option buttons and InCirc_load (trial points);
//                 CreaPIP_Go (0 / 1 gravity points from origins / destinations)
//                 CreaFoot_Go (0..7 its item), SAVE MBR section (0 / 1)
//   footprint_aggregation_field, footprint_weight_field
//                 the field dialog and the GRAVITY POINTS, MINIMUM BOUNDING
//                 CIRCLE and CREATE HULL sections
//   maximum_distance  QuorGeneral's OK and the GENERALIZE section
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct GeometryState {
    std::int16_t geom_option = 0;
    std::string footprint_aggregation_field; // at most 10 characters
    std::string footprint_weight_field;      // a field, "[Count]" or blank
    float maximum_distance = 0;              // generalisation tolerance, map units
    std::string catchment_profile_unit;      // "[Unknown]" when none was chosen
};
extern GeometryState geometry;

} // namespace qv
