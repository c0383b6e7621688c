// Merging areas by group and joining lines across pseudo nodes.
#include "dissolve/merge.h"

#include "bna/bna_format.h"
#include "mapfiles/region.h"
#include "platform/run_error.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <set>
#include <unordered_map>

namespace qv {

// Turns map topology held in memory into BNA records, and such records into text.
// dissolve_boundaries sorts the edges of the areas taking part into one list per group, chains
// each list into closed rings and embeds smaller rings in the larger ones around them.
// dissolve_pseudo_nodes first notes the partner of each line at its two ends, then walks from line
// to line along these links. Both count records from 1 and pass the vertex and edge numbers they
// follow through checked(), while the arrays given beside the topology must already match it in
// size.
std::string bna_text(const std::vector<BnaRecord>& records)
{
    std::string out;
    for (const BnaRecord& r : records) {
        const auto n = static_cast<std::int32_t>(r.x.size());
        out += r.line ? bnaio::header_text(r.label, r.second, -n) : bnaio::header_text(r.label, n);
        out += "\r\n";
        for (std::size_t i = 0; i < r.x.size(); ++i) {
            out += bnaio::xy_text(r.x[i], r.y[i]);
            out += "\r\n";
        }
    }
    return out;
}

namespace merge_detail {
namespace {

// Seven significant digits, a blank in front of values not below 0: two
// points match when both read the same.
std::string key_part(float v)
{
    return (v >= 0 ? " " : "") + bnaio::number_text(v);
}

// One closed ring as a stretch of the point list its group's rings share, both positions included;
// the last point reads the same as the first.
struct Ring {
    std::size_t first = 0, last = 0; // positions in the group's point list
    double rank = 0;                 // box area
};

// Element 0 is unused, so 0 and negative numbers are refused as well as those past the end: with a
// size of 5, the numbers 1 to 4 pass. Signed edge entries must lose their sign before they come
// here.
std::size_t checked(std::int32_t n, std::size_t size)
{
    if (n < 1 || static_cast<std::size_t>(n) >= size)
        throw RunError(9, "a map record names a record that does not exist");
    return static_cast<std::size_t>(n);
}

} // namespace
} // namespace merge_detail

BoundaryResult dissolve_boundaries(const AreaTopology& t, const std::vector<char>& taking_part,
                                   const std::vector<std::int32_t>& groups, const std::vector<std::string>& texts)
{
    BoundaryResult result;
    const std::size_t edge_count = t.edges.size();
    const std::size_t group_count = texts.empty() ? 0 : texts.size() - 1;
    // The state of an edge is the number of the first area that listed it, or one of these marks
    // once its fate is settled. Area numbers start at 1, so the sign alone tells the two apart.
    constexpr std::int32_t unseen = -3, dropped = -2, listed = -1;
    std::vector<std::int32_t> state(edge_count, unseen);
    std::vector<std::vector<std::int32_t>> lists(group_count + 1);
    const auto group_of = [&](std::size_t a) { return static_cast<std::size_t>(groups[a]); };
    for (std::size_t m = 1; m < t.areas.size(); ++m) {
        if (!taking_part[m])
            continue;
        for (const std::int32_t e : t.areas[m]) {
            std::int32_t& s = state[merge_detail::checked(std::abs(e), edge_count)];
            // A further listing of an edge that is already dropped or listed changes nothing.
            if (s == unseen) {
                s = static_cast<std::int32_t>(m);
            } else if (s < 0) {
            } else if (s == static_cast<std::int32_t>(m)) {
                // An area that lists an edge twice has itself on both sides, so the edge bounds
                // nothing.
                s = dropped;
            } else {
                const auto a = static_cast<std::size_t>(s);
                // With one group on both sides the edge is interior and leaves the outline.
                // Between two groups it goes into both lists: the later area keeps its own sign,
                // the earlier one gets the opposite, since its own sign was not stored.
                if (group_of(a) == group_of(m)) {
                    s = dropped;
                } else {
                    lists[group_of(m)].push_back(e);
                    lists[group_of(a)].push_back(-e);
                    s = listed;
                }
            }
        }
    }
    // An edge that still holds an area number was listed once, so no other area taking part lies
    // beyond it and it belongs to the outline. It is entered as positive whichever way the area
    // listed it.
    for (std::size_t i = 1; i < edge_count; ++i)
        if (state[i] > 0)
            lists[group_of(static_cast<std::size_t>(state[i]))].push_back(static_cast<std::int32_t>(i));

    // Keys of the vertices at edge ends, made once.
    std::unordered_map<std::int32_t, std::string> keys;
    const auto key = [&](std::int32_t v) -> const std::string& {
        auto [it, fresh] = keys.try_emplace(v);
        if (fresh) {
            const std::size_t k = merge_detail::checked(v, t.x.size());
            // Vertices with different numbers but the same text count as one point, so edges can
            // be chained although each has end vertices of its own.
            it->second = merge_detail::key_part(t.x[k]) + merge_detail::key_part(t.y[k]);
        }
        return it->second;
    };

    // List 0 gathers the edges of areas without a group and gives no records, yet an edge between
    // such an area and a group still bounds that group.
    for (std::size_t g = 1; g <= group_count; ++g) {
        std::vector<std::int32_t>& e = lists[g];
        const std::size_t n = e.size();
        std::vector<float> px, py;
        std::vector<merge_detail::Ring> rings;
        // Positions still free, by the key of each edge's first and last
        // vertex, so that the first continuing edge from a position on is
        // found without a scan.
        std::unordered_map<std::string, std::set<std::size_t>> by_first, by_last;
        const auto edge_of = [&](std::int32_t entry) {
            return t.edges[merge_detail::checked(std::abs(entry), edge_count)];
        };
        for (std::size_t i = 0; i < n; ++i) {
            by_first[key(edge_of(e[i]).first)].insert(i);
            by_last[key(edge_of(e[i]).second)].insert(i);
        }
        // Finds the index entries through the edge now standing at the position, so it has to run
        // before that entry is swapped away.
        const auto forget = [&](std::size_t pos) {
            by_first[key(edge_of(e[pos]).first)].erase(pos);
            by_last[key(edge_of(e[pos]).second)].erase(pos);
        };
        // Gives the largest size_t when nothing fits, so the smaller of two results is the earlier
        // match, and equals that value just when both searches failed.
        const auto first_from = [](std::unordered_map<std::string, std::set<std::size_t>>& index, const std::string& k,
                                   std::size_t from) {
            const auto found = index.find(k);
            if (found == index.end())
                return std::numeric_limits<std::size_t>::max();
            const auto it = found->second.lower_bound(from);
            return it == found->second.end() ? std::numeric_limits<std::size_t>::max() : *it;
        };
        std::size_t p = 0;
        // Positions before p belong to finished rings, p to q - 1 to the ring under way, and the
        // rest are free. The sign of the edge at p sets the direction of the walk. An edge whose
        // two ends read the same closes a ring by itself.
        while (p < n) {
            forget(p);
            const auto [sv, ev] = edge_of(e[p]);
            const std::int32_t start_vertex = e[p] < 0 ? ev : sv;
            std::string current = key(e[p] < 0 ? sv : ev);
            const std::string start = key(start_vertex);
            std::size_t q = p + 1;
            // Take the entries 5, 8, -7, where edge 5 runs from A to B, 8 from C to A and 7 from C
            // to B. After 5 the walk stands at B, the last vertex of 7, so 7 is swapped forward
            // and taken backward to C. There 8 begins and leads back to A; the list ends as 5, -7,
            // 8.
            while (current != start) {
                const std::size_t f = first_from(by_first, current, q);
                const std::size_t l = first_from(by_last, current, q);
                const std::size_t found = std::min(f, l);
                // One open chain gives up the whole result, the records of earlier groups
                // included, so a caller gets either complete records or the point of the break.
                if (found == std::numeric_limits<std::size_t>::max()) {
                    result.broken_at = current;
                    result.records.clear();
                    return result;
                }
                const bool forward = f <= l;
                forget(found);
                // The edge found moves to q and the one it displaces takes its old position, which
                // must be entered again under the displaced edge's keys, or later searches would
                // miss that edge.
                if (found != q) {
                    forget(q);
                    std::swap(e[found], e[q]);
                    by_first[key(edge_of(e[found]).first)].insert(found);
                    by_last[key(edge_of(e[found]).second)].insert(found);
                }
                // From here on the sign tells the direction walked, which the copying of points
                // below relies on; the sign from the list counts only for the edge that opens a
                // ring.
                e[q] = forward ? std::abs(e[q]) : -std::abs(e[q]);
                const auto [a, b] = edge_of(e[q]);
                current = key(forward ? b : a);
                ++q;
            }
            merge_detail::Ring ring;
            ring.first = px.size();
            const std::size_t s = merge_detail::checked(start_vertex, t.x.size());
            px.push_back(t.x[s]), py.push_back(t.y[s]);
            // The start vertex is already in, so each edge leaves out the vertex it is entered at
            // and joints appear once. An edge with vertices 4 to 7 adds 5, 6, 7 forward or 6, 5, 4
            // backward.
            for (std::size_t k = p; k < q; ++k) {
                const auto [a, b] = edge_of(e[k]);
                if (e[k] > 0) {
                    for (std::int32_t v = a + 1; v <= b; ++v)
                        px.push_back(t.x[merge_detail::checked(v, t.x.size())]),
                            py.push_back(t.y[merge_detail::checked(v, t.x.size())]);
                } else {
                    for (std::int32_t v = b - 1; v >= a; --v)
                        px.push_back(t.x[merge_detail::checked(v, t.x.size())]),
                            py.push_back(t.y[merge_detail::checked(v, t.x.size())]);
                }
            }
            ring.last = px.size() - 1;
            const auto [xmin, xmax] =
                std::minmax_element(px.begin() + static_cast<std::ptrdiff_t>(ring.first), px.end());
            const auto [ymin, ymax] =
                std::minmax_element(py.begin() + static_cast<std::ptrdiff_t>(ring.first), py.end());
            ring.rank = (static_cast<double>(*xmax) - *xmin) * (static_cast<double>(*ymax) - *ymin);
            rings.push_back(ring);
            p = q;
        }
        // Largest box first; of equal boxes the ring built later.
        std::sort(rings.begin(), rings.end(), [](const merge_detail::Ring& a, const merge_detail::Ring& b) {
            // No two rings share a first position, so the order is fully determined and does not
            // hang on how the sort treats equals.
            return a.rank > b.rank || (a.rank == b.rank && a.first > b.first);
        });
        std::vector<char> used(rings.size(), 0);
        for (std::size_t o = 0; o < rings.size(); ++o) {
            if (used[o])
                continue;
            used[o] = 1;
            const merge_detail::Ring& outer = rings[o];
            std::vector<MapPoint> outline;
            for (std::size_t k = outer.first; k <= outer.last; ++k)
                outline.push_back({px[k], -static_cast<double>(py[k])});
            BnaRecord record;
            record.label = texts[g];
            for (std::size_t k = outer.first; k <= outer.last; ++k)
                record.x.push_back(px[k]), record.y.push_back(py[k]);
            // Rings are tested against the outer ring alone, not against those already embedded,
            // so a ring lying within a hole joins the same record too.
            for (std::size_t i = o + 1; i < rings.size(); ++i) {
                if (used[i])
                    continue;
                const merge_detail::Ring& inner = rings[i];
                if (!ring_crossings_odd(outline, MapPoint{px[inner.first], -static_cast<double>(py[inner.first])}))
                    continue;
                used[i] = 1;
                // The unsigned counter is compared before it is lowered, so the first point is
                // included even at position 0. An outer ring of 5 points and an inner one of 4
                // give 5 + 4 + 1 = 10 points.
                for (std::size_t k = inner.last + 1; k-- > inner.first;)
                    record.x.push_back(px[k]), record.y.push_back(py[k]);
                record.x.push_back(px[outer.first]), record.y.push_back(py[outer.first]);
            }
            result.records.push_back(std::move(record));
        }
    }
    return result;
}

std::vector<BnaRecord> dissolve_pseudo_nodes(const LineTopology& t, const std::vector<std::string>& texts,
                                             const std::vector<std::int32_t>& ids)
{
    // Empty arrays need their own case, as subtracting 1 from an unsigned 0 would wrap around.
    const std::size_t lines = t.first_vertex.size() > 0 ? t.first_vertex.size() - 1 : 0;
    const std::size_t nodes = t.node_first.size() > 0 ? t.node_first.size() - 1 : 0;
    // The partner of each line at its start and at its end node (0: free).
    std::vector<std::int32_t> at_start(lines + 1, 0), at_end(lines + 1, 0);
    const auto join_at = [&](std::size_t line, std::size_t node, std::int32_t partner) {
        if (static_cast<std::size_t>(t.start_node[line]) == node && at_start[line] == 0)
            at_start[line] = partner;
        else
            at_end[line] = partner;
    };
    for (std::size_t k = 1; k <= nodes; ++k) {
        // A range such as 7 to 8 means that exactly two line ends meet. One end is free, and three
        // or more form a real junction where lines stay apart.
        if (t.node_last[k] != t.node_first[k] + 1)
            continue;
        const std::int32_t e1 =
            std::abs(t.edge_pointers[merge_detail::checked(t.node_first[k], t.edge_pointers.size())]);
        const std::int32_t e2 =
            std::abs(t.edge_pointers[merge_detail::checked(t.node_last[k], t.edge_pointers.size())]);
        const std::size_t l1 = merge_detail::checked(e1, lines + 1), l2 = merge_detail::checked(e2, lines + 1);
        // Both entries can be the two ends of one closed line, which must not become its own
        // partner.
        if (l1 == l2 || texts[l1] != texts[l2])
            continue;
        join_at(l1, k, e2);
        join_at(l2, k, e1);
    }
    std::vector<char> visited(lines + 1, 0);
    std::vector<BnaRecord> records;
    // Follows the partner links from line i and collects the points of one chain. The direction of
    // the walk may differ from the one wanted, so the lowest line number met, and the way that
    // line was passed, are noted for the end.
    const auto write = [&](std::size_t i, bool i_forward) {
        BnaRecord r;
        r.line = true;
        std::size_t current = i, lowest = i;
        bool forward = i_forward, lowest_backward = !i_forward;
        while (true) {
            visited[current] = 1;
            const std::int32_t a = t.first_vertex[current], b = t.last_vertex[current];
            // After the first line, the point at the joint is already in the record.
            const bool skip_first = !r.x.empty();
            if (forward) {
                for (std::int32_t v = skip_first ? a + 1 : a; v <= b; ++v)
                    r.x.push_back(t.x[merge_detail::checked(v, t.x.size())]),
                        r.y.push_back(t.y[merge_detail::checked(v, t.y.size())]);
            } else {
                for (std::int32_t v = skip_first ? b - 1 : b; v >= a; --v)
                    r.x.push_back(t.x[merge_detail::checked(v, t.x.size())]),
                        r.y.push_back(t.y[merge_detail::checked(v, t.y.size())]);
            }
            const std::int32_t exit_node = forward ? t.end_node[current] : t.start_node[current];
            const std::int32_t next = forward ? at_end[current] : at_start[current];
            // The walk ends at a free end or, in a ring, on coming back to line i.
            if (next == 0 || static_cast<std::size_t>(next) == i || visited[static_cast<std::size_t>(next)])
                break;
            const auto n = static_cast<std::size_t>(next);
            // Entered at the end that names the line before; two lines that
            // meet at both ends are told apart by the node.
            const auto c = static_cast<std::int32_t>(current);
            forward = at_start[n] == c && at_end[n] == c ? t.start_node[n] == exit_node : at_start[n] == c;
            current = n;
            if (current < lowest)
                lowest = current, lowest_backward = !forward;
        }
        if (lowest_backward) {
            std::reverse(r.x.begin(), r.x.end());
            std::reverse(r.y.begin(), r.y.end());
        }
        r.label = std::to_string(ids[lowest]);
        r.second = texts[i];
        // The texts are compared with their blanks and trimmed just for output; a value of nothing
        // but blanks becomes empty.
        const auto end = r.second.find_last_not_of(' ');
        r.second.erase(end == std::string::npos ? 0 : end + 1);
        const auto begin = r.second.find_first_not_of(' ');
        r.second.erase(0, begin == std::string::npos ? r.second.size() : begin);
        records.push_back(std::move(r));
    };
    for (std::size_t i = 1; i <= lines; ++i) {
        if (visited[i] || (at_start[i] != 0 && at_end[i] != 0))
            continue;
        // From the free end: a line joined at its start is taken backward.
        write(i, at_start[i] == 0);
    }
    // Whatever is unvisited now forms closed rings. Going upward makes i the lowest number of its
    // ring, so a forward start needs no turning round.
    for (std::size_t i = 1; i <= lines; ++i)
        if (!visited[i])
            write(i, true);
    return records;
}

} // namespace qv
