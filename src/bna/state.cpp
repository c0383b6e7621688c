// The BNA import's program-wide state.
#include "bna/state.h"

#include "platform/state_registry.h"

namespace qv {

BnaState bna;

namespace {
const bool registered = register_state_reset([] { bna = BnaState{}; });
}

} // namespace qv
