// The batch runner on logs of growing length: after every section it
// resumes at the remembered position of the next line, so the cost per
// section stays the same however long the log.
#include "bench_support.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/state.h"
#include "platform/files.h"
#include "platform/state_registry.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

static void BM_ReplaySections(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("replay");
    const std::string batch = folder.file("long.flg");
    {
        std::ofstream out(batch, std::ios::binary);
        out << "# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n";
        for (int i = 0; i < state.range(0); ++i) {
            out << "# MENU BUTTON: close all\r\n# BEGIN MESSAGE\r\n   step " << i << "\r\n# END MESSAGE\r\n"
                << "# BEGIN FILE CLOSE SECTION\r\n     # FILE KIND:\r\n        MAP\r\n# END FILE CLOSE SECTION\r\n";
        }
    }
    for (auto _ : state) {
        qv::file_close_all();
        qv::reset_program_state();
        qv::shell.command_line = "/RUN " + batch;
        qv::shell.workspace_folder = folder.str();
        qv::shell.io_mode = qv::io::batch_windowless;
        qv::shell.input_file_path = batch;
        qv::batchfile_set();
        if (!qv::batch_succeeded())
            state.SkipWithError("the replay failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReplaySections)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
