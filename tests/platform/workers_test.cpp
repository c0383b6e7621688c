// The kept threads: every part runs once, whatever calls overlap; a failing
// part reaches the caller as a run-time error; no more threads than cores.
#include "platform/workers.h"

#include "platform/run_error.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace {

// Runs `parts` parts that count their own runs; true when each ran once.
bool each_part_once(long parts)
{
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(parts));
    run_parts(parts, [&](long part) { runs[static_cast<std::size_t>(part)].fetch_add(1); });
    for (const auto& count : runs)
        if (count.load() != 1)
            return false;
    return true;
}

TEST(Workers, EveryPartRunsOnceInJobAfterJob)
{
    for (long parts : {0L, 1L, 2L, 3L, 7L, 64L})
        EXPECT_TRUE(each_part_once(parts)) << parts << " parts";
    for (int job = 0; job < 500; ++job)
        ASSERT_TRUE(each_part_once(1 + job % 9)) << "job " << job;
}

TEST(Workers, NestedAndOverlappingCallsRunEveryPart)
{
    // A part that runs parts of its own, and jobs started from two threads at
    // once: the calls that find the threads busy work on their own thread.
    std::atomic<int> inner{0};
    run_parts(4, [&](long) { run_parts(5, [&](long) { inner.fetch_add(1); }); });
    EXPECT_EQ(inner.load(), 20);

    std::atomic<bool> all_once{true};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t)
        callers.emplace_back([&] {
            for (int job = 0; job < 200; ++job)
                if (!each_part_once(6))
                    all_once = false;
        });
    for (auto& caller : callers)
        caller.join();
    EXPECT_TRUE(all_once.load());
}

// The threads that ran the parts of one job, each part waiting until `wanted`
// threads have joined in or `wait` has passed.
std::set<std::thread::id> threads_of_job(long parts, std::size_t wanted, std::chrono::milliseconds wait)
{
    std::mutex mutex;
    std::set<std::thread::id> seen;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    run_parts(parts, [&](long) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            seen.insert(std::this_thread::get_id());
        }
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (seen.size() >= wanted)
                    return;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    return seen;
}

std::size_t cores()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

TEST(Workers, FailingPartReachesTheCallerAsRunError)
{
    struct Case {
        const char* label;
        std::function<void()> fail;
        int number;
    };
    const std::vector<Case> cases = {
        {"run-time error", [] { raise_error(err::disk_full); }, err::disk_full},
        {"failed allocation", [] { throw std::bad_alloc(); }, err::out_of_memory},
        {"standard exception", [] { throw std::out_of_range("part"); }, err::subscript_out_of_range},
    };
    for (const auto& c : cases) {
        // One failing part among many on the kept threads, every part failing,
        // and a single part that the caller works alone.
        for (long parts : {1L, 2L, 64L}) {
            for (bool all_fail : {false, true}) {
                std::atomic<int> ran{0};
                try {
                    run_parts(parts, [&](long part) {
                        ran.fetch_add(1);
                        if (all_fail || part == parts / 2)
                            c.fail();
                    });
                    ADD_FAILURE() << c.label << ", " << parts << " parts: nothing thrown";
                } catch (const RunError& error) {
                    EXPECT_EQ(error.number(), c.number) << c.label << ", " << parts << " parts";
                } catch (...) {
                    ADD_FAILURE() << c.label << ", " << parts << " parts: not a run-time error";
                }
                EXPECT_GE(ran.load(), 1);
                EXPECT_LE(ran.load(), parts);
            }
        }
    }
    // The threads are not lost to the failures: the next jobs run every part.
    for (long parts : {2L, 9L, 64L})
        EXPECT_TRUE(each_part_once(parts)) << parts << " parts after failures";
}

TEST(Workers, JobAfterAFailureStillSharesItsParts)
{
    // A part that throws on the calling thread must not leave that thread
    // marked as inside a part, or every later job would run on it alone.
    if (cores() < 2)
        GTEST_SKIP() << "one core: every job runs on the caller";
    const auto caller = std::this_thread::get_id();
    for (int job = 0; job < 10; ++job) {
        try {
            run_parts(16, [&](long) {
                if (std::this_thread::get_id() == caller)
                    raise_error(err::internal_error);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        } catch (const RunError&) {
        }
    }
    EXPECT_GE(threads_of_job(8, 2, std::chrono::seconds(10)).size(), 2u);
}

TEST(Workers, NoMoreThreadsThanCores)
{
    // Every part waits for more threads than there are cores to join in: only
    // the deadline ends the job, and by then every kept thread has shown itself.
    const auto seen = threads_of_job(64, cores() + 1, std::chrono::seconds(1));
    EXPECT_LE(seen.size(), cores());
    EXPECT_GE(seen.size(), 1u);
}

TEST(Workers, AJobWakesNoMoreKeptThreadsThanItCanUse)
{
    // Every kept thread started and asleep, then jobs of two parts: each may
    // wake one kept thread, never all of them.
    if (cores() < 3)
        GTEST_SKIP() << "fewer than three cores: at most one kept thread";
    EXPECT_GE(threads_of_job(64, cores(), std::chrono::seconds(10)).size(), 2u);
    constexpr long jobs = 200;
    const long before = kept_threads_woken();
    for (long job = 0; job < jobs; ++job)
        run_parts(2, [](long) { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
    const long woken = kept_threads_woken() - before;
    EXPECT_LE(woken, jobs);
    // The second part of a job went to a kept thread at least now and then.
    EXPECT_GE(woken, 1);
    // One part: the caller works it alone.
    const long alone = kept_threads_woken();
    for (long job = 0; job < jobs; ++job)
        run_parts(1, [](long) {});
    EXPECT_EQ(kept_threads_woken(), alone);
}

TEST(Workers, QuorvanCoresSetsTheCountAJobIsSharedAmong)
{
    struct Case {
        const char* value;
        long count; // 0: the machine's
    } cases[] = {{"1", 1},   {"3", 3},  {"8", 8},  {"256", 256}, {"0", 0},
                 {"257", 0}, {"-2", 0}, {"3x", 0}, {"", 0},      {" 3", 0}};
    for (const Case& c : cases) {
        const test::EnvironmentValue count("QUORVAN_CORES", c.value);
        EXPECT_EQ(core_count(), c.count ? c.count : static_cast<long>(cores())) << '"' << c.value << '"';
    }
    // Threads kept from a job of more cores stay out of a job of fewer.
    {
        const test::EnvironmentValue count("QUORVAN_CORES", "6");
        EXPECT_LE(threads_of_job(64, 7, std::chrono::milliseconds(300)).size(), 6u);
    }
    const test::EnvironmentValue count("QUORVAN_CORES", "2");
    const auto seen = threads_of_job(64, 3, std::chrono::milliseconds(300));
    EXPECT_LE(seen.size(), 2u);
    EXPECT_GE(seen.size(), 1u);
}

TEST(Workers, AForkedCopyRunsItsJobsWhateverTheThreadsWereDoing)
{
    // The kill trials fork a copy of a process whose kept threads may be
    // waking up late from the last job at that moment, or (in the first
    // trial of a process) still in their set-up: the copy, which has none
    // of those threads, must still finish its jobs, never wait forever.
    for (int trial = 0; trial < 200; ++trial) {
        run_parts(64, [](long) {});
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(20);
            _exit(each_part_once(64) && each_part_once(9) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the copy of trial " << trial << " hung or died";
        ASSERT_EQ(WEXITSTATUS(status), 0) << "trial " << trial;
    }
}

TEST(Workers, SortOnCoresKeepsTheOrderOfEqualItems)
{
    // Few distinct keys, so that most items tie: the result must be
    // std::stable_sort's, whatever the number of runs and their merges.
    std::mt19937 random(5);
    for (const std::size_t n : {0u, 1u, 1000u, 16384u * 2 + 1, 16384u * 5 + 7, 300000u}) {
        std::vector<std::pair<int, std::size_t>> items(n), expected;
        for (std::size_t k = 0; k < n; ++k)
            items[k] = {static_cast<int>(random() % 97), k};
        expected = items;
        const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(expected.begin(), expected.end(), by_key);
        stable_sort_on_cores(items, by_key);
        EXPECT_EQ(items, expected) << n << " items";
    }
}

} // namespace
} // namespace qv
