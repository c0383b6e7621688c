// One running copy of the program at a time: the first copy holds a lock
// that the system releases when the process ends, however it ends.
#pragma once

#include <string>

namespace qv {

// Takes the program's lock; false when another copy holds it. The lock lies
// in the user's runtime folder ($XDG_RUNTIME_DIR) or else in the system's
// temporary folder.
bool instance_claim();
std::string instance_lock_path();

} // namespace qv
