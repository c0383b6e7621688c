// The two dissolves on hand-made topology: which edges go, how rings nest,
// how chains of lines join, and what is never joined.
#include "dissolve/merge.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Squares of side 1 at whole-number corners, with their four edges shared
// between neighbours: a grid of w x h cells, cell (i, j) = area j*w+i+1.
struct Grid {
    AreaTopology t;
    int w, h;
    std::int32_t vertex(int x, int y) const { return y * (w + 1) + x + 1; }
    Grid(int width, int height) : w(width), h(height)
    {
        t.x.assign(1, 0), t.y.assign(1, 0);
        for (int y = 0; y <= h; ++y)
            for (int x = 0; x <= w; ++x)
                t.x.push_back(static_cast<float>(x)), t.y.push_back(static_cast<float>(y));
        t.edges.assign(1, {0, 0});
        t.areas.assign(1, {});
    }
    // The edge from a to b, made once; its number, signed for the direction.
    std::int32_t edge(std::int32_t a, std::int32_t b)
    {
        for (std::size_t e = 1; e < keys.size(); ++e) {
            if (keys[e] == std::pair{a, b})
                return static_cast<std::int32_t>(e);
            if (keys[e] == std::pair{b, a})
                return -static_cast<std::int32_t>(e);
        }
        // An edge's vertices are consecutive records: each edge gets its own
        // copies of its two corners.
        t.x.push_back(t.x[static_cast<std::size_t>(a)]), t.y.push_back(t.y[static_cast<std::size_t>(a)]);
        t.x.push_back(t.x[static_cast<std::size_t>(b)]), t.y.push_back(t.y[static_cast<std::size_t>(b)]);
        const auto n = static_cast<std::int32_t>(t.x.size()) - 1;
        t.edges.push_back({n - 1, n});
        keys.push_back({a, b});
        return static_cast<std::int32_t>(t.edges.size()) - 1;
    }
    void cells()
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                t.areas.push_back({edge(vertex(x, y), vertex(x, y + 1)), edge(vertex(x, y + 1), vertex(x + 1, y + 1)),
                                   edge(vertex(x + 1, y + 1), vertex(x + 1, y)), edge(vertex(x + 1, y), vertex(x, y))});
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> keys{{0, 0}};
};

std::vector<std::pair<float, float>> points(const BnaRecord& r)
{
    std::vector<std::pair<float, float>> out;
    for (std::size_t i = 0; i < r.x.size(); ++i)
        out.emplace_back(r.x[i], r.y[i]);
    return out;
}

TEST(DissolveBoundaries, NeighboursOfOneValueMergeAndOthersStayApart)
{
    Grid g(3, 1);
    g.cells();
    // A A B: the first two merge; B stays.
    const std::vector<char> all(4, 1);
    const BoundaryResult r = dissolve_boundaries(g.t, all, {0, 1, 1, 2}, {"", "A", "B"});
    ASSERT_TRUE(r.broken_at.empty()) << r.broken_at;
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[0].label, "A");
    EXPECT_EQ(points(r.records[0]),
              (std::vector<std::pair<float, float>>{{2, 1}, {2, 0}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {2, 1}}))
        << "from the group's first listed edge, its boundary with B; the common edge gone";
    EXPECT_EQ(r.records[1].label, "B");
    EXPECT_EQ(r.records[1].x.size(), 5u);

    // A B A: two records with the same label; a Null middle drops out.
    const BoundaryResult apart = dissolve_boundaries(g.t, all, {0, 1, 2, 1}, {"", "A", "B"});
    ASSERT_EQ(apart.records.size(), 3u);
    EXPECT_EQ(apart.records[0].label, "A");
    EXPECT_EQ(apart.records[1].label, "A");
    const BoundaryResult holed = dissolve_boundaries(g.t, {0, 1, 0, 1}, {0, 1, 0, 1}, {"", "A"});
    EXPECT_EQ(holed.records.size(), 2u) << "an unselected area is left out";
}

TEST(DissolveBoundaries, AnEnclosedValueBecomesAReversedEmbeddedRing)
{
    Grid g(3, 3);
    g.cells();
    std::vector<std::int32_t> groups(10, 1);
    groups[0] = 0;
    groups[5] = 2; // the middle cell
    const BoundaryResult r = dissolve_boundaries(g.t, std::vector<char>(10, 1), groups, {"", "A", "B"});
    ASSERT_EQ(r.records.size(), 2u);
    const auto a = points(r.records[0]);
    ASSERT_EQ(a.size(), 13u + 5u + 1u) << "outer ring, the embedded ring and the outer first point again";
    EXPECT_EQ(a[18], a[0]);
    const auto b = points(r.records[1]);
    ASSERT_EQ(b.size(), 5u);
    const std::vector<std::pair<float, float>> outer(a.begin(), a.begin() + 13), inner(a.begin() + 13, a.begin() + 18);
    for (const auto& [x, y] : inner)
        EXPECT_TRUE(x >= 1 && x <= 2 && y >= 1 && y <= 2) << x << "," << y;
    // Built along A's side of the common edges and written reversed, the
    // embedded ring turns like the outer ring and like B's own ring.
    const auto turning = [](const std::vector<std::pair<float, float>>& ring) {
        double s = 0;
        for (std::size_t i = 0; i + 1 < ring.size(); ++i)
            s += ring[i].first * ring[i + 1].second - ring[i + 1].first * ring[i].second;
        return s;
    };
    EXPECT_EQ(turning(inner), turning(b));
    EXPECT_GT(turning(inner) * turning(outer), 0);
}

TEST(DissolveBoundaries, AChainThatDoesNotCloseNamesWhereItBroke)
{
    AreaTopology t;
    t.x = {0, 0, 5, 5, 7};
    t.y = {0, 0, 0, 5, 5};
    t.edges = {{0, 0}, {1, 2}, {2, 3}, {3, 4}};
    t.areas = {{}, {1, 2, 3}};
    const BoundaryResult r = dissolve_boundaries(t, {0, 1}, {0, 1}, {"", "A"});
    EXPECT_EQ(r.broken_at, " 7 5");
    EXPECT_TRUE(r.records.empty());
}

// Lines from 1: vertices, each line's range and nodes, node lists.
LineTopology lines(const std::vector<std::vector<std::pair<float, float>>>& polylines)
{
    LineTopology t;
    t.x.assign(1, 0), t.y.assign(1, 0);
    t.first_vertex.assign(1, 0), t.last_vertex.assign(1, 0), t.start_node.assign(1, 0), t.end_node.assign(1, 0);
    std::vector<std::pair<float, float>> node_at;
    std::vector<std::vector<std::int32_t>> lists;
    const auto node = [&](std::pair<float, float> p) {
        for (std::size_t k = 0; k < node_at.size(); ++k)
            if (node_at[k] == p)
                return static_cast<std::int32_t>(k + 1);
        node_at.push_back(p), lists.emplace_back();
        return static_cast<std::int32_t>(node_at.size());
    };
    for (const auto& line : polylines) {
        const auto number = static_cast<std::int32_t>(t.first_vertex.size());
        t.first_vertex.push_back(static_cast<std::int32_t>(t.x.size()));
        for (const auto& [x, y] : line)
            t.x.push_back(x), t.y.push_back(y);
        t.last_vertex.push_back(static_cast<std::int32_t>(t.x.size()) - 1);
        const std::int32_t s = node(line.front()), e = node(line.back());
        t.start_node.push_back(s), t.end_node.push_back(e);
        lists[static_cast<std::size_t>(s - 1)].push_back(number);
        lists[static_cast<std::size_t>(e - 1)].push_back(-number);
    }
    t.node_first.assign(1, 0), t.node_last.assign(1, 0), t.edge_pointers.assign(1, 0);
    for (const auto& list : lists) {
        t.node_first.push_back(static_cast<std::int32_t>(t.edge_pointers.size()));
        t.edge_pointers.insert(t.edge_pointers.end(), list.begin(), list.end());
        t.node_last.push_back(static_cast<std::int32_t>(t.edge_pointers.size()) - 1);
    }
    return t;
}

std::vector<std::string> padded(std::vector<std::string> texts)
{
    for (auto& t : texts)
        t.resize(32, ' ');
    return texts;
}

TEST(DissolvePseudoNodes, ChainsJoinInTheirLowestLinesDirection)
{
    // 3 runs (5,0)->(3,0); 1 runs (0,0)->(3,0) against it; 2 is the closed
    // line alone at its node; 4 meets two others at (5,0) and stays.
    const LineTopology t = lines({{{0, 0}, {1, 2}, {3, 0}},
                                  {{10, 0}, {10, 2}, {12, 2}, {10, 0}},
                                  {{5, 0}, {3, 0}},
                                  {{5, 0}, {6, 0}},
                                  {{5, 0}, {5, 9}}});
    const auto r = dissolve_pseudo_nodes(t, padded({"", "A", "B", "A", "A", "A"}), {0, 11, 12, 13, 14, 15});
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].label, "11");
    EXPECT_EQ(r[0].second, "A");
    EXPECT_EQ(points(r[0]), (std::vector<std::pair<float, float>>{{0, 0}, {1, 2}, {3, 0}, {5, 0}}));
    EXPECT_EQ(r[1].label, "12") << "a closed line is never joined to itself";
    EXPECT_EQ(r[1].x.size(), 4u);
    EXPECT_EQ(r[2].label, "14");
    EXPECT_EQ(r[3].label, "15");
}

TEST(DissolvePseudoNodes, AClosedRingOfPseudoNodesIsWrittenOnce)
{
    const LineTopology t = lines({{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {0, 1}, {1, 1}}, {{4, 4}, {5, 5}}});
    const auto r = dissolve_pseudo_nodes(t, padded({"", "C", "C", "C"}), {0, 1, 2, 3});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].label, "3") << "the free line first";
    EXPECT_EQ(r[1].label, "1");
    EXPECT_EQ(points(r[1]), (std::vector<std::pair<float, float>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}))
        << "from its lowest line, in that line's direction, closed";
    const auto differ = dissolve_pseudo_nodes(t, padded({"", "C", "D", "C"}), {0, 1, 2, 3});
    EXPECT_EQ(differ.size(), 3u) << "different values never join";
}

} // namespace
} // namespace qv
