// The distance tables' program-wide state.
#include "distance/state.h"

#include "platform/state_registry.h"

namespace qv {

DistanceState distance;

namespace state_detail {
namespace {
const bool registered = register_state_reset([] { distance = DistanceState{}; });
} // namespace
} // namespace state_detail

} // namespace qv
