#include "flowstats/state.h"

#include "platform/state_registry.h"

namespace qv {

FlowstatsState flowstats;

namespace {
const bool registered = register_state_reset([] { flowstats = FlowstatsState{}; });
} // namespace

} // namespace qv
