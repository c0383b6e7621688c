// Sum Interaction: the active flow file summed by origin and by destination
// (and its intrazonal flows) over the selected loaded locations, stored as
// new fields of the origin and destination tables. It runs through the
// model command family without a parameter dialog; its log section is
// SUM INTERACTION.
#pragma once

#include "project/logwriter.h"

namespace qv {

void CreaFlowSum_Go();
void summatrix_effe();
// The section's begin line and keys; the executor keeps it open.
[[nodiscard]] LogSection summatrix_dump();
void summatrix_load();

} // namespace qv
