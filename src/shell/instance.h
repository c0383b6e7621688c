// One running copy of the program at a time: the first copy holds a lock
// that the system releases when the process ends, however it ends.
#pragma once

#include <string>

namespace qv {

// The lock lies in a folder only its user can write: the user's runtime
// folder ($XDG_RUNTIME_DIR), or else "quorvan-<uid>" in the system's
// temporary folder ($TMPDIR or /tmp), made for the user alone. What another
// user made at those names is never used, never followed as a link.
struct InstanceLock {
    enum Outcome { claimed, another_copy, unguarded };
    Outcome outcome = unguarded;
    int fd = -1;     // held while claimed
    std::string why; // when unguarded: why no lock can be kept
};
// Names the folder the lock lies in as $XDG_RUNTIME_DIR where that names
// no folder of the user's own, so that the libraries take it too instead of
// warning and making a folder of theirs in the temporary folder.
void runtime_folder_settle();
// Takes the lock as above, without holding it for the process.
InstanceLock instance_lock_take();
// Takes the program's lock once a process; false when another copy of the
// user holds it. Where no lock of the user's own can be kept, the program
// runs, and says why on standard error.
bool instance_claim();

} // namespace qv
