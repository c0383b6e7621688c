// Threads kept for the life of the program for the parallel passes of the
// numerical kernels: starting threads anew for every pass costs more than
// many of the passes themselves.
#pragma once

#include <functional>

namespace qv {

// Runs work(part) for every part in [0, parts) and returns when all are
// done. The caller works parts too; the other parts go to the kept threads,
// no more of them than the machine has cores. A call made while another is
// running (from another thread, or from inside a part) works its parts in
// order on the calling thread.
//
// A part that throws ends the job: parts not yet started are skipped, and
// once the running ones are done the first failure is thrown on the calling
// thread, a standard exception turned into the run-time error that stands
// for it (out of memory for a failed allocation).
void run_parts(long parts, const std::function<void(long)>& work);

} // namespace qv
