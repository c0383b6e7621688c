// The kill points of the tests.
#include "platform/faults.h"

#include "platform/state_registry.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace qv {

namespace fault_detail {

long countdown[static_cast<int>(FaultPoint::count_)] = {};

void fire()
{
    ::kill(::getpid(), SIGKILL);
    std::abort(); // not reached
}

} // namespace fault_detail

namespace faults_detail {
namespace {
const bool registered = register_state_reset([] {
    for (long& left : fault_detail::countdown)
        left = 0;
});
} // namespace
} // namespace faults_detail

void inject_kill(FaultPoint where, long nth)
{
    fault_detail::countdown[static_cast<int>(where)] = nth > 0 ? nth : 0;
}

} // namespace qv
