// The centroid connecting network command, its dialog logic and its section.
#include "network/centnet.h"

#include "bna/bna_format.h"
#include "bna/ringgrid.h"
#include "distance/disttable.h"
#include "mapfiles/gridframe.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/mapgeometry.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/region.h"
#include "mapfiles/state.h"
#include "network/state.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "shell/filedialogs.h"
#include "shell/frame.h"
#include "shell/longops.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"

#include <cmath>
#include <cstdlib>
#include <unordered_map>

namespace qv {

namespace centnet_detail {
namespace {

// Joins the label points of areas that share an edge and writes the joins as BNA lines or as a
// flow table of neighbour pairs. The menu path asks for the output path, shows the option dialog
// and runs the job; the section path fills the same options from a batch log. Both leave their
// choices in the shared `network` and `shell` state, which the job reads. The job first collects
// the areas along each edge, then turns those lists into links, then writes them, so the map must
// be open before the first step. Progress, cancelling and errors travel through shell.abort_flag.
constexpr const char* section_name = "CENTROID CONNECTING NETWORK";
constexpr const char* menu_caption = "&Construct Delauney Network (TIN)";
// The three tin_ options of `network` hold one of these two values, and a test against `yes`
// treats any other value as no.
constexpr std::int16_t yes = 6;
constexpr std::int16_t no = 7;
constexpr std::size_t bna_name_part = 15;
constexpr std::int32_t progress_every = 256;

const char* const straight_help =
    "TIN lines connect adjacent areas and can be drawn as a straight line (classic) or be confined to actually "
    "cross a common border. In case a single area consists of more than one polygon, common borders can be "
    "ignored from polygons, that do not contain the map label location. ";
const char* const flow_help =
    "TIN flows connect adjacent areas and can be recorded one way only or in both directions. In case a single "
    "area consists of more than one polygon, common borders can be ignored from polygons, that do not contain the "
    "map label location. ";

// Lets a whole area list serve as a map key. The mixing depends on order, so {3,5} and {5,3}
// normally hash apart; this suits the lists here, which are built in ascending order of area.
// Equality is still decided by the vector itself, so a collision costs time but never merges two
// lists.
struct ListHash {
    std::size_t operator()(const std::vector<std::int32_t>& list) const
    {
        std::size_t h = list.size();
        for (std::int32_t a : list)
            h ^= static_cast<std::size_t>(a) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

// Coordinates are widened to double before the subtraction, so the difference of two large, close
// floats is not rounded again.
double distance_of(const VertexRecord& p, const VertexRecord& q)
{
    const double dx = static_cast<double>(p.x) - q.x;
    const double dy = static_cast<double>(p.y) - q.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The grid position of a point, or false when it lies off the grid.
bool grid_point(float x, float y, GridPoint& p)
{
    // The grid conversions report a point off the grid through shell.abort_flag. It is cleared
    // first so that an old value is not taken for their answer, and cleared again afterwards so
    // that an off-grid point does not stop the running command. Whatever the flag held before the
    // call is lost.
    shell.abort_flag = 0;
    p = {local_grid_x(x), local_grid_y(y)};
    const bool off = shell.abort_flag != 0;
    shell.abort_flag = 0;
    return !off;
}

// The ring list entries of area_rec that take part: all of them, or the
// outer ring holding the label point with the islands inside it. False when
// the label point lies off the area's grid.
bool used_entries(const MapGeometry& geo, bool main_only, std::vector<std::int32_t>& used)
{
    const AreaRecord& area = mapfiles.area_rec;
    used.clear();
    // With one ring there is nothing to choose, so the grid work is skipped and the label point is
    // not tested; an area of one ring therefore never fails here. Otherwise mapfiles.area_rec must
    // already hold the area in question.
    if (area.first_ring == area.last_ring || !main_only) {
        for (std::int32_t i = area.first_ring; i <= area.last_ring; ++i)
            used.push_back(i);
        return true;
    }
    // Comes before the first conversion to grid positions, which the label, the outline and the
    // island points below must share to be comparable.
    local_parameters_strech();
    GridPoint label;
    if (!grid_point(area.label_x, area.label_y, label))
        return false;
    // The sign of a ring reference tells the kinds apart: negative is an island, anything else an
    // outer ring. The search ends at the first outer ring around the label point, and if none
    // holds it `used` stays empty while the result is still true, so the area then contributes no
    // edges.
    for (std::int32_t i = area.first_ring; i <= area.last_ring; ++i) {
        if (geo.ring_ref(i) < 0)
            continue;
        const auto [first, last] = geo.ring(geo.ring_ref(i));
        if (first < 1)
            continue; // a ring without edges
        const std::vector<GridPoint> main_ring = ring_outline(geo, first, last);
        if (!ring_crossings_odd(main_ring, label))
            continue;
        used.push_back(i);
        // Starts again at the area's first ring and not at i, because an island may be listed
        // before the outer ring that surrounds it.
        for (std::int32_t k = area.first_ring; k <= area.last_ring; ++k) {
            const std::int32_t ref = geo.ring_ref(k);
            if (ref >= 0 || geo.ring(-ref).first < 1)
                continue;
            // One vertex stands for the whole island, which is enough as long as rings do not
            // cross each other. The edge reference may be negative, so its absolute value is the
            // edge number.
            const std::int32_t start_vertex = geo.edge(std::abs(geo.edge_ref(geo.ring(-ref).first))).first;
            const VertexRecord v = geo.vertex(start_vertex);
            // An island vertex off the grid merely leaves that island out, unlike a label point
            // off the grid, which fails the whole area.
            GridPoint p;
            if (grid_point(v.x, v.y, p) && ring_crossings_odd(main_ring, p))
                used.push_back(k);
        }
        break;
    }
    return true;
}

void topology_error(const std::string& label)
{
    message_wait("Topological errors in Map File " + path_filename(mapfiles.map_file_path) + " involving object \"" +
                     trim_blanks(label) + "\"" + std::string(crlf) + "make further operation impossible",
                 kind::regret);
}

// Label and label point of every area record.
struct AreaPoint {
    std::string label;
    VertexRecord point;
};

// Element 0 is an empty placeholder, so an area number is used directly as the index. The records
// are read once here instead of once per link.
std::vector<AreaPoint> area_points()
{
    const std::int32_t n = member_record_count(mapfile_number::areas);
    std::vector<AreaPoint> all(static_cast<std::size_t>(n) + 1);
    for (std::int32_t k = 1; k <= n; ++k) {
        const AreaRecord area = area_get(k);
        all[static_cast<std::size_t>(k)] = {area.label, {area.label_x, area.label_y}};
    }
    return all;
}

// The first 15 characters of a label, trimmed at both ends or as they stand.
std::string name_part(const std::string& label, bool trimmed)
{
    const std::string part = label.substr(0, std::min(label.size(), bna_name_part));
    return trimmed ? trim_blanks(part) : part;
}

} // namespace
} // namespace centnet_detail

bool tin_edge_areas(bool main_only, std::vector<std::vector<std::int32_t>>& edge_areas,
                    const std::function<bool(std::int32_t, std::int32_t)>& step)
{
    // Two counters run side by side: j counts table rows for the progress call, k counts polygon
    // rows. The k-th polygon row in Iorder order is taken to be area record k, which is why the
    // index is set before the walk.
    MapGeometry geo;
    geo.load();
    const std::int32_t m = member_record_count(mapfile_number::edges);
    const std::int32_t n = member_record_count(mapfile_number::areas);
    edge_areas.assign(static_cast<std::size_t>(m) + 1, {});
    rc_table.set_index(RcIndex::Iorder);
    const std::int32_t rows = rc_table.record_count();
    std::int32_t j = 0;
    std::int32_t k = 0;
    std::vector<std::int32_t> used;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        ++j;
        const RcRow& row = rc_table.row();
        // The increment stands before the selectcode test on purpose: an unselected polygon must
        // still use up its number. If polygons 1 and 3 are selected, row 2 raises k to 2 and is
        // skipped, and the next row correctly reads area 3. Polygon rows beyond the number of area
        // records are ignored.
        if (row.RCcode == rc_code::polygon && ++k <= n && row.selectcode) {
            // Goes into the shared record and not a local one because used_entries takes its area
            // from there, as does the error message.
            mapfiles.area_rec = area_get(k);
            if (!centnet_detail::used_entries(geo, main_only, used)) {
                centnet_detail::topology_error(mapfiles.area_rec.label);
                shell.abort_flag = -1;
                return false;
            }
            for (std::int32_t entry : used) {
                const auto [first, last] = geo.ring(std::abs(geo.ring_ref(entry)));
                // The test for e >= 1 keeps a ring without edges, whose first entry is below 1,
                // from being walked.
                for (std::int32_t e = first; e >= 1 && e <= last; ++e) {
                    const std::int32_t edge = std::abs(geo.edge_ref(e));
                    if (edge < 1 || edge > m)
                        continue;
                    std::vector<std::int32_t>& list = edge_areas[static_cast<std::size_t>(edge)];
                    // An area whose own rings meet along an edge walks it twice. For edge 7 inside
                    // area 3 the list stays {3} instead of becoming {3,3}, which tin_links would
                    // turn into a link from the area to itself.
                    if (list.empty() || list.front() != k)
                        list.push_back(k);
                }
            }
        }
        // Called for each row, also for unselected ones and those that are no polygons, so that
        // the progress count reaches the total. A false result ends the walk with edge_areas
        // partly filled.
        if (step && !step(j, rows))
            return false;
    }
    return true;
}

std::vector<TinLink> tin_links(const std::vector<std::vector<std::int32_t>>& edge_areas, bool across_border,
                               bool one_per_pair)
{
    MapGeometry geo;
    geo.load();
    const std::vector<centnet_detail::AreaPoint> areas = centnet_detail::area_points();
    // Raises an error for an area number outside the records, placeholder 0 included. Each
    // returned link has had both its ends through this check, so centnet_effe can look up labels
    // by them without another one.
    const auto point_of = [&](std::int32_t a) {
        if (a < 1 || static_cast<std::size_t>(a) >= areas.size())
            raise_error(err::subscript_out_of_range, mapfiles.map_file_path);
        return areas[static_cast<std::size_t>(a)].point;
    };
    struct Candidate {
        TinLink link;
        // Used for comparing candidates and dropped before the links are returned.
        double length = 0;
    };
    std::vector<Candidate> candidates;
    for (std::size_t e = 1; e < edge_areas.size(); ++e) {
        const std::vector<std::int32_t>& list = edge_areas[e];
        // An edge with a single area lies on the outer border or next to an unselected area and
        // connects nothing.
        if (list.size() < 2)
            continue;
        // The first two areas of the list become the ends. As areas are appended in ascending
        // order, a is the lower number, which later fixes the direction of a one-way flow.
        TinLink link{static_cast<std::int32_t>(e), list[0], list[1], {}};
        const VertexRecord pa = point_of(link.a);
        const VertexRecord pb = point_of(link.b);
        link.points = {pa, pb};
        double length = centnet_detail::distance_of(pa, pb);
        if (across_border) {
            const auto [s_vertex, e_vertex] = geo.edge(static_cast<std::int32_t>(e));
            const VertexRecord s = geo.vertex(s_vertex);
            const VertexRecord t = geo.vertex(e_vertex);
            float cx = 0;
            float cy = 0;
            // A border parallel to the straight line is never crossed by it.
            const bool crossed = linecross_calc(s.x, s.y, t.x, t.y, pa.x, pa.y, pb.x, pb.y, cx, cy) &&
                                 !(cx < s.x && cx < t.x) && !(cx > s.x && cx > t.x);
            // A crossing point left or right of both edge ends does not count, and the line is
            // then bent through the end vertex giving the shorter way, s on a tie. Take label
            // points (0,0) and (10,0) and an edge from (4,1) to (6,5): its extension meets the
            // straight line at x = 3.5, below both 4 and 6. The way over s is about 10.2, over t
            // about 14.2, so the points become (0,0), (4,1), (10,0).
            if (!crossed) {
                const VertexRecord v = centnet_detail::distance_of(pa, s) + centnet_detail::distance_of(pb, s) <=
                                               centnet_detail::distance_of(pa, t) + centnet_detail::distance_of(pb, t)
                                           ? s
                                           : t;
                link.points = {pa, v, pb};
                length = centnet_detail::distance_of(pa, v) + centnet_detail::distance_of(v, pb);
            }
        }
        // Lengths are rounded to whole map units before they are compared, so 10.2 and 10.4 count
        // as equal and the choice falls to the lower edge number.
        candidates.push_back({std::move(link), std::nearbyint(length)});
    }
    if (one_per_pair) {
        // Of the edges with one and the same area list the shortest
        // connection stays, the lowest-numbered among equal ones.
        std::unordered_map<std::vector<std::int32_t>, std::size_t, centnet_detail::ListHash> best;
        std::vector<bool> keep(candidates.size(), true);
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            // The key is the complete area list and not just the two ends: {3,5} and {3,5,9} both
            // link 3 with 5 but are kept as separate entries.
            const auto [at, fresh] = best.try_emplace(edge_areas[static_cast<std::size_t>(candidates[c].link.edge)], c);
            if (fresh)
                continue;
            // Candidates arrive in ascending order of edge, so the strict comparison leaves ties
            // with the earlier one. With lengths 20, 15 and 15 on edges 4, 9 and 12, edge 9
            // displaces 4 and edge 12 is dropped.
            if (candidates[c].length < candidates[at->second].length) {
                keep[at->second] = false;
                at->second = c;
            } else {
                keep[c] = false;
            }
        }
        std::size_t w = 0;
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            // Closes the gaps in place and keeps the edge order. w advances for kept candidates
            // alone, and the comparison with c avoids moving an element onto itself. With the
            // flags kept, dropped, kept, the third candidate moves to position 1 and w ends at 2.
            if (keep[c] && w++ != c)
                candidates[w - 1] = std::move(candidates[c]);
        }
        candidates.resize(w);
    }
    std::vector<TinLink> links;
    links.reserve(candidates.size());
    for (Candidate& c : candidates)
        links.push_back(std::move(c.link));
    return links;
}

// The same two option buttons serve both kinds of output. On entry tin_direction tells which kind
// was chosen in the save dialog, so it has to be set before this call.
void QuorTinForm::Form_Load()
{
    const bool flows = network.tin_direction == centnet_detail::yes;
    controls["FrameShape"].text = flows ? "Direction" : "Shape Connection";
    controls["OBstraight"] = {flows ? "One way" : "Straight", true, true, true, {}, {}};
    controls["OBborder"] = {flows ? "Two way" : "Across common border", true, true, false, {}, {}};
    controls["FramePolygons"].text = "Main polygons only";
    controls["OByes"] = {"Yes", true, true, true, {}, {}};
    controls["OBno"] = {"No", true, true, false, {}, {}};
    controls["FrameHelp"].text = "Help";
    controls["LabelHelp"].text = flows ? centnet_detail::flow_help : centnet_detail::straight_help;
}

void QuorTinForm::CbOK_Click()
{
    shell.abort_flag = 0;
    NetworkState& n = network;
    const bool first = controls["OBstraight"].value;
    // Here tin_direction changes its meaning: until now it marked a flow file, from here on it
    // holds the answer, `yes` for two way. The test must therefore come before the assignment, and
    // later code has to recognise a flow file by its path. Flow files always get the straight
    // shape, as their table stores no line points.
    if (n.tin_direction == centnet_detail::yes) {
        n.tin_shape_connection = centnet_detail::yes;
        n.tin_direction = first ? centnet_detail::no : centnet_detail::yes;
    } else {
        n.tin_shape_connection = first ? centnet_detail::yes : centnet_detail::no;
    }
    n.tin_contiguity_restriction = controls["OByes"].value ? centnet_detail::yes : centnet_detail::no;
    close();
}

// Leaves the options in `network` as they were; closing the window by its box takes this way too.
void QuorTinForm::CbCancel_Click()
{
    shell.abort_flag = -1;
    close();
}

void CreaCentCons_Go()
{
    menubutton_dump(centnet_detail::menu_caption);
    if (!trim_blanks(mapfiles.map_file_path).empty() && mapfiles.map_kind != map_kind_code::line) {
        centnet_set();
        return;
    }
    message_wait("In order to 'Construct a Centroid Connecting Network' you must activate a Map File containing "
                 "polygons in your project!",
                 kind::at);
}

void centnet_set()
{
    // An abort left over from an earlier command would otherwise be taken for a cancelled save
    // dialog below.
    if (shell.abort_flag != 0) {
        shell.abort_flag = 0;
        statusbar_change(prompt::idle);
    }
    const std::string extension = trim_blanks(tables.db_extension);
    CmDlg& dlg = shell.cmdlg;
    dlg.filter = "BNA File Format (*.BNA)|*.BNA|Flow File ( *2." + extension + ")|???????2." + extension;
    dlg.dialog_title = "Saving Delauney Network (TIN)";
    dlg.file_name = "*.BNA";
    dlg.init_dir = shell.workspace_folder;
    dlg.default_ext = ".BNA";
    fileshow_save();
    if (shell.abort_flag != 0) {
        shell.abort_flag = 0;
        statusbar_change(prompt::idle);
        return;
    }
    NetworkState& n = network;
    // Sets a known start, with tin_direction meaning "no flow file" until the chosen path says
    // otherwise.
    n.tin_shape_connection = n.tin_contiguity_restriction = n.tin_direction = centnet_detail::no;
    std::string& path = shell.result_file_path;
    const std::string chosen = to_upper(trim_blanks(path));
    // Looks at the last three letters alone, in either case; any other ending is treated as a flow
    // file and renamed.
    if (chosen.size() < 3 || chosen.substr(chosen.size() - 3) != "BNA") {
        const std::string name = path_filename(path);
        const std::size_t dot = name.rfind('.');
        const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
        // Forces the name to seven characters followed by a 2, matching the filter above. With the
        // extension DBF, "FLOW.DBF" becomes "FLOW0002.DBF" and "NEIGHBOURS.DBF" becomes
        // "NEIGHBO2.DBF". `path` is a reference, so shell.result_file_path itself changes.
        path = path_directory(path) + (stem + "0000000").substr(0, 7) + "2." + extension;
        n.tin_direction = centnet_detail::yes;
    }
    QuorTinForm form;
    form.Form_Load();
    if (!command_form_shown(form))
        return;
    centnet_effe();
}

namespace centnet_detail {
namespace {

// Decides the kind of output from the path, for a dialog run and a batch run alike. Case is
// ignored, and an empty extension never matches, since an empty ending would fit every path. The
// size test keeps the subtraction from wrapping round on a short path.
bool flow_file_target(const std::string& target)
{
    const std::string extension = to_upper(trim_blanks(tables.db_extension));
    return !extension.empty() && target.size() >= extension.size() &&
           to_upper(target.substr(target.size() - extension.size())) == extension;
}

} // namespace
} // namespace centnet_detail

// Returns the section object so that the caller decides how long it lives; centnet_effe holds it
// until its own end.
LogSection centnet_dump()
{
    LogSection section(centnet_detail::section_name);
    if (log_writing()) {
        const NetworkState& n = network;
        log_key("SHAPE CONNECTION:");
        log_text_value(n.tin_shape_connection == centnet_detail::yes ? "Straight" : "Across common border");
        log_key("CONTIGUITY RESTRICTION:");
        log_text_value(n.tin_contiguity_restriction == centnet_detail::yes ? "Yes" : "No");
        if (centnet_detail::flow_file_target(trim_blanks(shell.result_file_path))) {
            log_key("DIRECTION:");
            log_text_value(n.tin_direction == centnet_detail::yes ? "Two way" : "One way");
        }
        output_file_dump();
    }
    return section;
}

void centnet_load()
{
    NetworkState& n = network;
    n.tin_shape_connection = n.tin_contiguity_restriction = centnet_detail::no;
    menubutton_dump(centnet_detail::menu_caption);
    std::string folder;
    std::string name;
    // Keys may come in any order, so folder and name are collected first and joined after the
    // section has been read. An option value that is not the expected word, compared without
    // regard to case, falls to the other choice.
    const bool read = section_read(centnet_detail::section_name, [&](const std::string& key) {
        if (key == "# SHAPE CONNECTION:")
            n.tin_shape_connection = to_lower(batch_value()) == "straight" ? centnet_detail::yes : centnet_detail::no;
        else if (key == "# CONTIGUITY RESTRICTION:")
            n.tin_contiguity_restriction = to_upper(batch_value()) == "YES" ? centnet_detail::yes : centnet_detail::no;
        else if (key == "# DIRECTION:")
            n.tin_direction = to_lower(batch_value()) == "two way" ? centnet_detail::yes : centnet_detail::no;
        else
            return output_file_key(key, folder, name);
        return true;
    });
    if (!read)
        return;
    menubutton_dump(centnet_detail::menu_caption);
    table_output_path(folder, name);
}

void centnet_effe()
{
    const NetworkState& n = network;
    LogSection section = centnet_dump();
    const std::string target = path_expand(trim_blanks(shell.result_file_path));
    const bool flow_file = centnet_detail::flow_file_target(target);
    const bool across_border = n.tin_shape_connection != centnet_detail::yes;
    LongOperation long_operation;
    // A return inside this body leaves the body alone; the closing steps after it still run.
    guarded("centnet_effe", [&] {
        trace_at(100);
        statusbar_change(prompt::wait);
        slider_init();
        mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
        if (shell.abort_flag != 0)
            return;
        trace_at(200);
        long_operation.open("Checking adjacent areas...");
        std::vector<std::vector<std::int32_t>> edge_areas;
        const bool walked = tin_edge_areas(n.tin_contiguity_restriction == centnet_detail::yes, edge_areas,
                                           [](std::int32_t j, std::int32_t rows) {
                                               // Reports at intervals to keep the display cheap,
                                               // and once more on the last row so that the count
                                               // ends at the total.
                                               if (j % centnet_detail::progress_every == 0 || j == rows)
                                                   progress_count(j, rows);
                                               return shell.abort_flag == 0;
                                           });
        long_operation.close();
        // Covers a cancel as well as the topology error, and the flag set here brings the status
        // bar back to idle below.
        if (!walked) {
            shell.abort_flag = -1;
            return;
        }

        trace_at(300);
        long_operation.open(flow_file ? "Creating neighbour connecting Flow File"
                                      : "Creating centroid connecting network");
        // A flow file with lines across the border (an edited log) keeps
        // one record per shared edge.
        const std::vector<TinLink> links = tin_links(edge_areas, across_border, !(flow_file && across_border));
        const std::vector<centnet_detail::AreaPoint> areas = centnet_detail::area_points();
        const auto label_of = [&](std::int32_t a) { return areas[static_cast<std::size_t>(a)].label; };
        const auto count = static_cast<std::int32_t>(links.size());
        // Takes the number of links finished, starting at 1, so the last call equals the count.
        // False means that the user stopped the run.
        const auto step = [&](std::int32_t i) {
            if (i % centnet_detail::progress_every == 0 || i == count)
                progress_count(i, count);
            return shell.abort_flag == 0;
        };
        if (flow_file) {
            // Rows become final with the commit after the loop; a stop in between returns without
            // it.
            dbase::TableWriter w(target, {dbase::character_field("SCORE", 19), dbase::character_field("LABEL1", 32),
                                          dbase::character_field("LABEL2", 32)});
            for (std::int32_t i = 0; i < count; ++i) {
                const TinLink& link = links[static_cast<std::size_t>(i)];
                // Score 1 marks the way from the lower to the higher area number, score 2 the way
                // back, written for two-way output.
                w.append({std::string("1"), label_of(link.a), label_of(link.b)});
                if (n.tin_direction == centnet_detail::yes)
                    w.append({std::string("2"), label_of(link.b), label_of(link.a)});
                if (!step(i + 1))
                    return;
            }
            w.commit();
        } else {
            // Written beside the target, which it replaces only when complete.
            OutputBeside scratch(work_file_beside(target, ".tyd"));
            for (std::int32_t i = 0; i < count; ++i) {
                const TinLink& link = links[static_cast<std::size_t>(i)];
                const std::string a = centnet_detail::name_part(label_of(link.a), true);
                // Trimmed as on every other line: a label's blanks are no
                // part of its name.
                const std::string b = centnet_detail::name_part(label_of(link.b), true);
                // The point count is written negative, -2 for a straight link and -3 for a bent
                // one, which in a BNA file marks an open line instead of a polygon.
                file_print_line(scratch.number(), bnaio::header_text(a + "/" + b, "Delaunay",
                                                                     -static_cast<std::int32_t>(link.points.size())));
                for (const VertexRecord& p : link.points)
                    file_print_line(scratch.number(), bnaio::xy_text(p.x, p.y));
                if (!step(i + 1))
                    return;
            }
            scratch.commit(target);
        }
        long_operation.close();
        message_wait("Successfully created " + target, kind::ok);
        statusbar_change(prompt::idle);
    });
    // An abort, a stop or a failure: the long operation ends all the same.
    long_operation.close();
    if (shell.abort_flag != 0)
        statusbar_change(prompt::idle);
    // Stands outside the guarded body so that the map opened there is closed after an early return
    // too.
    mapfile_close();
}

namespace centnet_detail {
namespace {
// These constants exist for their initialisers, which register the section and the menu command
// during static initialisation. The section is registered under the same constant that
// centnet_dump writes and centnet_load looks for.
const bool centnet_row = connect_section(section_name, &centnet_load, &centnet_effe);
const bool centnet_menu = connect_menu_command("CreaCentCons", [](int) { CreaCentCons_Go(); });
} // namespace
} // namespace centnet_detail

} // namespace qv
