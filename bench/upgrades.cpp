// Speed of the in-place upgrades of older files: a distance table of n x n
// cells in the layout before 4.4 (index transposed in blocks, both indexes
// widened, cells counted), and a line map of n edges without boxes.
#include "bench_support.h"
#include "mapfiles/versions.h"
#include "platform/scripted_ui.h"
#include "platform/state_registry.h"
#include "shell/state.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The program in its start state, working in a folder of its own.
struct Workspace {
    qv::ScriptedUi ui;
    qv::bench::BenchFolder folder{"upgrades"};
    Workspace() { qv::bench::program_reset(ui, folder); }
    // ui is a member, so the program is detached from it before it is destroyed.
    ~Workspace() { qv::set_ui_driver(nullptr); }
    std::string file(const std::string& name) const { return folder.file(name); }
};

// Appends the bytes of the value as they lie in memory. The type is named at each call because it
// sets the width in the file: put<std::int16_t>(index, 420) adds two bytes, although the literal
// is an int.
template <class T> void put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

void write(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // when write returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Writes a header with n as both rowrec and colrec, a matrix of 16 zero bytes followed by eight
// bytes per cell, and an index of two short numbers followed by two bytes per cell. For n = 100
// that is 80,016 and 20,004 bytes.
void write_old_table(const Workspace& ws, int n)
{
    write(ws.file("dist.010"), "version\r\n4.2\r\ntype\r\n12\r\nrowrec\r\n" + std::to_string(n) + "\r\ncolrec\r\n" +
                                   std::to_string(n) + "\r\nminimum\r\n0\r\ndiameter\r\n9\r\n");
    std::string matrix(16, '\0');
    std::string index;
    put<std::int16_t>(index, 420);
    put<std::int16_t>(index, 0);
    for (int k = 0; k < n * n; ++k) {
        // Cells 0, 7, 14 and so on hold -99 and the others their own number, so the count of cells
        // sees both kinds: for n = 100, 1,429 of the 10,000 are -99.
        put<double>(matrix, k % 7 == 0 ? -99.0 : double(k));
        put<std::int16_t>(index, static_cast<std::int16_t>(k));
    }
    write(ws.file("dist.012"), matrix);
    write(ws.file("dist.014"), index);
    write(ws.file("dist.015"), index);
}

void BM_Upgrade_DistanceTableBefore44(benchmark::State& state)
{
    Workspace ws;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // The upgrade works in place, so the old files are written again for each pass; otherwise
        // the second pass would meet a table already upgraded. One reply is queued per pass for
        // the question the upgrade asks.
        write_old_table(ws, n);
        ws.ui.queue_reply(6);
        state.ResumeTiming();
        qv::quorvanfile_check_version("010", "dist.012");
        if (qv::shell.abort_flag)
            state.SkipWithError("upgrade failed");
    }
    // An item is one cell, so the rate can be compared between n = 100 and n = 1000.
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_Upgrade_DistanceTableBefore44)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Upgrade_LineMapBefore55(benchmark::State& state)
{
    Workspace ws;
    const int edges = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::string vertices;
        // Six floats stand in front. The first four are a box from (0, 0) to (edges, 1), which
        // holds all the edges written below.
        put<float>(vertices, 0);
        put<float>(vertices, 0);
        put<float>(vertices, float(edges));
        put<float>(vertices, 1);
        put<float>(vertices, 5.2f);
        put<float>(vertices, 2.0f);
        std::string edge_records;
        for (int i = 1; i <= edges; ++i) {
            // Edge i is an upright line from (i, 0) to (i, 1), with two vertices of two floats
            // each.
            put<float>(vertices, float(i));
            put<float>(vertices, 0);
            put<float>(vertices, float(i));
            put<float>(vertices, 1);
            edge_records += std::string(32, ' ');
            // Numbers of the edge's first and last vertex, counted from 1 in pairs of floats. The
            // six floats in front fill pairs 1 to 3, so edge 1 has vertices 4 and 5, and edge 2
            // has 6 and 7. With the 32 blanks and the two numbers that follow, a record is 48
            // bytes long.
            put<std::int32_t>(edge_records, 2 + 2 * i);
            put<std::int32_t>(edge_records, 3 + 2 * i);
            put<std::int32_t>(edge_records, 1);
            put<std::int32_t>(edge_records, 2);
        }
        write(ws.file("lines.006"), vertices);
        write(ws.file("lines.005"), edge_records);
        write(ws.file("lines.004"), std::string(4, '\1'));
        write(ws.file("lines.003"), std::string(48, ' '));
        // The files were just written anew in the old layout, so each pass upgrades again and
        // needs its own reply.
        ws.ui.queue_reply(6);
        state.ResumeTiming();
        qv::quorvanfile_check_version("006", "lines.006");
        if (qv::shell.abort_flag)
            state.SkipWithError("upgrade failed");
    }
    state.SetItemsProcessed(state.iterations() * edges);
}
BENCHMARK(BM_Upgrade_LineMapBefore55)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
