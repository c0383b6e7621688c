// The transport network analysis command and its section.
#include "network/transnet.h"

#include "distance/disttable.h"
#include "distance/quortabl.h"
#include "distance/state.h"
#include "mapfiles/activefiles.h"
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
#include "shell/longops.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/labelfield.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <cmath>

namespace qv {

namespace transnet_detail {
namespace {

// Takes a run from its settings to three new table fields. The settings lie in the shared distance
// and tables state, filled by the dialog or by transnet_load, and transnet_dump writes them out
// under the keys the loader reads. transnet_effe does the work in a fixed order: load the network,
// attach centres, attach clients, search, trace the client paths, write the fields. The steps pass
// their data through the shared network state, and shell.abort_flag tells the later ones to stop.
// Both the menu command and the batch section end in transnet_effe.
constexpr const char* transnet_section_name = "TRANSPORT NETWORK ANALYSIS";
constexpr const char* transnet_menu_caption = "&Transport Network Analysis";
constexpr std::size_t transnet_dataset_width = 512;

} // namespace
} // namespace transnet_detail

void MainAnalTran_Go()
{
    menubutton_dump(transnet_detail::transnet_menu_caption);
    const MapfilesState& m = mapfiles;
    // A path of blanks counts as no file, and an active map of another kind than lines is refused
    // as well.
    if (trim_blanks(m.destination_file_path).empty() || trim_blanks(m.origin_file_path).empty() ||
        trim_blanks(m.map_file_path).empty() || m.map_kind != map_kind_code::line) {
        message_wait("In order to 'Do Transport Network Analysis' you must at least activate a Map File containing "
                     "lines AND an Origin File AND a Destination File in your project",
                     kind::at);
        return;
    }
    transnet_set();
}

void transnet_set()
{
    network_dialog_run(&transnet_effe);
}

// The texts after log_key are the ones transnet_load compares, there with "# " in front; change a
// key in both places or a logged run no longer reads back.
LogSection transnet_dump()
{
    LogSection section(transnet_detail::transnet_section_name);
    if (log_writing()) {
        const DistanceState& d = distance;
        log_key("CENTRES ARE IN:");
        // Any nonzero flag means destinations; the loader sets -1 for it.
        log_text_value(d.network_option_flag != 0 ? "DESTINATIONS FILE" : "ORIGINS FILE");
        log_key("NAME ATTRIBUTE FILE:");
        log_text_value(fixed_width(shell.input_dataset_name, transnet_detail::transnet_dataset_width));
        network_impedance_dump();
        log_key("CONNECT METHOD:");
        log_text_value(d.network_connect_nodes != 0 ? "NODES" : "LINES");
        log_key("FIELD NAME ACCESS ATTRIBUTE:");
        log_text_value(network_field_text(d.network_access_field));
        log_key("MULTIPLICATION FACTOR:");
        log_number_value(d.network_multiplication_factor);
        const auto slot_keys = [](std::size_t slot, const char* name, const char* decimals) {
            // A field that is switched off leaves no keys, which fits the loader's reset: a slot
            // not named in the section stays off.
            if (tables.result_field_flags[slot] == 0)
                return;
            log_key(name);
            log_text_value(trim_blanks(tables.result_field_names[slot]));
            // Null for the nearest centre slot, which holds a label and so has no decimals to log.
            if (decimals) {
                log_key(decimals);
                log_text_value(std::to_string(tables.result_field_decimals[slot]));
            }
        };
        slot_keys(0, "FIELD NAME DISTANCE TO CENTRE:", "FIELD DECIMALS DISTANCE TO CENTRE:");
        slot_keys(1, "FIELD NAME NEAREST CENTRE:", nullptr);
        slot_keys(2, "FIELD NAME POSITION ON PATH:", "FIELD DECIMALS POSITION ON PATH:");
    }
    return section;
}

void transnet_load()
{
    DistanceState& d = distance;
    // All slots are reset before the section is read, so names from an earlier run cannot survive
    // in a section that leaves them out. Decimals fall back to 2.
    for (std::size_t slot = 0; slot < static_cast<std::size_t>(result_slot_count); ++slot) {
        tables.result_field_flags[slot] = 0;
        tables.result_field_names[slot].clear();
        tables.result_field_decimals[slot] = 2;
    }
    menubutton_dump(transnet_detail::transnet_menu_caption);
    section_read(transnet_detail::transnet_section_name, [&](const std::string& key) {
        const auto name = [](std::size_t slot) { batch_result_field(slot); };
        const auto decimals = [](std::size_t slot) {
            batch_decimals(tables.result_field_decimals[slot]);
        };
        // Any other value leaves the flag as it was, so the choice of an earlier run then stays in
        // force.
        if (key == "# CENTRES ARE IN:") {
            const std::string centres = batch_value();
            if (centres == "ORIGINS FILE")
                d.network_option_flag = 0;
            else if (centres == "DESTINATIONS FILE")
                d.network_option_flag = -1;
        } else if (network_key_read(key)) {
            // The keys shared with other network commands are tried before this command's
            // remaining own keys; one taken there goes no further down the chain.
            return true;
        } else if (key == "# MULTIPLICATION FACTOR:") {
            network_factor_read(key);
        } else if (key == "# FIELD NAME DISTANCE TO CENTRE:") {
            name(0);
        } else if (key == "# FIELD DECIMALS DISTANCE TO CENTRE:") {
            decimals(0);
        } else if (key == "# FIELD NAME NEAREST CENTRE:") {
            name(1);
        } else if (key == "# FIELD NAME POSITION ON PATH:") {
            name(2);
        } else if (key == "# FIELD DECIMALS POSITION ON PATH:") {
            decimals(2);
        } else {
            return false;
        }
        return true;
    });
}

void transnet_effe()
{
    // Dumped before any work, so the log shows the settings the run started with.
    LogSection section = transnet_dump();
    MapfilesState& m = mapfiles;
    const DistanceState& d = distance;
    NetworkState& n = network;
    if (!active_files_required({ActiveFile::map, ActiveFile::origin, ActiveFile::destination}))
        return;
    // Decides the roles once for the whole run. From here on the centres are kept in n.origin and
    // the clients in n.destination, whichever file they come from, so with centres in the
    // destinations file n.origin holds destinations.
    const bool centres_are_destinations = d.network_option_flag != 0;
    const std::string centres_file = centres_are_destinations ? m.destination_file_path : m.origin_file_path;
    const std::string clients_file = centres_are_destinations ? m.origin_file_path : m.destination_file_path;
    // The code follows the file, not the role: the destinations file goes with "C" and the origins
    // file with "R", as centres or as clients.
    const std::string centre_code = centres_are_destinations ? "C" : "R";
    const std::string client_code = centres_are_destinations ? "R" : "C";
    // Declared outside the guarded body because the closing function passed at the end needs it
    // too.
    LongOperation long_operation;
    guarded(
        "transnet_effe",
        [&] {
            trace_at(100);
            const std::string table = network_attribute_table();
            // Has to come before the swap below, which exchanges the impedance arrays of the
            // loaded network in place. Everything after it, the attaching and the search, sees the
            // exchanged arrays.
            if (!network_load(table)) {
                shell.abort_flag = -1;
                return;
            }
            // Searched from the destinations against the direction of travel.
            if (centres_are_destinations)
                std::swap(n.edge_impedance_out, n.edge_impedance_home);

            trace_at(200);
            const bool nodes = d.network_connect_nodes != 0;
            const float factor = d.network_multiplication_factor;
            const std::string ending = nodes ? " to network nodes" : " to network lines";
            std::int32_t centres = 0;
            std::int32_t clients = 0;
            // Cleared once for both matchings, which are handed the same variable; clearing it
            // between them would lose what the centres left there.
            n.max_offnet = 0;
            long_operation.open("Matching centers from " + to_upper(path_filename(centres_file)) + ending);
            QuorExtend.ListSort.clear();
            if (nodes)
                centers2nod(centres_file, centre_code, n.origin, centres, factor, n.max_offnet);
            else
                centers2edg(centres_file, centre_code, n.edge_impedance_out, n.edge_impedance_home, n.edge_access,
                            n.origin, centres, factor, n.max_offnet);
            long_operation.close();
            if (shell.abort_flag != 0)
                return;
            // On lines, the clients get the two impedance arrays in the opposite order from the
            // centres, because a client stands at the other end of the trip: its leg runs between
            // the network and the client, not from the centre onto the network.
            long_operation.open("Matching clients from " + to_upper(path_filename(clients_file)) + ending);
            if (nodes)
                centers2nod(clients_file, client_code, n.destination, clients, factor, n.max_offnet);
            else
                centers2edg(clients_file, client_code, n.edge_impedance_home, n.edge_impedance_out, n.edge_access,
                            n.destination, clients, factor, n.max_offnet);
            long_operation.close();
            if (shell.abort_flag != 0)
                return;

            trace_at(300);
            // The order is fixed: clear the labels, seed every centre, then search once. All seeds
            // must be in place before netcalc, since the centres compete for the nodes in that
            // single search.
            netinit(n);
            for (std::int32_t c = 1; c <= centres; ++c) {
                const auto k = static_cast<std::size_t>(c);
                const auto seed = [&](std::int32_t node, float leg) {
                    // A closed side has -1 as node or leg and gives no seed. A leg of 0 is valid:
                    // the centre lies on the node. The centre number c goes along as the label
                    // that is later read back from path_centre.
                    if (node >= 1 && leg >= 0)
                        netcenter(n, node, leg, c);
                };
                if (nodes) {
                    // By nodes, a centre has one attachment, so one seed is enough.
                    seed(n.origin.node[k], n.origin.leg[k]);
                } else if (n.origin.edge[k] >= 1) {
                    // Centres that found no edge were passed over by the test above; their edge is
                    // -1 and could not serve as an index.
                    const auto e = static_cast<std::size_t>(n.origin.edge[k]);
                    if (n.edge_start_node[e] == n.edge_end_node[e]) {
                        // On a loop both ends are the same node, so only the cheaper open leg is
                        // seeded. With leg 5 and leg_b 3 the node gets 3; a tie takes leg_b, and a
                        // closed side leaves the choice to the other.
                        const bool end_leg = n.origin.node_b[k] >= 1 && n.origin.leg_b[k] >= 0 &&
                                             (n.origin.node[k] < 1 || n.origin.leg_b[k] <= n.origin.leg[k]);
                        if (end_leg)
                            seed(n.origin.node_b[k], n.origin.leg_b[k]);
                        else
                            seed(n.origin.node[k], n.origin.leg[k]);
                    } else {
                        // A centre on an ordinary edge can leave by both ends, each with its own
                        // cost.
                        seed(n.origin.node[k], n.origin.leg[k]);
                        seed(n.origin.node_b[k], n.origin.leg_b[k]);
                    }
                }
            }
            netcalc(n);

            trace_at(400);
            // One element more than there are edges, as edges count from 1 and element 0 stays
            // unused.
            const auto lines = static_cast<std::size_t>(n.network_edge_count) + 1;
            std::vector<dbase::Value> distance_values(lines);
            std::vector<std::int32_t> centre(lines, 0);
            // Per edge: 0 not used, 1 holds a served client or its centre, 2 travelled along by a
            // client's path.
            std::vector<double> mark(lines, 0);
            for (std::size_t e = 1; e < lines; ++e) {
                const auto a = static_cast<std::size_t>(n.edge_start_node[e]);
                const auto b = static_cast<std::size_t>(n.edge_end_node[e]);
                // An edge takes cost and centre from its nearer end; its own length is not added.
                // With 7 at the start node and 4 at the end node it gets 4 and the end node's
                // centre. A tie takes the end node.
                const std::size_t from = n.path_distance[a] >= n.path_distance[b] ? b : a;
                distance_values[e] = static_cast<double>(n.path_distance[from]);
                centre[e] = n.path_centre[from];
            }
            // Judged by the centre label, not by the distance: a node counts as reached once it
            // carries a centre number.
            const auto reached = [&](std::int32_t node) {
                return node >= 1 && n.path_centre[static_cast<std::size_t>(node)] >= 1;
            };
            for (std::int32_t j = 1; j <= clients; ++j) {
                const auto k = static_cast<std::size_t>(j);
                const std::int32_t a = n.destination.node[k];
                // node_b belongs to the line method, so by nodes it is replaced by -1 and a client
                // without a node is skipped below.
                const std::int32_t b = nodes ? -1 : n.destination.node_b[k];
                std::int32_t node = a;
                if (a < 1) {
                    if (b < 1)
                        continue;
                    node = b;
                } else if (!nodes && reached(a) && b > 0 &&
                           static_cast<double>(n.path_distance[static_cast<std::size_t>(b)]) + n.destination.leg_b[k] <
                               static_cast<double>(n.path_distance[static_cast<std::size_t>(a)]) +
                                   n.destination.leg[k]) {
                    // The end with the smaller sum of node distance and leg wins. With 10 + 4 at a
                    // and 11 + 2 at b the client leaves by b, 13 against 14, although a itself is
                    // nearer to a centre. A tie stays with a.
                    node = b;
                }
                if (!nodes && reached(node)) {
                    auto& own = mark[static_cast<std::size_t>(n.destination.edge[k])];
                    // Only a 0 is raised to 1, so a 2 set by an earlier client's path is kept.
                    if (own == 0)
                        own = 1;
                    const std::int32_t served_by = n.path_centre[static_cast<std::size_t>(node)];
                    // served_by is a centre's number and so indexes n.origin. Marking its edge as
                    // well shows the part of the line between the centre and its first node, which
                    // the predecessors do not cover.
                    const std::int32_t centre_edge = n.origin.edge[static_cast<std::size_t>(served_by)];
                    if (centre_edge >= 1 && mark[static_cast<std::size_t>(centre_edge)] == 0)
                        mark[static_cast<std::size_t>(centre_edge)] = 1;
                }
                // Walks from the client's node back to its centre. The step limit ends the walk
                // even if the predecessors should form a ring.
                for (std::int32_t steps = 0; steps <= n.network_edge_count && node >= 1; ++steps) {
                    const std::int32_t s = n.path_predecessor[static_cast<std::size_t>(node)];
                    if (s == 0)
                        break;
                    // The size of s is the edge and its sign the direction: 12 means edge 12 was
                    // entered at its start node, so the walk goes on there; -12 leads on to its
                    // end node.
                    const auto e = static_cast<std::size_t>(std::abs(s));
                    // Replaces a 1, so an edge with both a client on it and a path along it ends
                    // as 2.
                    mark[e] = 2;
                    node = s > 0 ? n.edge_start_node[e] : n.edge_end_node[e];
                }
            }

            trace_at(500);
            result_fields_together({table}, [&] {
                add_dbf_field(table, "Distance to Centre", 0, distance_values, 0);
                // This return leaves only the inner function; the flag is therefore tested again
                // after the fields to skip the report.
                if (shell.abort_flag != 0)
                    return;
                add_dbf_label(table, "Centre Label", 1, centre, path_expand(centres_file));
                if (shell.abort_flag != 0)
                    return;
                // The marks were kept as numbers for the comparisons above and become table values
                // only here.
                std::vector<dbase::Value> marks(lines);
                for (std::size_t e = 1; e < lines; ++e)
                    marks[e] = mark[e];
                add_dbf_field(table, "Path from Client to Centre", 2, marks, 0);
            });
            if (shell.abort_flag != 0)
                return;
            add_dbf_report(2);
            statusbar_change(prompt::idle);
        },
        [&] { long_operation.close(); });
}

namespace transnet_detail {
namespace {
// Set up during static initialization, so the section and the menu command are connected without a
// call from elsewhere. The section name must be the one transnet_dump writes.
const bool transnet_row = connect_section(transnet_section_name, &transnet_load, &transnet_effe);
const bool transnet_menu = connect_menu_command("MainAnalTran", [](int) { MainAnalTran_Go(); });
} // namespace
} // namespace transnet_detail

} // namespace qv
