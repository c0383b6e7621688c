// What the geometric tools' walks over the active area map share: the map
// opened and read once, and its polygon rows of "RC data" in load order,
// the i-th "P" row standing for area record i, with the progress of each.
#pragma once

#include "mapfiles/longop.h"
#include "mapfiles/mapgeometry.h"
#include "mapfiles/rcdata.h"

#include <cstdint>
#include <string>

namespace qv {

struct ActiveAreaMap {
    MapGeometry geo;
    std::int32_t areas = 0; // records of .001
};

// Opens and reads map_file_path; false when it could not be opened (the
// error is reported and abort_flag set) or when the project has no area
// map, which `refusal` says (a replayed log reaches the executors without
// the menu's checks).
bool active_area_map_open(ActiveAreaMap& map, const std::string& refusal);

// visit(i) with the i-th polygon row current in rc_table, then the
// progress of i of `areas`. The rows come in the order of index Iorder.
template <class Visit> void polygon_rows(std::int32_t areas, Visit visit)
{
    rc_table.set_index(RcIndex::Iorder);
    std::int32_t i = 0;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        if (rc_table.row().RCcode != rc_code::polygon)
            continue;
        visit(++i);
        loader_display::progress(i, areas);
    }
}

} // namespace qv
