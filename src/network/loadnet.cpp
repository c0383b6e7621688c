// The network loading steps, the topology test and the attribute matching.
#include "network/loadnet.h"

#include "distance/state.h"
#include "mapfiles/datatable.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/records.h"
#include "mapfiles/state.h"
#include "network/state.h"
#include "platform/files.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <cmath>

namespace qv {

namespace loadnet_detail {
namespace {

// Progress is shown every so many records; the stop is tested with it.
constexpr std::int32_t progress_step = 4096;

std::vector<char> member_bytes(int number)
{
    std::vector<char> bytes(static_cast<std::size_t>(member_length(number)));
    if (!bytes.empty() && !file_read_at(number, 0, bytes.data(), bytes.size()))
        raise_error(err::input_past_end, error_description(err::input_past_end) + ": " + file_path(number));
    return bytes;
}

[[noreturn]] void damaged(const std::string& why)
{
    raise_condition("The map file set " + mapfiles.map_file_path + " is damaged: " + why, context::corrupt_file_set);
}

// One long operation over n records; false when it was stopped.
template <class Step> bool records_walk(const std::string& text, std::int32_t n, Step step)
{
    const LongOperation wait(text);
    for (std::int32_t i = 1; i <= n; ++i) {
        step(i);
        if (i % progress_step == 0 || i == n) {
            std::int32_t done = i;
            progress_count(done, n);
            if (shell.abort_flag != 0)
                return false;
        }
    }
    return shell.abort_flag == 0;
}

bool geometry_read(NetworkState& n)
{
    const std::vector<char> vertices = member_bytes(mapfile_number::vertices);
    n.vertex_x.assign(static_cast<std::size_t>(n.network_vertex_count) + 1, 0);
    n.vertex_y.assign(n.vertex_x.size(), 0);
    for (std::int32_t v = 1; v <= n.network_vertex_count; ++v) {
        const char* at = vertices.data() + static_cast<std::size_t>(v - 1) * vertex_record_length;
        n.vertex_x[v] = get_single(at);
        n.vertex_y[v] = get_single(at + 4);
    }
    return true;
}

bool range_ok(std::int32_t value, std::int32_t low, std::int32_t high)
{
    return value >= low && value <= high;
}

} // namespace
} // namespace loadnet_detail

bool network_load(const std::string& table, const NetworkLoad& how)
{
    NetworkState& n = network;
    const DistanceState& d = distance;
    bool ok = false;
    guarded("network_load", [&] {
        n = NetworkState{};
        trace_at(100);
        mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
        if (shell.abort_flag != 0)
            return;
        n.network_node_count = object_count_of(member_length(mapfile_number::nodes), node_record_length);
        n.network_edge_count = object_count_of(member_length(mapfile_number::edges), edge_record_length);
        n.network_pointer_count = object_count_of(member_length(mapfile_number::edge_refs), edge_ref_length);
        n.network_vertex_count = object_count_of(member_length(mapfile_number::vertices), vertex_record_length);
        const std::int32_t nodes = n.network_node_count;
        const std::int32_t edges = n.network_edge_count;
        const std::int32_t pointers = n.network_pointer_count;
        const std::string name = to_upper(path_filename(mapfiles.map_file_path));
        loadnet_detail::geometry_read(n);

        // Each member's bytes are let go once decoded: with a million edges
        // they would otherwise stay beside everything decoded from them.
        trace_at(200);
        std::vector<char> edge_bytes = loadnet_detail::member_bytes(mapfile_number::edges);
        if (edge_bytes.size() < static_cast<std::size_t>(edges) * edge_record_length)
            loadnet_detail::damaged("its edge records end early");
        n.edge_start_node.assign(edges + 1, 0);
        n.edge_end_node.assign(edges + 1, 0);
        n.edge_box.assign(edges + 1, {});
        n.edge_first_vertex.assign(edges + 1, 0);
        n.edge_last_vertex.assign(edges + 1, 0);
        if (!loadnet_detail::records_walk("Loading edge data from " + name + "...", edges, [&](std::int32_t e) {
                EdgeBytes b;
                std::copy_n(edge_bytes.data() + static_cast<std::size_t>(e - 1) * edge_record_length, b.size(),
                            b.begin());
                const EdgeRecord r = decode_edge(b);
                if (!loadnet_detail::range_ok(r.start_node, 1, nodes) ||
                    !loadnet_detail::range_ok(r.end_node, 1, nodes))
                    loadnet_detail::damaged("edge " + std::to_string(e) + " names a node that does not exist");
                if (!loadnet_detail::range_ok(r.start_vertex, first_vertex_record, n.network_vertex_count) ||
                    !loadnet_detail::range_ok(r.end_vertex, r.start_vertex, n.network_vertex_count))
                    loadnet_detail::damaged("edge " + std::to_string(e) + " names vertices that do not exist");
                n.edge_start_node[e] = r.start_node;
                n.edge_end_node[e] = r.end_node;
                n.edge_box[e] = {r.xmin, r.ymin, r.xmax, r.ymax};
                n.edge_first_vertex[e] = r.start_vertex;
                n.edge_last_vertex[e] = r.end_vertex;
            }))
            return;
        std::vector<char>().swap(edge_bytes);

        trace_at(300);
        std::vector<char> ref_bytes = loadnet_detail::member_bytes(mapfile_number::edge_refs);
        n.edge_pointers.assign(pointers + 1, 0);
        n.edge_pointer_index.assign(edges + 1, 0);
        if (!loadnet_detail::records_walk("Loading node data from " + name + "...", pointers, [&](std::int32_t a) {
                const std::int32_t entry = get_long(ref_bytes.data() + static_cast<std::size_t>(a - 1) * 4);
                if (entry == 0 || !loadnet_detail::range_ok(std::abs(entry), 1, edges))
                    loadnet_detail::damaged("entry " + std::to_string(a) + " of its edge lists names no edge");
                n.edge_pointers[a] = entry;
                n.edge_pointer_index[std::abs(entry)] = a;
            }))
            return;
        std::vector<char>().swap(ref_bytes);

        trace_at(400);
        std::vector<char> node_bytes = loadnet_detail::member_bytes(mapfile_number::nodes);
        n.node_first_pointer.assign(nodes + 1, 0);
        n.node_last_pointer.assign(nodes + 1, 0);
        n.node_position.assign(nodes + 1, 0);
        n.node_x.assign(nodes + 1, 0);
        n.node_y.assign(nodes + 1, 0);
        if (!loadnet_detail::records_walk("Loading pointers from " + name + "...", nodes, [&](std::int32_t k) {
                NodeBytes b;
                std::copy_n(node_bytes.data() + static_cast<std::size_t>(k - 1) * node_record_length, b.size(),
                            b.begin());
                const NodeRecord r = decode_node(b);
                // A node without entries has its last before its first.
                if (r.last >= r.first &&
                    (!loadnet_detail::range_ok(r.first, 1, pointers) || !loadnet_detail::range_ok(r.last, 1, pointers)))
                    loadnet_detail::damaged("node " + std::to_string(k) + " lists edges that do not exist");
                if (r.position != 0 &&
                    !loadnet_detail::range_ok(r.position, first_vertex_record, n.network_vertex_count))
                    loadnet_detail::damaged("node " + std::to_string(k) + " has a position that does not exist");
                n.node_first_pointer[k] = r.first;
                n.node_last_pointer[k] = r.last;
                n.node_position[k] = r.position;
                if (r.position > 0) {
                    n.node_x[k] = n.vertex_x[r.position];
                    n.node_y[k] = n.vertex_y[r.position];
                }
            }))
            return;
        std::vector<char>().swap(node_bytes);

        trace_at(500);
        if (how.topology_test) {
            testtopology(nodes, n.node_first_pointer, n.node_last_pointer, n.edge_pointers, n.edge_start_node,
                         n.edge_end_node);
            if (shell.abort_flag != 0)
                return;
        }

        trace_at(600);
        const std::string out_field = trim_blanks(d.network_impedance_field);
        const std::string home_field = trim_blanks(d.network_home_impedance_field);
        const std::string access_field = trim_blanks(d.network_access_field);
        if (!how.impedances) {
            n.edge_impedance_out.assign(edges + 1, 1.0f);
            n.edge_impedance_home.assign(edges + 1, 1.0f);
            n.edge_access.assign(edges + 1, 1.0f);
            if (!access_field.empty() && access_field != out_field && access_field != home_field) {
                const LongOperation wait("Matching access attribute data: " + access_field + "...");
                atthook(table, access_field, edges, n.edge_access);
            }
            ok = shell.abort_flag == 0;
            return;
        }
        const bool directional = d.network_directional != 0;
        {
            const LongOperation wait(directional ? "Matching impedance (out) attribute data: " + out_field + "..."
                                                 : "Matching impedance attribute data: " + out_field + "...");
            atthook(table, out_field, edges, n.edge_impedance_out);
        }
        if (shell.abort_flag != 0)
            return;
        if (directional) {
            {
                const LongOperation wait("Matching impedance (home) attribute data: " + home_field + "...");
                atthook(table, home_field, edges, n.edge_impedance_home);
            }
            if (shell.abort_flag != 0)
                return;
        } else {
            n.edge_impedance_home = n.edge_impedance_out;
        }
        if (access_field == out_field) {
            n.edge_access = n.edge_impedance_out;
        } else if (access_field == home_field) {
            n.edge_access = n.edge_impedance_home;
        } else {
            const LongOperation wait("Matching access attribute data: " + access_field + "...");
            atthook(table, access_field, edges, n.edge_access);
        }
        ok = shell.abort_flag == 0;
    });
    return ok && shell.abort_flag == 0;
}

void testtopology(std::int32_t node_count, const std::vector<std::int32_t>& node_first_pointer,
                  const std::vector<std::int32_t>& node_last_pointer, const std::vector<std::int32_t>& edge_pointers,
                  const std::vector<std::int32_t>& edge_start_node, const std::vector<std::int32_t>& edge_end_node)
{
    TraceFrame frame("testtopology");
    shell.abort_flag = 0;
    std::string report;
    const auto position = [](std::int32_t node) {
        return single2text(network.node_x[node]) + " /" + single2text(network.node_y[node]);
    };
    for (std::int32_t i = 1; i <= node_count && report.size() <= 800; ++i) {
        for (std::int32_t j = node_first_pointer[i]; j <= node_last_pointer[i] && report.size() <= 800; ++j) {
            const std::int32_t e = std::abs(edge_pointers[j]);
            if (i == edge_start_node[e] || i == edge_end_node[e])
                continue;
            shell.abort_flag = -1;
            report += std::string(crlf) + position(i) + " or " + position(edge_start_node[e]) + " or " +
                      position(edge_end_node[e]);
        }
    }
    if (shell.abort_flag == 0)
        return;
    message_wait(std::string(product_name) + " regrets: Topological problem(s) in network file " +
                     mapfiles.map_file_path + crlf + crlf + "Error occurs at location:" + report + crlf + crlf +
                     "A line/edge beginning or ending at one of these locations completely" + crlf +
                     "retraces itself. Remove this edge manually from your import" + crlf +
                     "file and reimport the updated file...",
                 kind::ok);
    shell.abort_flag = -1;
}

void atthook(const std::string& table, const std::string& field, std::int32_t edges, std::vector<float>& values)
{
    TraceFrame frame("atthook");
    dbase::Recordset file = data_table_open(table);
    const std::int32_t records = file.record_count();
    slider_init();
    values.assign(static_cast<std::size_t>(edges) + 1, -1.0f);
    std::int32_t unmatched = 0;
    std::int32_t k = 0;
    for (file.move_first(); !file.eof(); file.move_next()) {
        ++k;
        const dbase::Value key = file.value(0);
        const double number = dbase::is_null(key) ? 0 : std::nearbyint(static_cast<double>(value_single(key)));
        if (number < 1 || number > edges || values[static_cast<std::size_t>(number)] != -1.0f) {
            ++unmatched;
        } else {
            const dbase::Value v = file.value(field);
            float value = dbase::is_null(v) ? 0 : value_single(v);
            if (!(value >= 0))
                value = -9;
            values[static_cast<std::size_t>(number)] = value;
        }
        if (k % loadnet_detail::progress_step == 0 || k == records) {
            // A million lines' table would otherwise stay in memory whole.
            file.table().pass_over(file.stored_record());
            std::int32_t done = k;
            progress_count(done, records);
            if (shell.abort_flag != 0)
                return;
        }
    }
    const std::int32_t matches = records - unmatched;
    const std::int32_t without = edges - matches;
    if (unmatched + without > 0)
        message_wait("Results from matching attribute data to line records by name:" + std::string(crlf) + "- " +
                         number_text(matches) + " matches." + crlf + "- " + number_text(without) +
                         " lines don't have an attribute record." + crlf + "- " + number_text(unmatched) +
                         " records don't match any line or are redundant.",
                     kind::ok);
}

} // namespace qv
