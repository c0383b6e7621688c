// The point-in-polygon tools of the Create menu ("&Point in Polygon
// Analysis"): the front end of its seven items, the polygon label of each
// origin or destination location and the longest distance from a polygon's
// reference point to its boundary, each with its log section. The
// inscribed circle is in incircle.h; the weighed gravity points are the
// footprint commands', which register their front end here.
#pragma once

#include "project/logwriter.h"

#include <string>

namespace qv {

// Item `index` (0..6) of the CreaPIP menu array.
void CreaPIP_Go(int index);
// kind "R" labels the origin file, "C" the destination file.
void PIP_set(const std::string& kind);
void LongDist_set();
void PIP_effe(const std::string& kind);
void LongDist_effe();
LogSection PIP_dump(const std::string& kind);
LogSection LongDist_dump();
void PIP_load(const std::string& kind);
void LongDist_load();

// The caption of CreaPIP(index), as the menu shows it.
std::string creapip_caption(int index);

// The front end of the field dialog of the footprint commands, which the
// gravity-point items 1 and 2 hand on to once geom_option is set; until it
// is registered those items are refused as not available.
using FieldDialogFrontEnd = void (*)();
bool register_quorwfld_set(FieldDialogFrontEnd front_end);

} // namespace qv
