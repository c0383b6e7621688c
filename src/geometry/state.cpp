// The one instance of the geometric tools' state and its reset.
#include "geometry/state.h"

#include "platform/state_registry.h"

namespace qv {

GeometryState geometry;

namespace state_detail {
namespace {
const bool geometry_reset = register_state_reset([] { geometry = GeometryState{}; });
} // namespace
} // namespace state_detail

} // namespace qv
