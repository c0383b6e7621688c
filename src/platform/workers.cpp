#include "platform/workers.h"

#include "platform/run_error.h"
#include "platform/vectorstate.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

namespace qv {

namespace workers_detail {
namespace {

thread_local bool inside_part = false;

// Marks the thread as working a part for as long as the part runs, also when
// it throws.
class InsidePart {
public:
    InsidePart() { inside_part = true; }
    ~InsidePart() { inside_part = false; }
    InsidePart(const InsidePart&) = delete;
    InsidePart& operator=(const InsidePart&) = delete;
};

// Kept threads besides the caller: one fewer than the cores, so that a job of
// many parts does not start a thread per part.
std::size_t threads_for(long parts)
{
    return std::min(static_cast<std::size_t>(parts - 1), static_cast<std::size_t>(core_count()) - 1);
}

// Parts are claimed from one counter that also carries the number of the
// job: a thread that wakes late for a finished job cannot claim a part of
// the next one.
class Workers {
public:
    // The pool of the process. A forked copy (the kill trials fork) has none
    // of the kept threads, while its locks and wait conditions may still
    // count them (one may be waking late from the last job): the fork waits
    // for the locks, and the copy gets a pool of its own.
    static Workers& pool()
    {
        static Workers* current = [] {
            ::pthread_atfork([] { current->before_fork(); }, [] { current->after_fork(); },
                             [] { current = new Workers; });
            return new Workers;
        }();
        // Kept threads wait on the pool at exit; it is never destroyed.
        return *current;
    }

    bool run(long parts, const std::function<void(long)>& work)
    {
        if (inside_part)
            return false;
        std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
        if (!busy.owns_lock())
            return false;
        const std::size_t helpers = threads_for(parts);
        start(helpers);
        std::uint64_t job = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            job = ++job_;
            helpers_ = helpers;
            work_ = &work;
            parts_ = parts;
            done_.store(0);
            failed_.store(false);
            failure_ = nullptr;
            claims_.store(job << 32);
        }
        wake_.notify_all();
        work_parts(job, &work, parts);
        std::exception_ptr failure;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            finished_.wait(lock, [&] { return done_.load() == parts; });
            work_ = nullptr;
            failure = std::exchange(failure_, nullptr);
        }
        if (failure)
            std::rethrow_exception(failure);
        return true;
    }

private:
    void before_fork()
    {
        busy_.lock();
        mutex_.lock();
    }

    void after_fork()
    {
        mutex_.unlock();
        busy_.unlock();
    }

    void start(std::size_t wanted)
    {
        while (threads_.size() < wanted) {
            threads_.emplace_back([this] { serve(); });
            threads_.back().detach();
        }
    }

    // `work` is read only once a part of `job` is claimed: until that part is
    // done, the job's caller waits and its work stays.
    void work_parts(std::uint64_t job, const std::function<void(long)>* work, long parts)
    {
        for (;;) {
            std::uint64_t claim = claims_.load();
            long part = 0;
            do {
                part = static_cast<long>(claim & 0xFFFFFFFFu);
                if (claim >> 32 != job || part >= parts)
                    return;
            } while (!claims_.compare_exchange_weak(claim, claim + 1));
            // After a failure the remaining parts are claimed and counted
            // but not run: the job is lost, and the caller waits for the count.
            if (!failed_.load()) {
                try {
                    const InsidePart inside;
                    clear_upper_vector_state();
                    (*work)(part);
                } catch (...) {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    if (!failure_)
                        failure_ = std::current_exception();
                    failed_.store(true);
                }
            }
            if (done_.fetch_add(1) + 1 == parts) {
                const std::lock_guard<std::mutex> lock(mutex_);
                finished_.notify_all();
            }
        }
    }

    void serve()
    {
        std::uint64_t seen = 0;
        for (;;) {
            const std::function<void(long)>* work = nullptr;
            long parts = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return job_ != seen && work_ != nullptr; });
                seen = job_;
                // Threads kept from a job of more cores stay out of this one.
                if (helpers_ == 0)
                    continue;
                --helpers_;
                work = work_;
                parts = parts_;
            }
            work_parts(seen, work, parts);
        }
    }

    std::mutex busy_; // one job at a time
    std::mutex mutex_;
    std::condition_variable wake_, finished_;
    std::vector<std::thread> threads_;
    std::uint64_t job_ = 0;
    const std::function<void(long)>* work_ = nullptr;
    long parts_ = 0;
    std::size_t helpers_ = 0; // kept threads the job may still take in
    std::atomic<std::uint64_t> claims_{0};
    std::atomic<long> done_{0};
    std::atomic<bool> failed_{false};
    std::exception_ptr failure_; // the job's first failure, under mutex_
};

void run_job(Workers& workers, long parts, const std::function<void(long)>& work)
{
    if (parts == 1 || !workers.run(parts, work)) {
        for (long part = 0; part < parts; ++part) {
            clear_upper_vector_state();
            work(part);
        }
    }
}

} // namespace
} // namespace workers_detail

long core_count()
{
    if (const char* set = std::getenv("QUORVAN_CORES")) {
        const std::string_view text(set);
        long count = 0;
        // A tuning setting of whole digits, checked whole: no user's number.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
        if (error == std::errc() && end == text.data() + text.size() && count >= 1 && count <= 256)
            return count;
    }
    return static_cast<long>(std::max(1u, std::thread::hardware_concurrency()));
}

void run_parts(long parts, const std::function<void(long)>& work)
{
    if (parts <= 0)
        return;
    try {
        workers_detail::run_job(workers_detail::Workers::pool(), parts, work);
    } catch (const RunError&) {
        throw;
    } catch (const PassesErrorWayOut&) {
        throw;
    } catch (const std::exception& failure) {
        throw run_error_of(failure);
    }
}

} // namespace qv
