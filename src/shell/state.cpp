// The shell's program-wide state.
#include "shell/state.h"

#include "platform/state_registry.h"

namespace qv {

ShellState shell;

namespace state_detail {
namespace {
const bool state_registered = register_state_reset([] { shell = ShellState{}; });
} // namespace
} // namespace state_detail

} // namespace qv
