// Aggregate Flows: the active flow file summed per pair of regions, the
// regions read from an attribute field of the origin and of the destination
// table, written as a flow table of SCORE, LABEL1 and LABEL2. Its log
// section is AGGREGATE FLOWS.
#pragma once

#include "project/logwriter.h"

namespace qv {

void CreaFlowAggr_Go();
// The region-field dialog, the output dialog, then the executor.
void Aggregateflows_set();
void Aggregateflows_effe();
[[nodiscard]] LogSection Aggregateflows_dump();
void Aggregateflows_load();

} // namespace qv
