// The accessibility commands' program-wide state.
#include "access/state.h"

#include "platform/state_registry.h"

namespace qv {

AccessState accessibility;

namespace state_detail {
namespace {
const bool state_registered = register_state_reset([] { accessibility = AccessState{}; });
} // namespace
} // namespace state_detail

} // namespace qv
