// Speed of the airline distance table with both sort indexes (n x n
// locations, 8-byte cells), against writing the same number of bytes, and
// against numpy (distances and stable argsorts of rows and columns) when it
// is installed; the ratios are the counters "vs_write" and "vs_numpy".
#include "bench_support.h"
#include "distance/airmatrix.h"
#include "distance/state.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

struct Workspace {
    qv::ScriptedUi ui;
    qv::bench::BenchFolder folder{"airline"};
    Workspace() { qv::bench::program_reset(ui, folder); }
    ~Workspace() { qv::set_ui_driver(nullptr); }
};

// numpy's time for the same work, or 0 when it is not installed.
double numpy_seconds(const std::string& folder, int n)
{
    const std::string script = folder + "/np.py";
    std::ofstream(script) << "import sys,time\n"
                             "try:\n import numpy as np\nexcept ImportError:\n print(0); sys.exit()\n"
                             "n="
                          << n
                          << "\nk=np.arange(n)\n"
                             "x=((k*7919)%10007).astype(np.float32); y=((k*104729)%9973).astype(np.float32)\n"
                             "t=time.perf_counter()\n"
                             "d=np.sqrt((x[:,None].astype(np.float64)-x[None,:])**2+(y[:,None]-y[None,:])**2)"
                             ".astype(np.float32)\n"
                             "r=np.argsort(d,axis=1,kind='stable'); c=np.argsort(d,axis=0,kind='stable')\n"
                             "print(time.perf_counter()-t)\n";
    // The system interpreter, where the Debian packages install numpy.
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    FILE* p = popen((python + " " + script + " 2>/dev/null").c_str(), "r");
    if (!p)
        return 0;
    double s = 0;
    if (std::fscanf(p, "%lf", &s) != 1)
        s = 0;
    pclose(p);
    return s;
}

void BM_AirlineTable(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Workspace ws;
    qv::bench::write_locations(ws.folder.file("ORIGS001.DBF"), n);
    qv::bench::write_locations(ws.folder.file("DESTS001.DBF"), n);
    double build = 0;
    for (auto _ : state) {
        qv::mapfiles.origin_file_path = "ORIGS001.DBF";
        qv::mapfiles.destination_file_path = "DESTS001.DBF";
        qv::distance.network_shortest_distance = .5f;
        qv::shell.result_file_path = ws.folder.file("OD.010");
        ws.ui.queue_reply(7);
        const auto start = std::chrono::steady_clock::now();
        qv::airmatrix_effe();
        build = qv::bench::seconds_since(start);
    }
    const std::int64_t bytes = (static_cast<std::int64_t>(n) * n + 2) * (8 + 4 + 4);
    const double write = qv::bench::write_same_bytes(ws.folder.file("same.bin"), bytes);
    const double numpy = numpy_seconds(ws.folder.str(), n);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["vs_write"] = build / write;
    state.counters["vs_numpy"] = numpy > 0 ? build / numpy : 0;
}
BENCHMARK(BM_AirlineTable)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
