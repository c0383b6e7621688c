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
#include "tables/dbtable.h"

#include <algorithm>
#include <tuple>
#include <cmath>
#include <type_traits>
#include <vector>

namespace qv {

namespace loadnet_detail {
namespace {

// Progress is shown every so many records; the stop is tested with it.
constexpr std::int32_t progress_step = 4096;

// The records of one member read a window at a time, in order, so that a
// million edges' member is not copied whole beside what is decoded from it;
// the map's pages go once read, as the network keeps its own copy.
class MemberRecords {
public:
    // The window holds as many whole records as fit in window_bytes, and one at least. With
    // records of 100 bytes that is 10485 records or 1048500 bytes, so a full window never ends
    // inside a record. The length must not be 0.
    MemberRecords(int number, std::size_t length) : number_(number), length_(length), pages_(number)
    {
        window_.resize(std::max<std::size_t>(1, window_bytes / length_) * length_);
    }
    // Record k, from 1.
    const char* operator[](std::int64_t k)
    {
        // Records count from 1 and offsets from 0: record 3 of length 8 starts at byte 16. The
        // product is taken in 64 bits because a large member could overflow 32.
        const long long at = static_cast<long long>(k - 1) * static_cast<long long>(length_);
        // The window covers the bytes from first_ up to first_ + held_. A record not wholly inside
        // it starts a new window at its own offset, so reading in order costs one read per window,
        // while jumping back and forth could cost one per record.
        if (at < first_ || at + static_cast<long long>(length_) > first_ + held_) {
            const long long left = member_length(number_) - at;
            // The last window is shorter than the others. For a record past the end, what is left
            // is zero or negative and the test below refuses it.
            held_ = std::min<long long>(static_cast<long long>(window_.size()), left);
            first_ = at;
            pages_.passed(at, held_);
            // Fewer bytes than one record means a cut member or a number past its end; the error
            // names the file instead of handing out stale bytes.
            if (held_ < static_cast<long long>(length_) ||
                !file_read_at(number_, at, window_.data(), static_cast<std::size_t>(held_)))
                raise_error(err::input_past_end, error_description(err::input_past_end) + ": " + file_path(number_));
        }
        return window_.data() + (at - first_);
    }

private:
    static constexpr std::size_t window_bytes = std::size_t{1} << 20;
    int number_;
    std::size_t length_;
    PassedPages pages_;
    std::vector<char> window_;
    // Nothing is held at first, so the first record asked for fills the window.
    long long first_ = 0, held_ = 0;
};

// Leaves by an exception. The checks below rely on that: what follows them indexes arrays with the
// values just tested.
[[noreturn]] void damaged(const std::string& why)
{
    raise_condition("The map file set " + mapfiles.map_file_path + " is damaged: " + why, context::corrupt_file_set);
}

// One long operation over n records; false when it was stopped.
template <class Step> bool records_walk(const std::string& text, std::int32_t n, Step step)
{
    // Lives as long as the walk, so the operation ends with it on every way out.
    const LongOperation wait(text);
    for (std::int32_t i = 1; i <= n; ++i) {
        step(i);
        // The last record counts too, so the display ends full: with 10000 records it moves at
        // 4096, 8192 and 10000.
        if (i % progress_step == 0 || i == n) {
            std::int32_t done = i;
            progress_count(done, n);
            if (shell.abort_flag != 0)
                return false;
        }
    }
    // With no records the loop never tests the flag, so it is tested here.
    return shell.abort_flag == 0;
}

// records_walk over the records of a member, each handed to `step` with its
// bytes.
template <class Step>
bool member_walk(const std::string& text, int number, std::size_t length, std::int32_t n, Step step)
{
    // The window belongs to this call, so the bytes handed to a step must not be kept after it.
    MemberRecords records(number, length);
    return records_walk(text, n, [&](std::int32_t i) { step(i, records[i]); });
}

// Fills the vertex coordinates, which the node step of network_load copies from; it therefore has
// to come before that step.
bool geometry_read(NetworkState& n)
{
    MemberRecords vertices(mapfile_number::vertices, vertex_record_length);
    // Slot 0 is spare, so a vertex's record number is its index; the edge and node arrays below
    // follow the same rule.
    n.vertex_x.assign(static_cast<std::size_t>(n.network_vertex_count) + 1, 0);
    n.vertex_y.assign(n.vertex_x.size(), 0);
    for (std::int32_t v = 1; v <= n.network_vertex_count; ++v) {
        const char* at = vertices[v];
        n.vertex_x[v] = get_single(at);
        n.vertex_y[v] = get_single(at + 4);
    }
    return true;
}

// Swapping with an empty temporary gives the memory back at once, where clear() would keep the
// capacity.
template <class... Arrays> void release(Arrays&... arrays)
{
    (std::decay_t<Arrays>().swap(arrays), ...);
}

// Both ends are allowed. When high is below low, as for a list with no entries, no value passes.
bool range_ok(std::int32_t value, std::int32_t low, std::int32_t high)
{
    return value >= low && value <= high;
}

} // namespace
} // namespace loadnet_detail

// The steps build on each other. Vertices come first because nodes copy their coordinates from
// them, edges are checked against the node count, list entries against the edge count, and nodes
// against the entry count. Later code such as netcalc indexes with these numbers without testing
// them again, so a check dropped here becomes a read out of bounds there.
bool network_load(const std::string& table, const NetworkLoad& how)
{
    NetworkState& n = network;
    const DistanceState& d = distance;
    // Set only where the load has run to its end, so a stop, a damaged member or another failure
    // inside guarded leaves it false.
    bool ok = false;
    guarded("network_load", [&] {
        // The earlier network goes before the new map is opened, so two are not in memory
        // together; after a failed load the earlier one is gone as well.
        n = NetworkState{};
        trace_at(100);
        mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
        if (shell.abort_flag != 0)
            return;
        // The counts come from the members' lengths, and all later range checks are made against
        // them.
        n.network_node_count = object_count_of(member_length(mapfile_number::nodes), node_record_length);
        n.network_edge_count = object_count_of(member_length(mapfile_number::edges), edge_record_length);
        n.network_pointer_count = object_count_of(member_length(mapfile_number::edge_refs), edge_ref_length);
        n.network_vertex_count = object_count_of(member_length(mapfile_number::vertices), vertex_record_length);
        const std::int32_t nodes = n.network_node_count;
        const std::int32_t edges = n.network_edge_count;
        const std::int32_t pointers = n.network_pointer_count;
        const std::string name = to_upper(path_filename(mapfiles.map_file_path));
        // An empty or cut member would be read as records naming nothing;
        // it is named itself.
        for (const auto& [member, extension, length, what] :
             {std::tuple{mapfile_number::nodes, ".003", node_record_length, "node"},
              std::tuple{mapfile_number::edges, ".005", edge_record_length, "edge"}}) {
            if (member_length(member) % length != 0)
                loadnet_detail::damaged(std::string("its member ") + extension + " is cut short (" +
                                        std::to_string(member_length(member)) + " bytes, not whole records of " +
                                        std::to_string(length) + ")");
            // A length of 0 passes the test for whole records, so it needs one of its own.
            if (member_length(member) == 0)
                loadnet_detail::damaged(std::string("its member ") + extension + " holds no " + what);
        }
        // What reading the map before left mapped goes first: every member
        // is read again below, a window at a time.
        for (const int member :
             {mapfile_number::vertices, mapfile_number::edges, mapfile_number::edge_refs, mapfile_number::nodes})
            file_release_pages(member, 0, member_length(member));
        loadnet_detail::geometry_read(n);

        trace_at(200);
        n.edge_start_node.assign(edges + 1, 0);
        n.edge_end_node.assign(edges + 1, 0);
        // Without line geometry these arrays stay empty and must not be indexed.
        if (how.line_geometry) {
            n.edge_box.assign(edges + 1, {});
            n.edge_first_vertex.assign(edges + 1, 0);
            n.edge_last_vertex.assign(edges + 1, 0);
        }
        if (!loadnet_detail::member_walk(
                "Loading edge data from " + name + "...", mapfile_number::edges, edge_record_length, edges,
                [&](std::int32_t e, const char* bytes) {
                    EdgeBytes b;
                    // decode_edge takes an array of fixed size, so the record is copied out of the
                    // window first.
                    std::copy_n(bytes, b.size(), b.begin());
                    const EdgeRecord r = decode_edge(b);
                    // Named with the count of its member: a cut member shows
                    // as the edges naming nodes beyond its end.
                    for (const std::int32_t node : {r.start_node, r.end_node})
                        mapfile_check_range(mapfiles.map_file_path, "edge", e, "node", node, node,
                                            mapfile_number::nodes, nodes);
                    // The end may equal the start but not come before it. With 100 vertices an
                    // edge from 12 to 9 is refused, and so is one from 98 to 101.
                    if (!loadnet_detail::range_ok(r.start_vertex, first_vertex_record, n.network_vertex_count) ||
                        !loadnet_detail::range_ok(r.end_vertex, r.start_vertex, n.network_vertex_count))
                        loadnet_detail::damaged("edge " + std::to_string(e) + " names vertices that do not exist");
                    n.edge_start_node[e] = r.start_node;
                    n.edge_end_node[e] = r.end_node;
                    if (how.line_geometry) {
                        n.edge_box[e] = {r.xmin, r.ymin, r.xmax, r.ymax};
                        n.edge_first_vertex[e] = r.start_vertex;
                        n.edge_last_vertex[e] = r.end_vertex;
                    }
                }))
            return;

        trace_at(300);
        n.edge_pointers.assign(pointers + 1, 0);
        if (!loadnet_detail::member_walk("Loading node data from " + name + "...", mapfile_number::edge_refs,
                                         edge_ref_length, pointers, [&](std::int32_t a, const char* bytes) {
                                             const std::int32_t entry = get_long(bytes);
                                             // The sign of an entry gives the direction in which
                                             // netcalc leaves the node: 7 leads to the end node of
                                             // edge 7 at its out impedance, -7 to its start node
                                             // at the home impedance. Zero names no edge and
                                             // carries no direction, so it is refused.
                                             if (entry == 0 || !loadnet_detail::range_ok(std::abs(entry), 1, edges))
                                                 loadnet_detail::damaged("entry " + std::to_string(a) +
                                                                         " of its edge lists names no edge");
                                             n.edge_pointers[a] = entry;
                                         }))
            return;

        trace_at(400);
        n.node_first_pointer.assign(nodes + 1, 0);
        n.node_last_pointer.assign(nodes + 1, 0);
        n.node_position.assign(nodes + 1, 0);
        n.node_x.assign(nodes + 1, 0);
        n.node_y.assign(nodes + 1, 0);
        if (!loadnet_detail::member_walk(
                "Loading pointers from " + name + "...", mapfile_number::nodes, node_record_length, nodes,
                [&](std::int32_t k, const char* bytes) {
                    NodeBytes b;
                    std::copy_n(bytes, b.size(), b.begin());
                    const NodeRecord r = decode_node(b);
                    // A node without entries has its last before its first.
                    if (r.last >= r.first && (!loadnet_detail::range_ok(r.first, 1, pointers) ||
                                              !loadnet_detail::range_ok(r.last, 1, pointers)))
                        loadnet_detail::damaged("node " + std::to_string(k) + " lists edges that do not exist");
                    // Position 0 stands for a node without a vertex; its coordinates stay 0.
                    if (r.position != 0 &&
                        !loadnet_detail::range_ok(r.position, first_vertex_record, n.network_vertex_count))
                        loadnet_detail::damaged("node " + std::to_string(k) + " has a position that does not exist");
                    n.node_first_pointer[k] = r.first;
                    n.node_last_pointer[k] = r.last;
                    n.node_position[k] = r.position;
                    // The coordinates are copied, not referred to, which is what lets the vertices
                    // go below.
                    if (r.position > 0) {
                        n.node_x[k] = n.vertex_x[r.position];
                        n.node_y[k] = n.vertex_y[r.position];
                    }
                }))
            return;
        if (!how.line_geometry)
            loadnet_detail::release(n.vertex_x, n.vertex_y);

        trace_at(500);
        // The test clears abort_flag when it starts. No stop is lost by that, as the walks before
        // it return early when the flag is set. It also has to run before the node positions are
        // released, because its report reads them.
        if (how.topology_test) {
            testtopology(nodes, n.node_first_pointer, n.node_last_pointer, n.edge_pointers, n.edge_start_node,
                         n.edge_end_node);
            if (shell.abort_flag != 0)
                return;
        }
        if (!how.node_positions)
            loadnet_detail::release(n.node_position, n.node_x, n.node_y);

        trace_at(600);
        const std::string out_field = trim_blanks(d.network_impedance_field);
        const std::string home_field = trim_blanks(d.network_home_impedance_field);
        const std::string access_field = trim_blanks(d.network_access_field);
        // The cost arrays are filled with 1 and the table is opened only for an access field that
        // is neither impedance field. atthook then refills the access array, so an edge without a
        // record gets -1 there and not the 1 set here.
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
            // Without directions both ways cost the same, and the copy spares netcalc a separate
            // case.
            n.edge_impedance_home = n.edge_impedance_out;
        }
        // When access uses the impedance field, the values in memory are copied. This saves a
        // second pass over the table and a second message about its matches.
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

// The three groups are independent, and releasing one twice does no harm. The counts in the
// network stay as they were, so they no longer tell whether the arrays can be indexed.
void network_release(const NetworkParts& parts)
{
    NetworkState& n = network;
    if (parts.geometry)
        loadnet_detail::release(n.node_position, n.node_x, n.node_y, n.edge_box, n.edge_first_vertex,
                                n.edge_last_vertex, n.vertex_x, n.vertex_y);
    if (parts.topology)
        loadnet_detail::release(n.edge_start_node, n.edge_end_node, n.node_first_pointer, n.node_last_pointer,
                                n.edge_pointers);
    if (parts.costs)
        loadnet_detail::release(n.edge_impedance_out, n.edge_impedance_home, n.edge_access);
}

// The lists and end nodes come as arguments, but the positions in the report are read from the
// global network, so node_x and node_y must still be loaded there.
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
    // The size is tested before an entry is added, so the last one is written whole: at 790
    // characters one more goes in, and then both loops end. Without the limit a badly damaged map
    // would give an endless message.
    for (std::int32_t i = 1; i <= node_count && report.size() <= 800; ++i) {
        for (std::int32_t j = node_first_pointer[i]; j <= node_last_pointer[i] && report.size() <= 800; ++j) {
            const std::int32_t e = std::abs(edge_pointers[j]);
            // Being at either end is enough. If node 5 lists edge 12, which runs from node 3 to
            // node 8, the entry is reported with the positions of nodes 5, 3 and 8.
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
    // Set again after the message, so the caller finds -1 whatever happened to the flag while the
    // message was shown.
    shell.abort_flag = -1;
}

// The table's first field holds the line number and `field` the value wanted. Records may come in
// any order, since each is filed under its own number. A trace with 3 edges and the keys 1, 2, 2
// and 9: the second 2 and the 9 are unmatched, which gives 2 matches, 1 line without a record and
// 2 redundant records.
void atthook(const std::string& table, const std::string& field, std::int32_t edges, std::vector<float>& values)
{
    TraceFrame frame("atthook");
    dbase::Recordset file = data_table_open(table);
    const std::int32_t records = file.record_count();
    slider_init();
    // The -1 also marks a slot as free. That works because a stored value is either at least 0 or
    // -9, so -1 never comes from a record.
    values.assign(static_cast<std::size_t>(edges) + 1, -1.0f);
    std::int32_t unmatched = 0;
    std::int32_t k = 0;
    const int f = file.table().field_index(field);
    // A missing field is raised before the walk, so its index is valid for every record below.
    if (f < 0)
        dbase::raise_field_missing(field, file.table().path());
    for (file.move_first(); !file.eof(); file.move_next()) {
        ++k;
        const dbase::Value key = file.value(0);
        // A Null key becomes 0 and so falls below the lowest edge number. Others are rounded to a
        // whole number before they serve as an index.
        const double number = dbase::is_null(key) ? 0 : std::nearbyint(static_cast<double>(value_single(file, 0)));
        // The range is tested first, so the array is read only with a valid index. Of several
        // records for one edge the first one counts.
        if (number < 1 || number > edges || values[static_cast<std::size_t>(number)] != -1.0f) {
            ++unmatched;
        } else {
            const dbase::Value v = file.value(f);
            // A number held as text by the one rule; a word is refused, not
            // read as a road of length 0.
            float value = field_value_single(file, f);
            // Written as a negation so that a value that is not a number is caught with the
            // negative ones. The -9 takes the slot, so the edge counts as matched and a later
            // record cannot fill it, while netcalc passes over it as it does over -1.
            if (!(value >= 0))
                value = -9;
            values[static_cast<std::size_t>(number)] = value;
        }
        if (k % loadnet_detail::progress_step == 0 || k == records) {
            // A million lines' table would otherwise stay in memory whole.
            file.table().pass_over(file.stored_record());
            std::int32_t done = k;
            progress_count(done, records);
            // A stop leaves the array partly filled and shows no message; network_load tests the
            // flag after the call and gives up the load.
            if (shell.abort_flag != 0)
                return;
        }
    }
    // Each match took a slot of its own, so the edges left over are those without a record.
    const std::int32_t matches = records - unmatched;
    const std::int32_t without = edges - matches;
    // Nothing is shown when records and edges match one to one.
    if (unmatched + without > 0)
        message_wait("Results from matching attribute data to line records by name:" + std::string(crlf) + "- " +
                         number_text(matches) + " matches." + crlf + "- " + number_text(without) +
                         " lines don't have an attribute record." + crlf + "- " + number_text(unmatched) +
                         " records don't match any line or are redundant.",
                     kind::ok);
}

} // namespace qv
