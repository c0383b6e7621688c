// The kept threads: every part runs once, whatever calls overlap.
#include "platform/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

} // namespace
} // namespace qv
