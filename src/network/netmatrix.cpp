// The network distance table command and its section.
#include "network/netmatrix.h"

#include "distance/airmatrix.h"
#include "distance/disttable.h"
#include "distance/quortabl.h"
#include "distance/sortindex.h"
#include "distance/state.h"
#include "mapfiles/activefiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "network/attach.h"
#include "network/loadnet.h"
#include "network/netcalc.h"
#include "network/state.h"
#include "platform/dbase.h"
#include "platform/workers.h"
#include "project/batchfile.h"
#include "project/questions.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/frame.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/outputrule.h"
#include "shell/paths.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/projectrecord.h"
#include "workspace/state.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

namespace qv {

namespace netmatrix_detail {
namespace {

// The same text names the section when netmatrix_dump writes it, when netmatrix_load looks it up
// and when the handlers are registered at the end of the file. A changed text would no longer
// match sections logged under the present one.
constexpr const char* netmatrix_section_name = "CREATE NETWORK DISTANCE TABLE";
constexpr const char* netmatrix_menu_caption = "&Network Distance";
constexpr const char* feedlinks_caption = "&Add Feedlinks";
constexpr std::size_t dataset_width = 512;

// Compares in lower case with blanks trimmed, so the typed or stored form of the command does not
// matter. netmatrix_set asks this after the dialog and then leaves out the build.
bool feedlinks_command()
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(feedlinks_caption));
}

// Adds in double and rounds once to single, the same way the labels are summed, so that a
// destination's leg is rounded like any other step of a path.
float sum(float a, float b)
{
    return static_cast<float>(static_cast<double>(a) + b);
}

// What the steps of one network table build share.
struct NetworkTable {
    // Construct this before load_network_of_table runs: `remembered` takes the active table's path
    // here, and that function overwrites it with `base`. Folder and base name both come from the
    // result file path, without its extension.
    explicit NetworkTable(LongOperation& operation)
        : long_operation(operation), remembered(mapfiles.distance_table_path),
          folder(path_directory(path_expand(shell.result_file_path))),
          base(extension_strip(path_filename(shell.result_file_path)))
    {
    }
    // A build that ends early leaves the table that was active.
    void give_up()
    {
        // The progress display goes first, then the table that was active comes back. Exits that
        // come after the operation has already been closed call table_restore on their own.
        long_operation.close();
        table_restore(remembered);
    }

    // A reference, so the operation has to outlive this object; netmatrix_effe declares it first
    // for that reason.
    LongOperation& long_operation;
    const std::string remembered, folder, base;
    std::string table; // the network's attribute table
    // `square` means that origins and destinations are one file, so cell (i, i) is a place to
    // itself. `symmetric` also needs one cost for both directions, because only then may the
    // destinations reuse the origins' attachments.
    bool nodes = false, square = false, symmetric = false;
    float factor = 0;
    // Kept beside the scaled NetworkState::max_offnet because a factor of 0 would wipe out the
    // length that the closing report has to mention.
    float offnet_found = 0; // the longest leg to the network, before the factor
    std::int32_t rows = 0, cols = 0;
    // No path between the locations costs what a table cannot hold, so the
    // rows need no check of their cells.
    bool bounded = true;
};

// Whether every path between the locations costs less than a table holds: a
// shortest path takes each edge once at most, with a leg at either end, and
// each of its sums rounds up by one part in 2^24 at most.
bool cells_bounded(const NetworkState& n)
{
    // A cost that is not a number bounds nothing.
    const auto larger = [](double a, float b) { return std::isnan(b) ? HUGE_VAL : std::max<double>(a, b); };
    // Each edge adds the dearer of its two directions, starting from 0, so a closed direction
    // (below 0) adds nothing: costs 5 and 7 add 7, costs -1 and 4 add 4. Edges count from 1. One
    // NaN makes the total infinite, the last comparison fails and every row is then checked cell
    // by cell.
    double total = 0;
    for (std::size_t e = 1; e < n.edge_impedance_out.size() && e < n.edge_impedance_home.size(); ++e)
        total += larger(larger(0, n.edge_impedance_out[e]), n.edge_impedance_home[e]);
    // A path has one leg at each end, so the longest leg of the origins and the longest of the
    // destinations are added once each. `offnet` is among them because along_edge_cost adds it
    // directly, without `leg` or `leg_b`.
    for (const Attachments* a : {&n.origin, &n.destination}) {
        double leg = 0;
        for (const std::vector<float>* legs : {&a->leg, &a->leg_b, &a->offnet})
            for (const float v : *legs)
                leg = larger(leg, v);
        total += leg;
    }
    // Allows 2^-23 for each edge and four more sums, twice the rounding a single sum can add. With
    // 1,000,000 edges the exponent is about 0.119 and the factor about 1.127, so the total must
    // stay some 11 percent under the cell limit for the rows to go unchecked.
    const double rounding = std::exp((static_cast<double>(n.network_edge_count) + 4) * 0x1p-23);
    return total * rounding < distfile::cell_limit;
}

// The pair of origin i and destination j costs `value`, which no table
// holds: the refusal names the pair, the network and its impedance.
[[noreturn]] void refuse_distance(const NetworkTable& b, std::int32_t i, std::int32_t j, const std::string& value)
{
    // `i` and `j` count from 1 while location_entry is asked from 0, hence the subtraction in both
    // names. The home field is named only for a directional network, as it plays no part
    // otherwise.
    const MapfilesState& m = mapfiles;
    const DistanceState& d = distance;
    const std::string impedance =
        trim_blanks(d.network_impedance_field) +
        (d.network_directional != 0 ? " and " + trim_blanks(d.network_home_impedance_field) : std::string());
    data_file_error(
        "The shortest distance from " + location_entry(m.origin_file_path, static_cast<std::size_t>(i) - 1).name +
        " to " + location_entry(m.destination_file_path, static_cast<std::size_t>(j) - 1).name + " over " +
        to_upper(path_filename(m.map_file_path)) + " by " + impedance + " of " + to_upper(path_filename(b.table)) +
        " is " + value +
        // The factor is the likely cause where it lengthens the legs.
        (d.network_multiplication_factor > 1 ? " with the legs off the network counted at MULTIPLICATION FACTOR " +
                                                   shown_text(d.network_multiplication_factor)
                                             : std::string()) +
        ", but " + table_reach_text);
}

// Whether a path leads to destination j from the seeds, whose labels left
// it without one: only a cost that no label holds does that.
bool reached_beyond_labels(const NetworkState& n, const PathGraph& graph, bool nodes, std::int32_t j,
                           const std::vector<std::pair<std::int32_t, float>>& seeds, std::vector<char>& reach)
{
    // The search runs at the first doubtful cell of a row, and the caller keeps `reach` for the
    // rest of that row. The vector depends on the seeds, so it must not be carried over to another
    // origin.
    if (reach.empty())
        graph.reached(seeds, reach);
    const auto dj = static_cast<std::size_t>(j);
    // The test for -1 has to come before the index, since -1 cast to std::size_t would point far
    // outside the vector. With nodes as the connection a destination has one node, and `node_b` is
    // left alone.
    const auto reaches = [&](std::int32_t node) { return node != -1 && reach[static_cast<std::size_t>(node)]; };
    return reaches(n.destination.node[dj]) || (!nodes && reaches(n.destination.node_b[dj]));
}

// Every line closed both ways (each impedance below 0, no number or without
// an attribute record) would leave every cell without a distance, and the
// table would look built: the refusal names the field and its first value.
void refuse_closed_network(const NetworkTable& b)
{
    // Works on the costs already loaded, so it has to follow network_load. A network without edges
    // is let through here, because the message speaks of lines that exist.
    const NetworkState& n = network;
    if (n.network_edge_count < 1)
        return;
    // One direction at 0 or more on one edge is enough to go on, so on an ordinary network the
    // loop ends early and the attribute table is not opened again. NaN fails the comparison and
    // counts as closed.
    for (std::size_t e = 1; e < n.edge_impedance_out.size() && e < n.edge_impedance_home.size(); ++e)
        if (n.edge_impedance_out[e] >= 0 || n.edge_impedance_home[e] >= 0)
            return;
    const DistanceState& d = distance;
    const std::string field = trim_blanks(d.network_impedance_field);
    std::string first;
    const dbase::Table t(data_table_path(b.table));
    // The first value is an extra: if the field is not found or the table has no records, `first`
    // stays empty and the message still names the field.
    if (const int f = t.field_index(field); f >= 0 && t.record_count() > 0) {
        const auto width = static_cast<std::size_t>(t.fields()[static_cast<std::size_t>(f)].length);
        const std::string_view text = t.record_bytes(0).substr(static_cast<std::size_t>(t.field_offset(f)), width);
        first = "; record 1 holds \"" + trim_blanks(text) + "\"";
    }
    const std::string fields =
        d.network_directional != 0 ? field + " and " + trim_blanks(d.network_home_impedance_field) : field;
    data_file_error("No line of " + to_upper(path_filename(mapfiles.map_file_path)) + " can be travelled: " + fields +
                    " of " + b.table + " gives every line a cost below 0, no number or none" + first);
}

bool load_network_of_table(NetworkTable& b)
{
    // From here the active table path is the new table's, so every way out without a finished
    // table has to put `remembered` back.
    mapfiles.distance_table_path = b.base;
    b.table = network_attribute_table();
    NetworkLoad how;
    // Exactly one kind of geometry is asked for: lines when places attach to a point along a line,
    // node positions when they attach to nodes. It must agree with the branch match_places takes
    // on the same setting.
    how.line_geometry = distance.network_connect_nodes == 0;
    how.node_positions = !how.line_geometry;
    if (network_load(b.table, how)) {
        refuse_closed_network(b);
        return true;
    }
    shell.abort_flag = -1;
    table_restore(b.remembered);
    return false;
}

// Each origin and destination tied to the network: to its nearest node, or
// to a point on its nearest line.
bool match_places(NetworkTable& b)
{
    MapfilesState& m = mapfiles;
    const DistanceState& d = distance;
    NetworkState& n = network;
    // These flags are fixed once here and read by all later steps, so the rows, the header and the
    // report agree on how the places were connected.
    b.nodes = d.network_connect_nodes != 0;
    b.square = names_one_file(m.origin_file_path, m.destination_file_path);
    b.symmetric = b.square && d.network_directional == 0;
    b.factor = d.network_multiplication_factor;
    const std::string ending = b.nodes ? " to network nodes..." : " to network lines...";
    // One maximum runs over origins and destinations together, so it is cleared once before both
    // matchings and read after the second.
    n.max_offnet = 0;
    b.rows = 0;
    b.cols = 0;
    b.long_operation.open("Matching origins from " + to_upper(path_filename(m.origin_file_path)) + ending);
    if (b.nodes) {
        centers2nod(m.origin_file_path, "all", n.origin, b.rows, b.factor, n.max_offnet);
    } else {
        QuorExtend.ListSort.clear();
        // Origins pass the out costs before the home costs and destinations the other way round,
        // because a path leaves an origin's point towards the line's ends but comes from the ends
        // to a destination's point. Swapping one call alone would price legs in the wrong
        // direction on a directional network.
        centers2edg(m.origin_file_path, "RC", n.edge_impedance_out, n.edge_impedance_home, n.edge_access, n.origin,
                    b.rows, b.factor, n.max_offnet);
    }
    if (shell.abort_flag != 0) {
        b.give_up();
        return false;
    }
    // Saves the second matching where it would give the same result. The same file on a
    // directional network still needs it, since the legs to a place differ there from the legs
    // away from it.
    if (b.symmetric) {
        b.cols = b.rows;
        n.destination = n.origin;
    } else {
        b.long_operation.close();
        b.long_operation.open("Matching destinations from " + to_upper(path_filename(m.destination_file_path)) +
                              ending);
        if (b.nodes)
            centers2nod(m.destination_file_path, "all", n.destination, b.cols, b.factor, n.max_offnet);
        else
            centers2edg(m.destination_file_path, "CR", n.edge_impedance_home, n.edge_impedance_out, n.edge_access,
                        n.destination, b.cols, b.factor, n.max_offnet);
        if (shell.abort_flag != 0) {
            b.give_up();
            return false;
        }
    }
    b.long_operation.close();
    // The raw length is saved before scaling. A longest leg of 250 with factor 1.5 gives 250 here
    // and 375 in max_offnet; with factor 0 it gives 250 and 0, which offer_table reports in its
    // own words.
    b.offnet_found = n.max_offnet;
    n.max_offnet *= b.factor;
    // The counts found by matching replace the earlier ones, and the limit is tested on them. The
    // menu command tests beforehand, but a build started from a batch section does not pass
    // through that test.
    m.origin_count = b.rows;
    m.destination_count = b.cols;
    if (const std::string refusal = table_limit_text(b.rows, b.cols); !refusal.empty()) {
        message_wait(refusal, kind::regret);
        shell.abort_flag = -1;
        table_restore(b.remembered);
        return false;
    }
    return true;
}

// Where the paths from origin `oi` start: its node, or the ends of its line
// (of a loop the cheaper open leg).
void origin_seeds(const NetworkState& n, std::size_t oi, bool nodes, std::vector<std::pair<std::int32_t, float>>& seeds)
{
    // The vector is emptied first so that callers may reuse it. A line with two different ends
    // gives two seeds, and one search from both finds the cheaper way out by itself.
    seeds.clear();
    if (nodes) {
        seeds.push_back({n.origin.node[oi], n.origin.leg[oi]});
    } else if (n.origin.node[oi] != n.origin.node_b[oi]) {
        seeds.push_back({n.origin.node[oi], n.origin.leg[oi]});
        seeds.push_back({n.origin.node_b[oi], n.origin.leg_b[oi]});
    } else if (n.origin.leg_b[oi] >= 0 && (n.origin.leg[oi] < 0 || n.origin.leg[oi] >= n.origin.leg_b[oi])) {
        seeds.push_back({n.origin.node_b[oi], n.origin.leg_b[oi]});
    } else {
        seeds.push_back({n.origin.node[oi], n.origin.leg[oi]});
    }
}

// The least cost from origin i, whose paths `labels` hold, to destination
// j: over either end of the destination's line, or along the line both
// lie on. False when no path reaches it.
bool least_cost(const NetworkState& n, const PathGraph::Scratch& labels, bool nodes, std::int32_t i, std::int32_t j,
                float& cell)
{
    const auto oi = static_cast<std::size_t>(i);
    const auto dj = static_cast<std::size_t>(j);
    // Unreached nodes carry 1.0E35, so a label counts only below `reached_below`. The test for -1
    // again guards the index.
    const auto reached = [&](std::int32_t node) {
        return node != -1 && labels.distance(static_cast<std::size_t>(node)) < reached_below;
    };
    bool found = false;
    // The first value is taken whatever `cell` held, since the caller hands in a cell that may
    // still hold the batch before. Only later values have to be smaller.
    const auto take = [&](float value) {
        if (!found || value < cell)
            cell = value;
        found = true;
    };
    const std::int32_t a = n.destination.node[dj];
    // The candidates compete in one minimum. Label 12 with leg 3 gives 15, label 10 with leg 4
    // gives 14, and a cost of 13.5 along a shared line then wins with 13.5.
    if (reached(a))
        take(sum(labels.distance(static_cast<std::size_t>(a)), n.destination.leg[dj]));
    if (!nodes) {
        const std::int32_t b = n.destination.node_b[dj];
        if (reached(b))
            take(sum(labels.distance(static_cast<std::size_t>(b)), n.destination.leg_b[dj]));
        // The way along a shared line is only one more candidate: going round by the ends can be
        // cheaper where the line is dear in the direction needed. An edge of -1 must not match
        // another -1, so the origin's edge is tested first.
        if (n.origin.edge[oi] != -1 && n.destination.edge[dj] == n.origin.edge[oi]) {
            const float along = along_edge_cost(i, j);
            if (along >= 0)
                take(along);
        }
    }
    return found;
}

// The cells of origin i's row as its paths give them: `found` false where
// no path reaches the destination, all false for an origin off the network.
// Reads the network only, so rows are worked side by side.
void origin_row_paths(const NetworkState& n, const NetworkTable& b, const PathGraph& graph, std::int32_t i,
                      PathGraph::Scratch& scratch, float* cells, char* found)
{
    const auto oi = static_cast<std::size_t>(i);
    // Clearing the flags comes before the early return, because the buffers are reused from batch
    // to batch. A cell means something only where its flag is 1.
    std::fill(found, found + b.cols, 0);
    if (b.nodes && n.origin.node[oi] == -1)
        return;
    std::vector<std::pair<std::int32_t, float>> seeds;
    origin_seeds(n, oi, b.nodes, seeds);
    // One search serves the whole row. `scratch` belongs to the calling part alone, and the labels
    // in it hold until that part takes its next origin.
    graph.labels(seeds, scratch);
    // The diagonal of a square table is skipped and its flag stays 0; finish_origin_row must
    // therefore test for the diagonal before it looks at the flag.
    for (std::int32_t j = 1; j <= b.cols; ++j)
        if (!(b.square && i == j))
            found[j - 1] = least_cost(n, scratch, b.nodes, i, j, cells[j - 1]) ? 1 : 0;
}

// Origin i's row of the table from its paths; the extremes and the count of
// pairs without a path go along, in row order.
void finish_origin_row(const NetworkTable& b, const PathGraph& graph, std::int32_t i, float shortest,
                       const float* cells, const char* found, std::vector<float>& row)
{
    // Writes the shared extremes and the count of missing pairs without a lock, so it has to run
    // on one thread, after the parts are done.
    DistanceState& d = distance;
    NetworkState& n = network;
    const auto oi = static_cast<std::size_t>(i);
    if (b.nodes && n.origin.node[oi] == -1) {
        std::fill(row.begin(), row.end(), no_path_distance);
        return;
    }
    std::vector<std::pair<std::int32_t, float>> seeds;
    std::vector<char> reach; // worked out once a row needs it
    for (std::int32_t j = 1; j <= b.cols; ++j) {
        float cell = cells[j - 1];
        if (b.square && i == j) {
            cell = shortest;
        } else if (!found[j - 1]) {
            // Without the bound, a missing path may be a real path too dear for any label. The
            // seeds are then rebuilt and the reach is searched, which stops the build instead of
            // writing such a pair as having no path.
            if (!b.bounded) {
                if (seeds.empty())
                    origin_seeds(n, oi, b.nodes, seeds);
                if (reached_beyond_labels(n, graph, b.nodes, j, seeds, reach))
                    refuse_distance(b, i, j, refusal_number(reached_below) + " or more");
            }
            ++n.noxs;
            cell = no_path_distance;
        } else if (!b.bounded && !(cell < distfile::cell_limit)) {
            refuse_distance(b, i, j, refusal_number(cell));
        }
        // Raising comes before the extremes, so they describe the cells as written: with a
        // shortest distance of 0.5, a cell of 0.2 is stored and compared as 0.5. The diagonal
        // takes no part in the off-diagonal extremes.
        if (cell > -1 && cell < shortest)
            cell = shortest;
        if (cell > -1 && !(b.square && i == j)) {
            d.disttable_offmin = std::min(d.disttable_offmin, cell);
            d.disttable_offmax = std::max(d.disttable_offmax, cell);
        }
        row[static_cast<std::size_t>(j) - 1] = cell;
    }
}

// The rows of the matrix, a batch of origins at a time: the paths of a
// batch on all cores, then its rows finished and written in order, so that
// the table, its extremes and a refusal are those of one origin after the
// other. False when stopped.
bool fill_matrix(NetworkTable& b, distfile::MatrixFile& matrix)
{
    DistanceState& d = distance;
    NetworkState& n = network;
    // The first two records hold the table's size, rows before columns, and the cells follow them.
    matrix.put(1, static_cast<float>(b.rows));
    matrix.put(2, static_cast<float>(b.cols));
    const float shortest = d.network_shortest_distance;
    d.disttable_diamin = shortest;
    d.disttable_diamax = shortest;
    d.disttable_offmax = shortest;
    // Starts above any cell a table should hold so that the first one replaces it. The maximum can
    // start at the shortest distance because no cell that enters the extremes is smaller.
    d.disttable_offmin = 1.0e35f;
    n.noxs = 0;
    // Two counts and rows times columns cells make this the last record, 14 for a table of 3 by 4.
    // The product is taken in 64 bits, since 50,000 by 50,000 is already 2,500,000,000 and over
    // the range of std::int32_t.
    matrix.put(static_cast<std::int64_t>(b.rows) * b.cols + 2, static_cast<float>(b.rows));
    // Has to be built before the topology is released below. From then on both the searches and
    // the check for unreachable pairs work on this copy.
    const PathGraph graph(n);
    // The parts read the network through `net`, not the global.
    const NetworkState& net = n;
    // Paths between lines' points take the costs of the line they share.
    network_release({.topology = true, .costs = b.nodes});
    const auto cols = static_cast<std::size_t>(b.cols);
    const long cores = core_count();
    // Enough rows for every core several times over, while the batch's cells
    // stay within some 64 MB.
    const long batch = std::clamp<long>(static_cast<long>((std::size_t{64} << 20) / (5 * cols + 1)), 1, 8 * cores);
    // Five bytes a cell, four for the cost and one for the flag. With 1,000 columns and 8 cores
    // the memory would allow 13,419 rows but the batch stops at 64; with 1,000,000 columns it is
    // 13 rows.
    std::vector<float> cells(static_cast<std::size_t>(batch) * cols);
    std::vector<char> found(cells.size());
    // One working area for each part that can run at once, never more than the rows of a batch.
    // The part number picks it, so no two parts share labels.
    std::vector<PathGraph::Scratch> scratch(static_cast<std::size_t>(std::min(batch, cores)));
    std::vector<float> row(cols);
    for (std::int32_t top = 1; top <= b.rows; top += static_cast<std::int32_t>(batch)) {
        // The last batch is cut to the rows left: 100 rows in batches of 64 give 64 and then 36.
        const long count = std::min<long>(batch, b.rows - top + 1);
        // Parts draw row numbers from this counter instead of getting fixed shares, so a part with
        // quick searches takes more rows. Each number is drawn once, and each row writes its own
        // `cols` cells, which keeps the writes apart.
        std::atomic<long> next{0};
        run_parts(std::min<long>(count, static_cast<long>(scratch.size())), [&](long part) {
            for (long k = next++; k < count; k = next++)
                origin_row_paths(net, b, graph, top + static_cast<std::int32_t>(k),
                                 scratch[static_cast<std::size_t>(part)], cells.data() + k * cols,
                                 found.data() + k * cols);
        });
        // Rows are finished in rising order whichever part worked them, so a refusal names the
        // first offending pair of the table and not the one found first in time.
        for (long k = 0; k < count; ++k) {
            const std::int32_t i = top + static_cast<std::int32_t>(k);
            finish_origin_row(b, graph, i, shortest, cells.data() + k * cols, found.data() + k * cols, row);
            matrix.put(distfile::cell_record(i, 1, b.cols), row.data(), b.cols);
            std::int32_t done = i;
            progress_count(done, b.rows);
            // A stop is noticed between rows, after the current one is written. The caller then
            // returns without committing the build.
            if (shell.abort_flag != 0) {
                b.give_up();
                return false;
            }
        }
    }
    // Needs the extremes of all rows, so it stands after the last batch and before the header is
    // made.
    table_extremes(b.square);
    b.long_operation.close();
    return true;
}

// Call it after fill_matrix, since it stores the count of pairs without a path, and after
// match_places, since `max_offnet` is the scaled length there.
std::vector<distfile::HeaderPair> table_header(const NetworkTable& b)
{
    const MapfilesState& m = mapfiles;
    const DistanceState& d = distance;
    const NetworkState& n = network;
    const auto real = [](float value) { return print_form(value); };
    const auto whole = whole_text;
    const bool directional = d.network_directional != 0;
    std::vector<distfile::HeaderPair> header = {
        {"type", whole(table_type::network)},
        {"version", shell.version_text},
        {"mapfile$", path_expand(m.map_file_path)},
        {"attfile$", b.table},
    };
    // The keys differ by kind of network: a directional one gets an out and a home field, any
    // other a single field under its own key.
    if (directional) {
        header.push_back({"out attfield$", trim_blanks(d.network_impedance_field)});
        header.push_back({"home attfield$", trim_blanks(d.network_home_impedance_field)});
    } else {
        header.push_back({"attfield$", trim_blanks(d.network_impedance_field)});
    }
    header.push_back({"impunit$", fixed_width(d.disttable_impunit, impunit_width)});
    header.push_back({"colfile$", path_filename(m.destination_file_path)});
    header.push_back({"destinationfile$", path_expand(m.destination_file_path)});
    header.push_back({"rowfile$", path_filename(m.origin_file_path)});
    header.push_back({"originfile$", path_expand(m.origin_file_path)});
    header.push_back({"rowrec", whole(b.rows)});
    header.push_back({"colrec", whole(b.cols)});
    header.push_back({"connectmethod", b.nodes ? "nodes" : "lines"});
    if (!b.nodes)
        header.push_back({"accessfield$", trim_blanks(d.network_access_field)});
    header.push_back({"multipl_factor", real(b.factor)});
    header.push_back({"max_offnet", real(n.max_offnet)});
    header_closing(header, b.rows, b.cols, b.square);
    header.push_back({"noxs", whole(n.noxs)});
    return header;
}

// The closing report: the table is offered unless pairs without a path
// make it a warning.
void offer_table(const NetworkTable& b, const FamilyBuild& build)
{
    const DistanceState& d = distance;
    const NetworkState& n = network;
    std::string report;
    if (n.noxs > 0)
        report = "WARNING: for" + whole_text(n.noxs) +
                 " origin/destination combinations the distance could NOT be calculated due to bad "
                 "connectivity of the network. This is likely to affect any further analysis" +
                 crlf + crlf;
    report += (b.nodes ? "- Largest distance from any origin/destination to nearest network node: "
                       : "- Largest distance from any origin/destination to nearest network line: ");
    // A factor of 0 leaves the legs out of every distance: a 0 here would
    // read as locations lying on the network.
    if (b.factor == 0 && b.offnet_found > 0)
        report += single2text(b.offnet_found) + crlf +
                  "  (not counted: the conversion factor of off-network legs is 0, so no distance includes them)";
    else
        report += single2text(n.max_offnet);
    report += std::string(crlf) +
              "- Largest distance between any origin/destination combination: " + single2text(d.disttable_diameter);
    // The files are already committed at this point. With missing pairs the new table is reported
    // but not offered, and the earlier table becomes the active one again.
    if (n.noxs > 0) {
        message_wait(report, kind::regret);
        table_restore(b.remembered);
        return;
    }
    table_offer(report + crlf + crlf + "Network distance matrix " + to_upper(b.base), build.final_name("012"),
                b.remembered);
}

} // namespace
} // namespace netmatrix_detail

// Checks the project's files and the size of the table before any dialog opens. The limit is
// tested on the counts at hand, which match_places replaces and tests again.
void CreaTablNetw_Go()
{
    menubutton_dump(netmatrix_detail::netmatrix_menu_caption);
    const MapfilesState& m = mapfiles;
    if (trim_blanks(m.origin_file_path).empty() || trim_blanks(m.map_file_path).empty() ||
        trim_blanks(m.destination_file_path).empty() || m.map_kind == map_kind_code::area) {
        message_wait("In order to 'Create a Network based Distance Table' you must activate in your project a Map "
                     "File containing lines AND an Origin File AND a Destination File!",
                     kind::at);
        return;
    }
    guarded("CreaTablNetw_Go", [] {
        const std::string refusal = table_limit_text(mapfiles.origin_count, mapfiles.destination_count);
        if (!refusal.empty()) {
            message_wait(refusal, kind::regret);
            shell.abort_flag = -1;
            return;
        }
        netmatrix_set();
    });
}

bool network_map_check()
{
    // Turns true only as the last step, so any earlier return leaves the answer at false.
    bool line_map = false;
    guarded("network_map_check", [&] {
        mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
        if (shell.abort_flag != 0)
            return;
        statusbar_change(prompt::wait);
        // Vertex record 3 serves as a header here: `y` holds the object type and `x` the version.
        // The file is closed before either message can appear.
        const VertexRecord header = vertex_get(3);
        mapfile_close();
        if (header.y != object_type_line) {
            message_wait(std::string("Mapfile selected must be of type LINE.") + crlf +
                             "Please open other Map in File menu",
                         kind::retry);
            shell.abort_flag = -1;
            return;
        }
        // The sign is ignored and the limit is a single constant on purpose to match a stored
        // single: 3.1 in single is about 3.0999999, which a double 3.1 would count as older and
        // turn away.
        if (std::fabs(header.x) < 3.1f) {
            message_wait(std::string("Transport network vector file was imported with old version.") + crlf +
                             "Please import again using version 3.1 or higher.",
                         kind::retry);
            shell.abort_flag = -1;
            return;
        }
        line_map = true;
    });
    return line_map;
}

void netmatrix_set()
{
    if (!network_map_check())
        return;
    // Cleared so that a flag set after the dialog can only come from the dialog or the refresh.
    // Unlike network_dialog_run, this function leaves the flag set for its caller on a cancelled
    // dialog.
    shell.abort_flag = 0;
    quortabl_show();
    frame_refresh();
    if (shell.abort_flag != 0) {
        statusbar_change(prompt::idle);
        return;
    }
    if (!netmatrix_detail::feedlinks_command())
        netmatrix_effe();
}

// Returns the section instead of ending it, and netmatrix_effe holds it for as long as the build
// runs. The keys written here are those that network_key_read and netmatrix_load recognise with "#
// " in front, so both sides must change together.
LogSection netmatrix_dump()
{
    LogSection section(netmatrix_detail::netmatrix_section_name);
    if (log_writing()) {
        const DistanceState& d = distance;
        log_key("NAME ATTRIBUTE FILE:");
        log_text_value(fixed_width(shell.input_dataset_name, netmatrix_detail::dataset_width));
        network_impedance_dump();
        log_key("CONNECT METHOD:");
        log_text_value(d.network_connect_nodes != 0 ? "NODES" : "LINES");
        log_key("FIELD NAME ACCESS ATTRIBUTE:");
        log_text_value(fixed_width(d.network_access_field, network_field_width));
        log_key("MULTIPLICATION FACTOR:");
        log_number_value(d.network_multiplication_factor);
        table_output_dump();
    }
    return section;
}

void netmatrix_load()
{
    DistanceState& d = distance;
    // Reset before reading, so a section that lacks these keys does not inherit the values of an
    // earlier run.
    d.network_shortest_distance = 0;
    d.network_access_field = std::string(network_field_width, ' ');
    menubutton_dump(netmatrix_detail::netmatrix_menu_caption);
    std::string folder;
    std::string name;
    // Each key goes to the shared network keys first, then to the factor, then to the output keys.
    // The answer of the last is passed on, so a key that none of them knows comes back as false.
    const bool read = section_read(netmatrix_detail::netmatrix_section_name, [&](const std::string& key) {
        if (network_key_read(key)) {
            return true;
        } else if (key == "# MULTIPLICATION FACTOR:") {
            network_factor_read(key);
        } else {
            return table_output_key(key, folder, name);
        }
        return true;
    });
    if (!read)
        return;
    // A new table may replace the project's, which it is then offered as.
    command_rebuilds_held(Rewriter::distance_build);
    // Folder and name arrive under separate keys, so the path is put together once the whole
    // section is read.
    table_output_path(folder, name);
    // Done after reading, so the order of the keys does not matter. A blank access field falls
    // back to the impedance field, and only when places connect to lines, as nodes do not use it.
    if (trim_blanks(d.network_access_field).empty() && d.network_connect_nodes == 0)
        d.network_access_field = d.network_impedance_field;
}

std::string network_field_text(const std::string& field)
{
    return fixed_width(field, network_field_width);
}

// The choice of keys also records the kind of network: on reading, the (OUT) key switches
// directional costs on and the plain key switches them off.
void network_impedance_dump()
{
    const DistanceState& d = distance;
    if (d.network_directional != 0) {
        log_key("FIELD NAME IMPEDANCE (OUT) ATTRIBUTE:");
        log_text_value(network_field_text(d.network_impedance_field));
        log_key("FIELD NAME IMPEDANCE (HOME) ATTRIBUTE:");
        log_text_value(network_field_text(d.network_home_impedance_field));
    } else {
        log_key("FIELD NAME IMPEDANCE ATTRIBUTE:");
        log_text_value(network_field_text(d.network_impedance_field));
    }
}

// The same course as netmatrix_set with the work passed in as `effe`. A cancelled dialog clears
// the abort flag, so the caller cannot tell it from a finished run by that flag.
void network_dialog_run(void (*effe)())
{
    if (!network_map_check())
        return;
    shell.abort_flag = 0;
    quortabl_show();
    frame_refresh();
    if (shell.abort_flag != 0) {
        statusbar_change(prompt::idle);
        shell.abort_flag = 0;
        return;
    }
    effe();
}

void network_factor_read(const std::string& key)
{
    const std::string value = batch_value();
    // The log always holds the factor; a blank line is no factor of 0.
    const std::optional<double> factor = text_number(value);
    // A refused value returns before the assignment, so the factor in use stays as it was.
    if (!factor || std::isnan(*factor)) {
        batch_value_refused(key, value, "it is no number");
        return;
    }
    // The range is tested in double before the conversion, because a double outside the range of
    // float has no defined result when converted. So 1e39 is refused, while 0 is accepted and
    // leaves the off-network legs out of the distances.
    if (!(*factor >= 0 && *factor <= FLT_MAX)) {
        batch_value_refused(key, value, *factor < 0 ? "a factor is 0 or more" : "it is too large");
        return;
    }
    distance.network_multiplication_factor = static_cast<float>(*factor);
}

std::string network_attribute_table()
{
    // Only the file name of the given dataset is used. The folder is taken from the map file, so
    // the attribute table is looked for beside the map whatever path was given.
    const std::string given = path_filename(trim_blanks(shell.input_dataset_name));
    const std::string map = path_expand(mapfiles.map_file_path);
    const std::string table = path_expand(path_directory(map) + given);
    std::error_code ec;
    const std::string opened = data_table_path(table);
    // Refuses only when the file system clearly says the file is absent. If the question itself
    // fails, `ec` is set and the path is returned, leaving any error to whoever opens the table.
    if (!std::filesystem::exists(opened, ec) && !ec)
        data_file_error("The attribute table " + given + " of the network " + to_upper(path_filename(map)) +
                        " is not found: no file " + opened);
    return table;
}

// Returns false for a key it does not own, which lets the caller try its own keys; true means the
// key was dealt with.
bool network_key_read(const std::string& key)
{
    DistanceState& d = distance;
    // The edges' costs come from this field: without a name no field is
    // meant.
    const auto impedance_field = [&] {
        const std::string value = batch_value();
        if (value.empty())
            batch_value_invalid(key, value, "an impedance is read from a field of the attribute table");
        return value.substr(0, network_field_width);
    };
    if (key == "# NAME ATTRIBUTE FILE:") {
        const std::string value = batch_value();
        if (path_filename(value).empty())
            batch_value_invalid(key, value, "the network's attribute table needs a name");
        // The folder in the value is dropped and the map's folder put in its place, so the map
        // file has to be known before this key is read.
        shell.input_dataset_name =
            path_expand(path_directory(path_expand(mapfiles.map_file_path)) + path_filename(value));
    } else if (key == "# FIELD NAME IMPEDANCE ATTRIBUTE:") {
        d.network_impedance_field = impedance_field();
        d.network_directional = 0;
    } else if (key == "# FIELD NAME IMPEDANCE (OUT) ATTRIBUTE:") {
        d.network_impedance_field = impedance_field();
        // Only the (OUT) key turns directional costs on. The (HOME) key stores its field and
        // leaves the switch alone.
        d.network_directional = -1;
    } else if (key == "# FIELD NAME IMPEDANCE (HOME) ATTRIBUTE:") {
        d.network_home_impedance_field = impedance_field();
    } else if (key == "# CONNECT METHOD:") {
        // Another word would keep the method of whatever ran before.
        const std::string method = batch_value();
        if (method == "NODES")
            d.network_connect_nodes = -1;
        else if (method == "LINES")
            d.network_connect_nodes = 0;
        else
            batch_value_invalid(key, method, "locations connect to the network by NODES or LINES");
    } else if (key == "# FIELD NAME ACCESS ATTRIBUTE:") {
        // A blank name is allowed here, unlike for an impedance: netmatrix_load fills it in when
        // lines are the connection.
        d.network_access_field = batch_value().substr(0, network_field_width);
    } else {
        return false;
    }
    return true;
}

// The caller must have checked that both places lie on one edge and that it is not -1, since the
// edge is used as an index unchecked. It reads the global network during the parallel rows, so the
// edge costs must stay loaded in lines mode.
float along_edge_cost(std::int32_t i, std::int32_t j)
{
    const NetworkState& n = network;
    const auto oi = static_cast<std::size_t>(i);
    const auto dj = static_cast<std::size_t>(j);
    const auto e = static_cast<std::size_t>(n.origin.edge[oi]);
    // The sign of the difference picks the direction. From 0.25 to 0.75 with out cost 8 and offnet
    // 1 and 2 the result is 0.5 * 8 + 1 + 2 = 7; the way back at home cost 10 gives 8.
    const double delta = static_cast<double>(n.destination.fraction[dj]) - n.origin.fraction[oi];
    float w = delta >= 0 ? n.edge_impedance_out[e] : n.edge_impedance_home[e];
    // Two places at the same point need no travel, so either open direction will do. The cost is
    // multiplied by 0 and only its sign matters; -1 remains when both directions are closed.
    if (delta == 0 && w < 0)
        w = n.edge_impedance_home[e];
    if (w < 0)
        return -1;
    return static_cast<float>(std::fabs(delta) * w + n.origin.offnet[oi] + n.destination.offnet[dj]);
}

void netmatrix_effe()
{
    // Held in a variable to the end of the function, so the section stays with the build and its
    // messages.
    LogSection section = netmatrix_dump();
    if (!active_files_required({ActiveFile::map, ActiveFile::origin, ActiveFile::destination}))
        return;
    if (!shortest_distance_held(distance.network_shortest_distance))
        return;
    LongOperation long_operation;
    netmatrix_detail::NetworkTable b(long_operation);
    guarded(
        "netmatrix_effe",
        [&] {
            trace_at(100);
            if (!netmatrix_detail::load_network_of_table(b))
                return;
            trace_at(200);
            if (!netmatrix_detail::match_places(b))
                return;
            // The matching was the last step here to need the geometry, so its memory is given
            // back before the matrix is built.
            network_release({.geometry = true});
            // Must come before fill_matrix, which releases the edge costs when places connect to
            // nodes; the bound is worked out from those costs.
            b.bounded = netmatrix_detail::cells_bounded(network);
            trace_at(300);
            long_operation.open("Creating distance matrix " + to_upper(b.base) + "...");
            FamilyBuild build(b.folder + b.base);
            matrix_cellsize(b.rows, b.cols);
            distfile::MatrixFile matrix(build.member("012"), distfile::RecordFile::create,
                                        distance.matrix_is_single != 0);
            if (!netmatrix_detail::fill_matrix(b, matrix))
                return;
            trace_at(400);
            // fill_matrix has already closed the operation, so this exit removes the message and
            // restores the table itself instead of calling give_up.
            if (!table_indexes(build, b.rows, b.cols, matrix, b.symmetric)) {
                message_remove();
                shell.abort_flag = -1;
                table_restore(b.remembered);
                return;
            }
            matrix.close();
            trace_at(500);
            // Made only now because the count of missing pairs is known after the last row, and
            // the records of table_records go behind the header's own.
            std::vector<distfile::HeaderPair> header = netmatrix_detail::table_header(b);
            for (distfile::HeaderPair& p : table_records(build))
                header.push_back(std::move(p));
            // The header is written after the matrix is closed and just before the commit, so an
            // earlier exit leaves the build uncommitted.
            distfile::header_write(build.member("010"), header);
            build.commit(true);
            trace_at(600);
            netmatrix_detail::offer_table(b, build);
        },
        [&] { b.give_up(); });
    statusbar_change(prompt::idle);
}

namespace netmatrix_detail {
namespace {
// Runs while the program's static objects are set up, which ties the section name to its reader
// and its action before any batch file is read. The variable exists to give that call a place.
const bool netmatrix_row = connect_section(netmatrix_section_name, &netmatrix_load, &netmatrix_effe);
} // namespace
} // namespace netmatrix_detail

} // namespace qv
