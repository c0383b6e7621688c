// Cycles 6 and 7 of the polygon conversion: every polygon's walk is cut at
// its nodes into edges, each edge stored once however many walks use it
// (positively by the walk that runs from its lower node to its higher), the
// walk's signed edge numbers go to .004 and are divided into rings; edges
// used by more than two walks are reported as slivers.
#include "bna/polygonmap.h"

#include "bna/cycle.h"
#include "bna/errfiles.h"
#include "bna/longop.h"
#include "bna/state.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace qv {

namespace {
// One coordinate of a position key read back from its text. A walk meets
// the same few coordinates again and again: the last values read back are
// kept, each under its bits and the separator its text was written with.
float read_back(float value)
{
    struct Kept {
        bool filled = false;
        char separator = 0;
        std::uint32_t bits = 0;
        float value = 0;
    };
    static std::array<Kept, 4096> kept;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const char separator = shell.decimal_separator;
    Kept& slot = kept[((bits * 0x9E3779B1u) >> 20) & (kept.size() - 1)];
    if (slot.filled && slot.bits == bits && slot.separator == separator)
        return slot.value;
    std::string text = bnaio::PositionKey{value, value}.x_text();
    slot = {true, separator, bits, text2single(text)};
    return slot.value;
}

// The point of a position key, its coordinates read back from its texts.
VertexRecord key_point(const bnaio::PositionKey& key)
{
    return {read_back(key.x), read_back(key.y)};
}

VertexRecord stored_vertex(std::int32_t record)
{
    const auto index = static_cast<std::size_t>(record - first_vertex_record);
    if (index < bna.edge_vertices.size())
        return bna.edge_vertices[index];
    return vertex_get(record);
}

// Whether the stored interior points of edge `edge` are the list's interior
// points, taken in normalised order (`reversed` false: p(1) .. p(n-1)) or
// the other way round.
bool interior_matches(std::int32_t edge, std::int32_t n, bool reversed)
{
    const auto& points = bna.edge_points;
    const std::int32_t first = bna.edge_start[static_cast<std::size_t>(edge)];
    for (std::int32_t k = 1; k < n; ++k) {
        const std::size_t index = static_cast<std::size_t>(reversed ? n - k : k);
        const VertexRecord wanted = key_point(points[index]);
        const VertexRecord stored = stored_vertex(first + k);
        if (wanted.x != stored.x || wanted.y != stored.y)
            return false;
    }
    return true;
}

void ring_put(std::int32_t& ring_count, std::int32_t first, std::int32_t last)
{
    NodeRecord& ring = mapfiles.ring_rec;
    ring = NodeRecord{};
    ring.first = first;
    ring.last = last;
    node_put(++ring_count, ring);
}

// The next entry of the polygon after entry i with the same edge number
// (without sign), or 0, at next_same[i - base].
struct NextSame {
    std::vector<std::int32_t> next;
    std::int32_t base = 0;
    std::int32_t operator[](std::int32_t i) const { return next[static_cast<std::size_t>(i - base)]; }
};

void split(const NextSame& next_same, std::int32_t& ring_count, std::int32_t first, std::int32_t last)
{
    std::int32_t i = first;
    while (i < last) {
        const std::int32_t j = next_same[i];
        if (j == 0 || j > last) {
            ++i;
            continue;
        }
        if (first < i)
            ring_put(ring_count, first, i - 1);
        split(next_same, ring_count, i + 1, j - 1);
        if (j >= last)
            return;
        first = i = j + 1;
    }
    if (last >= first)
        ring_put(ring_count, first, last);
}

// The ring list (.002) numbered every polygon's rings in file order; the
// rings written here must keep those numbers. A polygon with fewer rings
// than listed (one cleaned down to a point has no edges at all) gets empty
// rings in their place; one with more cannot be stored without giving later
// polygons' rings to the wrong areas, and stops the conversion.
void close_polygon(std::int32_t polygon, const bnaio::PositionKey& at, std::int32_t& rings, std::int32_t first,
                   std::int32_t last)
{
    const std::int32_t before = rings;
    if (last >= first)
        bna2map_area_split(rings, first, last);
    const auto& counts = bna.conv_ring_counts;
    if (static_cast<std::size_t>(polygon) >= counts.size())
        return;
    const std::int32_t listed = counts[static_cast<std::size_t>(polygon)];
    if (rings - before > listed) {
        raise_error(err::invalid_call, "The boundary of polygon" + number_text(polygon) + " (starting at " +
                                           at.x_text() + "/" + at.y_text() +
                                           ") falls apart into more rings than it was written with");
    }
    while (rings - before < listed)
        ring_put(rings, 0, 0);
}

void cycle6(std::int32_t& edge_count, std::int32_t& area_count)
{
    bnaio::longop_begin("Conversion cycle 6/9: Building topology");
    auto& topo = bna.topo_data;
    auto& points = bna.edge_points;
    auto& list = bna.edge_list;
    std::int32_t e = 0;
    std::int32_t v = first_vertex_record - 1;
    std::int32_t rings = 0;
    std::int32_t f = 1;
    std::int32_t current = 0;
    std::int32_t previous_node = 0;
    bool have_polygon = false;
    bnaio::PositionKey current_start;
    bna.edge_lookup.clear();
    bna.edge_work.assign(1, 0);
    bna.edge_start.assign(1, 0);
    list.assign(1, 0);
    points.clear();
    bna.edge_vertices.clear();
    const std::size_t n = topo.size();
    // Every edge ends at a row with a node, and most edges are walked
    // twice, once from each side.
    std::size_t node_rows = 0;
    for (std::size_t i = 0; i < n; ++i)
        node_rows += topo.row(i).node != 0 ? 1 : 0;
    bna.edge_lookup.reserve(node_rows / 2);
    for (std::size_t i = 0; i < n; ++i) {
        trace_at(100);
        const bnaio::TopoRow& row = topo.row(i);
        points.push_back(row.xy);
        if (row.node != 0) {
            if (have_polygon && row.label == current) {
                trace_at(200);
                std::int32_t edge = 0;
                bna2map_newedge(e, v, previous_node, row.node, static_cast<std::int32_t>(points.size()) - 1, edge);
                list.push_back(edge);
                edge_ref_put(static_cast<std::int32_t>(list.size()) - 1, edge);
            } else {
                trace_at(300);
                const auto entries = static_cast<std::int32_t>(list.size()) - 1;
                if (have_polygon)
                    close_polygon(current, current_start, rings, f, entries);
                f = entries + 1;
                current = row.label;
                current_start = row.xy;
                have_polygon = true;
            }
            previous_node = row.node;
            points.assign(1, row.xy);
        }
        bnaio::longop_count(static_cast<std::int64_t>(i) + 1, static_cast<std::int64_t>(n));
        if (shell.abort_flag != 0)
            return;
    }
    if (have_polygon)
        close_polygon(current, current_start, rings, f, static_cast<std::int32_t>(list.size()) - 1);
    edge_count = e;
    area_count = object_count_of(member_length(mapfile_number::areas), area_record_length);
    shell.error_context = 0;
    bnaio::longop_end();
}

void cycle7(const std::string& input_path, std::int32_t& errors, std::int32_t edge_count)
{
    bnaio::longop_begin("Conversion cycle 7/9: Searching for slivers");
    for (std::int32_t i = 1; i <= edge_count; ++i) {
        trace_at(100);
        if (bna.edge_work[static_cast<std::size_t>(i)] > 2) {
            mapfiles.edge_rec = edge_get(i);
            const VertexRecord at = vertex_get(mapfiles.edge_rec.start_vertex);
            const std::string x = print_form(at.x), y = print_form(at.y);
            const long n = ++errors;
            conv_error_add(input_path, n, {"Error: Sliver detected at location:" + x + " -" + y}, "Sliver",
                           trim_right(x), trim_right(y));
        }
        bnaio::longop_count(i, edge_count);
        if (shell.abort_flag != 0)
            return;
    }
    bnaio::longop_end();
}
} // namespace

void bna2map_newedge(std::int32_t& edge_count, std::int32_t& vertex_count, std::int32_t start, std::int32_t end,
                     std::int32_t n, std::int32_t& edge)
{
    const auto& points = bna.edge_points;
    const bool forward = start < end;
    const std::int32_t lower = forward ? start : end;
    const std::int32_t higher = forward ? end : start;
    // Normalised order: from the lower node; a ring on one node reversed.
    const auto normalised = [&](std::int32_t k) { return points[static_cast<std::size_t>(forward ? k : n - k)]; };

    for (std::int32_t candidate = bna.edge_lookup.first(lower, higher, n); candidate != 0;
         candidate = bna.edge_lookup.next(candidate)) {
        // The stored interior, in normalised order, is the candidate's.
        bool match = interior_matches(candidate, n, !forward);
        bool reversed = false;
        if (!match && !forward) {
            match = interior_matches(candidate, n, false);
            reversed = match;
        }
        if (!match)
            continue;
        ++bna.edge_work[static_cast<std::size_t>(candidate)];
        edge = (start > end || (start == end && reversed)) ? -candidate : candidate;
        return;
    }

    const std::int32_t e = ++edge_count;
    if (bna.edge_work.size() <= static_cast<std::size_t>(e)) {
        const std::size_t size = std::max<std::size_t>(16, bna.edge_work.size() * 2);
        bna.edge_work.resize(size, 0);
        bna.edge_start.resize(size, 0);
    }
    bna.edge_work[static_cast<std::size_t>(e)] = 1;
    bna.edge_lookup.add(lower, higher, n, e);
    EdgeRecord& record = mapfiles.edge_rec;
    record = EdgeRecord{};
    record.start_vertex = vertex_count + 1;
    bna.edge_start[static_cast<std::size_t>(e)] = record.start_vertex;
    for (std::int32_t k = 0; k <= n; ++k) {
        const VertexRecord point = key_point(normalised(k));
        vertex_put(++vertex_count, point);
        if (static_cast<std::size_t>(vertex_count - first_vertex_record) == bna.edge_vertices.size())
            bna.edge_vertices.push_back(point);
    }
    record.end_vertex = vertex_count;
    edge_put(e, record);
    edge = start > end ? -e : e;
}

void bna2map_area_split(std::int32_t& ring_count, std::int32_t first, std::int32_t last)
{
    const auto& list = bna.edge_list;
    if (last < first)
        return;
    NextSame next_same;
    next_same.base = first;
    next_same.next.assign(static_cast<std::size_t>(last - first) + 1, 0);
    std::unordered_map<std::int32_t, std::int32_t> seen;
    for (std::int32_t i = last; i >= first; --i) {
        const std::int32_t number = std::abs(list[static_cast<std::size_t>(i)]);
        const auto it = seen.find(number);
        next_same.next[static_cast<std::size_t>(i - first)] = it == seen.end() ? 0 : it->second;
        seen[number] = i;
    }
    split(next_same, ring_count, first, last);
}

void bna2pol_topology(std::string& input_path, std::string& output_path, std::int32_t& edge_count,
                      std::int32_t& area_count)
{
    (void)output_path;
    guarded(
        "bna2pol_topology", [&] { cycle6(edge_count, area_count); }, bnaio::longop_end,
        FailureReport{context::topology, input_path});
}

void bna2pol_slivers(std::string& input_path, std::string& output_path, std::int32_t& errors, std::int32_t edge_count)
{
    (void)output_path;
    guarded(
        "bna2pol_slivers", [&] { cycle7(input_path, errors, edge_count); }, bnaio::longop_end,
        FailureReport{.detail = mapfiles.bna_file_path});
}

} // namespace qv
