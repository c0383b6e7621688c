/*
 * Holds the flow commands' shared state and registers a reset to its defaults.
 */
#include "flowstats/state.h"

#include "platform/state_registry.h"

namespace qv {

FlowstatsState flowstats;

namespace state_detail {
namespace {
const bool registered = register_state_reset([] { flowstats = FlowstatsState{}; });
} // namespace
} // namespace state_detail

} // namespace qv
