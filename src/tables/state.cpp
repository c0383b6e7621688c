// The table services' program-wide state.
#include "tables/state.h"

#include "platform/state_registry.h"

namespace qv {

TablesState tables;

namespace {
const bool registered = register_state_reset([] { tables = TablesState{}; });
}

} // namespace qv
