// The one instance of the tessellation state and its reset.
#include "tessellation/state.h"

#include "platform/state_registry.h"

namespace qv {

TessellationState tessellation;

namespace state_detail {
namespace {
const bool tessellation_reset = register_state_reset([] { tessellation = TessellationState{}; });
} // namespace
} // namespace state_detail

} // namespace qv
