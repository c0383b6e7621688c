// Preparing the Store Model Results dialog for the command with the most
// rows (regular catchment areas: six rows over two tables), the wait a user
// has between a command's own dialog and this one. Each row lists its
// table's fields with their decimals and finds a free name.
#include "bench_support.h"
#include "platform/dbase.h"
#include "shell/numtext.h"
#include "tables/quorsave.h"
#include "tables/state.h"

#include <benchmark/benchmark.h>

namespace {

void make_table(const std::string& path, int records, int fields)
{
    std::vector<qv::dbase::Field> layout{qv::dbase::character_field("LABEL", 12)};
    for (int f = 1; f < fields; ++f)
        layout.push_back(qv::dbase::numeric_field("F" + std::to_string(f), 12, 3));
    qv::dbase::TableWriter writer(path, layout);
    auto record = writer.new_record();
    for (int i = 0; i < records; ++i) {
        record.set(0, "loc " + std::to_string(i));
        for (int f = 1; f < fields; ++f)
            record.set(f, i * 0.125 + f);
        writer.append(record);
    }
    writer.commit();
}

void BM_QuorsaveInit(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    const int fields = static_cast<int>(state.range(1));
    qv::bench::BenchFolder folder("quorsave");
    qv::ScriptedUi ui;
    ui.record_yields = false;
    qv::bench::program_reset(ui, folder);
    make_table(folder.file("CENTRES1.DBF"), records, fields);
    make_table(folder.file("CLIENTS1.DBF"), records, fields);
    qv::shell.target_table_path = folder.file("CENTRES1.DBF");
    qv::tables.field_source_file = folder.file("CLIENTS1.DBF");
    qv::shell.current_command = qv::caption2command(std::string_view("&Regular Catchment Areas"));
    for (auto _ : state) {
        qv::quorsave_init();
        benchmark::DoNotOptimize(qv::quorsave_form());
    }
    qv::set_ui_driver(nullptr);
}
BENCHMARK(BM_QuorsaveInit)->Args({1000, 10})->Args({100000, 10})->Args({100000, 100})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
