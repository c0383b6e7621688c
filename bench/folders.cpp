// Speed of reading a crowded folder's names, as a run's first look there
// does: the program's reading (in parts on ext4's hashed folders, as many as
// QUORVAN_CORES says, 1 being the whole folder on one thread) against a bare
// reader that keeps nothing, on one thread and in the same parts.
#include "bench_support.h"
#include "platform/folderlist.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <memory>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// One folder of n empty files for every case of that size.
const qv::bench::BenchFolder& folder_of(int n)
{
    static std::vector<std::pair<int, std::unique_ptr<qv::bench::BenchFolder>>> made;
    for (const auto& [size, folder] : made)
        if (size == n)
            return *folder;
    auto folder = std::make_unique<qv::bench::BenchFolder>("folders-" + std::to_string(n));
    for (int k = 0; k < n; ++k)
        std::ofstream(folder->file("unrelated" + std::to_string(100000 + k) + ".txt"));
    made.emplace_back(n, std::move(folder));
    return *made.back().second;
}

void Program(benchmark::State& state)
{
    const std::string at = folder_of(static_cast<int>(state.range(0))).str();
    const std::string cores = std::to_string(state.range(1));
    ::setenv("QUORVAN_CORES", cores.c_str(), 1);
    for (auto _ : state) {
        state.PauseTiming();
        qv::reset_program_state();
        qv::folder_watch_allowed(false);
        state.ResumeTiming();
        benchmark::DoNotOptimize(qv::folder_names_starting(at, ".~"));
    }
    ::unsetenv("QUORVAN_CORES");
    state.counters["in parts"] = static_cast<double>(qv::folder_listings_in_parts() > 0);
}

// Each part reads from its stretch's first hash position to the next's;
// a part of 1 reads the whole folder.
long bare_stretch(const std::string& at, std::uint64_t from, std::uint64_t to)
{
    const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::lseek(fd, static_cast<off_t>(from), SEEK_SET);
    alignas(dirent64) char buffer[32768];
    long names = 0;
    bool known = false;
    std::uint64_t next = from;
    for (ssize_t got; (got = ::getdents64(fd, buffer, sizeof buffer)) > 0;)
        for (ssize_t k = 0; k < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + k);
            k += entry->d_reclen;
            if (known && next >= to)
                goto done;
            ++names;
            next = static_cast<std::uint64_t>(entry->d_off);
            known = true;
        }
done:
    ::close(fd);
    return names;
}

void Bare(benchmark::State& state)
{
    const std::string at = folder_of(static_cast<int>(state.range(0))).str();
    const auto parts = static_cast<std::uint64_t>(state.range(1));
    constexpr std::uint64_t end = 0x7FFF'FFFF'FFFF'FFFFULL;
    for (auto _ : state) {
        std::vector<std::thread> others;
        for (std::uint64_t k = 1; k < parts; ++k)
            others.emplace_back(
                [&, k] { bare_stretch(at, end / parts * k, k + 1 == parts ? end : end / parts * (k + 1)); });
        benchmark::DoNotOptimize(bare_stretch(at, 0, parts == 1 ? end : end / parts));
        for (std::thread& t : others)
            t.join();
    }
}

void cases(benchmark::internal::Benchmark* b)
{
    for (const int n : {20000, 100000})
        for (const int parts : {1, 2, 4, 8})
            b->Args({n, parts});
    b->ArgNames({"names", "cores"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(Program)->Apply(cases);
BENCHMARK(Bare)->Apply(cases);

} // namespace

BENCHMARK_MAIN();
