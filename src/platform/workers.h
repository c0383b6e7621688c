// Threads kept for the life of the program for the parallel passes of the
// numerical kernels: starting threads anew for every pass costs more than
// many of the passes themselves.
#pragma once

#include <functional>

namespace qv {

// Runs work(part) for every part in [0, parts) and returns when all are
// done. The caller works parts too; the other parts go to the kept threads.
// A call made while another is running (from another thread, or from
// inside a part) works its parts in order on the calling thread. `work`
// must not throw.
void run_parts(long parts, const std::function<void(long)>& work);

} // namespace qv
