// The line map conversion: cycles 2 to 4 and the line driver.
#include "bna/linemap.h"

#include "bna/bna_io.h"
#include "bna/cycle.h"
#include "bna/errfiles.h"
#include "bna/longop.h"
#include "bna/member_image.h"
#include "bna/state.h"
#include "bna/vertex_inventory.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/mapsetbuild.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/ui_driver.h"
#include "project/questions.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace qv {

namespace linemap_detail {
namespace {
constexpr int context_line_data = 251;
constexpr int linemap_context_records = 248;

// The node member from cycle 2 to the end of cycle 3, in memory only: cycle 3
// rewrites every record that cycle 2 wrote.
std::optional<bnaio::MemberImage>& held_nodes()
{
    static std::optional<bnaio::MemberImage> nodes;
    return nodes;
}

void close_topo()
{
    held_nodes().reset();
    bna.topo_data.close();
    bna.node_data.close();
    drop_line_cache();
}

void box_of(EdgeRecord& edge, const float* x, const float* y, std::int32_t n)
{
    edge.xmin = *std::min_element(x, x + n);
    edge.xmax = *std::max_element(x, x + n);
    edge.ymin = *std::min_element(y, y + n);
    edge.ymax = *std::max_element(y, y + n);
}

// Adds the edge-list entry `entry` at node `node`, whose position is `vertex`.
std::int32_t attach(bnaio::MemberImage& nodes, bnaio::MemberImage& refs, std::int32_t node, std::int32_t vertex,
                    std::int32_t entry)
{
    // In place, at the offsets of the node codec: first, last, position and
    // its copy from byte 32; the label stays.
    char* rec = nodes.change<node_record_length>(node);
    const std::int32_t first = get_long(rec + 32), last = get_long(rec + 36);
    const std::int32_t now = last == 0 ? first : last + 1;
    put_long(rec + 36, now);
    put_long(rec + 40, vertex);
    put_long(rec + 44, vertex);
    refs.put(now, encode_ref(entry));
    return node;
}

void cycle2(const std::string& input_path, std::int32_t& warnings)
{
    bnaio::longop_begin("Conversion cycle 2/4: Identifying all different nodes");
    // Nodes are numbered in the order cycle 1 met them, not in position
    // order: the member is filled in memory and written in one run, at the
    // end of cycle 3.
    bnaio::MemberImage& nodes = held_nodes().emplace(mapfile_number::nodes);
    nodes.reserve(bna.conv_node_count, node_record_length);
    const bnaio::TopoData& topo = bna.topo_data;
    const auto& order = topo.xydex();
    const NodeBytes blank = encode(NodeRecord{});
    bna.conv_node_count = 1;
    std::size_t i = 0;
    while (i < order.size()) {
        trace_at(200);
        const bnaio::PositionKey& key = topo.row(order[i]).xy;
        std::size_t end = i;
        std::int32_t first_positive = 0;
        std::int32_t entries = 0;
        for (; end < order.size() && topo.row(order[end]).xy == key; ++end) {
            const std::int32_t node = topo.row(order[end]).node;
            if (end > i && !(node > 0 && node == first_positive)) {
                trace_at(300);
                const long n = ++warnings;
                conv_error_add(
                    input_path, n,
                    {"Warning: Edge bypasses Node or Edges overlap at location: " + key.x_text() + "/" + key.y_text(),
                     "", "         This may cause errors in shortest path based calculations"},
                    "Bypass", key.x_text(), key.y_text());
            }
            if (node > 0) {
                if (first_positive == 0)
                    first_positive = node;
                ++entries;
            }
        }
        if (first_positive > 0) {
            NodeBytes rec = blank;
            put_long(rec.data() + 32, bna.conv_node_count); // first
            nodes.put(first_positive, rec);
            bna.conv_node_count += entries;
        }
        bnaio::longop_count(static_cast<std::int64_t>(end), static_cast<std::int64_t>(order.size()));
        if (shell.abort_flag != 0)
            break;
        i = end;
    }
    // The rows have served: cycle 3 works from the lines cycle 1 kept.
    bna.topo_data.close();
    bnaio::longop_end();
}

// Works the lines that cycle 1 kept as it read them: the file is not read
// a second time.
void cycle3()
{
    bnaio::longop_begin("Conversion cycle 3/4: Scanning for topological errors");
    // Line ends reach the nodes and their edge-list blocks in any order;
    // vertices and edges are written in sequence.
    bnaio::MemberImage& nodes = held_nodes() ? *held_nodes() : held_nodes().emplace(mapfile_number::nodes);
    bnaio::MemberImage refs(mapfile_number::edge_refs);
    refs.reserve(static_cast<std::int32_t>(std::min<std::size_t>(2 * bna.line_counts.size(), INT32_MAX)),
                 edge_ref_length);
    bnaio::MemberRun<vertex_record_length> vertices(mapfile_number::vertices, first_vertex_record);
    bnaio::MemberRun<edge_record_length> edges(mapfile_number::edges, 1);
    bna.conv_vertex_count = first_vertex_record - 1;
    bna.conv_object_count = 0;
    const std::size_t lines = bna.line_counts.size();
    decltype(bna.conv_line_lengths)().swap(bna.conv_line_lengths);
    bna.conv_line_lengths.reserve(lines + 1);
    bna.conv_line_lengths.push_back(0.0f);
    std::size_t point = 0;
    for (std::size_t k = 0; k < lines; ++k) {
        trace_at(200);
        const std::int32_t n = bna.line_counts[k];
        const float* x = bna.line_x.data() + point;
        const float* y = bna.line_y.data() + point;
        point += static_cast<std::size_t>(n);
        const std::string_view label = bna.line_labels.view(k);

        const std::int32_t e = ++bna.conv_object_count;
        // Every field is set below; the label keeps its room from edge to edge.
        EdgeRecord& edge = mapfiles.edge_rec;
        edge.start_vertex = bna.conv_vertex_count + 1;
        for (std::int32_t i = 0; i < n; ++i)
            vertices.append(encode(VertexRecord{x[i], y[i]}));
        bna.conv_vertex_count += n;
        edge.end_vertex = bna.conv_vertex_count;
        // The box and the length come from the vertices just written, so
        // the edge is written whole and cycle 4 need not read them back.
        box_of(edge, x, y, n);
        bna.conv_line_lengths.push_back(line_length(x, y, n));
        trace_at(221);
        edge.label.assign(label.substr(0, map_label_width));
        edge.label.resize(map_label_width, ' ');
        trace_at(222);
        const auto [start_node, end_node] = bna.line_ends[k];
        edge.end_node = attach(nodes, refs, end_node, edge.end_vertex, -e);
        trace_at(227);
        edge.start_node = attach(nodes, refs, start_node, edge.start_vertex, e);
        trace_at(228);
        edges.append(encode(edge));

        trace_at(240);
        bnaio::longop_count(static_cast<std::int64_t>(k + 1), static_cast<std::int64_t>(lines));
        if (shell.abort_flag != 0)
            break;
    }
    trace_at(300);
    vertices.flush();
    edges.flush();
    nodes.store();
    refs.store();
    close_topo();
    bnaio::longop_end();
}

void cycle4(const std::string& output_path)
{
    const std::string table_path = map_set_table_path(output_path, false);
    const std::string shown = attribute_table_name(output_path, false);
    bnaio::longop_begin("Conversion cycle 4/4: Writing line data to " + path_filename(shown));
    shell.error_context = context_line_data;
    statusbar_change(prompt::wait);
    std::remove(table_path.c_str());

    // Creating the table is opening the folder as a database.
    shell.error_context = context::create_database;
    shell.error_detail_text = to_upper(shown);
    std::vector<dbase::Field> fields = {
        dbase::field_for_dao("LINE-ID", dbase::dao::long_integer, 0),
        dbase::field_for_dao("LABEL", dbase::dao::text, map_label_width),
        dbase::field_for_dao("LENGTH", dbase::dao::single, 0),
        dbase::field_for_dao("LABEL_2", dbase::dao::text, map_label_width),
    };
    dbase::TableWriter table(table_path, fields);
    shell.error_context = linemap_context_records;

    // After cycle 3 the edges are complete: they are read in runs for their
    // labels, and their lengths are those cycle 3 worked out. Edges written
    // by others get their boxes here, from their vertices read in sequence,
    // and are rewritten in memory.
    const std::int32_t edges = member_record_count(mapfile_number::edges);
    const bool complete = bna.conv_line_lengths.size() == static_cast<std::size_t>(edges) + 1;
    std::optional<bnaio::MemberImage> rewritten;
    if (!complete)
        rewritten.emplace(mapfile_number::edges);
    constexpr std::int32_t run = 4096;
    std::vector<char> bytes;
    std::vector<float> x, y;
    dbase::Record record = table.new_record();
    EdgeRecord edge;
    for (std::int32_t i = 1; i <= edges; ++i) {
        float length = 0;
        std::string_view label;
        if (complete) {
            const std::int32_t at = (i - 1) % run;
            if (at == 0) {
                const std::int32_t count = std::min(run, edges - i + 1);
                bytes.resize(static_cast<std::size_t>(count) * edge_record_length);
                if (!file_read_at(mapfile_number::edges, static_cast<long long>(i - 1) * edge_record_length,
                                  bytes.data(), bytes.size()))
                    raise_error(62, error_description(62) + ": " + file_path(mapfile_number::edges));
            }
            // The label is the record's first field.
            label = std::string_view(bytes.data() + static_cast<std::ptrdiff_t>(at) * edge_record_length,
                                     map_label_width);
            length = bna.conv_line_lengths[static_cast<std::size_t>(i)];
        } else {
            edge = decode_edge(rewritten->get<edge_record_length>(i));
            label = edge.label;
            x.clear(), y.clear();
            for (std::int32_t v = edge.start_vertex; v <= edge.end_vertex; ++v) {
                const VertexRecord vertex = vertex_get(v);
                x.push_back(vertex.x), y.push_back(vertex.y);
            }
            box_of(edge, x.data(), y.data(), static_cast<std::int32_t>(x.size()));
            rewritten->put(i, encode(edge));
            length = line_length(x.data(), y.data(), static_cast<std::int32_t>(x.size()));
        }
        const std::string_view second =
            static_cast<std::size_t>(i) < bna.loc_array_c.size() ? bna.loc_array_c.view(static_cast<std::size_t>(i)) : "";
        record.set_number(0, static_cast<double>(i));
        record.set_text(1, label);
        record.set_number(2, static_cast<double>(length));
        record.set_text(3, second.substr(0, map_label_width));
        table.append(record);
        bnaio::longop_count(i, edges);
        if (shell.abort_flag != 0)
            break;
    }
    if (rewritten)
        rewritten->store();
    if (shell.abort_flag == 0)
        table.commit();
    statusbar_change(prompt::idle);
    bnaio::longop_end();
}
} // namespace
} // namespace linemap_detail

float line_length(const float* x, const float* y, std::int32_t count)
{
    float length = 0;
    if (count < 1)
        return length;
    double px = bnaio::decimal7(x[0]), py = bnaio::decimal7(y[0]);
    for (std::int32_t i = 1; i < count; ++i) {
        const double cx = bnaio::decimal7(x[i]), cy = bnaio::decimal7(y[i]);
        const double dx = cx - px;
        const auto dy = static_cast<float>(cy - py);
        px = cx, py = cy;
        const auto dx2 = static_cast<float>(dx * dx);
        length = static_cast<float>(length + std::sqrt(static_cast<double>(dx2) + static_cast<double>(dy) * dy));
    }
    return length;
}

void bnafile_convert3()
{
    guarded("bnafile_convert3", [] {
        const WorkExtent& e = mapfiles.work_extent;
        vertex_put(1, {e.xmin, e.ymin});
        vertex_put(2, {e.xmax, e.ymax});
        vertex_put(3, {text2single(shell.version_text), static_cast<float>(bna.bna_stats.object_kind)});
    });
}

void bnafile_convert5(std::string& input_path, std::string& output_path, std::int32_t& warnings)
{
    (void)output_path;
    bnaio::conv_cycle(
        "bnafile_convert5", input_path, [&] { linemap_detail::cycle2(input_path, warnings); }, [] {});
}

void bnafile_convert6(std::string& input_path, std::string& output_path, std::int32_t& warnings)
{
    (void)output_path;
    (void)warnings;
    bnaio::conv_cycle(
        "bnafile_convert6", input_path, [] { linemap_detail::cycle3(); }, linemap_detail::close_topo);
}

void bnafile_convert7(std::string& input_path, std::string& output_path)
{
    bnaio::conv_cycle(
        "bnafile_convert7", input_path, [&] { linemap_detail::cycle4(output_path); },
        [] { statusbar_change(prompt::idle); });
}

void BNA2QV_line_effe(std::string& input_path, std::string& output_path)
{
    TraceFrame frame("BNA2QV_line_effe");
    const ConvErrorFilesGuard error_files_left;
    // The lengths of cycle 3 serve this run's cycle 4 only.
    struct LengthsDropped {
        ~LengthsDropped() { decltype(bna.conv_line_lengths)().swap(bna.conv_line_lengths); }
    } lengths_dropped;
    const auto give_up = [&] {
        conv_error_files_drop();
        linemap_detail::close_topo();
        mapfile_close();
    };
    shell.abort_flag = 0;
    bna.bna_stats.object_kind = 2;
    // The old set stays until the new one is complete.
    const std::unique_ptr<MapSetBuild> build = conv_output_create(output_path, false);
    if (!build)
        return;
    bnafile_convert2(input_path, output_path);
    if (shell.abort_flag != 0)
        return give_up();
    // Every row has its node, and every line its ends': the table of
    // positions is done with.
    bna.node_data.close();
    bnafile_convert3();
    if (shell.abort_flag != 0)
        return give_up();
    conv_error_files_begin();
    std::int32_t warnings = 0;
    bnafile_convert5(input_path, output_path, warnings);
    if (shell.abort_flag != 0)
        return give_up();
    bnafile_convert6(input_path, output_path, warnings);
    if (shell.abort_flag != 0)
        return give_up();
    if (!conv_error_files_commit(input_path))
        return give_up();
    if (warnings > 0 && !conv_errors_continue(input_path, warnings)) {
        shell.abort_flag = -1;
        return give_up();
    }
    bnafile_convert7(input_path, output_path);
    if (shell.abort_flag != 0)
        return give_up();
    mapfile_close();
    if (!conv_output_commit(*build, output_path))
        return;
    conv_success_message(input_path, output_path, "lines");
}

} // namespace qv
