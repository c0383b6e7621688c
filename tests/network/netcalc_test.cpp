// Shortest paths: the queue's rules on hand-made graphs, and the compact
// rows against the label-correcting procedure and, when installed, scipy.
#include "network/netcalc.h"

#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace qv {
namespace {

// Least-cost paths are tested on graphs built in memory, without map files. The graph function
// turns a list of arcs into a NetworkState, random_grid feeds it larger cases, and run carries out
// the required order: netinit, then netcenter for the seeds, then netcalc. Labels, predecessors
// and centres are then read from the same state. Small graphs have answers worked out by hand,
// while the grids are compared with PathGraph and, if available, with scipy.
struct Arc {
    std::int32_t from, to;
    // The cost from "from" to "to" is out, and home is the cost back; a negative value closes that
    // direction.
    float out, home;
};

// A network of `nodes` nodes from edges in order; each node lists +e where
// an edge starts and -e where it ends, in edge order.
NetworkState graph(std::int32_t nodes, const std::vector<Arc>& arcs)
{
    NetworkState n;
    n.network_node_count = nodes;
    n.network_edge_count = static_cast<std::int32_t>(arcs.size());
    std::vector<std::vector<std::int32_t>> lists(static_cast<std::size_t>(nodes) + 1);
    n.edge_start_node.push_back(0);
    n.edge_end_node.push_back(0);
    n.edge_impedance_out.push_back(0);
    n.edge_impedance_home.push_back(0);
    for (std::size_t e = 0; e < arcs.size(); ++e) {
        // Numbers start at 1 because the sign carries the direction, and 0 could not have one.
        const auto number = static_cast<std::int32_t>(e + 1);
        n.edge_start_node.push_back(arcs[e].from);
        n.edge_end_node.push_back(arcs[e].to);
        n.edge_impedance_out.push_back(arcs[e].out);
        n.edge_impedance_home.push_back(arcs[e].home);
        lists[static_cast<std::size_t>(arcs[e].from)].push_back(number);
        lists[static_cast<std::size_t>(arcs[e].to)].push_back(-number);
    }
    n.edge_pointers.push_back(0);
    n.node_first_pointer.assign(static_cast<std::size_t>(nodes) + 1, 0);
    n.node_last_pointer.assign(static_cast<std::size_t>(nodes) + 1, -1);
    for (std::int32_t k = 1; k <= nodes; ++k) {
        // A node's entries lie together from first to last, both included. For arcs 2-3 and 1-3
        // the array is 0, 2, 1, -1, -2, so node 3 spans 3 to 4. A node without edges gets a last
        // one below its first, which reads as an empty span.
        n.node_first_pointer[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(n.edge_pointers.size());
        for (std::int32_t entry : lists[static_cast<std::size_t>(k)])
            n.edge_pointers.push_back(entry);
        n.node_last_pointer[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(n.edge_pointers.size()) - 1;
    }
    // The filler in slot 0 is not counted.
    n.network_pointer_count = static_cast<std::int32_t>(n.edge_pointers.size()) - 1;
    return n;
}

using Seeds = std::vector<std::pair<std::int32_t, float>>;

void run(NetworkState& n, const Seeds& seeds, std::int32_t centre = 1)
{
    // Starting with netinit lets the same network be run again with other seeds, as the test with
    // closed legs does.
    netinit(n);
    for (const auto& [node, cost] : seeds)
        netcenter(n, node, cost, centre);
    netcalc(n);
}

TEST(Netcalc, AReseededNodeKeepsTheQueueBeforeIt)
{
    // Node 2 reaches node 3 for 1; node 1 only for 10.
    NetworkState n = graph(3, {{2, 3, 1, 1}, {1, 3, 10, 10}});
    run(n, {{1, 2}, {2, 1}, {1, 1}});
    // Through node 2 the cost is 1 + 1 = 2, against 1 + 10 = 11 through node 1. Should the second
    // seed of node 1 drop node 2 from the queue, node 3 would be left with 11.
    EXPECT_FLOAT_EQ(n.path_distance[3], 2);
    // Predecessors are signed edge numbers, not nodes: 1 is the edge from node 2 to node 3,
    // travelled from its start.
    EXPECT_EQ(n.path_predecessor[3], 1);
    EXPECT_EQ(n.path_queue_head, queue_end);
}

TEST(Netcalc, SeedingOneNodeTwice)
{
    // Both orders must leave the lower cost 3, so a later and dearer seed may not overwrite it.
    // Head and tail both at node 1 show that it was not queued a second time.
    for (const Seeds& seeds : {Seeds{{1, 5}, {1, 3}}, Seeds{{1, 3}, {1, 5}}}) {
        NetworkState n = graph(2, {{1, 2, 1, 1}});
        netinit(n);
        for (const auto& [node, cost] : seeds)
            netcenter(n, node, cost, 7);
        EXPECT_FLOAT_EQ(n.path_distance[1], 3);
        EXPECT_EQ(n.path_queue_head, 1);
        EXPECT_EQ(n.path_queue_tail, 1);
        EXPECT_EQ(n.path_queue_link[1], queue_end) << "queued once";
        netcalc(n);
        EXPECT_FLOAT_EQ(n.path_distance[2], 4);
    }
}

TEST(Netcalc, ClosedLegsMissingNodesAndOneWayEdges)
{
    NetworkState n = graph(3, {{1, 2, 3, -9}, {2, 3, -1, -1}});
    // A negative cost and a node of -1 are what attaching yields for a closed leg, and netcenter
    // has to ignore both. Node 2 is the one real seed, hence its predecessor of 0.
    run(n, {{1, -1}, {-1, 4}, {2, 2}}, 9);
    EXPECT_FLOAT_EQ(n.path_distance[2], 2);
    EXPECT_EQ(n.path_predecessor[2], 0);
    EXPECT_EQ(n.path_centre[2], 9);
    EXPECT_EQ(n.path_distance[1], unreached_distance) << "against the one-way edge";
    EXPECT_EQ(n.path_distance[3], unreached_distance) << "behind closed edges";
    // From node 1 the open out direction of edge 1 applies, so node 2 costs 3; the labels of the
    // run before must be gone.
    run(n, {{1, 0}});
    EXPECT_FLOAT_EQ(n.path_distance[2], 3);
    EXPECT_EQ(n.path_predecessor[2], 1);
}

TEST(Netcalc, EqualCostsKeepThePathFoundFirst)
{
    // 1-2-4 and 1-3-4 both cost 2.
    NetworkState n = graph(4, {{1, 2, 1, 1}, {1, 3, 1, 1}, {2, 4, 1, 1}, {3, 4, 1, 1}});
    run(n, {{1, 0}});
    EXPECT_FLOAT_EQ(n.path_distance[4], 2);
    // The 3 is edge number 3, from node 2 to node 4, and so the path through node 2. An equal cost
    // over edge 4 must not replace it.
    EXPECT_EQ(n.path_predecessor[4], 3);
}

TEST(Netcalc, SeveralCentresShareTheNodes)
{
    NetworkState n = graph(5, {{1, 2, 1, 1}, {2, 3, 1, 1}, {3, 4, 1, 1}, {4, 5, 1, 1}});
    netinit(n);
    netcenter(n, 1, 0, 1);
    netcenter(n, 5, 0, 2);
    netcalc(n);
    EXPECT_EQ(n.path_centre[2], 1);
    EXPECT_EQ(n.path_centre[4], 2);
    // Node 3 is 2 away from both centres, so its distance is fixed but its centre is a tie, and
    // just the distance is checked.
    EXPECT_FLOAT_EQ(n.path_distance[3], 2);
}

// A w x h grid with random costs: some closed, some one-way.
NetworkState random_grid(std::int32_t w, std::int32_t h, std::uint32_t seed, bool integers)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> cost(.1f, 10.f);
    std::uniform_int_distribution<int> whole(1, 9);
    std::uniform_int_distribution<int> kind(0, 19);
    std::vector<Arc> arcs;
    // Nodes are numbered row by row from 1: in a grid 23 wide, the first node of the second row is
    // 24.
    const auto id = [&](std::int32_t x, std::int32_t y) { return y * w + x + 1; };
    const auto pick = [&] { return integers ? static_cast<float>(whole(random)) : cost(random); };
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            // Links go right and down from each cell, so neighbouring cells are joined by a single
            // edge and no pair occurs twice.
            for (int dir = 0; dir < 2; ++dir) {
                const std::int32_t nx = x + (dir == 0), ny = y + (dir == 1);
                if (nx >= w || ny >= h)
                    continue;
                // Of 20 equally likely values, 0 closes the way out, 1 closes the way home, and 2
                // makes both ways cost the same. The others draw two separate costs.
                const int k = kind(random);
                const float out = k == 0 ? -1 : pick();
                const float home = k == 1 ? -9 : (k == 2 ? out : pick());
                arcs.push_back({id(x, y), id(nx, ny), out, home});
            }
        }
    }
    return graph(w * h, arcs);
}

TEST(Netcalc, CompactRowsEqualTheLabelsBitForBit)
{
    PathGraph::Scratch scratch; // kept from one graph to the next, as a thread keeps it
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        NetworkState n = random_grid(23, 17, seed, false);
        // The first seed moves from node 13 to node 78 over the six passes, within the 391 nodes
        // of the grid.
        const Seeds seeds = {{static_cast<std::int32_t>(seed * 13), 1.25f}, {200, 0.5f + static_cast<float>(seed)}};
        netinit(n);
        for (const auto& [node, cost] : seeds)
            netcenter(n, node, cost, 1);
        netcalc(n);
        PathGraph(n).labels(seeds, scratch);
        ASSERT_EQ(scratch.size(), n.path_distance.size());
        for (std::size_t k = 1; k < scratch.size(); ++k) {
            const float row = scratch.distance(k);
            // The bytes are compared because == would also accept 0 against -0.
            ASSERT_EQ(std::memcmp(&row, &n.path_distance[k], sizeof(float)), 0)
                << "node " << k << ": " << row << " " << n.path_distance[k];
        }
    }
}

// Least costs by scipy over the same graph, with a source node 0 joined to
// the seeds by their costs; empty when scipy is not installed.
// The system interpreter, where the Debian packages install scipy.
std::string python()
{
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

std::vector<double> scipy_labels(const NetworkState& n, const Seeds& seeds, const test::TempFolder& folder)
{
    if (std::system((python() + " -c 'import scipy.sparse.csgraph' 2>/dev/null").c_str()) != 0)
        return {};
    std::ofstream arcs(folder.file("arcs.txt"));
    // Nine significant digits are enough to restore any float exactly, so scipy works with the
    // same costs.
    arcs.precision(9);
    // Node numbers begin at 1, which leaves 0 free for the source. Converting the matrix adds up
    // entries with the same pair of ends, so the seeds must be different nodes and the graph may
    // not hold parallel edges.
    for (const auto& [node, cost] : seeds)
        arcs << 0 << ' ' << node << ' ' << cost << '\n';
    for (std::int32_t e = 1; e <= n.network_edge_count; ++e) {
        const auto i = static_cast<std::size_t>(e);
        // Closed directions are left out, since a negative cost would be taken as a real arc.
        if (n.edge_impedance_out[i] >= 0)
            arcs << n.edge_start_node[i] << ' ' << n.edge_end_node[i] << ' ' << n.edge_impedance_out[i] << '\n';
        if (n.edge_impedance_home[i] >= 0)
            arcs << n.edge_end_node[i] << ' ' << n.edge_start_node[i] << ' ' << n.edge_impedance_home[i] << '\n';
    }
    // The file has to be flushed and closed before the interpreter reads it. The script below is
    // written through a temporary stream, which closes at the end of its statement.
    arcs.close();
    const std::string script = "import numpy as np, scipy.sparse as sp, scipy.sparse.csgraph as cg\n"
                               "a = np.loadtxt('" +
                               folder.file("arcs.txt") +
                               "', ndmin=2)\n"
                               "m = sp.coo_matrix((a[:,2] + 0.0, (a[:,0].astype(int), a[:,1].astype(int))), shape=(" +
                               std::to_string(n.network_node_count + 1) +
                               ",) * 2).tocsr()\n"
                               "d = cg.dijkstra(m, indices=0)\n"
                               "np.savetxt('" +
                               folder.file("labels.txt") + "', d, fmt='%.17g')\n";
    std::ofstream(folder.file("labels.py")) << script;
    if (std::system((python() + " " + folder.file("labels.py")).c_str()) != 0)
        return {};
    std::ifstream in(folder.file("labels.txt"));
    std::vector<double> labels;
    std::string word;
    while (in >> word)
        labels.push_back(word == "inf" ? INFINITY : std::strtod(word.c_str(), nullptr));
    return labels;
}

// Edges on the path to node k, by the predecessors.
int hops(const NetworkState& n, std::int32_t k)
{
    int count = 0;
    // A seed has predecessor 0 and ends the walk. A positive entry was travelled from its start,
    // so the walk steps back to the start node, and a negative one to the end node.
    while (n.path_predecessor[static_cast<std::size_t>(k)] != 0) {
        const std::int32_t s = n.path_predecessor[static_cast<std::size_t>(k)];
        k = s > 0 ? n.edge_start_node[static_cast<std::size_t>(s)] : n.edge_end_node[static_cast<std::size_t>(-s)];
        ++count;
    }
    return count;
}

TEST(Netcalc, LabelsAgreeWithScipy)
{
    test::TempFolder folder;
    for (const bool integers : {false, true}) {
        SCOPED_TRACE(integers ? "integer costs" : "real costs");
        NetworkState n = random_grid(31, 29, integers ? 11 : 12, integers);
        const Seeds seeds = {{17, integers ? 2.f : 1.5f}, {400, integers ? 1.f : 0.75f}};
        run(n, seeds);
        const std::vector<double> expected = scipy_labels(n, seeds, folder);
        // Without labels to compare there is nothing to judge, so the test is skipped and not
        // failed.
        if (expected.empty())
            GTEST_SKIP() << "python3-scipy is not installed";
        // The source node 0 takes the first place, so node k stands at index k in both results.
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(n.network_node_count) + 1);
        for (std::int32_t k = 1; k <= n.network_node_count; ++k) {
            const double ours = n.path_distance[static_cast<std::size_t>(k)];
            const double theirs = expected[static_cast<std::size_t>(k)];
            // Infinity from scipy corresponds to unreached_distance here, and the error bound
            // below would mean nothing for it.
            if (std::isinf(theirs)) {
                EXPECT_EQ(ours, unreached_distance) << k;
                continue;
            }
            // Small whole numbers add up exactly in float, so equality is required. With real
            // costs each addition can round by a relative 2^-24, so the tolerance grows with the
            // path: 3 edges allow 4 such steps of the expected cost.
            if (integers)
                EXPECT_EQ(ours, theirs) << k;
            else
                EXPECT_LE(std::fabs(ours - theirs), (hops(n, k) + 1) * std::ldexp(1.0, -24) * theirs) << k;
        }
    }
}

} // namespace
} // namespace qv
