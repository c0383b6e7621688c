// Threads kept for the life of the program for the parallel passes of the
// numerical kernels: starting threads anew for every pass costs more than
// many of the passes themselves.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace qv {

// Runs work(part) for every part in [0, parts) and returns when all are
// done. The caller works parts too; the other parts go to the kept threads,
// no more of them than the machine has cores. A call made while another is
// running (from another thread, or from inside a part) works its parts in
// order on the calling thread. A kept thread between jobs sleeps until a job
// takes it in: it never spins.
//
// A part that throws ends the job: parts not yet started are skipped, and
// once the running ones are done the first failure is thrown on the calling
// thread, a standard exception turned into the run-time error that stands
// for it (out of memory for a failed allocation).
void run_parts(long parts, const std::function<void(long)>& work);

// Kept threads woken for jobs since the program started. A job wakes only
// the threads it takes in, no more than its parts besides the caller's: the
// rest sleep on.
long kept_threads_woken();

// The machine's cores, at least 1: what a job's parts are counted against.
// QUORVAN_CORES (a whole number from 1 to 256) sets another count; it is
// read at every call, so that one process can run a kernel at several counts.
long core_count();

// Sorts `items` as std::stable_sort does, equal items keeping their order:
// runs sorted on the kept threads, then merged in pairs, round by round.
// The result does not depend on the number of runs.
template <typename T, typename Less> void stable_sort_on_cores(std::vector<T>& items, const Less& less)
{
    constexpr std::size_t least_run = 16384;
    const auto cores = static_cast<std::size_t>(core_count());
    std::size_t runs = std::min(cores, items.size() / least_run);
    if (runs <= 1) {
        std::stable_sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<std::size_t> bounds(runs + 1);
    for (std::size_t r = 0; r <= runs; ++r)
        bounds[r] = items.size() * r / runs;
    run_parts(static_cast<long>(runs), [&](long r) {
        const auto k = static_cast<std::size_t>(r);
        std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(bounds[k]),
                         items.begin() + static_cast<std::ptrdiff_t>(bounds[k + 1]), less);
    });
    std::vector<T> merged(items.size());
    while (runs > 1) {
        // Run 2p and run 2p + 1 become run p; an odd last run is copied.
        const std::size_t pairs = (runs + 1) / 2;
        run_parts(static_cast<long>(pairs), [&](long p) {
            const auto k = static_cast<std::size_t>(p);
            const auto at = [&](std::vector<T>& v, std::size_t r) {
                return v.begin() + static_cast<std::ptrdiff_t>(bounds[std::min(r, runs)]);
            };
            std::merge(at(items, 2 * k), at(items, 2 * k + 1), at(items, 2 * k + 1), at(items, 2 * k + 2),
                       at(merged, 2 * k), less);
        });
        for (std::size_t p = 0; p <= pairs; ++p)
            bounds[p] = bounds[std::min(2 * p, runs)];
        bounds.resize(pairs + 1);
        runs = pairs;
        items.swap(merged);
    }
}

} // namespace qv
