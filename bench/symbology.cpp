// The symbology's two stores: a log whose PALETTE ENTRY sections change
// every entry of the record (the most a Full log carries), replayed, and
// the symbology file saved and loaded again.
#include "bench_support.h"
#include "cosmetics/palette.h"
#include "cosmetics/symbologycmd.h"
#include "mapfiles/state.h"
#include "mapview/state.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "platform/state_registry.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/state.h"
#include "workspace/hooks.h"

#include <benchmark/benchmark.h>

#include <fstream>

namespace {

qv::ScriptedUi ui;

// Puts the program back in its start state and then loads the symbology, in that order, so that
// the load works on reset state. BM_ReplayPaletteEntries calls it inside the timed loop, so its
// cost is part of the replay figure.
void fresh(const qv::bench::BenchFolder& folder)
{
    qv::bench::program_reset(ui, folder);
    qv::Symbology_effe();
}

} // namespace

static void BM_ReplayPaletteEntries(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("palette");
    const std::string batch = folder.file("entries.flg");
    // The sections as the writer writes them: every entry changed.
    fresh(folder);
    qv::project.log_file_name = folder.file("written.flg");
    qv::project.log_file_number = static_cast<std::int16_t>(qv::file_free());
    qv::file_open(qv::project.log_file_number, qv::project.log_file_name, qv::OpenMode::output);
    // Adding one to each entry makes all of them differ from what fresh() loaded, so
    // Cosmetics_dump() has a change to write at each index.
    for (std::size_t e = 0; e < qv::palette_entries; ++e)
        qv::mapview.symbology.symbol_color[e] += 1;
    qv::Cosmetics_dump();
    qv::file_close(qv::project.log_file_number);
    qv::project.log_file_number = 0;
    {
        // The inner block ends the life of both streams, which flushes and closes the batch before
        // the loop replays it. Binary mode keeps the \r\n line ends as they are; the header line
        // has to stand ahead of the dumped sections.
        std::ifstream in(qv::project.log_file_name, std::ios::binary);
        std::ofstream out(batch, std::ios::binary);
        out << "# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n" << in.rdbuf();
    }
    for (auto _ : state) {
        // Without this reset a second pass would start from entries already changed by the first,
        // and the comparison below could no longer tell whether the replay did anything. The mode
        // and the input path are set after it, so the reset cannot undo them.
        fresh(folder);
        qv::shell.io_mode = qv::io::batch_windowless;
        qv::shell.input_file_path = batch;
        qv::batchfile_set();
        // A replay that reports success but leaves the symbology equal to its reference has
        // changed nothing, and counts as failed too.
        if (!qv::batch_succeeded() || qv::mapview.symbology == qv::mapview.symbology_reference)
            state.SkipWithError("the replay failed");
    }
    state.SetItemsProcessed(state.iterations() * qv::palette_entries);
}
BENCHMARK(BM_ReplayPaletteEntries)->Unit(benchmark::kMillisecond);

// The save takes its path from result_file_path and the load from active_symbology_file. Both get
// the same path, so each pass reads back the file it has just written, over the one from the pass
// before.
static void BM_SaveAndLoadSymbologyFile(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("fsf");
    fresh(folder);
    const std::string path = folder.file("bench.fsf");
    for (auto _ : state) {
        qv::shell.result_file_path = path;
        qv::SaveSymbology_effe();
        qv::mapfiles.active_symbology_file = path;
        qv::Symbology_effe();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the save or load failed");
    }
}
BENCHMARK(BM_SaveAndLoadSymbologyFile)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
