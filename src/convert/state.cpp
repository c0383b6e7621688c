// The file conversions' program-wide state.
#include "convert/state.h"

#include "platform/state_registry.h"

namespace qv {

ConvertState convert;

namespace {
const bool registered = register_state_reset([] { convert = ConvertState{}; });
} // namespace

} // namespace qv
