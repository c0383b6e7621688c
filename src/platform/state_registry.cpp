// Registry of the subsystems' state resets.
#include "platform/state_registry.h"

#include <vector>

namespace qv {

namespace state_registry_detail {
namespace {
std::vector<StateReset>& resets()
{
    static std::vector<StateReset> list;
    return list;
}
} // namespace
} // namespace state_registry_detail

bool register_state_reset(StateReset reset)
{
    state_registry_detail::resets().push_back(reset);
    return true;
}

void reset_program_state()
{
    for (StateReset reset : state_registry_detail::resets())
        reset();
}

} // namespace qv
