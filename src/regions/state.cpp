// The one instance of the regionalisation state and its reset.
#include "regions/state.h"

#include "platform/state_registry.h"

namespace qv {

ZirodeziState zirodezi;

namespace state_detail {
namespace {
const bool zirodezi_state_reset = register_state_reset([] { zirodezi = ZirodeziState{}; });
} // namespace
} // namespace state_detail

} // namespace qv
