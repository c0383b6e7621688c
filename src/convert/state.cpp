// The file conversions' program-wide state.
#include "convert/state.h"

#include "platform/state_registry.h"

namespace qv {

ConvertState convert;

namespace state_detail {
namespace {
const bool state_registered = register_state_reset([] { convert = ConvertState{}; });
} // namespace
} // namespace state_detail

} // namespace qv
