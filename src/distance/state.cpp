// The distance tables' program-wide state.
#include "distance/state.h"

#include "platform/state_registry.h"

namespace qv {

DistanceState distance;

Hook<AddDistTable> add_dist_table_hook("Add Distance Matrix", [](const std::string&) {});

namespace {
const bool registered = register_state_reset([] { distance = DistanceState{}; });
} // namespace

} // namespace qv
