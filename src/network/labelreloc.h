// Label relocation: the label points of the active polygon map's areas
// moved to the selected origins (or destinations) of the same label, written
// into the map's area member; and its LABEL RELOCATE section.
#pragma once

#include "project/logwriter.h"

namespace qv {

void CentReplOrig_Go();
void CentReplDest_Go();
void labelreloc_effe();
LogSection labelreloc_dump();
void labelreloc_load();

} // namespace qv
