// The spatial footprints of the Create menu ("&Spatial Footprints") and the
// weighed gravity points: the menu front end, the executor shared by the
// commands of the field dialog, the gravity points, the minimum bounding
// circles and hulls of groups of locations or polygons, and the minimum
// bounding rectangles of a polygon map, each with its log section.
#pragma once

#include "project/logwriter.h"

#include <string>

namespace qv {

// Item `index` (0..7) of the CreaFoot menu array.
void CreaFoot_Go(int index);
// The caption of CreaFoot(index), as the menu shows it.
std::string creafoot_caption(int index);

// Runs the command of current_command on its input table.
void quorwfld_effe();
void gravpoints_effe();
void CreaMBC_effe();
void CreaMBR_effe();

LogSection gravpoints_dump();
LogSection CreaMBC_dump();
LogSection CreaMBR_dump();
void gravpoints_load();
void CreaMBC_load();
void CreaMBR_load();

} // namespace qv
