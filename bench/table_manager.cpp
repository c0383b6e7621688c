// The Table Manager's rewrites on tables of 100,000 records: copying two
// fields by key with the source in the target's key order and in reverse
// order, removing a field, and calculating a field from a formula.
#include "bench_support.h"
#include "platform/dbase.h"
#include "shell/quorextend.h"
#include "tables/copyfields.h"
#include "tables/quoradd.h"
#include "tables/removefields.h"
#include "tables/state.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int records = 100000;

// Members are initialised in the order they are declared, so folder has to stay ahead of the three
// paths, which are made from it.
struct Tables {
    qv::bench::BenchFolder folder{"tablemanager"};
    std::string target = folder.file("ZONES1.DBF");
    std::string same_order = folder.file("SAME.DBF");
    std::string reversed = folder.file("REVERSED.DBF");

    // Writes the same records in either order: a ZONE has the same POP and SHARE in both, so two
    // timings differ by key order alone. Reversed, k = 0 gives ZONE 99999 with POP 699,993 %
    // 100,003 = 99,975 and SHARE 99.999.
    static void write(const std::string& path, bool reverse)
    {
        qv::dbase::TableWriter writer(path,
                                      {qv::dbase::numeric_field("ZONE", 8, 0), qv::dbase::numeric_field("POP", 10, 0),
                                       qv::dbase::numeric_field("SHARE", 12, 3)});
        for (int k = 0; k < records; ++k) {
            const int i = reverse ? records - 1 - k : k;
            writer.append({static_cast<double>(i), static_cast<double>(i * 7 % 100003), i / 1000.0});
        }
        writer.commit();
    }
    // The target and same_order start with identical contents. That lets same_order serve both as
    // a source for the copy and as the master from which restore() renews the target.
    Tables()
    {
        write(target, false);
        write(same_order, false);
        write(reversed, true);
    }
};

Tables& tables_made()
{
    // Built on the first call and shared by the benchmarks after that, so the three tables are
    // written once per run of the program. The folder object lives until the program ends.
    static Tables t;
    return t;
}

void restore(const Tables& t)
{
    // The target exists already, and without overwrite_existing copy_file would throw. The fresh
    // copy undoes what the last pass did to the table.
    std::filesystem::copy_file(t.same_order, t.target, std::filesystem::copy_options::overwrite_existing);
}

// Common body of the two copy benchmarks. It matches records on ZONE in both tables and names POP
// and SHARE as the fields to copy; reversed only chooses which source table is used.
void copy_fields(benchmark::State& state, bool reversed)
{
    Tables& t = tables_made();
    qv::ScriptedUi ui;
    ui.record_yields = false;
    for (auto _ : state) {
        state.PauseTiming();
        // The reset comes before the settings below, which have to be in place when the timed call
        // starts.
        qv::bench::program_reset(ui, t.folder);
        restore(t);
        qv::tables.field_source_file = t.target;
        qv::tables.model_origin_field = "ZONE";
        // Here the restored copy goes into field_source_file and the table whose order varies into
        // target_table_path. In the removal and the calculation further down, target_table_path
        // holds the restored copy instead, so the settings cannot be carried over between them.
        qv::shell.target_table_path = reversed ? t.reversed : t.same_order;
        qv::tables.model_destination_field = "ZONE";
        qv::QuorExtend.List1 = {"POP", "SHARE"};
        state.ResumeTiming();
        qv::table_join_effe();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the copy failed");
    }
    // The driver is a local variable, so the program is detached from it before it goes out of
    // scope.
    qv::set_ui_driver(nullptr);
}

void BM_CopyFieldsSameOrder(benchmark::State& state)
{
    copy_fields(state, false);
}
BENCHMARK(BM_CopyFieldsSameOrder)->Unit(benchmark::kMillisecond);

void BM_CopyFieldsReversedOrder(benchmark::State& state)
{
    copy_fields(state, true);
}
BENCHMARK(BM_CopyFieldsReversedOrder)->Unit(benchmark::kMillisecond);

void BM_RemoveField(benchmark::State& state)
{
    Tables& t = tables_made();
    qv::ScriptedUi ui;
    ui.record_yields = false;
    for (auto _ : state) {
        state.PauseTiming();
        qv::bench::program_reset(ui, t.folder);
        // SHARE is gone from the target after a pass; the restored table has it again for the next
        // removal.
        restore(t);
        qv::shell.target_table_path = t.target;
        qv::QuorExtend.List1 = {"SHARE"};
        state.ResumeTiming();
        qv::table_remove_effe();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the removal failed");
    }
    qv::set_ui_driver(nullptr);
}
BENCHMARK(BM_RemoveField)->Unit(benchmark::kMillisecond);

void BM_CalculateField(benchmark::State& state)
{
    Tables& t = tables_made();
    qv::ScriptedUi ui;
    ui.record_yields = false;
    for (auto _ : state) {
        state.PauseTiming();
        qv::bench::program_reset(ui, t.folder);
        restore(t);
        qv::shell.target_table_path = t.target;
        qv::tables.calc_target = 3;
        // The formula reads both POP and SHARE. Its result goes to RESULT, a field the restored
        // table does not have, so each pass has to add it anew.
        qv::tables.option_text = "POP * 2 + @sqr SHARE / @sum POP";
        qv::tables.result_field_flags[0] = -1;
        qv::tables.result_field_names[0] = "RESULT";
        state.ResumeTiming();
        qv::quoradd_effe();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the calculation failed");
    }
    qv::set_ui_driver(nullptr);
}
BENCHMARK(BM_CalculateField)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
