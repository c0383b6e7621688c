// The gravity surface: the demand each candidate service location would
// capture from the clients in competition with the present services, over
// two distance tables that share the client file.
#pragma once

#include <vector>

namespace qv {

// The captured demand per candidate from element 1; false after a refusal
// or a stop.
bool gravity_surface(std::vector<double>& captured);
// The executor of "&Gravity Surface".
void gravsurf_effe();

} // namespace qv
