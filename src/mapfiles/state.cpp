// The map file set's program-wide state.
#include "mapfiles/state.h"

#include "mapfiles/rcdata.h"
#include "platform/state_registry.h"

namespace qv {

MapfilesState mapfiles;

namespace {
const bool registered = register_state_reset([] {
    mapfiles = MapfilesState{};
    TB_init();
});
}

} // namespace qv
