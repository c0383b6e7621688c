// The combination models (types 20 to 25): greedy expansion rounds, each
// from the second on followed by a relocation of the combined set with the
// relocation driver of the type, nested. The result field ranks every
// supply location by the round of its last activation (start locations 0).
#pragma once

namespace qv {

void combination_model();

} // namespace qv
