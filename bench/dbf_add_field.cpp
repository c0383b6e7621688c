// Adding a Double result field to a table of 100,000 records, next to the
// time of copying the same file, the floor any rewrite of it stands on.
#include "bench_support.h"
#include "platform/dbase.h"
#include "platform/scripted_ui.h"
#include "platform/state_registry.h"
#include "shell/state.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr int records = 100000;

struct Workspace {
    qv::bench::BenchFolder folder{"dbf"};
    std::string table = folder.file("ZONES1.DBF");
    Workspace()
    {
        qv::dbase::TableWriter writer(
            table, {qv::dbase::character_field("ZONE", 20), qv::dbase::numeric_field("POP", 10, 0),
                    qv::dbase::numeric_field("SHARE", 12, 3), qv::dbase::character_field("REGION", 8),
                    qv::dbase::date_field("SINCE"), qv::dbase::logical_field("ACTIVE")});
        auto record = writer.new_record();
        for (int i = 0; i < records; ++i) {
            record.set(0, "zone " + std::to_string(i));
            record.set(1, static_cast<double>(i * 7 % 100003));
            record.set(2, i / 1000.0);
            record.set(3, std::string(i % 2 ? "north" : "south"));
            record.set(4, qv::dbase::Date{2000 + i % 20, 1 + i % 12, 1 + i % 28});
            record.set(5, i % 3 == 0);
            writer.append(record);
        }
        writer.commit();
    }
};

Workspace& workspace()
{
    static Workspace w;
    return w;
}

// The wait text stays on screen for at least a second; a driver whose clock
// only moves when asked keeps that pause out of the measured write.
void BM_AddDoubleField(benchmark::State& state)
{
    Workspace& w = workspace();
    qv::ScriptedUi ui;
    ui.record_yields = false;
    qv::set_ui_driver(&ui);
    qv::reset_program_state();
    qv::shell.workspace_folder = w.folder.str();
    qv::tables.result_field_flags[0] = -1;
    qv::tables.result_field_names[0] = "RESULT";
    qv::tables.result_field_decimals[0] = 3;
    std::vector<qv::dbase::Value> values(records + 1);
    for (int i = 1; i <= records; ++i)
        values[i] = i * 1.2345;
    for (auto _ : state) {
        // One command: the .BAK copy, the rebuild, the closing report.
        qv::add_dbf_field(w.table, "Result", 0, values, 0);
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the write failed");
        qv::add_dbf_report(0);
    }
    qv::set_ui_driver(nullptr);
    state.counters["bytes"] = static_cast<double>(fs::file_size(w.table));
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_AddDoubleField)->Unit(benchmark::kMillisecond);

// A model's working field written over and over while the run holds its
// table and .BAK in memory: 20,000 records, each write a command of its own
// (its .BAK copy, the fill in place, the closing report).
void BM_AddDoubleFieldHeld(benchmark::State& state)
{
    constexpr int held_records = 20000;
    qv::bench::BenchFolder folder("dbfheld");
    const std::string table = folder.file("PLACES.DBF");
    {
        qv::dbase::TableWriter writer(table,
                                      {qv::dbase::character_field("NAME", 30), qv::dbase::numeric_field("X", 19, 2),
                                       qv::dbase::numeric_field("Y", 19, 2), qv::dbase::numeric_field("POP", 19, 0),
                                       qv::dbase::numeric_field("RANK", 19, 0)});
        auto record = writer.new_record();
        for (int i = 0; i < held_records; ++i) {
            record.set(0, "place " + std::to_string(i));
            record.set(1, i * 10.5);
            record.set(2, i * 3.25);
            record.set(3, static_cast<double>(i % 977));
            writer.append(record);
        }
        writer.commit();
    }
    qv::ScriptedUi ui;
    ui.record_yields = false;
    qv::bench::program_reset(ui, folder);
    qv::shell.io_mode = qv::io::batch_windowless;
    qv::tables.result_field_names[0] = "ZYXWVUDIST";
    qv::tables.result_field_decimals[0] = 2;
    std::vector<qv::dbase::Value> values(held_records + 1);
    for (int i = 1; i <= held_records; ++i)
        values[i] = i % 5 == 0 ? 0.0 : static_cast<double>(i * 37 % 1500);
    {
        qv::dbase::FileHold hold;
        hold.hold(folder.file("PLACES.BAK"));
        hold.hold(table);
        hold.writes_become(folder.file("PLACES.BAK"), hold.original(table));
        for (auto _ : state) {
            qv::tables.result_field_flags[0] = -1;
            qv::add_dbf_field(table, "Distance", 0, values, 2);
            if (qv::shell.abort_flag != 0)
                state.SkipWithError("the write failed");
            qv::add_dbf_report(0);
        }
    }
    qv::set_ui_driver(nullptr);
    state.SetItemsProcessed(state.iterations() * held_records);
}
BENCHMARK(BM_AddDoubleFieldHeld)->Unit(benchmark::kMillisecond);

void BM_CopyFile(benchmark::State& state)
{
    Workspace& w = workspace();
    const fs::path copy = w.folder.path() / "COPY.DBF";
    for (auto _ : state)
        fs::copy_file(w.table, copy, fs::copy_options::overwrite_existing);
    state.counters["bytes"] = static_cast<double>(fs::file_size(w.table));
}
BENCHMARK(BM_CopyFile)->Unit(benchmark::kMillisecond);

// The copy as the table services make it: to a sibling, flushed to the
// disk, renamed over the target.
void BM_CopyFileDurable(benchmark::State& state)
{
    Workspace& w = workspace();
    const std::string copy = w.folder.file("COPY.DBF");
    for (auto _ : state)
        qv::dbase::copy_file_over(w.table, copy);
}
BENCHMARK(BM_CopyFileDurable)->Unit(benchmark::kMillisecond);

void BM_ReadEveryValue(benchmark::State& state)
{
    Workspace& w = workspace();
    for (auto _ : state) {
        const qv::dbase::Table table(w.table);
        double sum = 0;
        for (std::int32_t r = 0; r < table.record_count(); ++r)
            sum += std::get<double>(table.value(r, 1));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_ReadEveryValue)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
