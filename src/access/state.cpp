// The accessibility commands' program-wide state.
#include "access/state.h"

#include "platform/state_registry.h"

namespace qv {

AccessState accessibility;

namespace {
const bool state_registered = register_state_reset([] { accessibility = AccessState{}; });
} // namespace

} // namespace qv
