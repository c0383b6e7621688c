// One writer a table at a time: a run that will write a table holds its
// lock from the read its results rest on until its commit ends, so that a
// second run reads what the first put in place, never what it replaced.
#pragma once

#include "platform/hook.h"

#include <chrono>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace qv {

// The lock of the table at `path` (its name on disk): an open file
// description lock (F_OFD_SETLK) on ".~<STEM>.lock" beside it, its name
// without the extension in capitals, so that a table and its backup are
// one lock. The lock is of the name in its folder, not of the file, so that
// it holds the file a commit puts at that name as well as the one it
// replaces. Another run that holds it is waited for until `wait` has passed,
// then the table is refused, naming it; a lock in another process of this
// program and in this one conflict alike. A folder where no lock can be made
// (one this user may not write, a file system without locks) counts as
// locked: its commit finds what it may do there. The lock file goes with the
// lock where its folder lets it.
// Told at each look while a run waits for a table another run holds
// (`waiting` true, the table's path), and once more when that wait ends
// (`waiting` false); false from a look ends the wait as if it had run out.
// The shell fills it: at the window the window works meanwhile and an Abort
// ends the wait; a run with no window waits as it always did.
using LockWaitStep = bool (*)(const std::string& table, bool waiting);
extern constinit Hook<LockWaitStep> table_lock_wait_hook;

class TableLock {
public:
    explicit TableLock(const std::string& path, std::chrono::milliseconds wait = table_lock_wait());
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    // How long a run waits for another that holds a table: a model's run
    // may take minutes, so the wait is long; QUORVAN_LOCK_WAIT gives
    // another number of seconds, for tests.
    static std::chrono::milliseconds table_lock_wait();
    // The lock file's name beside the table at `path`.
    static std::string lock_path(const std::string& path);
    const std::string& path() const { return lock_; }

    // Whether `name` is that of a table's lock file.
    static bool lock_name(const std::string& name);
    // The name in its folder of the lock of the table named `name`.
    static std::string lock_name_of(std::string_view name);
    // Removes the lock file at `lock` that no run holds (a killed run's);
    // one that is held, or is no plain file, stays. Never an error.
    static void clear_stale(const std::string& lock);

private:
    std::string lock_;
    int fd_ = -1;
    // The lock file held, as it was when taken.
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

} // namespace qv
