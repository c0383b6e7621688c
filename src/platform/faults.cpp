// The kill points of the tests.
#include "platform/faults.h"

#include "platform/state_registry.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <fcntl.h>
#include <unistd.h>

namespace qv {

namespace fault_detail {

// Counts arrivals at kill points and calls of the file wrappers, and on the chosen one stops or
// kills the process, or returns -1 with a set errno. fault_reached in the header lowers a point's
// count and calls fire when it gets to 0; the wrappers ask fails, which keeps counts of its own.
// Tests arm both through inject_kill and inject_failure, a whole run through two environment
// variables read once as the program's statics are set up. The arrays are zero before those
// initialisers run, so what they arm stays.
long countdown[static_cast<int>(FaultPoint::count_)] = {};

bool stops[static_cast<int>(FaultPoint::count_)] = {};

bool kills_after_stop[static_cast<int>(FaultPoint::count_)] = {};

void fire(FaultPoint where)
{
    const int k = static_cast<int>(where);
    if (stops[k]) {
        // Both flags are settled before the signal, as the process halts inside raise. With
        // "sweep:2:stop-then-kill" the second arrival stops here, the count goes back to 1, and
        // the third arrival finds no stop set and kills.
        stops[k] = false;
        if (kills_after_stop[k])
            countdown[k] = 1;
        ::raise(SIGSTOP);
        // Once continued, the process goes on from the point; after a plain stop the count stays 0
        // and the point is off.
        return;
    }
    ::kill(::getpid(), SIGKILL);
    std::abort(); // not reached
}

} // namespace fault_detail

namespace faults_detail {
namespace {

constexpr int calls = static_cast<int>(FaultCall::count_);
long call_countdown[calls] = {};
int call_errno[calls] = {};
bool call_every[calls] = {};

// Whether this call of `call` is one a test makes fail; errno is then set.
bool fails(FaultCall call)
{
    const int k = static_cast<int>(call);
    long& left = call_countdown[k];
    // A count of 2 lets the first call through (1 left) and fails the second (0 left); a count
    // already at 0 is not lowered further.
    if (left <= 0 || --left > 0)
        return false;
    // Back to 1, so that the next call brings it to 0 and fails as well.
    if (call_every[k])
        left = 1;
    errno = call_errno[k];
    return true;
}

// The callback clears counts and flags alike but does not read the environment again, so a point
// armed from there is off after a reset.
const bool registered = register_state_reset([] {
    for (long& left : fault_detail::countdown)
        left = 0;
    for (bool& stop : fault_detail::stops)
        stop = false;
    for (bool& kill : fault_detail::kills_after_stop)
        kill = false;
    for (int k = 0; k < calls; ++k) {
        call_countdown[k] = 0;
        call_errno[k] = 0;
        call_every[k] = false;
    }
});

// QUORVAN_KILL_AT of a whole run's environment.
const bool armed = [] {
    const char* text = std::getenv("QUORVAN_KILL_AT");
    if (text == nullptr)
        return false;
    const std::string_view armed(text);
    // In the order of FaultPoint, since the index found here is used as the point's number.
    constexpr std::string_view names[] = {"progress", "record_write", "commit_rename", "undo_step", "sweep"};
    for (int k = 0; k < static_cast<int>(FaultPoint::count_); ++k) {
        if (!armed.starts_with(names[k]) || armed.size() <= names[k].size() || armed[names[k].size()] != ':')
            continue;
        // A test's kill point count: no user's or file's number.
        char* end = nullptr;
        // Reads from just after the colon and leaves `end` at what follows the digits; without
        // digits the count is 0 and the point stays off.
        const long nth = std::strtol(text + names[k].size() + 1, &end, 10);
        fault_detail::countdown[k] = nth > 0 ? nth : 0;
        fault_detail::kills_after_stop[k] = std::string_view(end) == ":stop-then-kill";
        fault_detail::stops[k] = std::string_view(end) == ":stop" || fault_detail::kills_after_stop[k];
        return true;
    }
    return false;
}();

// QUORVAN_FAIL_AT of a whole run's environment.
const bool failing = [] {
    const char* text = std::getenv("QUORVAN_FAIL_AT");
    if (text == nullptr)
        return false;
    const std::string_view armed(text);
    // In the order of FaultCall, for the cast below.
    constexpr std::string_view names[] = {"rename", "link", "unlink", "create"};
    for (int k = 0; k < calls; ++k) {
        if (!armed.starts_with(names[k]) || armed.size() <= names[k].size() || armed[names[k].size()] != ':')
            continue;
        char* end = nullptr;
        const long nth = std::strtol(text + names[k].size() + 1, &end, 10);
        // A text without an errno part arms nothing.
        if (*end != ':')
            return false;
        const long value = std::strtol(end + 1, &end, 10);
        // "rename:2:28:every" gives a count of 2 and errno 28, and the second rename and those
        // after it fail.
        inject_failure(static_cast<FaultCall>(k), nth, static_cast<int>(value), std::string_view(end) == ":every");
        return true;
    }
    return false;
}();
} // namespace
} // namespace faults_detail

void inject_failure(FaultCall call, long nth, int errno_value, bool every)
{
    const int k = static_cast<int>(call);
    // A failure needs a positive errno too; without one the call is switched off.
    faults_detail::call_countdown[k] = nth > 0 && errno_value > 0 ? nth : 0;
    faults_detail::call_errno[k] = errno_value;
    faults_detail::call_every[k] = every;
}

int fault_rename(const char* from, const char* to)
{
    return faults_detail::fails(FaultCall::rename) ? -1 : ::rename(from, to);
}

int fault_rename_flags(const char* from, const char* to, unsigned flags)
{
    // Shares its count with fault_rename, so a test's nth rename counts both kinds. A failed call
    // never reaches the system and leaves the files as they were.
    return faults_detail::fails(FaultCall::rename) ? -1 : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

int fault_link(const char* from, const char* to)
{
    return faults_detail::fails(FaultCall::link) ? -1 : ::link(from, to);
}

int fault_unlink(const char* path)
{
    return faults_detail::fails(FaultCall::unlink) ? -1 : ::unlink(path);
}

int fault_create(const char* path, int flags, unsigned mode)
{
    return faults_detail::fails(FaultCall::create) ? -1 : ::open(path, flags, static_cast<mode_t>(mode));
}

void inject_kill(FaultPoint where, long nth)
{
    fault_detail::countdown[static_cast<int>(where)] = nth > 0 ? nth : 0;
    // A stop armed earlier would otherwise take the place of the kill asked for here.
    fault_detail::stops[static_cast<int>(where)] = false;
    fault_detail::kills_after_stop[static_cast<int>(where)] = false;
}

} // namespace qv
