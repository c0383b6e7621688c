// The Zirodezi dendrogram of 1,000 areas: layout, rendering, repair and the
// framed text, from fusion records of a run that joined every area.
#include "regions/dendrogram.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

std::vector<qv::fusion_record> fusion_of(int areas)
{
    std::vector<qv::fusion_record> records(1);
    records[0].intra_part1 = 1000;
    records[0].intra_part2 = 100000;
    std::mt19937 random(121);
    // Step k dissolves area k + 1 into an area numbered below it.
    for (int k = 1; k < areas; ++k) {
        qv::fusion_record r;
        r.step = k;
        r.dissolved_area = k + 1;
        r.enlarged_area = std::uniform_int_distribution<int>(1, k)(random);
        r.dissolved_label = "A" + std::to_string(r.dissolved_area);
        r.enlarged_label = "A" + std::to_string(r.enlarged_area);
        r.dissolved_label.resize(32, ' ');
        r.enlarged_label.resize(32, ' ');
        r.intra_part1 = 1000 + 99000.0 * k / (areas - 1);
        records.push_back(r);
    }
    return records;
}

void BM_Dendrogram(benchmark::State& state)
{
    const auto records = fusion_of(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = qv::zirodezi_dendrogram_text(records, static_cast<std::int32_t>(state.range(0)), true).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["areas"] = static_cast<double>(state.range(0));
    state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_Dendrogram)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
