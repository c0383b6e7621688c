// The flow assignment command and its section.
#include "network/flowassign.h"

#include "convert/state.h"
#include "distance/disttable.h"
#include "distance/quortabl.h"
#include "distance/state.h"
#include "mapfiles/activefiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "network/attach.h"
#include "network/loadnet.h"
#include "network/netcalc.h"
#include "network/netmatrix.h"
#include "network/state.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/frame.h"
#include "shell/menutree.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/resultfield.h"
#include "tables/state.h"
#include "workspace/quorparam.h"
#include "workspace/state.h"

#include <functional>
#include <cmath>

namespace qv {

namespace flowassign_detail {
namespace {

// Sends the flows of a flow file or flow table along shortest paths over the line network, and
// keeps the command's settings in a log section. The menu command checks the active files and
// opens the network dialog, which is handed flowassign_effe. A run loads the network, matches
// origins and destinations to it, passes flows through a callback to assign_flow, then reports and
// stores the totals. assign_flow needs the shared network loaded and matched first, and leaves one
// origin's labels there between calls, so flows grouped by origin cost fewer searches. A stop
// before the storing stage leaves the result fields unwritten.
constexpr const char* flowassign_section_name = "FLOW ASSIGNMENT";
constexpr const char* flowassign_menu_caption = "&Flow Assignment to Network";
// Both source names are written by flowassign_dump and compared exactly by flowassign_load. If the
// wording changes, sections saved earlier match neither name and the file kind stays as it was.
constexpr const char* matrix_source = "QUORVAN MATRIX";
constexpr const char* table_source = "DATABASE FILE";
constexpr const char* flow_table_kind = "013";

// The texts of one result slot: the two section keys under which its field name and decimals are
// logged and read back, and the topic given to the field when it is stored.
struct ResultKey {
    const char* name;
    const char* decimals;
    const char* topic;
};
// The position is the slot number in the tables.result_field arrays, and loads_stored lists its
// totals in the same order. Reordering one without the other would write loads under the wrong
// field name.
constexpr ResultKey result_keys[] = {
    {"FIELD NAME FLOW IN ANY DIRECTION:", "FIELD DECIMALS FLOW IN ANY DIRECTION:", "Flows in any direction"},
    {"FIELD NAME FLOW IN POSITIVE DIRECTION:", "FIELD DECIMALS FLOW IN POSITIVE DIRECTION:",
     "Flows in positive direction"},
    {"FIELD NAME FLOW IN NEGATIVE DIRECTION:", "FIELD DECIMALS FLOW IN NEGATIVE DIRECTION:",
     "Flows in negative direction"},
};

bool from_flow_table()
{
    // The code is trimmed first, so padding blanks do not turn a flow table into a flow file.
    return trim_blanks(mapfiles.file_kind_code) == flow_table_kind;
}

// Seeds the origin's nodes and labels the network from them.
void label_from(std::int32_t i)
{
    // netinit has to run before the seeds and netcalc after them, since the search starts from
    // what netcenter entered. In line mode the caller must have checked that the origin has an
    // edge, because that edge is used as an index below.
    NetworkState& n = network;
    const auto oi = static_cast<std::size_t>(i);
    netinit(n);
    if (distance.network_connect_nodes != 0) {
        netcenter(n, n.origin.node[oi], n.origin.leg[oi], i);
    } else {
        // An end is left out when it has no node (-1) or when its leg is negative, which marks the
        // end as closed.
        const auto seed = [&](std::int32_t node, float leg) {
            if (node != -1 && leg >= 0)
                netcenter(n, node, leg, i);
        };
        const std::int32_t a = n.origin.node[oi];
        const std::int32_t b = n.origin.node_b[oi];
        const auto e = static_cast<std::size_t>(n.origin.edge[oi]);
        // On a line that starts and ends at the same node both legs lead to one place, so a single
        // seed is entered. With legs of 4 and 4 the second is taken.
        if (n.edge_start_node[e] == n.edge_end_node[e]) {
            // Both ends at one node: the cheaper open leg, the second on a tie.
            if (b != -1 && n.origin.leg_b[oi] >= 0 && (a == -1 || n.origin.leg_b[oi] <= n.origin.leg[oi]))
                seed(b, n.origin.leg_b[oi]);
            else
                seed(a, n.origin.leg[oi]);
        } else {
            // With two different end nodes both open ends are seeded, each with its own leg cost,
            // and the search settles which way out of the line is cheaper for each node.
            seed(a, n.origin.leg[oi]);
            seed(b, n.origin.leg_b[oi]);
        }
    }
    netcalc(n);
}

float path_cost(std::int32_t node, float leg)
{
    // A missing end costs as much as an unreached node, so it cannot win against a reachable end
    // in the comparison in assign_flow.
    if (node == -1)
        return unreached_distance;
    return static_cast<float>(static_cast<double>(network.path_distance[static_cast<std::size_t>(node)]) + leg);
}

} // namespace
} // namespace flowassign_detail

std::vector<double> FlowLoads::any() const
{
    // Opposite flows add up here and do not cancel: 30 positive and 12 negative give 42. Both
    // vectors must have the same length, as the one of `positive` sets the loop.
    std::vector<double> total(positive.size(), 0);
    for (std::size_t e = 0; e < total.size(); ++e)
        total[e] = positive[e] + negative[e];
    return total;
}

void assign_flow(std::int32_t i, std::int32_t j, double size, std::int32_t& labelled, bool partial, FlowLoads& loads)
{
    NetworkState& n = network;
    const auto oi = static_cast<std::size_t>(i);
    const auto dj = static_cast<std::size_t>(j);
    const bool nodes = distance.network_connect_nodes != 0;
    // An origin or destination without an attachment is dropped silently, before any search. Node
    // mode tests the node and line mode tests the edge, because a place on a line may lack one of
    // its end nodes.
    if (nodes ? n.origin.node[oi] == -1 : n.origin.edge[oi] == -1)
        return;
    if (nodes ? n.destination.node[dj] == -1 : n.destination.edge[dj] == -1)
        return;
    // At least one end node is needed from here on. It guarantees that the node chosen below is
    // not -1 when it is used as an index.
    if (n.destination.node[dj] == -1 && (nodes || n.destination.node_b[dj] == -1))
        return;
    // Only the latest origin's labels are kept. Flows from origins 3, 3, 5, 3 in that order cause
    // three searches: for 3, for 5 and for 3 again.
    if (labelled != i) {
        flowassign_detail::label_from(i);
        labelled = i;
    }

    // In line mode the destination can be entered from either end of its line, and the end with
    // the lower total of path and leg is taken. Totals of 10 + 2 and 9 + 4 keep the first end (12
    // against 13), and a tie keeps it too.
    std::int32_t node = n.destination.node[dj];
    if (!nodes) {
        const std::int32_t b = n.destination.node_b[dj];
        if (node == -1 || (b != -1 && flowassign_detail::path_cost(b, n.destination.leg_b[dj]) <
                                          flowassign_detail::path_cost(node, n.destination.leg[dj])))
            node = b;
    }
    const bool reached = n.path_distance[static_cast<std::size_t>(node)] < reached_below;
    // The walk below overwrites `node`, so the entry point is saved for the direction of the
    // destination's line.
    const std::int32_t entered_at = node;
    std::int32_t left_at = -1;
    std::int32_t first_walked = 0; // the path's line at the destination's end
    std::int32_t last_walked = 0;  // and at the origin's end
    if (reached) {
        std::int32_t previous = 0;
        // The path is followed backwards from the destination. A path without repeats has at most
        // network_edge_count lines, so the limit leaves one more step to find its end and still
        // stops a chain that runs in a circle.
        for (std::int32_t steps = 0; steps <= n.network_edge_count; ++steps) {
            // The predecessor is a signed line number, and 0 ends the path. The walk also ends
            // when the same line comes up twice running, which would mean going straight back over
            // it.
            const std::int32_t s = n.path_predecessor[static_cast<std::size_t>(node)];
            if (s == 0 || std::abs(s) == previous)
                break;
            const auto e = static_cast<std::size_t>(std::abs(s));
            if (s > 0) {
                loads.positive[e] += size;
                node = n.edge_start_node[e];
            } else {
                loads.negative[e] += size;
                node = n.edge_end_node[e];
            }
            previous = std::abs(s);
            if (first_walked == 0)
                first_walked = previous;
            last_walked = previous;
        }
        // The walk has stopped at the node where the path left the origin. If no line was walked,
        // this is still the node at which the destination was entered.
        left_at = node;
    }
    // Partial loads need a position on a line, which a place connected to a node does not have.
    if (!partial || nodes)
        return;
    const auto add = [&](std::int32_t edge, bool positive) {
        (positive ? loads.positive : loads.negative)[static_cast<std::size_t>(edge)] += size;
    };
    const std::int32_t de = n.destination.edge[dj];
    const std::int32_t oe = n.origin.edge[oi];
    // With both places on one line the order of their fractions gives the direction. From 0.2 to
    // 0.7 loads positive, from 0.7 to 0.2 negative, and equal fractions count as positive. The
    // return prevents loading the line a second time as the origin's line.
    if (de == oe) {
        add(de, n.destination.fraction[dj] >= n.origin.fraction[oi]);
        return;
    }
    // A line the path itself runs over carries the flow already.
    if (first_walked != de)
        add(de, !reached || entered_at == n.edge_start_node[static_cast<std::size_t>(de)]);
    // Leaving by the end node means the flow ran from the origin's point in the line's own
    // direction, hence positive. After an empty walk last_walked is 0, which is no line number, so
    // the origin's line is still loaded.
    if (last_walked != oe)
        add(oe, !reached || left_at == n.edge_end_node[static_cast<std::size_t>(oe)]);
}

void MainAnalFlow_Go()
{
    menubutton_dump(flowassign_detail::flowassign_menu_caption);
    const MapfilesState& m = mapfiles;
    // Either source is enough to open the command. Which of them a run reads depends on the file
    // kind code, not on this test.
    const bool flows = !trim_blanks(m.flow_file_path).empty() || !trim_blanks(m.flow_table_path).empty();
    if (!flows || trim_blanks(m.map_file_path).empty() || m.map_kind != map_kind_code::line) {
        message_wait("In order to 'Allocate Flows to a Transport Network' you must at least activate a Map File "
                     "containing lines AND a Flow File or a Flow Table in your project",
                     kind::at);
        return;
    }
    // A flow file needs its size and reference fields chosen before the network dialog, so
    // quorparam_set comes first and a stop there ends the command. With just a flow table active
    // this step is skipped.
    if (!trim_blanks(m.flow_file_path).empty()) {
        tables.field_source_file = m.flow_file_path;
        quorparam_set();
        if (shell.abort_flag != 0)
            return;
    }
    flowassign_set();
}

void flowassign_set()
{
    // The dialog receives the run function as a callback, so nothing is computed here directly.
    network_dialog_run(&flowassign_effe);
}

LogSection flowassign_dump()
{
    // The section object is created and returned even when the log is not being written; just the
    // keys depend on log_writing.
    LogSection section(flowassign_detail::flowassign_section_name);
    if (log_writing()) {
        const DistanceState& d = distance;
        log_key("USE FLOWS FROM FILE:");
        log_text_value(flowassign_detail::from_flow_table() ? flowassign_detail::matrix_source
                                                            : flowassign_detail::table_source);
        log_key("NAME ATTRIBUTE FILE:");
        log_text_value(path_filename(trim_blanks(shell.input_dataset_name)));
        network_impedance_dump();
        log_key("CONNECT METHOD:");
        log_text_value(d.network_connect_nodes != 0 ? "NODES" : "LINES");
        // Partial flows exist in line mode alone, so the key is left out for nodes. Reading such a
        // section back leaves the flag at its current value.
        if (d.network_connect_nodes == 0) {
            log_key("ASSIGNMENT OF PARTIAL FLOWS:");
            log_text_value(d.network_option_flag != 0 ? "YES" : "NO");
        }
        log_key("FIELD NAME ACCESS ATTRIBUTE:");
        log_text_value(network_field_text(d.network_access_field));
        log_key("NAME FLOWSIZE FIELD:");
        log_text_value(network_field_text(flow_fields.flowsize_field));
        log_key("NAME ORIGIN REFERENCE FIELD:");
        log_text_value(network_field_text(flow_fields.origin_ref_field));
        log_key("NAME DESTINATION REFERENCE FIELD:");
        log_text_value(network_field_text(flow_fields.destination_ref_field));
        // Slots whose flag is off are not logged. flowassign_load clears the slots first, so a
        // field left out here does not come back with an older name.
        for (std::size_t slot = 0; slot < std::size(flowassign_detail::result_keys); ++slot) {
            if (tables.result_field_flags[slot] == 0)
                continue;
            log_key(flowassign_detail::result_keys[slot].name);
            log_text_value(trim_blanks(tables.result_field_names[slot]));
            log_key(flowassign_detail::result_keys[slot].decimals);
            log_text_value(std::to_string(tables.result_field_decimals[slot]));
        }
    }
    return section;
}

void flowassign_load()
{
    DistanceState& d = distance;
    // The slots are reset before reading, because the section names just the fields that were
    // switched on. A slot without a decimals key ends up with 2.
    for (int slot = 0; slot < result_slot_count; ++slot) {
        tables.result_field_flags[static_cast<std::size_t>(slot)] = 0;
        tables.result_field_names[static_cast<std::size_t>(slot)].clear();
        tables.result_field_decimals[static_cast<std::size_t>(slot)] = 2;
    }
    menubutton_dump(flowassign_detail::flowassign_menu_caption);
    // The callback returns true for a key it has handled and false for one it does not know. Keys
    // arrive with a leading "# " that flowassign_dump does not write itself.
    section_read(flowassign_detail::flowassign_section_name, [&](const std::string& key) {
        // Kept as a function so that the value is read in the branch that matched, not for every
        // key. Names are cut to the field width.
        const auto field = [] { return batch_value().substr(0, network_field_width); };
        if (key == "# USE FLOWS FROM FILE:") {
            const std::string source = batch_value();
            // The source is remembered through the file kind code, which from_flow_table tests
            // later. Any other text leaves the code unchanged.
            if (source == flowassign_detail::matrix_source)
                mapfiles.file_kind_code = flowassign_detail::flow_table_kind;
            else if (source == flowassign_detail::table_source)
                mapfiles.file_kind_code = trim_blanks(tables.db_extension);
        } else if (network_key_read(key)) {
            // network_key_read handles the settings shared with other network commands, so its
            // keys are not repeated in this chain.
            return true;
        } else if (key == "# ASSIGNMENT OF PARTIAL FLOWS:") {
            // The flag is -1 for yes and 0 for no; another text keeps the present setting.
            const std::string partial = batch_value();
            if (partial == "YES")
                d.network_option_flag = -1;
            else if (partial == "NO")
                d.network_option_flag = 0;
        } else if (key == "# NAME FLOWSIZE FIELD:") {
            flow_fields.flowsize_field = field();
        } else if (key == "# NAME ORIGIN REFERENCE FIELD:") {
            flow_fields.origin_ref_field = field();
        } else if (key == "# NAME DESTINATION REFERENCE FIELD:") {
            flow_fields.destination_ref_field = field();
        } else {
            for (std::size_t slot = 0; slot < std::size(flowassign_detail::result_keys); ++slot) {
                if (key == std::string("# ") + flowassign_detail::result_keys[slot].name) {
                    batch_result_field(slot);
                    return true;
                }
                if (key == std::string("# ") + flowassign_detail::result_keys[slot].decimals) {
                    batch_decimals(tables.result_field_decimals[slot]);
                    return true;
                }
            }
            return false;
        }
        return true;
    });
}

namespace flowassign_detail {
namespace {

// The origin (code "R") or destination ("C") number of a label: the row's
// Iorder when found and selected, else 0.
std::int32_t location_number(const char* code, const dbase::Value& label)
{
    // A null label belongs to no place, so the lookup is skipped.
    if (std::holds_alternative<std::monostate>(label))
        return 0;
    const std::string text = std::holds_alternative<std::string>(label) ? std::get<std::string>(label)
                             : std::holds_alternative<double>(label)    ? print_form(std::get<double>(label))
                                                                        : std::string();
    // The index must be selected before the seek, which searches by code and label together.
    rc_table.set_index(RcIndex::ldex);
    if (!rc_table.seek(SeekCompare::equal, code, text))
        return 0;
    const RcRow& row = rc_table.row();
    // A place that is found but not selected, or has no order number, gives 0 like an unknown one.
    // Order numbers that can be sent start at 1, so 0 is free to mean "skip this flow".
    return row.selectcode && row.Iorder ? *row.Iorder : 0;
}

std::string value_label(const dbase::Value& v)
{
    // Text and numbers are brought to the same trimmed form, so a text "12" and a number printing
    // as 12 compare equal. A null gives an empty label, which is why the caller tests for null
    // separately.
    if (const auto* s = std::get_if<std::string>(&v))
        return trim_blanks(*s);
    if (const auto* d = std::get_if<double>(&v))
        return trim_blanks(print_form(*d));
    return {};
}

} // namespace
} // namespace flowassign_detail

namespace flowassign_detail {
namespace {

// The origins, then the destinations, matched to the network's nodes or
// lines; false when stopped.
bool places_matched(LongOperation& wait)
{
    const MapfilesState& m = mapfiles;
    const DistanceState& d = distance;
    NetworkState& n = network;
    const bool nodes = d.network_connect_nodes != 0;
    const float factor = d.network_multiplication_factor;
    const std::string ending = nodes ? " to network nodes" : " to network lines";
    std::int32_t count = 0;
    // Reset once for both matchings, since origins and destinations are handed the same variable.
    n.max_offnet = 0;
    wait.open("Matching origins from " + to_upper(path_filename(m.origin_file_path)) + ending);
    if (nodes) {
        centers2nod(m.origin_file_path, "R", n.origin, count, factor, n.max_offnet);
    } else {
        QuorExtend.ListSort.clear();
        centers2edg(m.origin_file_path, "r", n.edge_impedance_out, n.edge_impedance_home, n.edge_access, n.origin,
                    count, factor, n.max_offnet);
    }
    wait.close();
    // The flag is checked between the two steps, so a stop while matching origins does not go on
    // to the destinations.
    if (shell.abort_flag != 0)
        return false;
    wait.open("Matching destinations from " + to_upper(path_filename(m.destination_file_path)) + ending);
    if (nodes)
        centers2nod(m.destination_file_path, "C", n.destination, count, factor, n.max_offnet);
    else
        centers2edg(m.destination_file_path, "c", n.edge_impedance_out, n.edge_impedance_home, n.edge_access,
                    n.destination, count, factor, n.max_offnet);
    wait.close();
    return shell.abort_flag == 0;
}

using FlowSend = std::function<void(std::int32_t, std::int32_t, double)>;

// Every cell of the flow table sent; false when stopped.
bool flow_table_sent(const FlowSend& send)
{
    const MapfilesState& m = mapfiles;
    // The dimensions are tested first, because the cell size and record positions below are
    // derived from the origin and destination counts.
    if (!flow_table_fits(m.flow_table_path))
        return false;
    const std::int32_t rows = m.origin_count;
    const std::int32_t cols = m.destination_count;
    bool single = false;
    distfile::cell_size(rows, cols, single);
    const distfile::MatrixFile matrix(path_expand(m.flow_table_path), distfile::RecordFile::read_only, single);
    std::vector<float> row(static_cast<std::size_t>(std::max(cols, 0)));
    for (std::int32_t i = 1; i <= rows; ++i) {
        // A whole row is read at once, starting at its first cell. Records count from 1 but the
        // buffer from 0, hence j - 1 below.
        if (cols > 0)
            matrix.get(distfile::cell_record(i, 1, cols), row.data(), cols);
        // Cells go out origin by origin, so assign_flow can reuse its labels for a full row. Zero
        // cells are sent as well and add nothing to the totals.
        for (std::int32_t j = 1; j <= cols; ++j)
            send(i, j, row[static_cast<std::size_t>(j - 1)]);
        std::int32_t done = i * cols;
        const std::int32_t total = rows * cols;
        progress_count(done, total);
        if (shell.abort_flag != 0)
            return false;
    }
    return true;
}

// The selected flows of the flow file sent, the intrazonal ones summed in
// `intrazonal`; false when stopped.
bool flow_file_sent(const FlowSend& send, float& intrazonal)
{
    const MapfilesState& m = mapfiles;
    const auto& o = m.flow_selection_options;
    // When option 9 is off the limits are percentages of option 13. With option 13 at 2000 and a
    // lower limit of 5, the scale is 20 and flows below 100 are left out.
    const float scale = o[9] != 0 ? 1.0f : o[13] / 100;
    const float lower = o[9] != 0 ? o[11] : scale * o[11];
    const float upper = o[9] != 0 ? o[12] : scale * o[12];
    std::int32_t records = 0;
    std::int32_t fields = 0;
    dbtable_open(m.flow_file_path, records, fields);
    if (shell.abort_flag != 0)
        return false;
    dbase::Recordset& flows = current_recordset();
    const bool same_files = names_one_file(m.origin_file_path, m.destination_file_path);
    const bool exclude_intrazonal = m.flow_selection_options[4] != 0;
    const std::string size_field = trim_blanks(flow_fields.flowsize_field);
    const std::string origin_field = trim_blanks(flow_fields.origin_ref_field);
    const std::string destination_field = trim_blanks(flow_fields.destination_ref_field);
    std::int32_t counted = 0;
    for (flows.move_first(); !flows.eof(); flows.move_next()) {
        float size = value_single(flows, size_field);
        const dbase::Value origin = flows.value(origin_field);
        const dbase::Value destination = flows.value(destination_field);
        // Labels can be compared just when origins and destinations come from one file. The null
        // test keeps two empty references from counting as an intrazonal flow.
        if (same_files && value_label(origin) == value_label(destination) &&
            !std::holds_alternative<std::monostate>(origin)) {
            // The sum is taken before the size limits, so it includes intrazonal flows that those
            // limits would drop. Without the exclusion option the flow carries on and may be
            // assigned too.
            intrazonal = static_cast<float>(static_cast<double>(intrazonal) + size);
            if (exclude_intrazonal)
                size = 0;
        }
        if (size == 0)
            continue;
        // A negative upper limit switches off both limits. Otherwise they are inclusive: with 100
        // and 500, flows of exactly 100 and 500 are kept.
        if (upper >= 0 && (size < lower || size > upper))
            continue;
        // Counts the flows that passed the size tests, not the records read, so the progress may
        // end below the total.
        ++counted;
        progress_count(counted, records);
        if (shell.abort_flag != 0) {
            dbtable_unload();
            return false;
        }
        // Both references must lead to a selected place. The destination is looked up first, and a
        // miss there saves the second search.
        const std::int32_t j = location_number(rc_code::destination, destination);
        if (j == 0)
            continue;
        const std::int32_t i = location_number(rc_code::origin, origin);
        if (i == 0)
            continue;
        send(i, j, size);
    }
    dbtable_unload();
    return true;
}

// How many segments took flows, and the largest load.
void allocation_report(const std::vector<double>& any, float intrazonal)
{
    const NetworkState& n = network;
    std::int32_t k = 0;
    double largest = 0;
    // Line numbers start at 1, so entry 0 is unused and skipped. A line counts as allocated when
    // its total is above zero.
    for (std::size_t e = 1; e < any.size(); ++e) {
        if (any[e] > 0)
            ++k;
        largest = std::max(largest, any[e]);
    }
    std::string report =
        "Flows allocated to" + whole_text(k) + " out of" + whole_text(n.network_edge_count) + " network segments";
    // The sum stays 0 for a flow table, because flow_file_sent alone adds to it, so this sentence
    // appears just for flow files.
    if ((distance.network_connect_nodes != 0 || mapfiles.flow_selection_options[4] != 0) && intrazonal > 0)
        report += crlf + std::string("Intrazonal flows (") + single2text(intrazonal) + " ) excluded";
    report += crlf + std::string("Largest Allocation to single segment: ") + single2text(static_cast<float>(largest));
    message_wait(report, kind::ok);
}

// The three loads written as result fields of the line table; false when
// a write failed.
bool loads_stored(const std::string& table, const std::vector<double>& any, const FlowLoads& loads)
{
    const std::vector<double>* totals[] = {&any, &loads.positive, &loads.negative};
    // The three fields are written as one group. The loop tests the abort flag before each field,
    // so a failed write keeps the later ones from being tried.
    result_fields_together({table}, [&] {
        for (std::int32_t slot = 0; slot < 3 && shell.abort_flag == 0; ++slot) {
            std::vector<dbase::Value> values(any.size());
            for (std::size_t e = 1; e < any.size(); ++e)
                values[e] = (*totals[slot])[e];
            add_dbf_field(table, result_keys[slot].topic, slot, values, 0);
        }
    });
    return shell.abort_flag == 0;
}

} // namespace
} // namespace flowassign_detail

void flowassign_effe()
{
    // The settings are logged before anything is checked or computed, so a run that stops early
    // has still recorded them.
    LogSection section = flowassign_dump();
    const DistanceState& d = distance;
    const NetworkState& n = network;
    if (!active_files_required(
            {ActiveFile::map, flowassign_detail::from_flow_table() ? ActiveFile::flow_table : ActiveFile::flow}))
        return;
    LongOperation long_operation;
    guarded(
        "flowassign_effe",
        [&] {
            trace_at(100);
            const std::string table = network_attribute_table();
            // A network that cannot be loaded sets the abort flag, so the failure counts as a stop
            // and not as a finished run.
            if (!network_load(table)) {
                shell.abort_flag = -1;
                return;
            }
            trace_at(200);
            if (!flowassign_detail::places_matched(long_operation))
                return;

            trace_at(300);
            // One more than the line count, so that line numbers from 1 index the totals directly.
            const auto lines = static_cast<std::size_t>(n.network_edge_count) + 1;
            FlowLoads loads{std::vector<double>(lines, 0), std::vector<double>(lines, 0)};
            const bool partial = d.network_connect_nodes == 0 && d.network_option_flag != 0;
            // Place numbers come from the flow data and the location table, so they are checked
            // against the attachment arrays before being used as an index. Flows outside that
            // range are dropped.
            const auto attached = [&](const Attachments& a, std::int32_t k) {
                return k >= 1 && static_cast<std::size_t>(k) < a.node.size();
            };
            // Zero is no origin number, so the first flow that passes the attachment checks starts
            // a search.
            std::int32_t last_origin = 0;
            const flowassign_detail::FlowSend send = [&](std::int32_t i, std::int32_t j, double size) {
                if (!attached(n.origin, i) || !attached(n.destination, j))
                    return;
                assign_flow(i, j, size, last_origin, partial, loads);
            };
            float intrazonal = 0;
            long_operation.open("Computing shortest paths for flows...");
            if (!(flowassign_detail::from_flow_table() ? flowassign_detail::flow_table_sent(send)
                                                       : flowassign_detail::flow_file_sent(send, intrazonal)))
                return;
            long_operation.close();

            trace_at(400);
            // The combined totals are computed once, then used for both the report and the first
            // result field.
            const std::vector<double> any = loads.any();
            flowassign_detail::allocation_report(any, intrazonal);
            trace_at(500);
            if (!flowassign_detail::loads_stored(table, any, loads))
                return;
            add_dbf_report(2);
            statusbar_change(prompt::idle);
        },
        [&] { long_operation.close(); });
}

namespace flowassign_detail {
namespace {
// The constants exist for their initialisers, which register the section and the menu command at
// program start. The section name passed here must be the one used by flowassign_dump and
// flowassign_load, or a logged section would not find its handlers.
const bool flowassign_row = connect_section(flowassign_section_name, &flowassign_load, &flowassign_effe);
const bool flowassign_menu = connect_menu_command("MainAnalFlow", [](int) { MainAnalFlow_Go(); });
} // namespace
} // namespace flowassign_detail

} // namespace qv
