// Trip-end ranking: for every flow of the flow file, the distance of its
// actual trip end, its rank among the eligible alternatives ordered by the
// distance table's sort index, and the distance and label of the closest
// eligible alternative, written as four fields of the flow file itself. It
// runs through the model command family; its keys are the model section's.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The menu front end: the flow file's label fields, then the model family.
void MainAnalTrip_Go();
// The executor, between the model section's head and its end.
void triprank_effe();

} // namespace qv
