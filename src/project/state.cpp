// The command log's and batch runner's program-wide state.
#include "project/state.h"

#include "platform/state_registry.h"

namespace qv {

ProjectState project;

namespace project_state_detail {
namespace {
const bool registered = register_state_reset([] { project = ProjectState{}; });
} // namespace
} // namespace project_state_detail

} // namespace qv
