// Selection by list over 100,000 origins: a list of 50,000 labels matched in
// the object table, and the same list of values read from a table of
// 100,000 records as a batch does; the Select Tripends dialog's Select All
// and Reverse over 100,000 entries.
#include "bench_support.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/state.h"
#include "platform/dbase.h"
#include "selection/quorends.h"
#include "selection/sections.h"
#include "selection/state.h"
#include "shell/state.h"
#include "tables/state.h"

#include <benchmark/benchmark.h>

namespace {

// Both label benchmarks select every second one of these origins, so a correct run counts 50,000.
constexpr int locations = 100000;

// Writes the global object table and file slot directly, without opening a map. Both callers run
// it after program_reset, so the reset cannot undo what is set here.
void fill_origins(const qv::bench::BenchFolder& folder)
{
    qv::rc_table.create();
    for (int i = 0; i < locations; ++i) {
        qv::RcRow row;
        row.RCcode = "R";
        row.Label = "L" + std::to_string(i);
        // Each object is a point, its box having no width or height, on a grid of 400 columns and
        // 250 rows. Object 401 lands at x = 10, y = 10, and the largest coordinates, 3990 and
        // 2490, stay inside the extent given to the slot below.
        row.xmin = row.xmax = (i % 400) * 10.0;
        row.ymin = row.ymax = (i / 400) * 10.0;
        row.selectcode = true;
        row.Iorder = i + 1;
        qv::rc_table.add(row);
    }
    qv::mapfiles.origin_count = locations;
    qv::mapfiles.origin_file_path = folder.file("TOWNS001.DBF");
    qv::active_file_slot& slot = qv::mapfiles.active_file_slots[qv::slot::origin_file];
    slot.object_count = locations;
    slot.xmax = 4000;
    slot.ymax = 2500;
    qv::shell.current_command = "select objects origin file";
    qv::shell.io_mode = qv::io::batch_menu;
}

void select_list(benchmark::State& state, const char* field)
{
    for (auto _ : state) {
        state.PauseTiming();
        qv::mapview.attribute_field = field;
        // Without the clear the list would grow by 50,000 labels with each iteration. Filling it
        // while the timer is paused leaves the selection itself to be measured.
        qv::selection.selection_list.clear();
        for (int i = 0; i < locations; i += 2)
            qv::selection.selection_list.push_back("L" + std::to_string(i));
        state.ResumeTiming();
        qv::subset_list_effe();
        if (qv::shell.abort_flag != 0 ||
            qv::mapfiles.active_file_slots[qv::slot::origin_file].subset_count != locations / 2) {
            state.SkipWithError("the selection failed");
            break;
        }
    }
}

void BM_ListOfLabels(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("list");
    qv::ScriptedUi ui;
    qv::bench::program_reset(ui, folder);
    fill_origins(folder);
    select_list(state, "LABEL");
}
BENCHMARK(BM_ListOfLabels)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ListOfValuesFromTheTable(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("listvalues");
    qv::ScriptedUi ui;
    qv::bench::program_reset(ui, folder);
    fill_origins(folder);
    {
        // ZONE repeats the label, so matching on it must give the same 50,000 objects as matching
        // on LABEL. The inner scope ends the writer before the selection reads the table.
        qv::dbase::TableWriter table(folder.file("TOWNS001.DBF"),
                                     {qv::dbase::character_field("LABEL", 32), qv::dbase::character_field("ZONE", 12)});
        for (int i = 0; i < locations; ++i)
            table.append({"L" + std::to_string(i), "L" + std::to_string(i)});
        table.commit();
    }
    qv::selection.subset_table_file = folder.file("TOWNS001.DBF");
    select_list(state, "ZONE");
}
BENCHMARK(BM_ListOfValuesFromTheTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TripendsSelectAllAndReverse(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        qv::QuorEndsForm form;
        for (int i = 0; i < locations; ++i) {
            // The V strings repeat every 5,000 entries, so entry 5000 carries V0 again, while the
            // L strings are all different. NselShort takes an entry only if its value is not held
            // there yet.
            const qv::EndsEntry entry{"V" + std::to_string(i % 5000), "L" + std::to_string(i)};
            form.Nsel.add(entry);
            if (!form.NselShort.holds(entry.value))
                form.NselShort.add(entry);
        }
        state.ResumeTiming();
        form.All_Click();
        form.Reverse_Click();
        // Makes the counts an observable result, so that the optimiser cannot drop the work behind
        // them.
        benchmark::DoNotOptimize(form.Counts);
    }
}
BENCHMARK(BM_TripendsSelectAllAndReverse)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
