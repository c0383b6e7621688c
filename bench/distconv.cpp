// Speed of the distance table conversions on a table of n x n locations:
// its pairs to text, to dBASE, and that dBASE table back into a table with
// both indexes, each against writing the same number of bytes (counter
// "vs_write").
#include "bench_support.h"
#include "convert/state.h"
#include "distance/airmatrix.h"
#include "distance/dbfimport.h"
#include "distance/quordbmt.h"
#include "distance/state.h"
#include "distance/tableexport.h"
#include "mapfiles/loaders.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "project/state.h"
#include "workspace/state.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Holds the scripted user interface and the folder for one run. The destructor's body runs before
// the members are destroyed, so the driver is detached while `ui` still exists.
struct Workspace {
    qv::ScriptedUi ui;
    qv::bench::BenchFolder folder{"distconv"};
    Workspace() { qv::bench::program_reset(ui, folder); }
    ~Workspace() { qv::set_ui_driver(nullptr); }
};

// One conversion's time, its output's bytes and the ratio to writing them.
void report(benchmark::State& state, double seconds, std::int64_t bytes, const std::string& scratch)
{
    state.counters["s"] = seconds;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    // A conversion of 3 s whose bytes take 0.5 s to write gives 6. The scratch file is separate
    // from the conversion's output.
    state.counters["vs_write"] = seconds / qv::bench::write_same_bytes(scratch, bytes);
}

// Builds a distance table between n origins and n destinations, 4,000,000 pairs for n = 2000, then
// times the one conversion chosen by `step`. Making the table and loading both location files
// happen before the loop, outside the measured time.
void BM_DistanceTableConversions(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int step = static_cast<int>(state.range(1)); // 0 text, 1 dBASE, 2 back
    Workspace ws;
    namespace fs = std::filesystem;
    qv::bench::write_locations(ws.folder.file("ORIGS001.DBF"), n);
    qv::bench::write_locations(ws.folder.file("DESTS001.DBF"), n);
    qv::mapfiles.origin_file_path = "ORIGS001.DBF";
    qv::mapfiles.destination_file_path = "DESTS001.DBF";
    qv::shell.result_file_path = ws.folder.file("OD.010");
    // Replies are queued ahead of the command, since the scripted interface has no user to wait
    // for.
    ws.ui.queue_reply(7);
    qv::airmatrix_effe();
    qv::TB_init();
    qv::dbf1file_load("R", qv::mapfiles.origin_file_path, qv::mapfiles.origin_count);
    qv::dbf1file_load("C", qv::mapfiles.destination_file_path, qv::mapfiles.destination_count);
    qv::convert.cutoff_min = qv::convert.cutoff_max = -1;
    qv::shell.input_dataset_name = ws.folder.file("OD.011");
    // The way back needs a dBASE table to read, so it is made here, untimed, by the same
    // conversion that step 1 measures.
    if (step == 2) {
        qv::shell.result_file_path = ws.folder.file("PAIRS.DBF");
        qv::conv_QV2DBF_effe();
    }
    double seconds = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (step == 0) {
            qv::shell.result_file_path = ws.folder.file("od.txt");
            qv::conv_QV2txt_effe();
            // The clock is read before the file size is asked for, so the size query does not
            // count.
            seconds = qv::bench::seconds_since(start);
            bytes = static_cast<std::int64_t>(fs::file_size(ws.folder.file("od.txt")));
        } else if (step == 1) {
            qv::shell.result_file_path = ws.folder.file("PAIRS.DBF");
            qv::conv_QV2DBF_effe();
            seconds = qv::bench::seconds_since(start);
            bytes = static_cast<std::int64_t>(fs::file_size(ws.folder.file("PAIRS.DBF")));
        } else {
            qv::shell.input_file_path = ws.folder.file("PAIRS.DBF");
            // The table goes to a new name, BACK, so the OD table that PAIRS.DBF came from is not
            // overwritten.
            qv::shell.output_file_path = qv::shell.result_file_path = ws.folder.file("BACK.010");
            qv::flow_fields.origin_ref_field = "ORIGIN";
            qv::flow_fields.destination_ref_field = "DESTIN";
            qv::flow_fields.field_list_index = {1, 2, 0};
            qv::convert.origin_ref_file = "ORIGS001.DBF";
            qv::convert.destination_ref_file = "DESTS001.DBF";
            qv::convert.dbf_table_type = 11;
            qv::project.batch_file_number = 1; // no dialog
            ws.ui.queue_reply(7);
            qv::conv_DBF2QV_effe();
            // Put back to 0 so that the dialog setting applies to this conversion alone.
            qv::project.batch_file_number = 0;
            seconds = qv::bench::seconds_since(start);
            // The table is spread over four files, and their sizes are summed for the comparison
            // with plain writing. The sum starts from 0 outside the loop, which fits the single
            // iteration registered below.
            for (const char* member : {"BACK.010", "BACK.011", "BACK.014", "BACK.015"})
                bytes += static_cast<std::int64_t>(fs::file_size(ws.folder.file(member)));
        }
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the conversion failed");
    }
    report(state, seconds, bytes, ws.folder.file("same.bin"));
}
// Expands to three runs, (2000, 0), (2000, 1) and (2000, 2), each with its own workspace and a
// freshly made distance table.
BENCHMARK(BM_DistanceTableConversions)
    ->ArgsProduct({{2000}, {0, 1, 2}})
    ->ArgNames({"n", "step"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
