// The map window's program-wide state.
#include "mapview/state.h"

#include "platform/state_registry.h"

namespace qv {

MapviewState mapview;

namespace state_detail {
namespace {
const bool registered = register_state_reset([] { mapview = MapviewState{}; });
} // namespace
} // namespace state_detail

} // namespace qv
