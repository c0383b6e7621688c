// Speed of the project file and its companions: writing a view back into
// the project file, rewriting the recent-projects list (synced to disk each
// time), the batch view over a location table of n points, applying a
// project that names no files, the log-file updater over a log of n
// sections, and filling the project window over location tables of n points.
#include "bench_support.h"
#include "mapfiles/state.h"
#include "project/state.h"
#include "shell/state.h"
#include "workspace/logupdater.h"
#include "workspace/projectchange.h"
#include "workspace/projectfile.h"
#include "workspace/projectwindow.h"
#include "workspace/recentprojects.h"
#include "workspace/state.h"
#include "workspace/viewslots.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Workspace {
    qv::ScriptedUi ui;
    qv::bench::BenchFolder folder{"workspace"};
    Workspace()
    {
        qv::bench::program_reset(ui, folder);
        qv::project.project_file_name = folder.file("bench.fpf");
        qv::environment_defaults();
        qv::workspace.project_record.version = 7.4f;
        qv::project_record_write();
    }
    ~Workspace() { qv::set_ui_driver(nullptr); }
};

// A dBASE III location table of n points: LABEL, X, Y.
void write_locations(const std::string& path, int n)
{
    const int record_length = 1 + 10 + 12 + 12;
    std::string header(32, '\0');
    header[0] = 3;
    for (int i = 0; i < 4; ++i)
        header[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    const int header_length = 32 + 3 * 32 + 1;
    header[8] = static_cast<char>(header_length & 0xFF);
    header[9] = static_cast<char>(header_length >> 8);
    header[10] = static_cast<char>(record_length & 0xFF);
    header[11] = static_cast<char>(record_length >> 8);
    const auto field = [](const char* name, char type, int length, int decimals) {
        std::string f(32, '\0');
        std::snprintf(f.data(), 11, "%s", name);
        f[11] = type;
        f[16] = static_cast<char>(length);
        f[17] = static_cast<char>(decimals);
        return f;
    };
    std::ofstream out(path, std::ios::binary);
    out << header << field("LABEL", 'C', 10, 0) << field("X", 'N', 12, 3) << field("Y", 'N', 12, 3) << '\r';
    char record[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(record, sizeof record, " %-10d%12.3f%12.3f", i, (i % 1000) * 1.5, (i / 1000) * 2.5);
        out.write(record, record_length);
    }
    out << '\x1A';
}

void BM_ProjectViewSave(benchmark::State& state)
{
    Workspace ws;
    qv::workspace.view_extent = {1, 2, 3, 4};
    for (auto _ : state) {
        qv::environment_save("WND");
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_ProjectViewSave);

void BM_RecentProjectsUpdate(benchmark::State& state)
{
    Workspace ws;
    int i = 0;
    for (auto _ : state) {
        qv::project.project_file_name = ws.folder.file("p" + std::to_string(i++ % 6) + ".fpf");
        qv::projects_update();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("update failed");
    }
}
BENCHMARK(BM_RecentProjectsUpdate);

void BM_BatchView_LocationTable(benchmark::State& state)
{
    Workspace ws;
    const int n = static_cast<int>(state.range(0));
    write_locations(ws.folder.file("POINTS01.DBF"), n);
    qv::record_store(qv::workspace.project_record.map_extent_reference, "POINTS01.DBF\r\n");
    qv::project_record_write();
    for (auto _ : state) {
        qv::workspace.view_extent = {};
        qv::BatchView_effe();
        if (qv::workspace.view_extent.xmax != 999 * 1.5f) {
            state.SkipWithError("wrong extent");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BatchView_LocationTable)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

// One application of a project: workspace check, every reference compared,
// slots saved, the record written.
void BM_EnvironmentEffe(benchmark::State& state)
{
    Workspace w;
    for (auto _ : state)
        qv::environment_effe();
}
BENCHMARK(BM_EnvironmentEffe);

// The scan and the rewrite of a log of n sections, each with a folder and a
// file value.
void BM_LogFoldersUpdate(benchmark::State& state)
{
    std::vector<std::string> lines;
    for (int i = 0; i < state.range(0); ++i) {
        lines.insert(lines.end(), {"# BEGIN FILE OPEN SECTION", "     # FOLDER NAME:", "        D:\\data\\",
                                   "     # FILE NAME:", "        D:\\data\\f" + std::to_string(i % 50) + ".dbf",
                                   "# END FILE OPEN SECTION"});
    }
    for (auto _ : state) {
        qv::LogFolders lists;
        qv::log_folders_scan(lines, lists);
        for (auto& folder : lists.folders)
            folder.new_folder = "/srv/moved";
        benchmark::DoNotOptimize(qv::log_folders_update(lines, lists, [] {}));
    }
}
BENCHMARK(BM_LogFoldersUpdate)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Filling the project window for a project whose origin and destination
// tables hold n points each; the view slots are emptied every time, so both
// extents are read anew.
void BM_ProjectWindowFill(benchmark::State& state)
{
    Workspace ws;
    const int n = static_cast<int>(state.range(0));
    write_locations(ws.folder.file("POINTS01.DBF"), n);
    write_locations(ws.folder.file("TARGET01.DBF"), n);
    qv::record_store(qv::workspace.project_record.origin_file, "POINTS01.DBF");
    qv::record_store(qv::workspace.project_record.destination_file, "TARGET01.DBF");
    for (auto _ : state) {
        qv::mapfiles.view_file_slots = {};
        qv::QuorProjectForm form;
        qv::project_set(form);
        if (form.LblOriginContent == "No Content")
            state.SkipWithError("not filled");
    }
}
BENCHMARK(BM_ProjectWindowFill)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
