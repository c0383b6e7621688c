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
#include <memory>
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
//
// Each kept thread sleeps on a wait condition of its own, and a job wakes
// only the threads it takes in: waking every kept thread for a job of few
// parts costs each of them a trip through the scheduler for nothing, and on
// a machine whose cores are taken by others each such trip waits its turn.
class Workers {
public:
    // The pool of the process. A forked copy (the kill trials fork) has none
    // of the kept threads, while its locks and wait conditions may still
    // count them (one may be waking late from the last job): the fork waits
    // for the locks and for every kept thread to be serving, and the copy
    // gets a pool of its own.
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
            work_ = &work;
            parts_ = parts;
            done_.store(0);
            failed_.store(false);
            failure_ = nullptr;
            claims_.store(job << 32);
            // Threads on their way back from the last job, or just started,
            // take in the rest when they come; kept threads beyond `helpers`
            // (from a job of more cores) stay out.
            wanted_ = helpers;
            while (wanted_ > 0 && !idle_.empty()) {
                Kept& kept = *idle_.back();
                idle_.pop_back();
                call(kept);
                kept.wake.notify_one();
            }
        }
        work_parts(job, &work, parts);
        std::exception_ptr failure;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            finished_.wait(lock, [&] { return done_.load() == parts; });
            work_ = nullptr;
            wanted_ = 0;
            failure = std::exchange(failure_, nullptr);
        }
        if (failure)
            std::rethrow_exception(failure);
        return true;
    }

    long woken() const { return woken_.load(); }

private:
    // One kept thread; what it is called to is set under mutex_.
    struct Kept {
        std::condition_variable wake;
        bool called = false;
        std::uint64_t job = 0;
        const std::function<void(long)>* work = nullptr;
        long parts = 0;
    };

    // A thread just started may still be in its set-up, which allocates: a
    // copy forked then finds the allocator's lock held by a thread it does
    // not have, where the allocator is not readied for a fork (the checked
    // build's), and hangs at its first allocation. So the fork waits until
    // every kept thread has come to serve(); from there a kept thread
    // allocates only under mutex_ or inside a job, and busy_ waits out the
    // job.
    void before_fork()
    {
        busy_.lock();
        std::unique_lock<std::mutex> lock(mutex_);
        came_.wait(lock, [&] { return serving_ == kept_.size(); });
        lock.release();
    }

    void after_fork()
    {
        mutex_.unlock();
        busy_.unlock();
    }

    void start(std::size_t wanted)
    {
        if (kept_.size() >= wanted)
            return;
        // Room first: a thread is never started for a Kept that is not kept.
        kept_.reserve(wanted);
        while (kept_.size() < wanted) {
            auto kept = std::make_unique<Kept>();
            std::thread thread([this, at = kept.get()] { serve(*at); });
            kept_.push_back(std::move(kept));
            thread.detach();
        }
    }

    // Takes `kept` into the current job; under mutex_.
    void call(Kept& kept)
    {
        kept.called = true;
        kept.job = job_;
        kept.work = work_;
        kept.parts = parts_;
        --wanted_;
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

    void serve(Kept& kept)
    {
        std::uint64_t last = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        ++serving_;
        came_.notify_all();
        for (;;) {
            if (!kept.called) {
                if (wanted_ > 0 && job_ != last) {
                    call(kept);
                } else {
                    idle_.push_back(&kept);
                    kept.wake.wait(lock, [&] { return kept.called; });
                    woken_.fetch_add(1);
                }
            }
            kept.called = false;
            last = kept.job;
            const std::function<void(long)>* work = kept.work;
            const long parts = kept.parts;
            lock.unlock();
            work_parts(last, work, parts);
            lock.lock();
        }
    }

    std::mutex busy_; // one job at a time
    std::mutex mutex_;
    std::condition_variable finished_;
    std::condition_variable came_; // a kept thread has come to serve()
    std::vector<std::unique_ptr<Kept>> kept_; // never shrinks: the threads hold them; changed under busy_
    std::size_t serving_ = 0;                 // kept threads past their set-up, under mutex_
    std::vector<Kept*> idle_;                 // waiting to be called
    std::uint64_t job_ = 0;
    const std::function<void(long)>* work_ = nullptr;
    long parts_ = 0;
    std::size_t wanted_ = 0; // kept threads the job may still take in
    std::atomic<std::uint64_t> claims_{0};
    std::atomic<long> done_{0};
    std::atomic<bool> failed_{false};
    std::exception_ptr failure_; // the job's first failure, under mutex_
    std::atomic<long> woken_{0};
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

long kept_threads_woken()
{
    return workers_detail::Workers::pool().woken();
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
