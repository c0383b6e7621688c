// The Dissolve commands: front ends, field grouping, the two dissolves on
// the active map, the executor and its section.
#include "dissolve/dissolve.h"

#include "bna/bnaconvert.h"
#include "bna/errfiles.h"
#include "convert/foreign.h"
#include "dissolve/merge.h"
#include "dissolve/state.h"
#include "distance/disttable.h"
#include "distance/state.h"
#include "flowstats/quordiss.h"
#include "flowstats/state.h"
#include "geometry/polygonrows.h"
#include "geometry/quorgeneral.h"
#include "mapfiles/activefiles.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "network/loadnet.h"
#include "network/state.h"
#include "platform/dbase.h"
#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/numberread.h"
#include "platform/run_error.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qv {

namespace dissolve_detail {
namespace {

// Joins areas that share a field value, or lines that meet at pseudo nodes, and stores the outcome
// as a BNA or Quorvan file. The menu functions check the active map and open the field dialog,
// while dissolve_load fills the same settings from a batch section; both lead to dissolve_effe.
// That checks the request, runs one of the two algorithms, which writes a work file in BNA form,
// and then copies or converts the work file to the result path. The steps report failure through
// shell.abort_flag, so callers test it after each one. The work file's path stays in shared state
// until it is removed.
constexpr const char* section_name = "DISSOLVE";
constexpr const char* boundaries_caption = "&Boundaries";
constexpr const char* pseudo_caption = "&Pseudo Nodes";
constexpr int prompt_choose_field = 18;
// Width to which line texts are cut and then padded, so that texts of different length compare as
// fields of one width.
constexpr std::size_t line_text_width = 32;

std::string command_text()
{
    return to_lower(trim_blanks(shell.current_command));
}

bool boundaries_command()
{
    // The caption passes through caption2command as well, so that the test does not depend on how
    // a caption differs from its command.
    return command_text() == caption2command(std::string_view(boundaries_caption));
}

bool pseudo_command()
{
    return command_text() == caption2command(std::string_view(pseudo_caption));
}

// The BNA the algorithms write and the executor stores: a work file of this
// process in the workspace folder, so that no user's file and no other
// run's is written or removed, and a kill leaves one that the end-of-run
// sweep of any later run takes.
const std::string& work_bna_path()
{
    // The name is made on first use and kept, so the algorithm that writes the file and the
    // executor that reads it get the same path. The result refers to the shared string, which
    // remove() empties: a caller that needs the path beyond that must copy it.
    if (dissolve.work_file.empty())
        dissolve.work_file = work_file_beside(path_expand("dissolve.bna"), ".tyd", Links::kept);
    return dissolve.work_file;
}

// The work file and the error files a conversion of it wrote go however
// the command ends, also when a failure of the conversion inside it ends an
// unattended run.
class WorkFileRemoval {
public:
    WorkFileRemoval() = default;
    ~WorkFileRemoval() { remove(); }
    WorkFileRemoval(const WorkFileRemoval&) = delete;
    WorkFileRemoval& operator=(const WorkFileRemoval&) = delete;
    // May be called repeatedly: the first call clears the path and later ones return at once. The
    // executor uses that to remove the files early, while the destructor covers the other ways
    // out. Failures to delete are ignored, since the error files often do not exist.
    static void remove()
    {
        if (dissolve.work_file.empty())
            return;
        std::error_code ignored;
        for (const std::string& path : {dissolve.work_file, conv_error_report_path(dissolve.work_file),
                                        conv_error_display_path(dissolve.work_file)})
            std::filesystem::remove(path, ignored);
        dissolve.work_file.clear();
    }
};

std::string number_blank(std::int64_t n)
{
    // Gives non-negative numbers a leading blank in place of a sign, 5 as " 5" and -5 as "-5".
    // Messages are therefore put together without a blank before the number: "from" + " 120".
    return (n >= 0 ? " " : "") + std::to_string(n);
}

// A ring's entries of .004, first to last, that take part in a dissolve.
struct RingEntries {
    std::int32_t ring = 0, first = 0, last = 0;
};

// Where a ring's walk breaks: two entries of .004 of which the first does
// not end where the second begins (the last and the first close the ring).
// Either may be the damaged one; both are named with what they say, rather
// than the overlap of polygons that the dissolve makes of them. Empty when
// every ring closes.
std::string ring_break(const MapGeometry& geo, const AreaTopology& t, std::vector<RingEntries> rings)
{
    // The coordinates where an entry's walk starts or ends. The sign of the entry is its
    // direction: +7 ends at the last vertex of edge 7, -7 ends at its first. Coordinates are
    // compared and not vertex numbers, so two vertices at one place count as joined.
    const auto point = [&](std::int32_t entry, bool at_end) {
        const auto [first, last] = t.edges[static_cast<std::size_t>(std::abs(entry))];
        const auto v = static_cast<std::size_t>((entry > 0) == at_end ? last : first);
        return std::pair{t.x[v], t.y[v]};
    };
    const std::string map = path_filename(trim_blanks(mapfiles.map_file_path));
    const auto member = [&](const char* extension) { return to_upper(extension_change(map, extension)); };
    const auto said = [&](std::int32_t k) {
        const std::int32_t entry = geo.edge_ref(k);
        return "entry " + std::to_string(k) + ", " + std::to_string(entry) + ", walks edge " +
               std::to_string(std::abs(entry)) +
               (entry < 0 ? " from its last vertex to its first" : " from its first vertex to its last");
    };
    // The rings come in the order of the polygon rows; sorting makes the report name the lowest
    // broken ring. The vector is a copy, so the caller's order stays.
    std::sort(rings.begin(), rings.end(), [](const RingEntries& a, const RingEntries& b) { return a.ring < b.ring; });
    for (const RingEntries& r : rings) {
        for (std::int32_t k = r.first; k <= r.last; ++k) {
            // The first entry is checked against the last, which closes the ring. For entries 10
            // to 12 the pairs are 12-10, 10-11 and 11-12; a ring of one entry has to end where it
            // starts.
            const std::int32_t before = k == r.first ? r.last : k - 1;
            if (point(geo.edge_ref(k), false) == point(geo.edge_ref(before), true))
                continue;
            return "ring " + std::to_string(r.ring) + " of " + member("003") + " breaks between its edge entries " +
                   std::to_string(before) + " and " + std::to_string(k) + " of " + member("004") + ": " + said(before) +
                   ", and " + said(k) +
                   ", but the first does not end where the second begins (the "
                   "edges are records of " +
                   member("005") + ")";
        }
    }
    return {};
}

// The field of `table` named `field` ignoring case, or -1.
int field_index(const dbase::Recordset& table, const std::string& field)
{
    const auto& fields = table.fields();
    // Returns the position for use with Recordset::value; of two names that differ in case alone,
    // the earlier wins.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (to_upper(fields[i].name) == to_upper(trim_blanks(field)))
            return static_cast<int>(i);
    return -1;
}

void field_missing(const std::string& table, const std::string& field)
{
    message_remove();
    if (project.batch_file_number > 0) {
        // A replayed run stops at the key, with the field as the log spells it.
        project.batch_section_name = section_name;
        batch_value_invalid("# DISSOLVE FIELD:", trim_blanks(field), "the table " + table + " holds no such field");
        project.batch_section_name.clear();
        statusbar_change(prompt::idle);
        return;
    }
    message_wait("Field " + to_upper(trim_blanks(field)) + " not found in " + table, kind::ok);
    // Tells the callers to stop: they return from here without a result of their own to check.
    shell.abort_flag = -1;
    statusbar_change(prompt::idle);
}

void front_end(const char* caption, std::int16_t kind, const char* refusal)
{
    menubutton_dump(caption);
    // The parameter `kind` does not get in the way of kind::at, since a name before :: is looked
    // up among namespaces and types and not among variables.
    if (trim_blanks(mapfiles.map_file_path).empty() || mapfiles.map_kind != kind) {
        message_wait(refusal, kind::at);
        return;
    }
    Dissolve_set();
}

} // namespace
} // namespace dissolve_detail

std::string dissolve_table_path(bool polygons)
{
    // With `polygons` the name is that of the area table, without it that of the line table. Both
    // algorithms pass their own kind and so never meet the other's table.
    return data_table_path(attribute_table_name(path_expand(trim_blanks(mapfiles.map_file_path)), polygons));
}

std::string result_extension(const std::string& path)
{
    // The folder is dropped first, so a dot in a folder name is not taken for an extension.
    // "a.b.BNA" gives ".bna", and a name without a dot gives an empty string.
    const std::string name = path_filename(trim_blanks(path));
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : to_lower(name.substr(dot));
}

std::string dissolve_selection_note(std::int32_t selected, std::int32_t areas)
{
    // Nothing is said when all areas take part. Otherwise 1 of 12 gives "Only the 1 selected area
    // of 12 is dissolved.", and 3 of 12 gives the plural.
    if (selected >= areas)
        return {};
    return "Only the " + std::to_string(selected) + " selected area" + (selected == 1 ? "" : "s") + " of " +
           std::to_string(areas) + " " + (selected == 1 ? "is" : "are") + " dissolved.";
}

std::string dissolve_selection_note()
{
    std::int32_t areas = 0, selected = 0;
    // Counts the polygon rows and skips rows of other codes. The walk leaves the shared rc_table
    // at its end, so a caller cannot count on its earlier position.
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        if (rc_table.row().RCcode != rc_code::polygon)
            continue;
        ++areas;
        selected += rc_table.row().selectcode ? 1 : 0;
    }
    return dissolve_selection_note(selected, areas);
}

// Numbers the distinct values of the field in the order they first appear, and gives each record
// the number of its value. Group 0 marks a record that takes no part, being null or not selected.
// With all selected, the values A, B, null, A give groups 1, 2, 0, 1 and a count of 2. Records and
// values count from 1, so entry 0 of both vectors is a placeholder.
void load_dissolve_field(const std::string& table, const std::string& field, std::vector<std::int32_t>& groups,
                         std::vector<std::string>& values, std::int32_t& count)
{
    TraceFrame frame("load_dissolve_field");
    message_init("Loading field " + to_upper(trim_blanks(field)) + " from " + table + "...");
    dbase::Recordset r = data_table_open(table);
    const int column = dissolve_detail::field_index(r, field);
    if (column < 0)
        return dissolve_detail::field_missing(table, field);
    // The selection of each area, from its polygon row.
    std::vector<char> selected(1, 0);
    // Polygon rows and table records are paired by position: the entry pushed for the first
    // polygon belongs to record 1, hence the dummy at 0. A record beyond the last polygon row
    // counts as not selected.
    const std::int32_t records = r.record_count();
    polygon_rows(records, [&](std::int32_t) { selected.push_back(rc_table.row().selectcode ? 1 : 0); });
    groups.assign(static_cast<std::size_t>(records) + 1, 0);
    values.assign(1, std::string());
    count = 0;
    std::int32_t j = 0;
    for (r.move_first(); !r.eof(); r.move_next()) {
        ++j;
        const dbase::Value v = r.value(column);
        const bool chosen = static_cast<std::size_t>(j) < selected.size() && selected[static_cast<std::size_t>(j)];
        if (dbase::is_null(v) || !chosen) {
            groups[static_cast<std::size_t>(j)] = 0;
        } else {
            const std::string text = value_text(v);
            // A linear search over the values found so far, so the time grows with records times
            // groups; k ending at count + 1 means a new value.
            std::int32_t k = 1;
            while (k <= count && values[static_cast<std::size_t>(k)] != text)
                ++k;
            if (k > count) {
                ++count;
                values.push_back(text);
            }
            groups[static_cast<std::size_t>(j)] = k;
        }
        std::int32_t total = records;
        progress_count(j, total);
        // An abort leaves the groups partly filled, so the caller has to test the flag before
        // using them.
        if (shell.abort_flag != 0)
            return;
    }
    message_remove();
    std::int32_t taking_part = 0;
    // Counts selected areas, including those whose field is null, because the note speaks of the
    // selection and not of the groups.
    for (std::size_t k = 1; k < selected.size() && k <= static_cast<std::size_t>(records); ++k)
        taking_part += selected[k];
    dissolve.selection_note = dissolve_selection_note(taking_part, records);
    std::string text = "Number of map objects will be reduced from" + dissolve_detail::number_blank(records) + " to" +
                       dissolve_detail::number_blank(count);
    if (!dissolve.selection_note.empty())
        text += crlf + std::string(crlf) + dissolve.selection_note;
    message_wait(text, kind::ok);
}

void Dissolveboundaries_effe()
{
    TraceFrame frame("Dissolveboundaries_effe");
    shell.abort_flag = 0;
    // Cleared first because the executor adds the note to its closing message; one from an earlier
    // run must not show up there.
    dissolve.selection_note.clear();
    trace_at(600);
    std::vector<std::int32_t> groups;
    std::vector<std::string> values;
    std::int32_t count = 0;
    load_dissolve_field(dissolve_table_path(true), flowstats.attribute_field, groups, values, count);
    if (shell.abort_flag != 0)
        return;
    trace_at(700);
    ActiveAreaMap map;
    if (!active_area_map_open(map, "Mapfile does not contain polygons"))
        return;
    trace_at(800);
    message_init("Checking edge occurences");
    AreaTopology t;
    const std::int32_t vertices = member_record_count(mapfile_number::vertices);
    const std::int32_t edges = member_record_count(mapfile_number::edges);
    // Vertices, edges and areas are stored under their own file numbers, with entry 0 unused, so
    // the references in the map file index the vectors directly.
    t.x.assign(static_cast<std::size_t>(vertices) + 1, 0);
    t.y.assign(static_cast<std::size_t>(vertices) + 1, 0);
    for (std::int32_t v = 1; v <= vertices; ++v) {
        const VertexRecord p = map.geo.vertex(v);
        t.x[static_cast<std::size_t>(v)] = p.x, t.y[static_cast<std::size_t>(v)] = p.y;
    }
    t.edges.assign(static_cast<std::size_t>(edges) + 1, {0, 0});
    for (std::int32_t e = 1; e <= edges; ++e)
        t.edges[static_cast<std::size_t>(e)] = map.geo.edge(e);
    t.areas.assign(1, {});
    std::vector<char> taking_part(1, 0);
    std::vector<dissolve_detail::RingEntries> rings;
    polygon_rows(map.areas, [&](std::int32_t m) {
        const AreaRecord area = area_get(m);
        std::vector<std::int32_t> entries;
        for (std::int32_t r = area.first_ring; r <= area.last_ring; ++r) {
            const std::int32_t ring = map.geo.ring_ref(r);
            // The sign of a ring reference is dropped to find the ring, while edge references keep
            // theirs, since it gives the direction in which the edge is walked.
            const auto [first, last] = map.geo.ring(std::abs(ring));
            for (std::int32_t k = first; k <= last; ++k)
                entries.push_back(map.geo.edge_ref(k));
            // Kept for ring_break alone, which can then name the damaged ring; the dissolve itself
            // gets the flat list of edges.
            rings.push_back({std::abs(ring), first, last});
        }
        t.areas.push_back(std::move(entries));
        taking_part.push_back(rc_table.row().selectcode ? 1 : 0);
    });
    // The table may hold fewer or more records than the map has areas. Missing ones get group 0
    // and surplus ones are cut off, so groups, areas and taking_part can be indexed alike.
    groups.resize(t.areas.size(), 0);
    message_remove();
    trace_at(1000);
    std::string shown = to_upper(path_filename(trim_blanks(mapfiles.map_file_path)));
    if (!shown.empty())
        shown.back() = 'X';
    // The last letter of the shown name has become X: MAP.006 appears as MAP.00X, which stands for
    // the whole set of files.
    message_init("Dissolving " + shown + " ...");
    const BoundaryResult result = dissolve_boundaries(t, taking_part, groups, values);
    message_remove();
    if (!result.broken_at.empty()) {
        // A break in a ring is looked for first, as it names the exact entries. The general
        // message about duplicates and overlaps remains for maps whose rings all close.
        if (const std::string broken = dissolve_detail::ring_break(map.geo, t, rings); !broken.empty()) {
            message_wait("Map file " + to_upper(path_filename(trim_blanks(mapfiles.map_file_path))) +
                             " is damaged: " + broken,
                         kind::regret);
            shell.abort_flag = -1;
            return;
        }
        message_wait(std::string("Processing interrupted due to topological errors in map file ") +
                         trim_blanks(mapfiles.map_file_path) + crlf +
                         "Most likely a polygon duplication or boundary overlap" + crlf +
                         "Check near coordinate location " + result.broken_at,
                     kind::regret);
        shell.abort_flag = -1;
        return;
    }
    trace_at(1200);
    shell.output_file_path = dissolve_detail::work_bna_path();
    try {
        file_replace(shell.output_file_path, bna_text(result.records));
    } catch (const RunError& e) {
        // The boundaries are a work file of the program's own: a full disk
        // is the output's.
        if (e.number() != err::disk_full || trim_blanks(shell.result_file_path).empty())
            throw;
        throw RunError(err::disk_full, error_description(err::disk_full) + ": " + trim_blanks(shell.result_file_path));
    }
    dissolve.dissolve_summary = "Number of areas reduced from" +
                                dissolve_detail::number_blank(static_cast<std::int64_t>(t.areas.size()) - 1) + " to" +
                                dissolve_detail::number_blank(static_cast<std::int64_t>(result.records.size()));
}

void Dissolvepseudonodes_effe()
{
    TraceFrame frame("Dissolvepseudonodes_effe");
    shell.abort_flag = 0;
    // The network's own access field is no part of a dissolve.
    const std::string access = distance.network_access_field;
    // The field is taken out just for this load and put back right after it, before the result is
    // tested, so that a refused load restores it too.
    distance.network_access_field.clear();
    const bool loaded = network_load(dissolve_table_path(false), NetworkLoad{true, false});
    distance.network_access_field = access;
    if (!loaded)
        return;
    const NetworkState& n = network;
    const auto lines = static_cast<std::size_t>(n.network_edge_count);
    trace_at(400);
    const std::string field = trim_blanks(flowstats.attribute_field);
    message_init("Matching dissolve attribute data: " + field + "...");
    const std::string table_path = dissolve_table_path(false);
    dbase::Recordset table = data_table_open(table_path);
    const int column = dissolve_detail::field_index(table, field);
    if (column < 0)
        return dissolve_detail::field_missing(table_path, field);
    std::vector<std::string> texts(lines + 1);
    std::vector<std::int32_t> ids(lines + 1, 0);
    for (std::size_t l = 1; l <= lines; ++l)
        texts[l] = " " + std::to_string(l);
    trace_at(700);
    const std::int32_t records = table.record_count();
    std::int32_t done = 0, unmatched = 0;
    for (table.move_first(); !table.eof(); table.move_next()) {
        ++done;
        progress_count(done, records);
        if (shell.abort_flag != 0)
            return;
        const dbase::Value first = table.value(0);
        const double number = dbase::is_null(first) ? 0 : std::round(number_read(value_text(first)).value_or(0));
        if (!(number >= 1 && number <= static_cast<double>(lines))) { // a nan too
            ++unmatched;
            continue;
        }
        const auto l = static_cast<std::size_t>(number);
        // A text that is no longer the line's own number means that an earlier record has taken
        // the line, so this one is redundant and the first keeps its value.
        if (trim_blanks(texts[l]) != std::to_string(l)) {
            ++unmatched;
            continue;
        }
        ids[l] = 0;
        const dbase::Value v = table.value(column);
        if (dbase::is_null(v)) {
            // A null value takes the line as matched, with the text "0" and the id 0, whereas a
            // real value leaves the line's number as its id.
            texts[l] = "0";
        } else {
            texts[l] = value_text(v).substr(0, dissolve_detail::line_text_width);
            ids[l] = static_cast<std::int32_t>(number);
        }
    }
    message_remove();
    trace_at(800);
    const std::int32_t matches = records - unmatched;
    // With 100 lines and 98 records of which one is unmatched, there are 97 matches and 3 lines
    // without a record. A sum above zero ends the command after the message, since lines without a
    // value of their own cannot be grouped.
    const std::int64_t without = static_cast<std::int64_t>(lines) - matches;
    if (unmatched + without > 0) {
        message_wait("Results from matching attribute data to line records by name:" + std::string(crlf) + "- " +
                         dissolve_detail::number_blank(matches) + " matches." + crlf + "- " +
                         dissolve_detail::number_blank(without) + " lines don't have an attribute record." + crlf +
                         "- " + dissolve_detail::number_blank(unmatched) +
                         " records don't match any line or are redundant.",
                     kind::ok);
        shell.abort_flag = -1;
        return;
    }
    // Texts are compared over their whole fixed width.
    for (std::string& text : texts)
        text.resize(dissolve_detail::line_text_width, ' ');
    trace_at(1000);
    message_init("Identifying pseudo nodes...");
    // The topology is a copy of the loaded network, so the joining works apart from the shared
    // network state.
    LineTopology t;
    t.x = n.vertex_x, t.y = n.vertex_y;
    t.first_vertex = n.edge_first_vertex, t.last_vertex = n.edge_last_vertex;
    t.start_node = n.edge_start_node, t.end_node = n.edge_end_node;
    t.node_first = n.node_first_pointer, t.node_last = n.node_last_pointer;
    t.edge_pointers = n.edge_pointers;
    const std::vector<BnaRecord> joined = dissolve_pseudo_nodes(t, texts, ids);
    message_remove();
    trace_at(1100);
    message_init("Removing pseudo nodes...");
    shell.output_file_path = dissolve_detail::work_bna_path();
    file_replace(shell.output_file_path, bna_text(joined));
    message_remove();
    dissolve.dissolve_summary =
        "Number of pseudo-nodes removed: " +
        std::to_string(static_cast<std::int64_t>(lines) - static_cast<std::int64_t>(joined.size()));
}

void dissolve_effe()
{
    // Logged before any check, so that a refused request stands in the log as well. The section
    // stays open until the end and takes in what the command logs meanwhile.
    LogSection section = dissolve_dump();
    if (!active_files_required({ActiveFile::map}))
        return;
    // A copy, because the conversion works with the shared path too; it is written back at the end
    // whatever happened.
    const std::string result = trim_blanks(shell.result_file_path);
    const dissolve_detail::WorkFileRemoval work_removal;
    // Serves the aborted returns inside the block and is also handed to guarded. It may run before
    // the destructor removes the files again, as removal can be repeated.
    const auto clean_up = [] {
        message_remove();
        dissolve_detail::WorkFileRemoval::remove();
    };
    guarded(
        "dissolve_effe",
        [&] {
            trace_at(200);
            shell.error_detail_text = trim_blanks(mapfiles.map_file_path);
            const bool boundaries = dissolve_detail::boundaries_command();
            if (!boundaries && !dissolve_detail::pseudo_command()) {
                message_wait("Unknown dissolve option: " + dissolve_detail::command_text(), kind::regret);
                shell.abort_flag = -1;
                return;
            }
            // Checked before any work: the extension later decides between a plain copy and a
            // conversion, and no third way exists.
            const std::string extension = result_extension(result);
            if (extension != ".bna" && extension != ".006") {
                message_wait("Dissolve results are stored as a BNA file (*.bna) or a Quorvan file (*.006), not as " +
                                 path_filename(result),
                             kind::regret);
                shell.abort_flag = -1;
                return;
            }
            // Keeps the result from being written over a file that the project has open as active.
            if (active_file_refused(result))
                return;
            trace_at(300);
            mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
            if (shell.abort_flag != 0)
                return;
            // Taken from the map file itself and not from mapfiles.map_kind, which is set from it
            // only for the time of the conversion.
            const auto kind = static_cast<std::int16_t>(vertex_get(3).y);
            trace_at(400);
            // The kind is the version record's object type: the file is named,
            // since a damaged type reads as the other kind.
            const std::string named = ": " + to_upper(path_filename(trim_blanks(mapfiles.map_file_path))) +
                                      " gives the object type " + std::to_string(kind) + " in its version record";
            if (boundaries && kind != map_kind_code::area) {
                message_wait("Mapfile does not contain polygons" + named, kind::regret);
                shell.abort_flag = -1;
                return;
            }
            if (!boundaries && kind != map_kind_code::line) {
                message_wait("Mapfile does not contain lines" + named, kind::regret);
                shell.abort_flag = -1;
                return;
            }
            if (boundaries)
                Dissolveboundaries_effe();
            else
                Dissolvepseudonodes_effe();
            trace_at(1300);
            message_remove();
            // Both algorithms return without a value; the flag is how a refusal, a damaged map or
            // a cancelled run arrives here.
            if (shell.abort_flag != 0)
                return clean_up();
            // A copy and not a reference, since removing the work file empties the string behind
            // it.
            const std::string work = dissolve_detail::work_bna_path();
            if (extension == ".bna") {
                file_replace(result, file_bytes(work));
            } else {
                // The conversion builds the set beside the old one and
                // replaces it only when complete.
                message_init("Converting data to Quorvan File ");
                shell.input_file_path = work;
                shell.result_file_path = result;
                // The conversion takes the object kind from shared state. It is set to the kind of
                // the dissolved map and put back after the call, before the abort test, so a
                // refused conversion restores it too.
                const std::int16_t saved_kind = mapfiles.map_kind;
                mapfiles.map_kind = kind;
                bnaconv.internal_conversion_flag = -1;
                conv_BNA2QV_effe();
                bnaconv.internal_conversion_flag = 0;
                mapfiles.map_kind = saved_kind;
                shell.result_file_path = result;
                if (shell.abort_flag != 0)
                    return clean_up();
            }
            // Removed before the closing message, which waits for the user, so the work file does
            // not lie around in the meantime.
            dissolve_detail::WorkFileRemoval::remove();
            std::string summary = trim_blanks(dissolve.dissolve_summary);
            // Tested for boundaries because the pseudo node run neither sets nor clears the note,
            // and one from an earlier boundary run may still be there.
            if (boundaries && !dissolve.selection_note.empty())
                summary += crlf + dissolve.selection_note;
            message_wait("Dissolve completed successfully!" + std::string(crlf) + crlf + summary + crlf + crlf +
                             "Results stored in " + result,
                         kind::ok);
            message_remove();
        },
        clean_up);
    // Repeated outside the guarded block: an error inside the conversion skips the reset that
    // follows it, and the flag would stay on for the next conversion.
    bnaconv.internal_conversion_flag = 0;
    shell.result_file_path = result;
    section.close();
    statusbar_change(prompt::idle);
}

LogSection dissolve_dump()
{
    LogSection section(dissolve_detail::section_name);
    if (log_writing()) {
        // The path is logged as folder and file name apart, the form in which dissolve_load reads
        // it. The open section is returned, so the caller decides when it closes.
        const std::string result = trim_blanks(shell.result_file_path);
        log_key("DISSOLVE OPTION:");
        log_text_value(trim_blanks(shell.current_command));
        log_key("DISSOLVE FIELD:");
        log_text_value(trim_blanks(flowstats.attribute_field));
        log_key("OUTPUT FOLDER:");
        log_text_value(path_directory(result));
        log_key("OUTPUT FILE:");
        log_text_value(path_filename(result));
    }
    return section;
}

void dissolve_load()
{
    TraceFrame frame("dissolve_load");
    // Boundaries are the default for a section without an option key. The name is optional so that
    // a missing key can be told from an empty value.
    std::string command = caption2command(std::string_view(dissolve_detail::boundaries_caption));
    std::string folder;
    std::optional<std::string> name;
    // Each value no dissolve can take halts the run at its key.
    const auto refuse_at = [](const std::string& key, const std::string& value, const char* why) {
        // Once the run is being aborted, further bad values are not reported, so the first one
        // stands as the reason.
        if (!shell.abort_flag)
            batch_value_invalid(key, value, why);
    };
    const bool read = section_read(dissolve_detail::section_name, [&](const std::string& key) {
        if (key == "# DISSOLVE OPTION:") {
            command = batch_value();
            const std::string given = to_lower(command);
            if (given != caption2command(std::string_view(dissolve_detail::boundaries_caption)) &&
                given != caption2command(std::string_view(dissolve_detail::pseudo_caption)))
                refuse_at(key, command, "a dissolve is of boundaries or pseudo nodes");
        } else if (key == "# DISSOLVE FIELD:") {
            const std::string field = batch_value();
            if (field.empty())
                refuse_at(key, field, "a dissolve groups by a field of a name");
            // A longer name is cut to 25 characters here, before dissolve_load hands it on for the
            // search in the table.
            flowstats.attribute_field = field.substr(0, 25);
        } else if (key == "# OUTPUT FOLDER:") {
            folder = batch_value();
            std::error_code error;
            // An empty folder and "." skip the test, and "." is passed on as empty below. With the
            // error code, is_directory does not throw: a path it cannot examine counts as no
            // folder.
            if (!folder.empty() && folder != "." &&
                !std::filesystem::is_directory(file_lookup_nocase(path_expand(folder)), error))
                refuse_at(key, folder, "there is no such folder");
        } else if (key == "# OUTPUT FILE:") {
            name = batch_value();
            if (name->empty())
                refuse_at(key, *name, "a dissolve writes a file of a name");
        } else {
            return false;
        }
        return true;
    });
    // Settings of a section that was not read or was refused are not carried over to the shell, so
    // its result path stays as it was.
    if (!read || shell.abort_flag)
        return;
    menubutton_dump(command);
    // An empty path means that no usable name came out, and the former result path is left alone.
    if (const std::string path = batch_output_path("# OUTPUT FILE:", name, folder == "." ? std::string() : folder);
        !path.empty())
        shell.result_file_path = path;
}

void CreaDissBoun_Go()
{
    TraceFrame frame("QUORGO:CreaDissBoun_Go");
    dissolve_detail::front_end(
        dissolve_detail::boundaries_caption, map_kind_code::area,
        "In order to 'Dissolve Boundaries' you must have an active mapfile containing polygons set in your "
        "project");
}

void CreaDissPseu_Go()
{
    TraceFrame frame("QUORGO:CreaDissPseu_Go");
    dissolve_detail::front_end(
        dissolve_detail::pseudo_caption, map_kind_code::line,
        "In order to 'Dissolve Pseudo Nodes' you must have an active mapfile containing lines set in your "
        "project");
}

void Dissolve_set()
{
    TraceFrame frame("Dissolve_set");
    // Reset so that a flag left by an earlier command is not taken for a failure of quordiss_init,
    // which is tested below.
    shell.abort_flag = 0;
    statusbar_change(dissolve_detail::prompt_choose_field);
    QuorDissForm form;
    quordiss_init(form);
    // A table that cannot be read has been reported: no dialog over it.
    if (shell.abort_flag != 0)
        return;
    // The dialog shows the note before the choice is made, as the selection limits which areas
    // take part. Line dissolves take no account of it.
    if (dissolve_detail::boundaries_command())
        form.selection_note = dissolve_selection_note();
    // Hands over dissolve_effe to be run for the form, the same function the batch section runs,
    // so both ways share its checks and its log.
    form_then_save(form, &dissolve_effe);
}

namespace dissolve_detail {
namespace {
// Connected while the program starts, before main. The loader and the executor are registered as a
// pair under the section name that dissolve_dump writes.
const bool dissolve_row = connect_section(section_name, &dissolve_load, &dissolve_effe);
const bool boundaries_menu = connect_menu_command("CreaDissBoun", [](int) { CreaDissBoun_Go(); });
const bool pseudo_menu = connect_menu_command("CreaDissPseu", [](int) { CreaDissPseu_Go(); });
} // namespace
} // namespace dissolve_detail

} // namespace qv
