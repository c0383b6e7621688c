// Registry of the subsystems' state resets.
#include "platform/state_registry.h"

#include <vector>

namespace qv {

namespace {
std::vector<StateReset>& resets()
{
    static std::vector<StateReset> list;
    return list;
}
} // namespace

bool register_state_reset(StateReset reset)
{
    resets().push_back(reset);
    return true;
}

void reset_program_state()
{
    for (StateReset reset : resets())
        reset();
}

} // namespace qv
