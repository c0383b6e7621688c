// Loading a network: attribute matching, the topology test, damaged sets;
// attaching locations to nodes and lines.
#include "network/attach.h"
#include "platform/outputpass.h"
#include "network/loadnet.h"

#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "shell/quorextend.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "network/fixture.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

// Small map sets are written to disk, loaded with network_load and then checked in the shared
// network state, where edges and nodes count from 1 and slot 0 is filler. The Loading tests cover
// the matching of cost records to edges and the refusal of sets whose records contradict each
// other. The Attaching tests load a fixed network and hook points on to its edges or nodes. Two
// larger tests compare the bulk routines centers2nod and centers2edg, point by point, with
// findnode and findedge. Map, costs and parameters have to be in place before a load.
class Loading : public test::NetworkTest {
protected:
    void load(bool expect_ok = true)
    {
        // A load that was expected to fail leaves the abort flag at -1, so it is cleared before
        // each load.
        shell.abort_flag = 0;
        EXPECT_EQ(network_load(workspace.file("NET00003.DBF")), expect_ok) << last_message();
    }
};

TEST_F(Loading, AttributeRecordsMatchEdgesByNumber)
{
    // Records: 1, 2, 2 again, 0, 9, 3 (-2.5), 4 (Null); edge 5 has none.
    const HeldRewrite w_as_another_program(workspace.file("ATT00003.DBF"));
    dbase::TableWriter w(workspace.file("ATT00003.DBF"),
                         {dbase::numeric_field("LINE_ID", 8, 0), dbase::numeric_field("COST", 8, 2)});
    for (const auto& [id, cost] : std::vector<std::pair<double, dbase::Value>>{
             {1, 4.0}, {2, 5.0}, {2, 6.0}, {0, 1.0}, {9, 1.0}, {3, -2.5}, {4, dbase::Value{}}})
        w.append({id, cost});
    w.commit();
    std::vector<float> values;
    atthook(workspace.file("ATT00003.DBF"), "COST", 5, values);
    // Slot 0 is filler. Edge 1 gets 4, edge 2 keeps the first of its two records, the negative
    // -2.5 becomes -9, Null becomes 0, and edge 5 without a record gets -1. The three leftover
    // records are the second 2, the 0 and the 9.
    EXPECT_EQ(values, (std::vector<float>{-1, 4, 5, -9, 0, -1}));
    EXPECT_EQ(last_message(), "Results from matching attribute data to line records by name:\r\n"
                              "-  4 matches.\r\n-  1 lines don't have an attribute record.\r\n"
                              "-  3 records don't match any line or are redundant.");
    // One record per edge: no message.
    ui.clear_transcript();
    // With four edges none lacks a record, but the second 2, the 0 and the 9 are still left over,
    // so one message is due.
    atthook(workspace.file("ATT00003.DBF"), "COST", 4, values);
    EXPECT_EQ(ui.events(UiEvent::Kind::message).size(), 1u) << "still unmatched records";
    line_map({{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}});
    costs({{1, 1}, {2, 2}});
    // Messages from the matching above would spoil the check for silence, so the transcript is
    // emptied before the load.
    ui.clear_transcript();
    parameters(true);
    load();
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty()) << last_message();
    EXPECT_EQ(network.edge_access, network.edge_impedance_out) << "[Full] access is the impedance";
}

TEST_F(Loading, TheTopologyTestNamesThePositions)
{
    line_map({{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}, {{{20, 0}, {30, 0}}}});
    costs({{1, 1}, {1, 1}, {1, 1}});
    parameters(true);
    load();
    // Node of (30,0) lists edge 1, which runs from (0,0) to (10,0).
    std::int32_t node = 0;
    // The node is found by its coordinate, as the test does not rely on how the map writer numbers
    // nodes.
    for (std::int32_t k = 1; k <= network.network_node_count; ++k)
        if (network.node_x[k] == 30)
            node = k;
    // Node 0 would lead to the filler slot, and the damage below would then land on the wrong
    // entry.
    ASSERT_GT(node, 0);
    mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
    // The position of the entry comes from the network loaded above. The new value 1 claims that
    // edge 1 touches (30,0), although its ends are (0,0) and (10,0); the message therefore names
    // all three places.
    edge_ref_put(network.node_first_pointer[node], 1);
    mapfile_close();
    load(false);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(last_message(), "Quorvan regrets: Topological problem(s) in network file " + mapfiles.map_file_path +
                                  "\r\n\r\nError occurs at location:\r\n30 /0 or 0 /0 or 10 /0\r\n\r\n"
                                  "A line/edge beginning or ending at one of these locations completely\r\n"
                                  "retraces itself. Remove this edge manually from your import\r\n"
                                  "file and reimport the updated file...");
}

TEST_F(Loading, ADamagedSetIsReportedNotRead)
{
    const struct {
        // This text must follow "is damaged: " in the message. One line of two points gives 2
        // nodes, 1 edge and 2 edge entries, which are the totals quoted in the cases.
        const char* why;
        void (*damage)();
    } cases[] = {
        {"edge 1 refers to node 99 of NET.003, which holds 2; the edge is a record of NET.005",
         [] {
             EdgeRecord e = edge_get(1);
             e.end_node = 99;
             edge_put(1, e);
         }},
        // Entries and spans are checked when the set is opened.
        {"edge 1 refers to vertices 4 to 9999 of NET.006, which holds 5",
         [] {
             EdgeRecord e = edge_get(1);
             e.end_vertex = 9999;
             edge_put(1, e);
         }},
        {"edge entry 1 refers to edge 0 of NET.005, which holds 1", [] { edge_ref_put(1, 0); }},
        {"node 1 refers to edge entries 1 to 77 of NET.004, which holds 2",
         [] {
             NodeRecord r = node_get(1);
             r.last = 77;
             node_put(1, r);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The set is written afresh for every case, so the damage of one case cannot be reported
        // in the next.
        line_map({{{{0, 0}, {10, 0}}}});
        costs({{1, 1}});
        parameters(true);
        // The damage functions read and write single records, which needs an open map; it is
        // closed again before the load opens it for itself.
        mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
        c.damage();
        mapfile_close();
        load(false);
        EXPECT_NE(last_message().find(std::string("is damaged: ") + c.why), std::string::npos) << last_message();
    }
}

class Attaching : public test::NetworkTest {
protected:
    void SetUp() override
    {
        // Edge 2 is the special one: -9 closes it from start to end, while 4 leaves it open the
        // other way. With HOME as the access field it can still be attached to.
        NetworkTest::SetUp();
        // 1: (0,0)-(5,0)-(10,0); 2: (10,0)-(10,10); 3: (0,4)-(10,4), parallel to 1.
        line_map({{{{0, 0}, {5, 0}, {10, 0}}}, {{{10, 0}, {10, 10}}}, {{{0, 4}, {10, 4}}}});
        costs({{10, 10}, {-9, 4}, {10, 10}});
        parameters(false, true);
        distance.network_access_field = "HOME";
        shell.abort_flag = 0;
        ASSERT_TRUE(network_load(workspace.file("NET00003.DBF")));
    }
    Attachments attach(const std::vector<std::pair<double, double>>& points, const std::string& code, float factor = 1)
    {
        test::place_locations(workspace.file("LOCS0001.DBF"), points);
        Attachments a;
        std::int32_t count = 0;
        NetworkState& n = network;
        // The maximum is passed in and updated by the call, so it starts from 0 to reflect these
        // points alone.
        n.max_offnet = 0;
        centers2edg(workspace.file("LOCS0001.DBF"), code, n.edge_impedance_out, n.edge_impedance_home, n.edge_access, a,
                    count, factor, n.max_offnet);
        return a;
    }
};

TEST_F(Attaching, PointsOnEdges)
{
    struct Case {
        const char* name;
        float x, y;
        std::int32_t edge;
        float fraction, distance;
    };
    // For (12,-2) the nearest place is the end (10,0) of edge 1, at the root of 2² + 2², with
    // fraction 1. Edge 2 starts at that same spot, so the lower number decides. The point (3,2)
    // lies 2 from edge 1 and 2 from edge 3, and edge 1 wins again.
    for (const Case& c :
         {Case{"on an inner vertex", 5, 0, 1, .5f, 0},
          Case{"foot outside every segment: the nearest vertex", 12, -2, 1, 1, std::sqrt(8.0f)},
          Case{"equally near two edges: the lower number", 3, 2, 1, .3f, 2}, Case{"on the segment", 3, 5, 3, .3f, 1}}) {
        SCOPED_TRACE(c.name);
        std::int32_t edge = 0;
        float fraction = 0, distance = 0;
        const NetworkState& n = network;
        findedge("RX", c.x, c.y, n.edge_impedance_out, n.edge_impedance_home, n.edge_access, edge, fraction, distance);
        EXPECT_EQ(edge, c.edge);
        EXPECT_FLOAT_EQ(fraction, c.fraction);
        EXPECT_FLOAT_EQ(distance, c.distance);
    }
}

TEST_F(Attaching, AClosedDirectionClosesItsLeg)
{
    // Edge 2 is closed out (-9) and open home (4): still usable.
    const Attachments a = attach({{11, 5}}, "RC");
    // Edge 2 is 1 away from (11,5), whereas the end (10,4) of edge 3 is about 1.41 away.
    EXPECT_EQ(a.edge[1], 2);
    // An origin pays home towards the start node and out towards the end.
    EXPECT_FLOAT_EQ(a.leg[1], .5f * 4 + 1);
    // The leg to the end node would use the closed out direction, so node and cost are both -1.
    // The other leg is half of 4 plus 1 off the street, which makes 3.
    EXPECT_EQ(a.node_b[1], -1);
    EXPECT_EQ(a.leg_b[1], -1);
    EXPECT_FLOAT_EQ(network.max_offnet, 1);
}

TEST_F(Attaching, OnlySelectedLocationsAttach)
{
    TB_init();
    // No origins loaded in "RC data": none is selected.
    const Attachments a = attach({{3, 1}, {4, 1}}, "R");
    // Two points give three slots, the first being filler. Unselected locations hold -1 instead of
    // being dropped, so positions still agree with the record numbers.
    EXPECT_EQ(a.edge, (std::vector<std::int32_t>{-1, -1, -1}));
    EXPECT_EQ(a.leg, (std::vector<float>{-1, -1, -1}));
}

TEST_F(Attaching, NodesWithTheFactor)
{
    test::place_locations(workspace.file("LOCS0001.DBF"), {{10, 200}, {0, 1}});
    Attachments a;
    std::int32_t count = 0;
    float max_offnet = 0;
    centers2nod(workspace.file("LOCS0001.DBF"), "all", a, count, 1.5f, max_offnet);
    EXPECT_EQ(count, 2);
    // The nearest node to (10,200) is (10,10), 190 away, so the leg is 285. The factor goes into
    // the leg, but max_offnet keeps the plain 190.
    EXPECT_FLOAT_EQ(a.leg[1], 1.5f * 190);
    EXPECT_FLOAT_EQ(a.leg[2], 1.5f);
    EXPECT_FLOAT_EQ(max_offnet, 190);
    EXPECT_FLOAT_EQ(network.node_x[static_cast<std::size_t>(a.node[2])], 0);
    // Without a positioned node there is nothing to attach to.
    for (std::int32_t k = 1; k <= network.network_node_count; ++k)
        network.node_position[static_cast<std::size_t>(k)] = 0;
    shell.abort_flag = 0;
    // The failure is expected as an abort flag of -1 with a message, and guarded lets the test go
    // on to check both.
    guarded("test", [&] { centers2nod(workspace.file("LOCS0001.DBF"), "all", a, count, 1, max_offnet); });
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("has no node with a position"), std::string::npos) << last_message();
}

TEST_F(Attaching, ManyNodesGiveWhatAScanOfEveryNodeGives)
{
    // A lattice of nodes with two on one spot, one without a position and one
    // far off; points on nodes, halfway between (ties), off the lattice and
    // far away.
    NetworkState& n = network;
    // Just the node arrays are replaced, and the edges of the loaded network stay behind. This
    // state therefore suits node searches alone.
    n.network_node_count = 0;
    n.node_position.assign(1, 0), n.node_x.assign(1, 0), n.node_y.assign(1, 0);
    const auto add = [&](float x, float y, std::int32_t position) {
        ++n.network_node_count;
        n.node_position.push_back(position), n.node_x.push_back(x), n.node_y.push_back(y);
    };
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 20; ++j)
            add(static_cast<float>(i * 10), static_cast<float>(j * 7), 1);
    // Lattice node 108 (i = 5, j = 7) is already at (50,49), so nodes 601 and 602 tie with it at
    // distance 0.
    add(50, 49, 1);
    add(50, 49, 1);
    add(55, 52, 0);
    add(5000, -300, 1);
    // (5,3.5) is equally far from four nodes, (55,52) lies on the node without a position, and
    // (290,133) is the outer corner of the lattice.
    std::vector<std::pair<double, double>> points = {{0, 0},     {5, 3.5},  {50, 49},     {55, 52},       {145, 66.5},
                                                     {-80, -90}, {400, 70}, {4000, -250}, {99999, 99999}, {290, 133}};
    for (int k = 0; k < 14; ++k)
        points.push_back({k * 23.7 - 20, k * 11.3 - 5});
    test::place_locations(workspace.file("LOCS0001.DBF"), points);
    Attachments a;
    std::int32_t count = 0;
    float max_offnet = 0;
    centers2nod(workspace.file("LOCS0001.DBF"), "all", a, count, 1, max_offnet);
    ASSERT_EQ(count, static_cast<std::int32_t>(points.size()));
    for (std::size_t k = 1; k <= points.size(); ++k) {
        std::int32_t node = 0;
        float d = 0;
        findnode(static_cast<float>(points[k - 1].first), static_cast<float>(points[k - 1].second), node, d);
        EXPECT_EQ(a.node[k], node) << "point " << k;
        // Exact equality is meant: with factor 1 the leg is the plain distance, and both routes
        // must arrive at the same float.
        EXPECT_EQ(a.leg[k], d) << "point " << k;
    }
}

TEST_F(Loading, ManyLinesGiveWhatAScanOfEveryLineGives)
{
    // A 12 x 12 lattice of streets with one drawn twice, a zigzag, a line
    // with a repeated vertex and one far off; some closed both ways or
    // without access. Points on crossings and halfway (ties between
    // streets), in the middle of blocks (four streets equally near), off
    // the lattice and far away.
    std::vector<test::Line> lines;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 11; ++j) {
            lines.push_back({{{i * 10.0, j * 10.0}, {i * 10.0, j * 10.0 + 10}}});
            lines.push_back({{{j * 10.0, i * 10.0}, {j * 10.0 + 10, i * 10.0}}});
        }
    // This street repeats the one from i = 3, j = 3, and both are open under the cost pattern
    // below. The point (30,35) lies on both at distance 0, which tests the choice between equals.
    lines.push_back({{{30, 30}, {30, 40}}});
    lines.push_back({{{3, 3}, {7, 6}, {3, 9}, {7, 12}}});
    // The repeated vertex makes a segment of length zero, and the point (55,57) lies right on it.
    lines.push_back({{{52, 57}, {55, 57}, {55, 57}, {58, 57}}});
    lines.push_back({{{4000, -300}, {4100, -300}}});
    std::vector<test::EdgeCost> edge_costs;
    for (std::size_t k = 0; k < lines.size(); ++k)
        edge_costs.push_back(k % 7 == 3    ? test::EdgeCost{-1, -1}
                             : k % 11 == 5 ? test::EdgeCost{10, -1}
                                           : test::EdgeCost{10, 10});
    line_map(lines);
    costs(edge_costs);
    parameters(false, true);
    distance.network_access_field = "HOME";
    std::vector<std::pair<double, double>> points = {{0, 0},    {30, 35},  {35, 35},   {110, 110},   {55, 57},
                                                     {5, 8},    {-40, 60}, {-25, -25}, {4050, -290}, {900, 900},
                                                     {45, 110}, {3, 3},    {60, 60}};
    for (int k = 0; k < 40; ++k)
        points.push_back({k * 3.37 - 10, 117 - k * 2.91});
    test::place_locations(workspace.file("LOCS0001.DBF"), points);
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a box without its line: the scan answers" : "every line in its box");
        shell.abort_flag = 0;
        // Each pass loads the set anew, so the altered box must be put in after the load, and it
        // exists in memory alone.
        ASSERT_TRUE(network_load(workspace.file("NET00003.DBF"))) << last_message();
        NetworkState& n = network;
        if (damaged)
            n.edge_box[40] = {1, 1, 2, 2};
        QuorExtend.ListSort.clear();
        Attachments a;
        std::int32_t count = 0;
        centers2edg(workspace.file("LOCS0001.DBF"), "RC", n.edge_impedance_out, n.edge_impedance_home, n.edge_access, a,
                    count, 1, n.max_offnet);
        ASSERT_EQ(count, static_cast<std::int32_t>(points.size()));
        // Both routes add to the same shared list. It is copied and emptied between them so that
        // the two sets of entries can be compared.
        std::vector<std::string> listed = QuorExtend.ListSort;
        QuorExtend.ListSort.clear();
        for (std::size_t k = 1; k <= points.size(); ++k) {
            std::int32_t edge = 0;
            float fraction = 0, d = 0;
            // The second character simply counts on from A, so point 27 gets the one after Z and
            // point 53 gets u.
            findedge("R" + std::string(1, static_cast<char>('A' + k - 1)), static_cast<float>(points[k - 1].first),
                     static_cast<float>(points[k - 1].second), n.edge_impedance_out, n.edge_impedance_home,
                     n.edge_access, edge, fraction, d);
            EXPECT_EQ(a.edge[k], edge) << "point " << k;
            EXPECT_EQ(a.fraction[k], fraction) << "point " << k;
            EXPECT_EQ(a.offnet[k], d) << "point " << k;
        }
        std::vector<std::string> scanned = QuorExtend.ListSort;
        // Entries may arrive in a different order on the two routes, so the content is compared
        // after sorting.
        std::sort(listed.begin(), listed.end());
        std::sort(scanned.begin(), scanned.end());
        EXPECT_EQ(listed, scanned);
    }
}

} // namespace
} // namespace qv
