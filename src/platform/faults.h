// Test hooks that stop the program at a chosen point, as a kill -9 would
// there: a test kills a forked copy of itself at such a point and checks
// what is left on disk. Switched off unless a test arms one, or the
// environment of a whole run does: QUORVAN_KILL_AT="<point>:<n>" (point
// "progress", "record_write", "commit_rename", "undo_step" or "sweep") kills the program
// the nth time it reaches that point, "<point>:<n>:stop" stops it there
// (SIGSTOP) until it is continued, so that a test can act meanwhile, and
// "<point>:<n>:stop-then-kill" stops it there and, once continued, kills it
// the next time it reaches the point.
#pragma once

namespace qv {

enum class FaultPoint {
    progress,      // each step a long operation shows
    record_write,  // each record written to a map file set's member, each block to a table
    commit_rename, // before each rename that puts a finished output in place
    undo_step,     // before each step that undoes a commit's rename, and before its journal goes
    sweep,         // the end-of-run sweep, once it knows what it must leave
    count_
};

// The nth time `where` is reached from now on, the process kills itself
// with SIGKILL; 0 switches the point off.
void inject_kill(FaultPoint where, long nth);

namespace fault_detail {
extern long countdown[static_cast<int>(FaultPoint::count_)];
extern bool stops[static_cast<int>(FaultPoint::count_)];
extern bool kills_after_stop[static_cast<int>(FaultPoint::count_)];
void fire(FaultPoint where);
} // namespace fault_detail

// The calls by which a commit and its undo rename, link and remove files,
// and by which a work file is made, which a test makes fail as the system
// would: the nth call from now on (and, with `every`, each one after it)
// fails with `errno_value`; 0 switches it off.
// QUORVAN_FAIL_AT="<call>:<n>:<errno>[:every]" (call "rename", "link",
// "unlink" or "create") arms one in a whole run.
enum class FaultCall { rename, link, unlink, create, count_ };
void inject_failure(FaultCall call, long nth, int errno_value, bool every = false);
int fault_rename(const char* from, const char* to);
// renameat2(2) with `flags` (RENAME_NOREPLACE, RENAME_EXCHANGE), as a rename.
int fault_rename_flags(const char* from, const char* to, unsigned flags);
int fault_link(const char* from, const char* to);
int fault_unlink(const char* path);
// open(2) with O_CREAT | O_EXCL, as a work file is made.
int fault_create(const char* path, int flags, unsigned mode);

inline void fault_reached(FaultPoint where)
{
    long& left = fault_detail::countdown[static_cast<int>(where)];
    if (left > 0 && --left == 0)
        fault_detail::fire(where);
}

} // namespace qv
