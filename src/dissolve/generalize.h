// "&Generalize Edges/Lines": every edge of the active map simplified once
// (its end points stay), saved as a BNA file of lines (line maps only) or
// as a new map file set with the same areas, rings, nodes and edge lists.
// The front end, the executor and the GENERALIZE section.
#pragma once

#include "project/logwriter.h"

namespace qv {

void MainCreaGene_Go();
void Generalize_set();
void Generalize_effe();
LogSection generalize_dump();
void generalize_load();

} // namespace qv
