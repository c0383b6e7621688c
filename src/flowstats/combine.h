// Combine Flows: the active flow file and the active flow table side by
// side in one new dBASE table of LABEL1, LABEL2, SCORE1 (flow file) and
// SCORE2 (flow table, rounded), one record per pair with a positive value
// in either. Refused when the flow file holds nothing or the totals differ
// by more than a tenth. Its log section is COMBINE FLOWS.
#pragma once

#include "project/logwriter.h"

namespace qv {

void CreaFlowComb_Go();
// The save dialog, then the executor.
void combineflows_set();
void combineflows_effe();
[[nodiscard]] LogSection combineflows_dump();
void combineflows_load();

} // namespace qv
