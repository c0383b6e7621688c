// Cycles 4 and 5 of the polygon conversion: every position learns the code
// list of the polygons that pass it, polygons passing a node-less position
// twice are reported as illegal loops, and nodes are added wherever the set
// of neighbouring polygons changes along a walk.
#include "bna/polygonmap.h"

#include "bna/cycle.h"
#include "bna/errfiles.h"
#include "bna/longop.h"
#include "bna/state.h"
#include "bna/vertex_inventory.h"
#include "platform/run_error.h"
#include "shell/errors.h"
#include "shell/state.h"
#include "shell/trace.h"

#include <algorithm>

namespace qv {

namespace {
constexpr std::size_t group_limit = 1021;  // polygon numbers at one position
constexpr std::size_t stored_limit = 1020; // the four code-list fields together
constexpr std::int32_t highest_code = max_polygons;

// Whether the code `code` is one of the list's codes (at code boundaries).
bool list_holds(const std::string& list, char high, char low)
{
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
        if (list[i] == high && list[i + 1] == low)
            return true;
    }
    return false;
}

// Whether some polygon of `a` does not occur in `b`.
bool some_missing(const std::string& a, const std::string& b)
{
    for (std::size_t i = 0; i + 1 < a.size(); i += 2) {
        if (!list_holds(b, a[i], a[i + 1]))
            return true;
    }
    return false;
}

void add_loop_entry(const std::string& input_path, std::int32_t& errors, const bnaio::PositionKey& key)
{
    const long n = ++errors;
    conv_error_add(input_path, n, {"Illegal loop detected at location: " + key.x_text() + "/" + key.y_text()}, "Loop",
                   key.x_text(), key.y_text());
}

void cycle4(const std::string& input_path, std::int32_t& errors)
{
    bnaio::longop_begin("Conversion cycle 4/9: Grouping node information");
    auto& topo = bna.topo_data;
    topo.code_list_of.assign(topo.size(), 0);
    topo.code_lists.clear();
    const auto& order = topo.xydex();
    const auto total = static_cast<std::int64_t>(order.size());
    // One list per position: room for all at once, as growing the vector
    // moves every list made so far.
    std::size_t positions = order.empty() ? 0 : 1;
    for (std::size_t k = 1; k < order.size(); ++k)
        positions += topo.row(order[k]).xy == topo.row(order[k - 1]).xy ? 0 : 1;
    topo.code_lists.reserve(positions);
    std::vector<std::int32_t> polygons;
    std::size_t i = 0;
    while (i < order.size()) {
        trace_at(100);
        const bnaio::PositionKey key = topo.row(order[i]).xy;
        std::size_t end = i;
        std::int32_t node = 0;
        polygons.clear();
        for (; end < order.size() && topo.row(order[end]).xy == key; ++end) {
            const bnaio::TopoRow& row = topo.row(order[end]);
            if (polygons.size() >= group_limit)
                raise_condition("Maximum = 1020", context::islands_limit);
            polygons.insert(std::upper_bound(polygons.begin(), polygons.end(), row.label), row.label);
            if (row.node > 0)
                node = row.node;
        }
        trace_at(200);
        std::string list;
        list.reserve(polygons.size() * 2);
        for (std::int32_t p : polygons)
            list += polygon_code(p);
        // A list longer than the four fields is not stored and reads as empty.
        const auto list_number = static_cast<std::uint32_t>(topo.code_lists.size());
        topo.code_lists.push_back(list.size() > stored_limit ? std::string() : std::move(list));
        for (std::size_t k = i; k < end; ++k) {
            const std::uint32_t index = order[k];
            bnaio::TopoRow& row = topo.row(index);
            if (node == 0 && std::count(polygons.begin(), polygons.end(), row.label) >= 2)
                add_loop_entry(input_path, errors, key);
            topo.code_list_of[index] = list_number;
            row.node = node;
        }
        bnaio::longop_count(static_cast<std::int64_t>(end), total);
        if (shell.abort_flag != 0)
            return;
        i = end;
    }
    bnaio::longop_end();
}

// Gives the record `index` a node and passes it to every record at the
// same position. A node here cuts every walk through the position: were it
// left to the one record, a neighbour passing the position as an ordinary
// vertex (where a boundary touches itself) would keep the shared boundary as
// an edge of its own and lose the adjacency.
void give_node(std::size_t index)
{
    auto& topo = bna.topo_data;
    bnaio::TopoRow& row = topo.row(index);
    bna2map_newnode(bna.conv_node_count, row.node, row.xy);
    const std::int32_t node = row.node;
    const auto [first, last] = topo.seek(row.xy);
    const auto& order = topo.xydex();
    for (std::size_t k = first; k < last; ++k)
        topo.row(order[k]).node = node;
}

void cycle5()
{
    bnaio::longop_begin("Conversion cycle 5/9: Searching for additional nodes");
    auto& topo = bna.topo_data;
    const std::size_t n = topo.size();
    std::string previous;
    std::int32_t previous_polygon = 0;
    for (std::size_t i = 0; i < n; ++i) {
        trace_at(100);
        bnaio::TopoRow& row = topo.row(i);
        if (row.label != previous_polygon)
            previous.clear();
        const std::string& current = topo.code_lists[topo.code_list_of[i]];
        if (current != previous) {
            if (i > 0 && (previous.empty() || some_missing(previous, current)) && topo.row(i - 1).node == 0)
                give_node(i - 1);
            if (row.node == 0 && (some_missing(current, previous) || i + 1 == n))
                give_node(i);
        }
        previous = current;
        previous_polygon = row.label;
        bnaio::longop_count(static_cast<std::int64_t>(i) + 1, static_cast<std::int64_t>(n));
        if (shell.abort_flag != 0)
            return;
    }
    bnaio::longop_end();
}
} // namespace

std::string polygon_code(std::int32_t p)
{
    if (p < 1 || p > highest_code)
        raise_error(err::subscript_out_of_range, "Polygon number " + std::to_string(p) + " cannot be coded: at most " +
                                                     std::to_string(highest_code) + " polygons can be converted");
    return {static_cast<char>(p / 256), static_cast<char>(p % 256)};
}

void bna2pol_nodegroup(std::string& input_path, std::string& output_path, std::int32_t& errors)
{
    (void)output_path;
    bnaio::conv_cycle(
        "bna2pol_nodegroup", input_path, [&] { cycle4(input_path, errors); }, [] {});
}

void bna2pol_nodeadd(std::string& input_path, std::string& output_path)
{
    (void)output_path;
    bnaio::conv_cycle(
        "bna2pol_nodeadd", input_path, [] { cycle5(); }, [] {});
}

} // namespace qv
