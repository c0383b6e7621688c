// The table services' program-wide state.
#include "tables/state.h"

#include "platform/state_registry.h"

namespace qv {

TablesState tables;

namespace state_detail {
namespace {
const bool registered = register_state_reset([] { tables = TablesState{}; });
} // namespace
} // namespace state_detail

} // namespace qv
