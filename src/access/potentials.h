// The potential models: every destination (origin constrained) or every
// origin (destination constrained) scored by the decayed values of the
// other side over the whole active distance table.
#pragma once

#include <vector>

namespace qv {

// The scores from element 1; false after a refusal or a stop.
bool potential_scores(std::vector<double>& scores);
// The executor of both potential model commands.
void potmod_effe();

} // namespace qv
