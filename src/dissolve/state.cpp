// The one instance of the dissolve state and its reset.
#include "dissolve/state.h"

#include "platform/state_registry.h"

namespace qv {

DissolveState dissolve;

namespace state_detail {
namespace {
const bool dissolve_reset = register_state_reset([] { dissolve = DissolveState{}; });
} // namespace
} // namespace state_detail

} // namespace qv
