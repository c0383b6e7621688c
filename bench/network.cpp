// Speed of the network distance table on a grid of about 100,000 nodes
// (1,000 origins x 1,000 destinations, node method): the whole build and its
// path part (the rows of least costs), against scipy's Dijkstra from the
// same 1,000 sources on the same graph ("vs_scipy", when installed; scipy
// also fills a 1,000 x 100,000 matrix of doubles); and one label-correcting
// run from one node over the whole grid (`netcalc`) against the compact rows
// from that node and against scipy from that node ("netcalc_vs_scipy").
#include "bench_support.h"
#include "distance/state.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/records.h"
#include "mapfiles/state.h"
#include "network/loadnet.h"
#include "network/netcalc.h"
#include "network/netmatrix.h"
#include "network/state.h"
#include "platform/dbase.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

constexpr int side = 316; // 99,856 nodes
constexpr int locations_count = 1000;

struct Workspace {
    qv::ScriptedUi ui;
    qv::bench::BenchFolder folder{"network"};
    Workspace() { qv::bench::program_reset(ui, folder); }
    ~Workspace() { qv::set_ui_driver(nullptr); }
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The cost of the grid's edge e, the same for both directions.
float edge_cost(int e)
{
    return static_cast<float>(1 + (e * 7919) % 97) / 10.0f;
}

// A side x side grid as a line map set GRID.00x with its attribute table,
// written member by member; the arcs also go to arcs.txt for scipy.
void grid(const qv::bench::BenchFolder& folder)
{
    using namespace qv;
    const std::string stem = folder.file("GRID");
    mapfile_create(stem + ".006", false);
    const auto id = [](int x, int y) { return y * side + x + 1; };
    std::vector<std::vector<std::int32_t>> lists(side * side + 1);
    std::vector<EdgeRecord> edges;
    std::int32_t vertex = first_vertex_record + side * side; // node positions first
    std::vector<VertexRecord> vertices;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            vertices.push_back({static_cast<float>(x), static_cast<float>(y)});
    std::ofstream arcs(folder.file("arcs.txt"));
    arcs.precision(9);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            for (int dir = 0; dir < 2; ++dir) {
                const int nx = x + (dir == 0), ny = y + (dir == 1);
                if (nx >= side || ny >= side)
                    continue;
                EdgeRecord e;
                e.start_node = id(x, y);
                e.end_node = id(nx, ny);
                e.start_vertex = vertex;
                e.end_vertex = vertex + 1;
                vertex += 2;
                vertices.push_back({static_cast<float>(x), static_cast<float>(y)});
                vertices.push_back({static_cast<float>(nx), static_cast<float>(ny)});
                e.xmin = static_cast<float>(x), e.ymin = static_cast<float>(y);
                e.xmax = static_cast<float>(nx), e.ymax = static_cast<float>(ny);
                edges.push_back(e);
                const auto number = static_cast<std::int32_t>(edges.size());
                lists[static_cast<std::size_t>(e.start_node)].push_back(number);
                lists[static_cast<std::size_t>(e.end_node)].push_back(-number);
                const float c = edge_cost(number);
                arcs << e.start_node << ' ' << e.end_node << ' ' << c << '\n'
                     << e.end_node << ' ' << e.start_node << ' ' << c << '\n';
            }
        }
    }
    vertex_put(1, {0, 0});
    vertex_put(2, {static_cast<float>(side - 1), static_cast<float>(side - 1)});
    vertex_put(3, {-mapfile_current_version, object_type_line});
    for (std::size_t k = 0; k < vertices.size(); ++k)
        vertex_put(first_vertex_record + static_cast<std::int32_t>(k), vertices[k]);
    for (std::size_t k = 0; k < edges.size(); ++k)
        edge_put(static_cast<std::int32_t>(k + 1), edges[k]);
    std::int32_t at = 1;
    for (int n = 1; n <= side * side; ++n) {
        NodeRecord r;
        r.first = at;
        for (std::int32_t entry : lists[static_cast<std::size_t>(n)])
            edge_ref_put(at++, entry);
        r.last = at - 1;
        r.position = first_vertex_record + n - 1;
        node_put(n, r);
    }
    mapfile_close();
    dbase::TableWriter w(folder.file("GRID0003.DBF"),
                         {dbase::numeric_field("LINE_ID", 8, 0), dbase::numeric_field("COST", 8, 1)});
    for (std::size_t k = 1; k <= edges.size(); ++k)
        w.append({static_cast<double>(k), static_cast<double>(edge_cost(static_cast<int>(k)))});
    w.commit();
}

void locations(const std::string& path, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(0, side - 1);
    qv::dbase::TableWriter w(path, {qv::dbase::character_field("LABEL", 8), qv::dbase::numeric_field("X", 12, 3),
                                    qv::dbase::numeric_field("Y", 12, 3)});
    for (int k = 0; k < locations_count; ++k)
        w.append({std::string("L") + std::to_string(k), at(random), at(random)});
    w.commit();
}

void parameters(const qv::bench::BenchFolder& folder)
{
    qv::DistanceState& d = qv::distance;
    d.network_impedance_field = "COST";
    d.network_access_field = "COST";
    d.network_connect_nodes = -1;
    d.network_directional = 0;
    d.network_multiplication_factor = 1;
    d.network_shortest_distance = .5f;
    qv::shell.input_dataset_name = folder.file("GRID0003.DBF");
    qv::mapfiles.map_file_path = folder.file("GRID.006");
    qv::mapfiles.map_kind = qv::map_kind_code::line;
}

// scipy's time for Dijkstra from the origins' nearest nodes, or 0.
double scipy_seconds(const qv::bench::BenchFolder& folder, const std::vector<std::int32_t>& sources)
{
    {
        std::ofstream s(folder.file("sources.txt"));
        for (std::int32_t n : sources)
            s << n << '\n';
    }
    std::ofstream(folder.file("sp.py"))
        << "import sys,time\n"
           "try:\n import numpy as np, scipy.sparse as sp, scipy.sparse.csgraph as cg\n"
           "except ImportError:\n print(0); sys.exit()\n"
           "a=np.loadtxt('"
        << folder.file("arcs.txt") << "')\ns=np.loadtxt('" << folder.file("sources.txt")
        << "').astype(int)\n"
           "m=sp.csr_matrix((a[:,2],(a[:,0].astype(int),a[:,1].astype(int))),shape=("
        << side * side + 1
        << ",)*2)\n"
           "t=time.perf_counter()\nd=cg.dijkstra(m,indices=s)\nprint(time.perf_counter()-t)\n";
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    FILE* p = popen((python + " " + folder.file("sp.py") + " 2>/dev/null").c_str(), "r");
    if (!p)
        return 0;
    double seconds = 0;
    if (std::fscanf(p, "%lf", &seconds) != 1)
        seconds = 0;
    pclose(p);
    return seconds;
}

void BM_NetworkTable(benchmark::State& state)
{
    Workspace ws;
    grid(ws.folder);
    locations(ws.folder.file("ORIGS001.DBF"), 1);
    locations(ws.folder.file("DESTS001.DBF"), 2);
    double whole = 0;
    for (auto _ : state) {
        parameters(ws.folder);
        qv::mapfiles.origin_file_path = "ORIGS001.DBF";
        qv::mapfiles.destination_file_path = "DESTS001.DBF";
        qv::shell.result_file_path = ws.folder.file("NT.010");
        ws.ui.queue_reply(7);
        const auto start = std::chrono::steady_clock::now();
        qv::netmatrix_effe();
        whole = seconds_since(start);
    }
    // The path part again on the loaded network: one row per origin.
    const qv::NetworkState& n = qv::network;
    const qv::PathGraph graph(n);
    std::vector<std::int32_t> sources;
    std::vector<float> labels;
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 1; i < n.origin.node.size(); ++i) {
        graph.labels({{n.origin.node[i], n.origin.leg[i]}}, labels);
        sources.push_back(n.origin.node[i]);
    }
    const double rows = seconds_since(start);
    const double scipy = scipy_seconds(ws.folder, sources);
    state.counters["nodes"] = n.network_node_count;
    state.counters["whole_s"] = whole;
    state.counters["paths_s"] = rows;
    state.counters["scipy_s"] = scipy;
    state.counters["vs_scipy"] = scipy > 0 ? rows / scipy : 0;
}
BENCHMARK(BM_NetworkTable)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Netcalc(benchmark::State& state)
{
    Workspace ws;
    grid(ws.folder);
    parameters(ws.folder);
    qv::network_load(ws.folder.file("GRID0003.DBF"));
    qv::NetworkState& n = qv::network;
    const qv::PathGraph graph(n);
    double label_correcting = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qv::netinit(n);
        qv::netcenter(n, side * side / 2, 0, 1);
        qv::netcalc(n);
        label_correcting = seconds_since(start);
    }
    std::vector<float> labels;
    const auto start = std::chrono::steady_clock::now();
    graph.labels({{side * side / 2, 0}}, labels);
    const double compact = seconds_since(start);
    std::size_t differ = 0;
    for (std::size_t k = 1; k < labels.size(); ++k)
        differ += labels[k] != n.path_distance[k];
    const double scipy = scipy_seconds(ws.folder, {side * side / 2});
    state.counters["netcalc_s"] = label_correcting;
    state.counters["compact_s"] = compact;
    state.counters["scipy_one_s"] = scipy;
    state.counters["netcalc_vs_scipy"] = scipy > 0 ? label_correcting / scipy : 0;
    state.counters["labels_differing"] = static_cast<double>(differ);
}
BENCHMARK(BM_Netcalc)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
