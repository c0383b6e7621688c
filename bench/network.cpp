// Speed of the network distance table on a grid of about 100,000 nodes
// (1,000 origins x 1,000 destinations, node method): the whole build and its
// path part (the rows of least costs), against scipy's Dijkstra from the
// same 1,000 sources on the same graph ("vs_scipy", when installed; scipy
// also fills a 1,000 x 100,000 matrix of doubles); and one label-correcting
// run from one node over the whole grid (`netcalc`) against the compact rows
// from that node and against scipy from that node ("netcalc_vs_scipy").
// Attaching the 1,000 origins to the grid's lines. The transport network
// analysis with 1,000 centres on the same grid against
// scipy's multi-source Dijkstra; the minimum spanning tree of 2,000
// locations against scipy's; the centroid connecting network of 10,000 areas.
#include "bench_support.h"
#include "distance/state.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/mapsetbuild.h"
#include "mapfiles/records.h"
#include "mapfiles/state.h"
#include "bna/polygonmap.h"
#include "distance/disttable.h"
#include "distance/sortindex.h"
#include "mapfiles/loaders.h"
#include "mapfiles/rcdata.h"
#include "network/attach.h"
#include "network/centnet.h"
#include "network/loadnet.h"
#include "network/netcalc.h"
#include "network/netmatrix.h"
#include "network/spantree.h"
#include "network/state.h"
#include "network/transnet.h"
#include "platform/dbase.h"
#include "shell/quorextend.h"
#include "tables/state.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

constexpr int side = 316; // 99,856 nodes
// Used for the origins and for the destinations, so the table has 1,000,000 cells.
constexpr int locations_count = 1000;

struct Workspace {
    qv::ScriptedUi ui;
    qv::bench::BenchFolder folder{"network"};
    Workspace() { qv::bench::program_reset(ui, folder); }
    // Clears the driver before the members are destroyed, while ui still exists.
    ~Workspace() { qv::set_ui_driver(nullptr); }
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The cost of the grid's edge e, the same for both directions.
float edge_cost(int e)
{
    // Gives 0.1 to 9.7 in steps of 0.1, so no edge is free and the one decimal of the COST field
    // suffices. Edge 1 costs 6.3, as 7919 % 97 is 62. For the grid's 199,080 edges the product
    // still fits an int.
    return static_cast<float>(1 + (e * 7919) % 97) / 10.0f;
}

// A side x side grid as a line map set GRID.00x with its attribute table,
// written member by member; the arcs also go to arcs.txt for scipy.
void grid(const qv::bench::BenchFolder& folder)
{
    using namespace qv;
    const std::string stem = folder.file("GRID");
    MapSetBuild build(stem + ".006", false);
    // Nodes are numbered from 1, row by row: x = 2, y = 1 is node 316 + 2 + 1 = 319.
    const auto id = [](int x, int y) { return y * side + x + 1; };
    // One list of edge numbers per node, indexed by node number, so entry 0 stays empty.
    std::vector<std::vector<std::int32_t>> lists(side * side + 1);
    std::vector<EdgeRecord> edges;
    // The next free vertex record. It has to advance in step with the vertices pushed below,
    // because the vector is later written out in order from first_vertex_record.
    std::int32_t vertex = first_vertex_record + side * side; // node positions first
    std::vector<VertexRecord> vertices;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            vertices.push_back({static_cast<float>(x), static_cast<float>(y)});
    std::ofstream arcs(folder.file("arcs.txt"));
    arcs.precision(9);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Direction 0 goes to the next x and 1 to the next y, so an edge is made once, from
            // its lower end. The last column and row have no such neighbour, which leaves 2 * 316
            // * 315 = 199,080 edges.
            for (int dir = 0; dir < 2; ++dir) {
                const int nx = x + (dir == 0), ny = y + (dir == 1);
                if (nx >= side || ny >= side)
                    continue;
                EdgeRecord e;
                e.start_node = id(x, y);
                e.end_node = id(nx, ny);
                e.start_vertex = vertex;
                e.end_vertex = vertex + 1;
                // An edge has two vertex records of its own, copies of its end positions, and does
                // not share the records of the nodes.
                vertex += 2;
                vertices.push_back({static_cast<float>(x), static_cast<float>(y)});
                vertices.push_back({static_cast<float>(nx), static_cast<float>(ny)});
                // Start and end serve directly as minimum and maximum, since nx and ny are not
                // below x and y.
                e.xmin = static_cast<float>(x), e.ymin = static_cast<float>(y);
                e.xmax = static_cast<float>(nx), e.ymax = static_cast<float>(ny);
                edges.push_back(e);
                // Taken after the push, so edges count from 1, which the signs below need: 0 could
                // not be negated.
                const auto number = static_cast<std::int32_t>(edges.size());
                // The sign tells which end the node is at: edge 1 from node 1 to node 2 is entered
                // as 1 with node 1 and as -1 with node 2.
                lists[static_cast<std::size_t>(e.start_node)].push_back(number);
                lists[static_cast<std::size_t>(e.end_node)].push_back(-number);
                const float c = edge_cost(number);
                // Written in both directions, as scipy's Dijkstra treats the matrix as directed by
                // default. The precision of 9 digits keeps the float exact.
                arcs << e.start_node << ' ' << e.end_node << ' ' << c << '\n'
                     << e.end_node << ' ' << e.start_node << ' ' << c << '\n';
            }
        }
    }
    // The first records are a header: the lower left corner, the upper right corner, then the
    // negated version with the object type.
    vertex_put(1, {0, 0});
    vertex_put(2, {static_cast<float>(side - 1), static_cast<float>(side - 1)});
    vertex_put(3, {-mapfile_current_version, object_type_line});
    for (std::size_t k = 0; k < vertices.size(); ++k)
        vertex_put(first_vertex_record + static_cast<std::int32_t>(k), vertices[k]);
    for (std::size_t k = 0; k < edges.size(); ++k)
        edge_put(static_cast<std::int32_t>(k + 1), edges[k]);
    // Numbers the edge references through all nodes, so the entries of a node lie together from
    // first to last. Corner node 1 has two edges and takes 1 to 2; node 2 has three and takes 3 to
    // 5.
    std::int32_t at = 1;
    for (int n = 1; n <= side * side; ++n) {
        NodeRecord r;
        r.first = at;
        for (std::int32_t entry : lists[static_cast<std::size_t>(n)])
            edge_ref_put(at++, entry);
        r.last = at - 1;
        // Node positions were pushed in the order of the node numbers, so node n has the n-th
        // vertex record.
        r.position = first_vertex_record + n - 1;
        node_put(n, r);
    }
    build.commit();
    dbase::TableWriter w(folder.file("GRID0003.DBF"),
                         {dbase::numeric_field("LINE_ID", 8, 0), dbase::numeric_field("COST", 8, 1)});
    // Row k describes edge k, so the table has to be written in the order of the edge numbers.
    for (std::size_t k = 1; k <= edges.size(); ++k)
        w.append({static_cast<double>(k), static_cast<double>(edge_cost(static_cast<int>(k)))});
    w.commit();
}

// Scatters the locations evenly over the grid, from 0 to 315 on both axes. The seed fixes the
// file: the same one repeats it, and the callers pass 1 for origins and 2 for destinations to get
// different sets.
void locations(const std::string& path, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(0, side - 1);
    qv::dbase::TableWriter w(path, {qv::dbase::character_field("LABEL", 8), qv::dbase::numeric_field("X", 12, 3),
                                    qv::dbase::numeric_field("Y", 12, 3)});
    // The braces evaluate from left to right, so x is drawn before y and the file does not depend
    // on the compiler's order of evaluation.
    for (int k = 0; k < locations_count; ++k)
        w.append({std::string("L") + std::to_string(k), at(random), at(random)});
    w.commit();
}

// Puts the common settings in global state. It has to come before a benchmark's own changes, such
// as the 0 that BM_AttachToLines gives network_connect_nodes.
void parameters(const qv::bench::BenchFolder& folder)
{
    qv::DistanceState& d = qv::distance;
    // The same field gives the cost along a line and the cost of access to it.
    d.network_impedance_field = "COST";
    d.network_access_field = "COST";
    // -1 selects the node method; 0 attaches locations to lines.
    d.network_connect_nodes = -1;
    d.network_directional = 0;
    d.network_multiplication_factor = 1;
    d.network_shortest_distance = .5f;
    qv::shell.input_dataset_name = folder.file("GRID0003.DBF");
    qv::mapfiles.map_file_path = folder.file("GRID.006");
    qv::mapfiles.map_kind = qv::map_kind_code::line;
}

// scipy's time for Dijkstra from the origins' nearest nodes, or 0; with
// `min_only` one search from all of them at once.
double scipy_seconds(const qv::bench::BenchFolder& folder, const std::vector<std::int32_t>& sources,
                     bool min_only = false)
{
    {
        // The inner block closes the stream, so the list is complete before Python reads it.
        std::ofstream s(folder.file("sources.txt"));
        for (std::int32_t n : sources)
            s << n << '\n';
    }
    // The matrix has side * side + 1 rows, so that node numbers, which start at 1, serve as
    // indices unchanged. Only the Dijkstra call is timed, not the loading of the arcs. With
    // min_only scipy returns one row, the distance to the nearest source, instead of a row per
    // source.
    std::ofstream(folder.file("sp.py")) << "import sys,time\n"
                                           "try:\n import numpy as np, scipy.sparse as sp, scipy.sparse.csgraph as cg\n"
                                           "except ImportError:\n print(0); sys.exit()\n"
                                           "a=np.loadtxt('"
                                        << folder.file("arcs.txt") << "')\ns=np.loadtxt('" << folder.file("sources.txt")
                                        << "').astype(int)\n"
                                           "m=sp.csr_matrix((a[:,2],(a[:,0].astype(int),a[:,1].astype(int))),shape=("
                                        << side * side + 1
                                        << ",)*2)\n"
                                           "t=time.perf_counter()\nd=cg.dijkstra(m,indices=s"
                                        << (min_only ? ",min_only=True" : "") << ")\nprint(time.perf_counter()-t)\n";
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    FILE* p = popen((python + " " + folder.file("sp.py") + " 2>/dev/null").c_str(), "r");
    if (!p)
        return 0;
    double seconds = 0;
    // A missing interpreter or a failed script prints no number; the 0 then makes the callers
    // report a ratio of 0.
    if (std::fscanf(p, "%lf", &seconds) != 1)
        seconds = 0;
    pclose(p);
    return seconds;
}

// Times the whole command first, then repeats its path part on the network that the command leaves
// in qv::network, because only that part has a counterpart in scipy.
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
        // The reply has to be queued before the command runs, as nobody is there to answer it.
        ws.ui.queue_reply(7);
        const auto start = std::chrono::steady_clock::now();
        qv::netmatrix_effe();
        whole = seconds_since(start);
    }
    // The path part again on the loaded network: one row per origin.
    const qv::NetworkState& n = qv::network;
    // Built before the clock starts, so paths_s covers the searches alone.
    const qv::PathGraph graph(n);
    std::vector<std::int32_t> sources;
    qv::PathGraph::Scratch labels;
    auto start = std::chrono::steady_clock::now();
    // Attached origins count from 1. The search starts with the origin's leg as its first cost,
    // while scipy gets just the node.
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
    // Compares the path part only; 0.5 would mean half of scipy's time.
    state.counters["vs_scipy"] = scipy > 0 ? rows / scipy : 0;
}
BENCHMARK(BM_NetworkTable)->Unit(benchmark::kMillisecond)->Iterations(1);

// Attaching the 1,000 origins to the nearest of the grid's lines (the line
// method's first step), on a network loaded once.
void BM_AttachToLines(benchmark::State& state)
{
    Workspace ws;
    grid(ws.folder);
    locations(ws.folder.file("ORIGS001.DBF"), 1);
    parameters(ws.folder);
    // Overrides the node method that parameters has just set.
    qv::distance.network_connect_nodes = 0;
    qv::NetworkState& n = qv::network;
    // Without a network there is nothing to attach to, so the benchmark ends here instead of
    // timing an empty run.
    if (!qv::network_load(qv::shell.input_dataset_name, {.node_positions = false})) {
        state.SkipWithError("the grid did not load");
        return;
    }
    for (auto _ : state) {
        // The sort list is global, so it is emptied, and a, count and max_offnet are new, to give
        // each pass the same start.
        qv::QuorExtend.ListSort.clear();
        qv::Attachments a;
        std::int32_t count = 0;
        float max_offnet = 0;
        qv::centers2edg(ws.folder.file("ORIGS001.DBF"), "RC", n.edge_impedance_out, n.edge_impedance_home,
                        n.edge_access, a, count, 1, max_offnet);
        benchmark::DoNotOptimize(a.edge.data());
    }
    state.counters["edges"] = n.network_edge_count;
    state.counters["locations"] = locations_count;
}
BENCHMARK(BM_AttachToLines)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs the label-correcting search and the compact one from the same middle node, 49,928, and
// checks their distances against each other.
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
        // The order matters: netinit clears the labels, netcenter enters the start node at cost 0,
        // and netcalc spreads the costs from there. Clearing is part of the measured time, since a
        // new run needs it.
        qv::netinit(n);
        qv::netcenter(n, side * side / 2, 0, 1);
        qv::netcalc(n);
        label_correcting = seconds_since(start);
    }
    qv::PathGraph::Scratch scratch;
    const auto start = std::chrono::steady_clock::now();
    graph.labels({{side * side / 2, 0}}, scratch);
    const double compact = seconds_since(start);
    // Compares with the labels that the last netcalc left in path_distance. The test is exact, so
    // even a difference in the last bit of a float counts; 0 means that both searches agree on all
    // nodes.
    std::size_t differ = 0;
    for (std::size_t k = 1; k < scratch.size(); ++k)
        differ += scratch.distance(k) != n.path_distance[k];
    const double scipy = scipy_seconds(ws.folder, {side * side / 2});
    state.counters["netcalc_s"] = label_correcting;
    state.counters["compact_s"] = compact;
    state.counters["scipy_one_s"] = scipy;
    state.counters["netcalc_vs_scipy"] = scipy > 0 ? label_correcting / scipy : 0;
    state.counters["labels_differing"] = static_cast<double>(differ);
}
BENCHMARK(BM_Netcalc)->Unit(benchmark::kMillisecond)->Iterations(3);

// Transport network analysis with the 1,000 destinations as centres on the
// same grid: the whole command (load, attach, one search from all centres,
// three line fields written), against scipy's one multi-source Dijkstra
// from the centres' nodes.
void BM_TransportAnalysis(benchmark::State& state)
{
    Workspace ws;
    grid(ws.folder);
    locations(ws.folder.file("ORIGS001.DBF"), 1);
    locations(ws.folder.file("DESTS001.DBF"), 2);
    parameters(ws.folder);
    // The table is emptied first, then filled with the map's lines, and after that with the
    // origins as "R" and the destinations as "C".
    qv::TB_init();
    qv::mapfile_load();
    std::int32_t count = 0;
    qv::mapfiles.origin_file_path = ws.folder.file("ORIGS001.DBF");
    qv::mapfiles.destination_file_path = ws.folder.file("DESTS001.DBF");
    qv::dbf1file_load("R", qv::mapfiles.origin_file_path, count);
    qv::dbf1file_load("C", qv::mapfiles.destination_file_path, count);
    qv::distance.network_option_flag = -1;
    // Switches on the three result fields and names them; the array of names is indexed by the
    // same slot as the flags.
    for (std::size_t slot = 0; slot < 3; ++slot) {
        qv::tables.result_field_flags[slot] = -1;
        qv::tables.result_field_names[slot] = std::array{"NAdistan", "NAcentre", "NAonpath"}[slot];
    }
    double whole = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qv::transnet_effe();
        whole = seconds_since(start);
    }
    // The search alone again, from all centres at once on the loaded network.
    const qv::NetworkState& n = qv::network;
    std::vector<std::int32_t> sources;
    // All centres start at cost 0, without the legs to their nodes, because scipy's sources start
    // at 0 too. One search then gives each node the distance to its nearest centre.
    std::vector<std::pair<std::int32_t, float>> seeds;
    for (std::size_t i = 1; i < n.destination.node.size(); ++i) {
        sources.push_back(n.destination.node[i]);
        seeds.push_back({n.destination.node[i], 0});
    }
    const qv::PathGraph graph(n);
    qv::PathGraph::Scratch labels;
    const auto start = std::chrono::steady_clock::now();
    graph.labels(seeds, labels);
    const double search = seconds_since(start);
    const double scipy = scipy_seconds(ws.folder, sources, true);
    // Reports 1 when the command aborted, so that its times are not taken for a valid run.
    state.counters["failed"] = qv::shell.abort_flag != 0;
    state.counters["whole_s"] = whole;
    state.counters["search_s"] = search;
    state.counters["scipy_s"] = scipy;
    // The search alone is compared; loading, attaching and writing appear only in whole_s.
    state.counters["vs_scipy"] = scipy > 0 ? search / scipy : 0;
}
BENCHMARK(BM_TransportAnalysis)->Unit(benchmark::kMillisecond)->Iterations(1);

// The minimum spanning tree of 2,000 locations from their square airline
// table and its column index, against scipy's tree of the same cells: the
// times and the relative difference of the total lengths.
void BM_SpanningTree(benchmark::State& state)
{
    constexpr std::int32_t n = 2000;
    Workspace ws;
    // With a fixed seed the locations, and so the total length of the tree, are the same on each
    // run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> at(0, 10000);
    std::vector<float> x(n), y(n);
    for (std::int32_t k = 0; k < n; ++k)
        x[k] = at(random), y[k] = at(random);
    // Cells are stored column by column. The distances are symmetric, so scipy can read them row
    // by row and get the same matrix.
    std::vector<float> cells(static_cast<std::size_t>(n) * n);
    for (std::int32_t c = 0; c < n; ++c)
        for (std::int32_t r = 0; r < n; ++r)
            cells[static_cast<std::size_t>(c) * n + r] =
                static_cast<float>(std::hypot(static_cast<double>(x[r]) - x[c], static_cast<double>(y[r]) - y[c]));
    // The cell size for this table decides whether the file holds 4-byte cells, and the file has
    // to be created to match.
    const bool single = qv::matrix_cellsize(n, n) == 4;
    qv::distfile::MatrixFile matrix(ws.folder.file("TREE.012"), qv::distfile::RecordFile::create, single);
    // Records 1 and 2 hold the two dimensions, and the 4,000,000 cells follow from record 3.
    matrix.put(1, static_cast<float>(n));
    matrix.put(2, static_cast<float>(n));
    matrix.put(3, cells.data(), static_cast<std::int64_t>(cells.size()));
    qv::distfile::IndexFile index(ws.folder.file("TREE.014"), qv::distfile::RecordFile::create);
    auto start = std::chrono::steady_clock::now();
    // spanning_links reads this index, so it has to be filled first. Its time is kept apart as
    // index_s and is not part of vs_scipy.
    qv::column_index(n, n, matrix, index);
    const double sorting = seconds_since(start);
    double tree = 0;
    double total = 0;
    for (auto _ : state) {
        std::int32_t apart = 0;
        start = std::chrono::steady_clock::now();
        const auto links = qv::spanning_links(matrix, index, n, n, true, apart);
        tree = seconds_since(start);
        // Starts again at 0 on each pass, so that it holds the length of one tree and not of
        // several.
        total = 0;
        for (const qv::SpanLink& link : links)
            total += link.distance;
    }
    {
        // Closed at the end of the block, before the script reads the cells.
        std::ofstream raw(ws.folder.file("cells.bin"), std::ios::binary);
        raw.write(reinterpret_cast<const char*>(cells.data()), static_cast<std::streamsize>(cells.size() * 4));
    }
    // Prints the seconds and the total length of scipy's tree. scipy takes a 0 cell as no edge,
    // which rules out links from a location to itself.
    std::ofstream(ws.folder.file("mst.py"))
        << "import sys,time\ntry:\n import numpy as np\n from scipy.sparse.csgraph import minimum_spanning_tree\n"
           "except ImportError:\n print(0, 0); sys.exit()\n"
           "a=np.fromfile('"
        << ws.folder.file("cells.bin") << "',dtype=np.float32).astype(np.float64).reshape(" << n << "," << n
        << ")\nt=time.perf_counter()\nm=minimum_spanning_tree(a)\nprint(time.perf_counter()-t, m.sum())\n";
    double scipy = 0;
    double scipy_total = 0;
    if (FILE* p = popen(("/usr/bin/python3 " + ws.folder.file("mst.py") + " 2>/dev/null").c_str(), "r")) {
        // Both numbers must be read; with only one, both go back to 0, so that no half result
        // reaches the counters.
        if (std::fscanf(p, "%lf %lf", &scipy, &scipy_total) != 2)
            scipy = scipy_total = 0;
        pclose(p);
    }
    state.counters["index_s"] = sorting;
    state.counters["tree_s"] = tree;
    state.counters["scipy_s"] = scipy;
    state.counters["vs_scipy"] = scipy > 0 ? tree / scipy : 0;
    // Checks the result, not the speed: totals of 1001 and 1000 give 0.001. Minimum trees may
    // differ in their links when distances are equal, but not in total length, so the totals are
    // what can be compared.
    state.counters["total_rel_diff"] = scipy_total > 0 ? std::fabs(total - scipy_total) / scipy_total : 0;
}
BENCHMARK(BM_SpanningTree)->Unit(benchmark::kMillisecond)->Iterations(1);

// The centroid connecting network of 10,000 square areas (the polygon
// benchmarks' grid, 101 vertices per cell): straight lines, lines across
// the border, and a two-way flow file.
void BM_CentroidNetwork(benchmark::State& state)
{
    Workspace ws;
    const std::string input = ws.folder.file("cells.bna");
    qv::bench::write_polygon_grid(input);
    std::string output = ws.folder.file("CELLS.006");
    std::string bna = input;
    auto start = std::chrono::steady_clock::now();
    // The conversion is preparation with its own counter, conversion_s; the three network times
    // leave it out.
    qv::BNA2QV_polygon_effe(bna, output);
    const double conversion = seconds_since(start);
    qv::mapfiles.map_file_path = output;
    qv::mapfiles.map_kind = qv::map_kind_code::area;
    // The table is emptied before the areas are loaded into it, and the loader takes the map from
    // the path and kind set above.
    qv::TB_init();
    qv::mapfile_load();
    qv::NetworkState& n = qv::network;
    // Sets the options of one variant, then times the command alone. Shape 6 gives straight lines
    // and 7 lines across the border; direction 6 goes with the two-way flow file and 7 with the
    // BNA files.
    const auto run = [&](const char* name, std::int16_t shape, std::int16_t direction) {
        n.tin_shape_connection = shape;
        n.tin_contiguity_restriction = 6;
        n.tin_direction = direction;
        qv::shell.result_file_path = ws.folder.file(name);
        const auto at = std::chrono::steady_clock::now();
        qv::centnet_effe();
        return seconds_since(at);
    };
    double straight = 0, border = 0, flows = 0;
    for (auto _ : state) {
        straight = run("TIN.BNA", 6, 7);
        border = run("BORDER.BNA", 7, 7);
        flows = run("PAIRS002.DBF", 6, 6);
    }
    std::ifstream in(ws.folder.file("TIN.BNA"));
    // A connection is taken to have two quoted names in its BNA header, hence four quotes: 400
    // quotes are 100 connections.
    const long lines = std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '"') / 4;
    state.counters["failed"] = qv::shell.abort_flag != 0;
    state.counters["conversion_s"] = conversion;
    state.counters["connections"] = static_cast<double>(lines);
    state.counters["straight_s"] = straight;
    state.counters["border_s"] = border;
    state.counters["flows_s"] = flows;
}
// One iteration runs all three variants, so the benchmark's own time is their sum; the counters
// separate them.
BENCHMARK(BM_CentroidNetwork)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
