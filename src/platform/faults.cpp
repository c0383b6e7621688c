// The kill points of the tests.
#include "platform/faults.h"

#include "platform/state_registry.h"

#include <csignal>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace qv {

namespace fault_detail {

long countdown[static_cast<int>(FaultPoint::count_)] = {};

bool stops[static_cast<int>(FaultPoint::count_)] = {};

bool kills_after_stop[static_cast<int>(FaultPoint::count_)] = {};

void fire(FaultPoint where)
{
    const int k = static_cast<int>(where);
    if (stops[k]) {
        stops[k] = false;
        if (kills_after_stop[k])
            countdown[k] = 1;
        ::raise(SIGSTOP);
        return;
    }
    ::kill(::getpid(), SIGKILL);
    std::abort(); // not reached
}

} // namespace fault_detail

namespace faults_detail {
namespace {
const bool registered = register_state_reset([] {
    for (long& left : fault_detail::countdown)
        left = 0;
    for (bool& stop : fault_detail::stops)
        stop = false;
    for (bool& kill : fault_detail::kills_after_stop)
        kill = false;
});

// QUORVAN_KILL_AT of a whole run's environment.
const bool armed = [] {
    const char* text = std::getenv("QUORVAN_KILL_AT");
    if (text == nullptr)
        return false;
    const std::string_view armed(text);
    constexpr std::string_view names[] = {"progress", "record_write", "commit_rename", "sweep"};
    for (int k = 0; k < static_cast<int>(FaultPoint::count_); ++k) {
        if (!armed.starts_with(names[k]) || armed.size() <= names[k].size() || armed[names[k].size()] != ':')
            continue;
        // A test's kill point count: no user's or file's number.
        char* end = nullptr;
        const long nth = std::strtol(text + names[k].size() + 1, &end, 10);
        fault_detail::countdown[k] = nth > 0 ? nth : 0;
        fault_detail::kills_after_stop[k] = std::string_view(end) == ":stop-then-kill";
        fault_detail::stops[k] = std::string_view(end) == ":stop" || fault_detail::kills_after_stop[k];
        return true;
    }
    return false;
}();
} // namespace
} // namespace faults_detail

void inject_kill(FaultPoint where, long nth)
{
    fault_detail::countdown[static_cast<int>(where)] = nth > 0 ? nth : 0;
    fault_detail::stops[static_cast<int>(where)] = false;
    fault_detail::kills_after_stop[static_cast<int>(where)] = false;
}

} // namespace qv
