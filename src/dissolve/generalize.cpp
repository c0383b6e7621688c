// Generalisation of the active map's edges.
#include "dissolve/generalize.h"

#include "bna/bna_format.h"
#include "bna/bnaconvert.h"
#include "bna/linemap.h"
#include "bna/polygonmap.h"
#include "bna/state.h"
#include "convert/foreign.h"
#include "dissolve/dissolve.h"
#include "dissolve/simplify.h"
#include "flowstats/state.h"
#include "geometry/quorgeneral.h"
#include "geometry/state.h"
#include "mapfiles/activefiles.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/mapsetbuild.h"
#include "mapfiles/state.h"
#include "platform/run_error.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/cmdline.h"
#include "shell/frame.h"
#include "shell/longops.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"

#include <algorithm>
#include <unordered_map>

namespace qv {

namespace generalize_detail {
namespace {

// Thins the points of the active map's edges by a chosen method and tolerance and stores the
// outcome as a new map set, or for a line map optionally as a BNA text file. The menu command
// opens a form whose follow-up is the run, while a batch section loads the same settings into
// shared state, so both routes end in one executor. That executor reads the whole map into memory,
// simplifies it edge by edge, and only then writes, because the source set must be closed before
// the new one is built. Settings, abort flag and result path travel through the shared state
// objects rather than through parameters.
constexpr const char* generalize_section_name = "GENERALIZE";
constexpr const char* menu_caption = "&Generalize Edges/Lines";
constexpr int prompt_choose_method = 18;

// Shows the reason and sets the abort flag to -1. It does not leave the caller, so Generalize_effe
// writes "return refuse(...)" to end its guarded step.
void refuse(const std::string& text)
{
    message_wait(text, kind::regret);
    shell.abort_flag = -1;
}

// Puts the separating blank in front of non-negative numbers, since the message text around it has
// none: 1200 becomes " 1200", while -5 stays "-5".
std::string generalize_number_blank(std::int64_t n)
{
    return (n >= 0 ? " " : "") + std::to_string(n);
}

// The active map held whole: what the result copies and what it rebuilds.
struct MapCopy {
    bool polygons = false;
    // Areas and ring references are filled for a polygon map only; for a line map both stay empty
    // and write_map's loops over them do nothing.
    std::vector<AreaRecord> areas;
    std::vector<std::int32_t> ring_refs, edge_refs;
    std::vector<NodeRecord> nodes;
    std::vector<EdgeRecord> edges;
    // One entry per edge, in the order of edges. write_map pairs the two by index, so neither may
    // be sorted or filtered alone.
    std::vector<EdgePoints> simplified;
};

// Needs m.polygons set beforehand and the map open for reading. Records are numbered from 1 but
// land in vectors from 0, so record i is found at index i - 1. The vertices stay outside MapCopy
// because they are needed only until the edges are simplified.
void read_map(MapCopy& m, std::vector<VertexRecord>& vertices)
{
    if (m.polygons) {
        const std::int32_t areas = member_record_count(mapfile_number::areas);
        for (std::int32_t i = 1; i <= areas; ++i)
            m.areas.push_back(area_get(i));
        const std::int32_t refs = member_record_count(mapfile_number::ring_refs);
        for (std::int32_t i = 1; i <= refs; ++i)
            m.ring_refs.push_back(ring_ref_get(i));
    }
    const std::int32_t nodes = member_record_count(mapfile_number::nodes);
    for (std::int32_t i = 1; i <= nodes; ++i)
        m.nodes.push_back(node_get(i));
    const std::int32_t refs = member_record_count(mapfile_number::edge_refs);
    for (std::int32_t i = 1; i <= refs; ++i)
        m.edge_refs.push_back(edge_ref_get(i));
    const std::int32_t edges = member_record_count(mapfile_number::edges);
    for (std::int32_t i = 1; i <= edges; ++i)
        m.edges.push_back(edge_get(i));
    // The three header records are read along with the points, which keeps the vertex numbers held
    // in the edges usable as plain positions less one.
    const std::int32_t count = member_record_count(mapfile_number::vertices);
    vertices.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 1; i <= count; ++i)
        vertices.push_back(vertex_get(i));
}

// Writes the map into the set being built: the copied members, the new vertices from
// record 4 on, each edge's range and box, node positions moved with their
// vertices, and the extent.
void write_map(MapCopy& m, float kind)
{
    for (std::size_t i = 0; i < m.areas.size(); ++i)
        area_put(static_cast<std::int32_t>(i + 1), m.areas[i]);
    for (std::size_t i = 0; i < m.ring_refs.size(); ++i)
        ring_ref_put(static_cast<std::int32_t>(i + 1), m.ring_refs[i]);
    for (std::size_t i = 0; i < m.edge_refs.size(); ++i)
        edge_ref_put(static_cast<std::int32_t>(i + 1), m.edge_refs[i]);
    // Lets line nodes follow their end vertex to its new number. Only edge ends are entered, as
    // interior points may be gone after simplifying.
    std::unordered_map<std::int32_t, std::int32_t> moved; // old end vertex -> new
    // Records 1 to 3 are the header written at the end, so points start at 4. Two edges of 5 and 3
    // points take records 4 to 8 and 9 to 11.
    std::int32_t next = 4;
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    bool started = false;
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
        EdgeRecord& edge = m.edges[e];
        const EdgePoints& p = m.simplified[e];
        const std::int32_t first = next;
        for (std::size_t i = 0; i < p.size(); ++i) {
            vertex_put(next++, {p.x[i], p.y[i]});
            // The first point seeds all four limits; otherwise the initial zeros would stretch the
            // extent to the origin. A map without points keeps an extent of zeros.
            if (!started)
                xmin = xmax = p.x[i], ymin = ymax = p.y[i], started = true;
            xmin = std::min(xmin, p.x[i]), xmax = std::max(xmax, p.x[i]);
            ymin = std::min(ymin, p.y[i]), ymax = std::max(ymax, p.y[i]);
        }
        // Both entries must be made before the edge's own numbers are overwritten below, as those
        // old numbers are the keys. If a key comes up again, emplace keeps the first entry.
        moved.emplace(edge.start_vertex, first);
        moved.emplace(edge.end_vertex, next - 1);
        edge.start_vertex = first;
        edge.end_vertex = next - 1;
        // min_element on an empty range gives an end iterator that must not be dereferenced, so an
        // edge without points keeps the box it was read with.
        if (p.size() > 0) {
            edge.xmin = *std::min_element(p.x.begin(), p.x.end());
            edge.xmax = *std::max_element(p.x.begin(), p.x.end());
            edge.ymin = *std::min_element(p.y.begin(), p.y.end());
            edge.ymax = *std::max_element(p.y.begin(), p.y.end());
        }
        edge_put(static_cast<std::int32_t>(e + 1), edge);
    }
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        NodeRecord node = m.nodes[i];
        // The nodes of a polygon map are written back unchanged. In a line map, a position that
        // matches no edge end also keeps its value.
        if (!m.polygons) {
            // A line map's node names the vertex where it lies.
            if (const auto found = moved.find(node.position); found != moved.end())
                node.position = found->second;
            if (const auto found = moved.find(node.position_copy); found != moved.end())
                node.position_copy = found->second;
        }
        node_put(static_cast<std::int32_t>(i + 1), node);
    }
    // The header comes last because the extent is known only after every point has been written.
    // Records 1 and 2 hold the lower and upper corners; record 3 holds the version in x and the
    // map kind in y, where Generalize_effe reads it.
    vertex_put(1, {xmin, ymin});
    vertex_put(2, {xmax, ymax});
    vertex_put(3, {text2single(shell.version_text), kind});
    mapfiles.work_extent = {xmin, ymin, xmax, ymax};
}

} // namespace
} // namespace generalize_detail

// Logs the settings first, then works inside guarded: check the settings, read the map, simplify,
// store. Refusals and aborts return from the lambda only, so the closing steps after it still run;
// just the check for an active map leaves the function before them.
void Generalize_effe()
{
    LogSection section = generalize_dump();
    if (!active_files_required({ActiveFile::map}))
        return;
    const std::string result = trim_blanks(shell.result_file_path);
    // Handed to guarded and also called directly when the run is aborted after the "Storing
    // results" message has gone up.
    const auto clean_up = [&] { message_remove(); };
    guarded(
        "Generalize_effe",
        [&] {
            trace_at(200);
            const GeneralizeMethod method = generalize_method(tables.option_text);
            const float tolerance = geometry.maximum_distance;
            const std::string extension = result_extension(result);
            if (method == GeneralizeMethod::unknown)
                return generalize_detail::refuse("Unknown generalization method: " + trim_blanks(tables.option_text));
            // Written as a negated comparison so that a NaN tolerance is refused along with zero
            // and negative ones. Skeletonizing is exempt from the check.
            if (method != GeneralizeMethod::skeletonize && !(tolerance > 0))
                return generalize_detail::refuse("Can't generalize with a tolerance of " +
                                                 general_text(tolerance, 7, '.') +
                                                 ": the tolerance must be greater than 0");
            // The extension was lower-cased by result_extension, so a result named "X.BNA" passes
            // as well.
            if (extension != ".bna" && extension != ".006")
                return generalize_detail::refuse(
                    "Generalization results are stored as a BNA file (*.bna) or a Quorvan file (*.006), "
                    "not as " +
                    path_filename(result));
            if (active_file_refused(result))
                return;
            shell.error_detail_text = trim_blanks(mapfiles.map_file_path);
            mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
            if (shell.abort_flag != 0)
                return;
            // The kind decides which members read_map loads, so it has to be read before them. It
            // is also kept as the original float, to be written unchanged into the new header.
            const float kind = vertex_get(3).y;
            generalize_detail::MapCopy m;
            m.polygons = static_cast<std::int16_t>(kind) == map_kind_code::area;
            // This can't be checked with the other settings above, because the kind of map is
            // known only once the map is open.
            if (m.polygons && extension == ".bna")
                return generalize_detail::refuse(
                    "Generalization results of a polygon map are stored as a Quorvan file (*.006)");
            std::vector<VertexRecord> vertices;
            generalize_detail::read_map(m, vertices);
            trace_at(400);
            message_init("Processing " + path_filename(trim_blanks(mapfiles.map_file_path)) + "...");
            const bool extremes = switch_present(Switch::DEV);
            std::int64_t read = 0, kept = 0;
            std::int32_t edges = static_cast<std::int32_t>(m.edges.size());
            m.simplified.reserve(m.edges.size());
            for (std::int32_t e = 1; e <= edges; ++e) {
                trace_at(410);
                const EdgeRecord& edge = m.edges[static_cast<std::size_t>(e - 1)];
                // Protects the indexing below: every v from start to end must lie within 1 to the
                // vertex count. Equal start and end are accepted and give a single point. A
                // violation throws, which abandons the run before anything is stored.
                if (edge.start_vertex < 1 || edge.end_vertex > static_cast<std::int32_t>(vertices.size()) ||
                    edge.end_vertex < edge.start_vertex)
                    throw RunError(62, "edge " + std::to_string(e) + " names vertices that do not exist");
                EdgePoints p;
                // The range includes both ends, so an edge from 10 to 14 yields five points, taken
                // from indexes 9 to 13.
                for (std::int32_t v = edge.start_vertex; v <= edge.end_vertex; ++v) {
                    p.x.push_back(vertices[static_cast<std::size_t>(v - 1)].x);
                    p.y.push_back(vertices[static_cast<std::size_t>(v - 1)].y);
                }
                read += static_cast<std::int64_t>(p.size());
                // Exactly one result is appended per edge, even if it has no fewer points than
                // before, which keeps simplified aligned with edges.
                m.simplified.push_back(generalize_edge(p, method, tolerance, extremes));
                kept += static_cast<std::int64_t>(m.simplified.back().size());
                // A copy is passed so that the loop counter can't be changed through the call.
                std::int32_t done = e;
                progress_count(done, edges);
            }
            // Tested after all edges are done and before any output, so an abort here leaves the
            // result path untouched.
            if (shell.abort_flag != 0)
                return;
            trace_at(500);
            message_remove();
            const std::string reduction = "Number of coordinate pairs reduced from" +
                                          generalize_detail::generalize_number_blank(read) + " to" +
                                          generalize_detail::generalize_number_blank(kept);
            if (!m.polygons && extension == ".bna") {
                std::string text;
                for (std::size_t e = 0; e < m.edges.size(); ++e) {
                    const EdgePoints& p = m.simplified[e];
                    // The negative point count marks the entry as a line in BNA, so a line of 12
                    // points gets -12 in its header, followed by 12 coordinate rows.
                    text += bnaio::header_text(trim_blanks(m.edges[e].label), -static_cast<std::int32_t>(p.size()));
                    text += "\r\n";
                    for (std::size_t i = 0; i < p.size(); ++i)
                        text += bnaio::xy_text(p.x[i], p.y[i]) + "\r\n";
                }
                mapfile_close();
                // The text is complete in memory before the result is replaced, and the source map
                // is already closed. This branch then returns, so no map set is built.
                file_replace(result, text);
                message_wait(reduction + crlf + "Results stored as:" + crlf + "   " + result, kind::ok);
                return;
            }
            message_wait(reduction, kind::ok);
            trace_at(621);
            message_init("Storing results");
            // The old set stays until the new one is complete.
            mapfile_close();
            // The puts in write_map go into this build, so it must exist before that call.
            // Everything they need is already in m, as the source set is closed.
            MapSetBuild build(map_set_name(result), m.polygons);
            generalize_detail::write_map(m, kind);
            std::int32_t count = static_cast<std::int32_t>(m.areas.size());
            // Each branch sets its part of the shared bna state before calling the routine that
            // completes the set: a two-entry list for a polygon map, an emptied list for a line
            // map. The files are addressed by the build's stem, not by the final result name.
            if (m.polygons) {
                bna.loc_array_i = {"", "[None]"};
                bna2pol_sizes(count);
            } else {
                bna.loc_array_c.clear();
                std::string input = build.stem();
                std::string output = build.stem() + ".006";
                bnafile_convert7(input, output);
            }
            // Must stay ahead of commit, so that an aborted run returns without putting the new
            // set in place.
            if (shell.abort_flag != 0)
                return clean_up();
            build.commit();
            trace_at(900);
            message_remove();
            message_wait("Generalization completed successfully; results stored in " + result, kind::ok);
        },
        clean_up);
    // Reached after success, refusal and abort alike. The trimmed path is put back into shared
    // state, and the map is closed here for those returns that left it open, such as the refusal
    // of a polygon map as BNA.
    shell.result_file_path = result;
    mapfile_close();
    section.close();
    statusbar_change(prompt::idle);
}

// Returns the section still open, so that what the run logs falls inside it; Generalize_effe
// closes it at the end. The keys match those generalize_load reads, there with "# " in front, so a
// change to one needs the same change in the other.
LogSection generalize_dump()
{
    LogSection section(generalize_detail::generalize_section_name);
    if (log_writing()) {
        const std::string result = trim_blanks(shell.result_file_path);
        log_key("GENERALIZE METHOD:");
        log_text_value(trim_blanks(tables.option_text));
        log_key("GENERALIZE TOLERANCE:");
        // Uses the user's decimal separator, unlike the refusal message in Generalize_effe, which
        // has a fixed point.
        log_line(project.log_indent + 2, general_text(geometry.maximum_distance, 7, shell.decimal_separator));
        log_key("OUTPUT FOLDER:");
        log_text_value(path_directory(result));
        log_key("OUTPUT FILE:");
        log_text_value(path_filename(result));
    }
    return section;
}

// Method and tolerance go straight into shared state as their keys are met. Folder and file name
// are held back until the section has been read, since they form one path and may come in either
// order.
void generalize_load()
{
    TraceFrame frame("generalize_load");
    std::string folder;
    std::optional<std::string> name;
    // The callback returns true for a key it has taken and false for one it doesn't know. A
    // tolerance that yields no value leaves the current one standing.
    const bool read = section_read(generalize_detail::generalize_section_name, [&](const std::string& key) {
        if (key == "# GENERALIZE METHOD:")
            tables.option_text = batch_value();
        else if (key == "# GENERALIZE TOLERANCE:")
            geometry.maximum_distance = batch_single(key).value_or(geometry.maximum_distance);
        else if (key == "# OUTPUT FOLDER:")
            folder = batch_value();
        else if (key == "# OUTPUT FILE:")
            name = batch_value();
        else if (key == "# generalize FIELD:")
            flowstats.attribute_field = batch_value().substr(0, 25); // read, never used here
        else
            return false;
        return true;
    });
    if (!read)
        return;
    menubutton_dump(generalize_detail::menu_caption);
    // A folder of "." is passed on as no folder. The name is optional so that a missing key can be
    // told from an empty value, and an empty path leaves the earlier result path in force.
    if (const std::string path = batch_output_path("# OUTPUT FILE:", name, folder == "." ? std::string() : folder);
        !path.empty())
        shell.result_file_path = path;
}

// Logs the menu choice even when no map is active; in that case a message is shown and the form
// does not open.
void MainCreaGene_Go()
{
    TraceFrame frame("QUORGO:MainCreaGene_Go");
    menubutton_dump(generalize_detail::menu_caption);
    if (trim_blanks(mapfiles.map_file_path).empty()) {
        message_wait("In order to 'Generalize Edges/Lines' you must have an active mapfile set in your project!",
                     kind::at);
        return;
    }
    Generalize_set();
}

// Clears the abort flag before the form opens: a -1 left by an earlier refusal would otherwise end
// Generalize_effe right after it opens the map. The run itself is handed to form_then_save as the
// follow-up to the form.
void Generalize_set()
{
    TraceFrame frame("Generalize_set");
    shell.abort_flag = 0;
    statusbar_change(generalize_detail::prompt_choose_method);
    QuorGeneralForm form;
    quorgeneral_init(form);
    form_then_save(form, &Generalize_effe);
}

namespace generalize_detail {
namespace {
// Initialising these two constants at program start is what connects the batch section and the
// menu command to their handlers; the values themselves are not read here. The section name is
// constexpr and so is ready at that point.
const bool generalize_row = connect_section(generalize_section_name, &generalize_load, &Generalize_effe);
const bool generalize_menu = connect_menu_command("MainCreaGene", [](int) { MainCreaGene_Go(); });
} // namespace
} // namespace generalize_detail

} // namespace qv
