// Spatial footprints and weighed gravity points. The groups are runs of
// equal values of the aggregation field in the order of that field; the
// work tables of earlier versions are kept in memory, and a result file is
// written only once complete.
#include "geometry/footprints.h"
#include "platform/plainfile.h"

#include "platform/filereplace.h"

#include "platform/file_lookup.h"
#include "bna/bna_format.h"
#include "bna/bnaconvert.h"
#include "convert/convert.h"
#include "geometry/hull.h"
#include "geometry/incircle.h"
#include "geometry/pointtools.h"
#include "geometry/polygonrows.h"
#include "geometry/state.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/longop.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "models/models.h"
#include "platform/dbase.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
#include "geometry/quorwfld.h"
#include "shell/errors.h"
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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

namespace qv {

namespace footprints_detail {
namespace {

// These strings name the sections both when a command is logged and when it is read back, and they
// are also the names the loaders are connected under, so a change here alters which batch files
// can be replayed.
constexpr const char* gravity_section = "GRAVITY POINTS";
constexpr const char* circle_section = "MINIMUM BOUNDING CIRCLE";
constexpr const char* hull_section = "CREATE HULL";
constexpr const char* mbr_section = "SAVE MBR";
// Compared with exact letter case, so a field value written "NO ALLOCATION" forms an ordinary
// group.
constexpr const char* no_allocation = "No Allocation";
constexpr const char* count_weight = "[Count]";

// Looks a field's stored bytes up without making a string of them.
struct BytesHash {
    using is_transparent = void;
    // Together with std::equal_to<> this lets find take a string_view directly. A string key
    // converts to the same view, so stored keys and looked-up bytes hash alike.
    std::size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
};

std::string command_of(const char* array, int index)
{
    // The callers put only their own side of the comparison in lower case, so matching relies on
    // this text coming back in lower case too.
    return caption2command(menu_item(array, index).caption);
}

bool is_hull()
{
    // The command text, not a menu index, decides between hull and circle. The answer settles the
    // log section, the least number of points a group needs and the kind of file written.
    return to_lower(shell.current_command).find("hull") != std::string::npos;
}

bool from_map()
{
    // Tells a polygon map apart from an origin or destination table as the source of the points.
    return to_lower(shell.current_command).find("map") != std::string::npos;
}

// One group: a run of equal values, its points and their weights.
struct Group {
    // The text that the whole run shares. It becomes the label of the result, and an empty text
    // marks the locations without value.
    std::string value;
    // Element 0 is a placeholder in all three, so points run from 1 to n() and a new group has n()
    // equal to 0. The vectors must grow together through add, or an index would no longer name one
    // point in all of them.
    std::vector<float> x{0}, y{0}, w{0}; // 1-based
    std::int32_t n() const { return static_cast<std::int32_t>(x.size()) - 1; }
    void add(float px, float py, float pw)
    {
        x.push_back(px);
        y.push_back(py);
        w.push_back(pw);
    }
};

// The runs of the input table ordered by the aggregation field: x and y
// from the second and third fields, the weight from `weight_field` (1 for
// "[Count]" or a blank name). visit(group) for each run; false on abort.
template <class Visit> bool location_groups(const std::string& input, const std::string& weight_field, Visit visit)
{
    // The groups are handed over one at a time and not kept. On an abort some may already have
    // been visited, so a caller must throw away what it gathered when this returns false.
    const std::string field = trim_blanks(geometry.footprint_aggregation_field);
    // The project may hold the name alone.
    const std::string table = data_table_path(input);
    // The ordering is what brings equal values together. The walk below only notices where a value
    // changes and would otherwise open the same group more than once.
    dbase::Recordset rs = dbase::open_select(
        path_directory(table), "SELECT * FROM " + extension_strip(path_filename(table)) + " ORDER BY [" + field + "];");
    const bool counted = weight_field.empty() || weight_field == count_weight;
    const std::int32_t count = rs.record_count();
    // One pass in stored order first reads what the groups take: the point,
    // its weight and which of the values seen its field holds, giving back
    // the table's pages as it goes. Walked in the order of the groups, a
    // large table's every page would be read for each group and all of it
    // held.
    const dbase::Table& stored = rs.table();
    // A negative index means that the table has no such field; the code below tests for it before
    // reading by index.
    const int key = stored.field_index(field);
    // Field positions count from 0, so 1 and 2 are the second and third fields. They are taken by
    // position, whatever their names.
    const int x_field = 1, y_field = 2;
    const int w_field = counted ? -1 : stored.field_index(weight_field);
    if (count > 0 && key < 0)
        (void)rs.value(field); // the missing field's error, as the walk would meet it
    if (count > 0 && !counted && w_field < 0)
        (void)rs.value(weight_field);
    struct Point {
        float x, y, w;
        std::int32_t value; // which of the distinct values of the field
    };
    // Indexed by the record's place in the stored table, not by its place in the ordering, so the
    // ordered walk can find a point through stored_record().
    std::vector<Point> points(static_cast<std::size_t>(count));
    {
        std::unordered_map<std::string, std::int32_t, BytesHash, std::equal_to<>> seen;
        // The length of the key field in the record, so that the comparison covers exactly the
        // bytes of that field.
        const auto width =
            key < 0 ? std::size_t{0} : static_cast<std::size_t>(stored.fields()[static_cast<std::size_t>(key)].length);
        for (std::int32_t r = 0; r < count; ++r) {
            Point& p = points[static_cast<std::size_t>(r)];
            p.w = counted ? 1.0F : value_single(stored, r, w_field);
            p.x = value_single(stored, r, x_field);
            p.y = value_single(stored, r, y_field);
            // The view points into the table's own record. Only the first record with a given
            // value makes a string of it, at the insertion below.
            const std::string_view bytes =
                key < 0 ? std::string_view()
                        : stored.record_bytes(r).substr(static_cast<std::size_t>(stored.field_offset(key)), width);
            // Values are numbered from 0 in the order first met: stored values A, B, A give 0, 1,
            // 0. The size is taken before the insertion, so a new value gets the next free number.
            auto at = seen.find(bytes);
            if (at == seen.end())
                at = seen.emplace(std::string(bytes), static_cast<std::int32_t>(seen.size())).first;
            p.value = at->second;
            // Tells the table every 4096 records how far the pass has come, which is where it can
            // give pages back.
            if (r % 4096 == 0)
                stored.pass_over(r);
        }
    }
    Group group;
    bool open = false;
    std::int32_t i = 0;
    // No value has the number -1, so the first record differs from it.
    std::int32_t last_value = -1;
    std::string value;
    for (rs.move_first(); !rs.eof(); rs.move_next()) {
        // The walk supplies the order and the points array supplies the numbers, so only the key
        // field is still read from the recordset here.
        const Point& p = points[static_cast<std::size_t>(rs.stored_record())];
        // A value's text is made only where the stored bytes change: in an
        // ordered table that is once a group.
        if (key < 0 || !open || p.value != last_value) {
            value = value_text(rs.value(field));
            last_value = p.value;
        }
        // The texts are compared as well as the bytes: values stored differently that give the
        // same text stay in one group. The open flag is needed because a first value that is empty
        // would equal the empty text of the new group.
        if (!open || value != group.value) {
            if (open)
                visit(group);
            group = Group{};
            group.value = value;
            open = true;
        }
        group.add(p.x, p.y, p.w);
        // The abort flag is looked at after each record. On an abort the group being filled is
        // dropped unvisited, since it may be incomplete.
        loader_display::progress(++i, count);
        if (shell.abort_flag != 0)
            return false;
    }
    // The last run has no following change of value to close it, so it is visited here. An empty
    // table never opens a group and visits nothing.
    if (open)
        visit(group);
    return true;
}

// The polygons of the active map grouped by the aggregation field of its
// attribute table: per group the vertices of its outline, without those of
// edges shared by two of its polygons, repeated points left out. Polygons
// outside the selection shape no outline; the vertices of those valued "No
// Allocation" or without value count in the skip lines.
template <class Visit> bool map_groups(Visit visit)
{
    // Works in three passes: read the value of each polygon, collect the edges and count their use
    // per value, then walk the polygons by value and hand over the points of each group. The count
    // must be complete before any group is built, since the second user of an edge may come late.
    ActiveAreaMap map;
    if (!active_area_map_open(map, "In order to create footprints of a Map File you must activate a Map File "
                                   "containing polygons in your project!"))
        return false;
    const std::string field = trim_blanks(geometry.footprint_aggregation_field);
    const std::string attributes = attribute_table_name(trim_blanks(mapfiles.map_file_path), true);
    tables.field_source_file = attributes;
    dbase::Recordset rs = data_table_open(attributes);
    // Indexed by polygon number from 1. The k-th record read belongs to polygon k; a table with
    // fewer records leaves the remaining values empty, and records beyond the number of polygons
    // are ignored.
    std::vector<std::string> values(static_cast<std::size_t>(map.areas) + 1);
    std::int32_t k = 0;
    for (rs.move_first(); !rs.eof() && k < map.areas; rs.move_next())
        values[static_cast<std::size_t>(++k)] = value_text(rs.value(field));
    // A polygon qualifies when it is selected and carries a real value. Only such polygons take
    // part in the count of shared edges.
    std::vector<bool> qualifies(values.size(), false);
    polygon_rows(map.areas, [&](std::int32_t i) {
        const std::string& v = values[static_cast<std::size_t>(i)];
        qualifies[static_cast<std::size_t>(i)] = rc_table.row().selectcode && !v.empty() && v != no_allocation;
    });
    // The edges of each polygon, and how often each edge is used within a
    // group: an edge used twice there lies inside the group's outline.
    struct Ring {
        // The two vectors run in parallel: numbers[e] is the map's number for the edge whose
        // vertices are in edges[e].
        std::vector<std::vector<VertexRecord>> edges;
        std::vector<std::int32_t> numbers;
    };
    std::vector<Ring> rings(values.size());
    // Keyed by value and edge number. If edge 12 lies between two qualifying polygons valued
    // "North", its count is 2 and it is left out; if one of them is "South", each value has a
    // count of 1 and the edge stays in both outlines.
    std::map<std::pair<std::string, std::int32_t>, int> uses;
    message_init("Excluding internal edges");
    for (std::int32_t i = 1; i <= map.areas; ++i) {
        // A copy is passed on, so whatever the progress display does with its argument cannot move
        // the loop counter.
        std::int32_t step = i;
        progress_count(step, map.areas);
        const AreaRecord area = area_get(i);
        Ring& ring = rings[static_cast<std::size_t>(i)];
        for (std::int32_t r = area.first_ring; r <= area.last_ring; ++r) {
            // References may be negative. Only the magnitude is the number to look up, here for
            // rings and below for edges.
            const std::int32_t entry = map.geo.ring_ref(r);
            const auto [first, last] = map.geo.ring(entry < 0 ? -entry : entry);
            for (std::int32_t e = first; e <= last; ++e) {
                const std::int32_t ref = map.geo.edge_ref(e);
                // Dropping the sign makes both polygons along an edge count it under one number.
                // The direction is lost with it, which does not matter because the vertices are
                // used as a set of points and not as a path.
                const std::int32_t edge = ref < 0 ? -ref : ref;
                const auto [start, end] = map.geo.edge(edge);
                std::vector<VertexRecord> points;
                // Both end vertices belong to the edge, so neighbouring edges repeat the vertex
                // they share; the set used further down removes such repeats.
                for (std::int32_t v = start; v <= end; ++v)
                    points.push_back(map.geo.vertex(v));
                ring.edges.push_back(std::move(points));
                ring.numbers.push_back(edge);
                // An edge shared with a polygon outside the selection is counted once and so
                // remains part of the outline.
                if (qualifies[static_cast<std::size_t>(i)])
                    ++uses[{values[static_cast<std::size_t>(i)], edge}];
            }
        }
    }
    message_remove();
    std::vector<std::int32_t> order;
    for (std::int32_t i = 1; i <= map.areas; ++i)
        order.push_back(i);
    // Only polygon numbers are sorted, so values, qualifies and rings can still be indexed by
    // polygon number. Polygons that compare equal stay in the order of the map.
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return to_upper(values[static_cast<std::size_t>(a)]) < to_upper(values[static_cast<std::size_t>(b)]);
    });
    Group group;
    bool open = false;
    // Holds the exact coordinate pairs already added to the open group. It is cleared with each
    // new group, so a vertex on the border of two groups counts in both.
    std::set<std::pair<float, float>> seen;
    for (std::int32_t i : order) {
        const std::string& v = values[static_cast<std::size_t>(i)];
        if (!open || v != group.value) {
            if (open)
                visit(group);
            group = Group{};
            group.value = v;
            seen.clear();
            open = true;
        }
        const Ring& ring = rings[static_cast<std::size_t>(i)];
        const bool q = qualifies[static_cast<std::size_t>(i)];
        // An unselected polygon with a real value adds nothing. Its group has already been opened,
        // so a value whose polygons are all unselected reaches the visitor with no points, and the
        // visitor must accept that.
        if (!q && !v.empty() && v != no_allocation)
            continue;
        for (std::size_t e = 0; e < ring.edges.size(); ++e) {
            // Applies to qualifying polygons only. Those without value or with "No Allocation"
            // were never counted, so all their edges go in and their points feed the skip lines.
            if (q && uses[{v, ring.numbers[e]}] > 1)
                continue;
            for (const VertexRecord& p : ring.edges[e])
                if (seen.insert({p.x, p.y}).second)
                    group.add(p.x, p.y, 1);
        }
        // As with the tables, an abort leaves without handing over the group in progress.
        if (shell.abort_flag != 0)
            return false;
    }
    if (open)
        visit(group);
    return true;
}

std::string single_text(float value)
{
    // The coordinates go into text fields of the result tables, hence the explicit decimal
    // separator.
    return general_text(value, 7, shell.decimal_separator);
}

// The report line of a group that is not processed ("" when none).
std::string skip_line(const Group& g, bool hull)
{
    // An empty group comes from polygons that shaped no outline, so there is nothing to report
    // about it.
    if (g.n() == 0)
        return "";
    if (g.value.empty())
        return "Locations skipped with [Null] value: " + std::to_string(g.n()) + crlf;
    if (g.value == no_allocation)
        return "Locations skipped with value \"No Allocation\": " + std::to_string(g.n()) + crlf;
    // Two points span no area, so they can have a circle but not a hull.
    if (hull && g.n() < 3)
        return "Value " + g.value + " skipped; at least three point locations required" + crlf;
    return "";
}

bool processed(const Group& g, bool hull)
{
    // Must agree with skip_line: a group with points that is turned down here has its line there.
    // A rule added to one needs its counterpart in the other, or places would vanish from the
    // result without a word.
    return !g.value.empty() && g.value != no_allocation && g.n() >= (hull ? 3 : 1);
}

// Sorted as the label index orders a table: ignoring letter case, equal
// labels in the order met.
template <class Row> void label_order(std::vector<Row>& rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return to_upper(a.label) < to_upper(b.label); });
}

std::string output_folder_key(const std::string& value)
{
    // An empty text stands for the current folder. Any other folder gets a closing slash, so "out"
    // becomes "out/".
    return value == "." || value == "./" || value.empty() ? std::string() : path_strip_backslash(value) + "/";
}

// The keys differ between sections, so the caller passes them. The loaders look for the same words
// with "# " in front, and a key changed on one side must be changed on the other.
void log_output(const char* folder_key, const char* name_key)
{
    const std::string result = trim_blanks(shell.result_file_path);
    log_key(folder_key);
    log_text_value(path_directory(result));
    log_key(name_key);
    log_text_value(path_filename(result));
}

} // namespace
} // namespace footprints_detail

std::string creafoot_caption(int index)
{
    return menu_item("CreaFoot", index).caption;
}

// The index is the position in the menu: 0 and 1 are the bounding rectangles, 2 to 4 the circles
// and 5 to 7 the hulls. Within circles and hulls the source goes map, origin, destination.
void CreaFoot_Go(int index)
{
    menubutton_dump(creafoot_caption(index));
    shell.abort_flag = 0;
    const bool polygons = !trim_blanks(mapfiles.map_file_path).empty() && mapfiles.map_kind == map_kind_code::area;
    const bool origins = !trim_blanks(mapfiles.origin_file_path).empty();
    const bool destinations = !trim_blanks(mapfiles.destination_file_path).empty();
    // Items 0, 1, 2 and 5 work on the map, 3 and 6 on the origins, and the remaining 4 and 7 on
    // the destinations.
    const bool map_item = index <= 2 || index == 5;
    const bool present = map_item ? polygons : (index == 3 || index == 6) ? origins : destinations;
    if (!present) {
        const std::string what[] = {"calculate centers of MBRs", "store boundaries of MBRs",
                                    "calculate center and radius of the MBC", "calculate the boundary of the Hull"};
        const std::string needed = map_item                   ? "a Map File containing polygons"
                                   : index == 3 || index == 6 ? "an Origin File"
                                                              : "a Destination File";
        // The texts are fewer than the items: 0 and 1 have their own, 2 to 4 share the third and 5
        // to 7 the fourth. Item 6 without an origin file thus asks for "an Origin File" in order
        // to "calculate the boundary of the Hull".
        message_wait("In order to " +
                         what[index <= 1   ? index
                              : index <= 4 ? 2
                                           : 3] +
                         " you must activate " + needed + " in your project!",
                     kind::at);
        shell.abort_flag = -1;
        return;
    }
    // For items 0 and 1 this is also the option by which CreaMBR_effe chooses between centres and
    // boundaries.
    geometry.geom_option = static_cast<std::int16_t>(index);
    // The rectangles need no aggregation field and go by way of the conversions. The other items
    // leave the input name to quorwfld_effe, which sets it from the command.
    if (index <= 1) {
        shell.input_dataset_name = mapfiles.map_file_path;
        convert_set();
        return;
    }
    quorwfld_set();
}

// Finds the executor by comparing the current command with the menu captions. It is the executor
// connected for the gravity, circle and hull sections, so a replayed section takes the same route
// as a menu choice.
void quorwfld_effe()
{
    const std::string command = to_lower(trim_blanks(shell.current_command));
    struct Route {
        const char* array;
        int index;
        // A pointer to the project's path, so the route reads whatever path is set at the time of
        // the run.
        const std::string* input;
        void (*run)();
    };
    const Route routes[] = {
        {"CreaPIP", 1, &mapfiles.origin_file_path, &gravpoints_effe},
        {"CreaPIP", 2, &mapfiles.destination_file_path, &gravpoints_effe},
        {"CreaFoot", 2, &mapfiles.map_file_path, &CreaMBC_effe},
        {"CreaFoot", 5, &mapfiles.map_file_path, &CreaMBC_effe},
        {"CreaFoot", 3, &mapfiles.origin_file_path, &CreaMBC_effe},
        {"CreaFoot", 6, &mapfiles.origin_file_path, &CreaMBC_effe},
        {"CreaFoot", 4, &mapfiles.destination_file_path, &CreaMBC_effe},
        {"CreaFoot", 7, &mapfiles.destination_file_path, &CreaMBC_effe},
    };
    for (const Route& route : routes) {
        if (command != footprints_detail::command_of(route.array, route.index))
            continue;
        // Has to come before the run, since the executors read the name of their input from the
        // shell.
        shell.input_dataset_name = *route.input;
        route.run();
        return;
    }
    // The hook may be unset. It is tested before the call, and without it the command falls
    // through to the refusal below.
    if (command == footprints_detail::command_of("MainGraphs", 1) && catchment_profile_hook()) {
        catchment_profile_hook()(mapfiles.origin_file_path);
        return;
    }
    // A replayed option that names no such command must not pass as done.
    menu_refuse();
}

// The section is returned still open. The executor holds it during the work and closes it at the
// end.
LogSection gravpoints_dump()
{
    LogSection section(footprints_detail::gravity_section);
    if (log_writing()) {
        log_key("OPTION:");
        log_text_value(trim_blanks(shell.current_command));
        log_key("NAME AGGREGATION FIELD:");
        log_text_value(trim_blanks(geometry.footprint_aggregation_field));
        // Written only when a field is named. The loader clears the name before reading, so a
        // missing key comes back as a plain count.
        if (!trim_blanks(geometry.footprint_weight_field).empty()) {
            log_key("NAME WEIGHT FIELD:");
            log_text_value(trim_blanks(geometry.footprint_weight_field));
        }
        footprints_detail::log_output("FOLDER OUTPUT FILE:", "NAME OUTPUT FILE:");
    }
    return section;
}

void gravpoints_load()
{
    model_parameter_defaults();
    // Cleared first, since the key is optional and a name left by an earlier command would
    // otherwise weigh this one.
    geometry.footprint_weight_field.clear();
    std::string folder;
    // Kept optional so that a missing key can be told apart from one with an empty value.
    std::optional<std::string> name;
    const bool read = section_read(footprints_detail::gravity_section, [&](const std::string& key) {
        if (key == "# OPTION:") {
            std::string option = batch_value();
            // Accepts the shorter wording as well: an option that begins with "gravity " gets
            // "weighed " in front before it is compared with the menu commands. The prefix is 8
            // characters long, the blank included.
            if (to_lower(option.substr(0, 8)) == "gravity ")
                option = "weighed " + option;
            // The command as the menu item's caption gives it.
            for (int index : {1, 2})
                if (to_lower(option) == footprints_detail::command_of("CreaPIP", index))
                    option = creapip_caption(index);
            menubutton_dump(option);
        } else if (key == "# NAME AGGREGATION FIELD:") {
            geometry.footprint_aggregation_field = batch_value();
        } else if (key == "# NAME WEIGHT FIELD:") {
            geometry.footprint_weight_field = batch_value();
        } else if (key == "# FOLDER OUTPUT FILE:") {
            folder = footprints_detail::output_folder_key(batch_value());
        } else if (key == "# NAME OUTPUT FILE:") {
            name = batch_value();
        } else {
            // Tells the reader that this key does not belong to the section.
            return false;
        }
        return true;
    });
    // The path is put together after the whole section is read, so folder and name may come in
    // either order. An empty path leaves the result path as it was.
    if (const std::string path = read ? batch_output_path("# NAME OUTPUT FILE:", name, folder) : std::string();
        !path.empty())
        shell.result_file_path = path;
}

void gravpoints_effe()
{
    LogSection section = gravpoints_dump();
    guarded(
        "gravpoints_effe",
        [&] {
            trace_at(200);
            const std::string input = trim_blanks(shell.input_dataset_name);
            const std::string table = location_file_name(path_expand(trim_blanks(shell.result_file_path)));
            // Asked before any reading, so that a refused target costs no work.
            if (output_refused(table))
                return;
            trace_at(300);
            // Must be cleared before the groups are read: a flag left from earlier would end the
            // walk at its first record.
            shell.abort_flag = 0;
            statusbar_change(prompt::wait);
            loader_display::begin("Reading from " + to_upper(path_filename(input)) + "...");
            const std::string weight = trim_blanks(geometry.footprint_weight_field);
            struct Row {
                std::string label;
                float x, y, w;
            };
            std::vector<Row> rows;
            trace_at(1300);
            const bool done = footprints_detail::location_groups(input, weight, [&](const footprints_detail::Group& g) {
                // The weighed mean of the coordinates. Points at x 10 and 20 with weights 1 and 3
                // give sx = 70 and sw = 4, so x = 17.5. With all weights 1 it is the plain mean
                // and sw is the number of points.
                float sw = 0, sx = 0, sy = 0;
                for (std::int32_t j = 1; j <= g.n(); ++j) {
                    sw += g.w[j];
                    sx += g.x[j] * g.w[j];
                    sy += g.y[j] * g.w[j];
                }
                // A total weight of zero would divide by zero, so such a group gets no row. Groups
                // without value are left out too, but "No Allocation" gets a point here, unlike in
                // the circles and hulls.
                if (!g.value.empty() && sw > 0)
                    rows.push_back({g.value, sx / sw, sy / sw, sw});
            });
            // The table writer does not exist yet at this point, so an abort leaves a previous
            // result file as it was.
            if (!done)
                return;
            trace_at(1500);
            footprints_detail::label_order(rows);
            // The values appended below go in by position and must keep the order of these fields.
            dbase::TableWriter writer(
                table, {dbase::field_for_dao("LABEL", dbase::dao::text, 32),
                        dbase::field_for_dao("XCOORD", dbase::dao::text, 13),
                        dbase::field_for_dao("YCOORD", dbase::dao::text, 13),
                        dbase::field_for_dao(weight.empty() ? "FREQUENCY" : "TOTweight", dbase::dao::single, 0)});
            for (const Row& r : rows)
                writer.append({r.label, footprints_detail::single_text(r.x), footprints_detail::single_text(r.y),
                               static_cast<double>(r.w)});
            writer.commit();
            trace_at(1700);
            loader_display::end();
            message_wait("Calculating weighed gravity points from " + to_upper(path_filename(input)) + crlf +
                             "and storage of results in " + to_upper(path_filename(table)) + " completed successfully!",
                         kind::ok);
        },
        loader_display::end);
    loader_display::end();
    section.close();
    statusbar_change(prompt::idle);
}

LogSection CreaMBC_dump()
{
    // The command chooses the section name, so that a replay meets the loader meant for it.
    LogSection section(footprints_detail::is_hull() ? footprints_detail::hull_section
                                                    : footprints_detail::circle_section);
    if (log_writing()) {
        log_key("OPTION:");
        log_text_value(trim_blanks(shell.current_command));
        log_key("NAME AGGREGATION FIELD:");
        log_text_value(trim_blanks(geometry.footprint_aggregation_field));
        footprints_detail::log_output("FOLDER OUTPUT FILE:", "NAME OUTPUT FILE:");
        log_key("OUTPUT FILE MODE:");
        // Reads the append flag, which CreaMBC_effe clears soon after. The dump must therefore
        // stay ahead of that step, or an appending run would be logged as Overwrite.
        log_text_value(shell.append_output_flag != 0 ? "Append" : "Overwrite");
    }
    return section;
}

namespace footprints_detail {
namespace {

// Shared by circles and hulls, which differ only in the section name passed in. The result path is
// set last, once the whole section has proved usable.
void footprint_load(const char* section)
{
    model_parameter_defaults();
    geometry.footprint_weight_field.clear();
    std::string folder;
    std::optional<std::string> name;
    // Records that the key itself was met, so a field name left by an earlier command cannot stand
    // in for a missing one.
    bool grouped = false;
    const bool read = section_read(section, [&](const std::string& key) {
        if (key == "# OPTION:") {
            const std::string option = batch_value();
            std::string caption = option;
            // Items 2 to 7 are the circles and hulls. An option that matches none of them is
            // passed on as written, and quorwfld_effe then refuses a command it cannot match.
            for (int index = 2; index <= 7; ++index)
                if (to_lower(option) == command_of("CreaFoot", index))
                    caption = creafoot_caption(index);
            menubutton_dump(caption);
        } else if (key == "# NAME AGGREGATION FIELD:") {
            geometry.footprint_aggregation_field = batch_value();
            grouped = true;
        } else if (key == "# FOLDER OUTPUT FILE:") {
            folder = output_folder_key(batch_value());
        } else if (key == "# NAME OUTPUT FILE:") {
            name = batch_value();
        } else if (key == "# OUTPUT FILE MODE:") {
            // Any other word would be read as Overwrite and replace the hulls
            // the file holds.
            const std::string value = batch_value();
            const std::string mode = to_upper(value);
            // Not complained about when an abort is already pending, so the first error is the one
            // that counts.
            if (!shell.abort_flag && mode != "APPEND" && mode != "OVERWRITE")
                batch_value_invalid(key, value, "the mode is Append or Overwrite");
            shell.append_output_flag = mode == "APPEND" ? -1 : 0;
        } else {
            return false;
        }
        return true;
    });
    // The menu always asks for the field that groups the places.
    if (read && !shell.abort_flag && (!grouped || trim_blanks(geometry.footprint_aggregation_field).empty())) {
        batch_value_invalid("# NAME AGGREGATION FIELD:", grouped ? geometry.footprint_aggregation_field : "(missing)",
                            "the field that groups the places is named here");
        return;
    }
    if (const std::string path = read ? batch_output_path("# NAME OUTPUT FILE:", name, folder) : std::string();
        !path.empty())
        shell.result_file_path = path;
}

// The records after what `previous` holds, in place of the file only once
// all is written.
void write_hull_file(const std::string& path, const std::string& previous, const std::string& records)
{
    // The new text is the old content followed by the new records, built in memory as a whole. An
    // empty `previous` makes this a plain replacement.
    file_replace(path, previous + records);
}

std::string file_text(const std::string& path)
{
    PlainFileInput in(file_lookup_nocase(path));
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace
} // namespace footprints_detail

void CreaMBC_load()
{
    footprints_detail::footprint_load(footprints_detail::circle_section);
}

void CreaMBC_effe()
{
    // Logged before the work starts, while the append flag still holds the user's choice.
    LogSection section = CreaMBC_dump();
    guarded(
        "CreaMBC_effe",
        [&] {
            const bool hull = footprints_detail::is_hull();
            const bool map = footprints_detail::from_map();
            // A map command reads the active map file itself; the others use the input name that
            // quorwfld_effe has just set.
            const std::string input = map ? trim_blanks(mapfiles.map_file_path) : trim_blanks(shell.input_dataset_name);
            if (map && input.empty()) {
                project.batch_error_code = halt::map_file_undefined;
                shell.abort_flag = -1;
                return;
            }
            trace_at(300);
            // A hull file that is there, in any letter case, is the one appended to.
            const std::string target = hull ? file_lookup_nocase(path_expand(trim_blanks(shell.result_file_path)))
                                            : location_file_name(path_expand(trim_blanks(shell.result_file_path)));
            // Copied and then cleared, so the choice holds for this run alone and does not make a
            // later command append. Circles ignore it and always write a new table.
            const bool append = hull && shell.append_output_flag != 0;
            shell.append_output_flag = 0;
            if (output_refused(target))
                return;
            trace_at(400);
            shell.abort_flag = 0;
            statusbar_change(prompt::wait);
            loader_display::begin("Reading from " + to_upper(path_filename(input)) + "...");
            std::string report, bna;
            struct Row {
                std::string label;
                float x, y, r;
                std::int32_t n;
            };
            std::vector<Row> rows;
            std::int32_t made = 0;
            // Serves as the visitor for both sources. It gathers into report, bna and rows, and
            // nothing reaches the disk until all groups have been through it.
            auto finish = [&](const footprints_detail::Group& g) {
                if (!footprints_detail::processed(g, hull)) {
                    report += footprints_detail::skip_line(g, hull);
                    return;
                }
                ++made;
                loader_display::begin("Processing value: " + g.value + "...");
                // Filled by the circle calculation and handed on to the hull. The circle therefore
                // has to be calculated first even when only the hull is wanted, as its i1 and i2
                // are passed on as well.
                std::vector<std::int32_t> corners;
                const BoundingCircle c = calc_mbc_param(g.n(), g.x, g.y, hull, &corners);
                if (hull) {
                    const std::vector<std::int32_t> ring = calc_hull_param(g.n(), g.x, g.y, c.i1, c.i2, &corners);
                    // The header states how many coordinate lines follow, so it must be built from
                    // the same ring as the loop below it.
                    bna += bnaio::header_text(g.value, static_cast<std::int32_t>(ring.size())) + crlf;
                    // The ring holds point numbers counted from 1, which index the group's vectors
                    // directly.
                    for (std::int32_t j : ring)
                        bna += bnaio::xy_text(g.x[j], g.y[j]) + crlf;
                } else {
                    rows.push_back({g.value, static_cast<float>(c.x), static_cast<float>(c.y),
                                    static_cast<float>(c.radius), g.n()});
                }
            };
            trace_at(800);
            // The empty weight name gives each location the weight 1; neither the circle nor the
            // hull looks at weights.
            const bool done =
                map ? footprints_detail::map_groups(finish) : footprints_detail::location_groups(input, "", finish);
            // Whatever was gathered is dropped on an abort, and the target has not been touched.
            if (!done)
                return;
            loader_display::end();
            if (!report.empty())
                report += crlf;
            if (hull) {
                trace_at(1000);
                // When no hull was made, a file to be overwritten is left alone, while in append
                // mode the old text is written back unchanged.
                if (made > 0 || append) {
                    footprints_detail::write_hull_file(
                        target, append ? footprints_detail::file_text(target) : std::string(), bna);
                }
                message_wait(made == 0 ? report + "No Hull produced because no valid records were found"
                                       : report + "Calculating Hull parameters from " + to_upper(path_filename(input)) +
                                             crlf + "and storage of results in " + to_upper(target) +
                                             " completed successfully!",
                             kind::ok);
                // Asked for hulls and made none: the command failed.
                if (made == 0)
                    shell.abort_flag = -1;
                return;
            }
            trace_at(1100);
            if (made == 0) {
                // An empty table would replace the target for nothing.
                message_wait(report + "No MBC produced because no valid records were found", kind::ok);
                shell.abort_flag = -1;
                return;
            }
            // The circle rows are sorted by label before writing; hulls keep the order in which
            // their groups were visited.
            footprints_detail::label_order(rows);
            dbase::TableWriter writer(target, {dbase::field_for_dao("LABEL", dbase::dao::text, 32),
                                               dbase::field_for_dao("XCOORD", dbase::dao::text, 13),
                                               dbase::field_for_dao("YCOORD", dbase::dao::text, 13),
                                               dbase::field_for_dao("MBC_RADIUS", dbase::dao::single, 0),
                                               dbase::field_for_dao("N_PNTS", dbase::dao::long_integer, 0)});
            // Label, centre, radius and number of points, in the order of the fields declared
            // above.
            for (const Row& r : rows)
                writer.append({r.label, footprints_detail::single_text(r.x), footprints_detail::single_text(r.y),
                               static_cast<double>(r.r), static_cast<double>(r.n)});
            writer.commit();
            message_wait(report + "Calculating MBC parameters from " + to_upper(path_filename(input)) + crlf +
                             "and storage of results in " + to_upper(path_filename(target)) +
                             " completed successfully!",
                         kind::ok);
        },
        loader_display::end);
    loader_display::end();
    section.close();
    statusbar_change(prompt::idle);
}

LogSection CreaMBR_dump()
{
    LogSection section(footprints_detail::mbr_section);
    if (log_writing()) {
        log_key("DATA TYPE:");
        // The words must match those that CreaMBR_load compares with.
        log_text_value(geometry.geom_option == 0 ? "CENTROIDS" : geometry.geom_option == 1 ? "BOUNDARIES" : "");
        footprints_detail::log_output("OUTPUT FOLDER:", "OUTPUT FILE:");
    }
    return section;
}

void CreaMBR_load()
{
    model_parameter_defaults();
    std::string folder;
    std::optional<std::string> name;
    const bool read = section_read(footprints_detail::mbr_section, [&](const std::string& key) {
        if (key == "# DATA TYPE:") {
            const std::string value = to_upper(batch_value());
            if (value == "CENTROIDS")
                geometry.geom_option = 0;
            else if (value == "BOUNDARIES")
                geometry.geom_option = 1;
        } else if (key == "# OUTPUT FOLDER:") {
            folder = footprints_detail::output_folder_key(batch_value());
        } else if (key == "# OUTPUT FILE:") {
            name = batch_value();
        } else {
            return false;
        }
        return true;
    });
    if (!read)
        return;
    if (geometry.geom_option != 0 && geometry.geom_option != 1) {
        // No rectangle command of that kind: nothing would be written.
        project.batch_error_code = halt::illegal_key;
        shell.abort_flag = -1;
        return;
    }
    // The option doubles as the menu index, since the two rectangle commands are items 0 and 1 of
    // the menu.
    menubutton_dump(creafoot_caption(geometry.geom_option));
    if (const std::string path = batch_output_path("# OUTPUT FILE:", name, folder); !path.empty())
        shell.result_file_path = path;
}

void CreaMBR_effe()
{
    LogSection section = CreaMBR_dump();
    guarded(
        "CreaMBR_effe",
        [&] {
            // Taken once, so the shape of the records and the closing message go by the same value
            // throughout.
            const std::int16_t option = geometry.geom_option;
            const std::string target = path_expand(trim_blanks(shell.result_file_path));
            if (output_refused(target))
                return;
            trace_at(110);
            loader_display::begin("Processing mapfile");
            trace_at(610);
            ActiveAreaMap map;
            if (!active_area_map_open(map, "In order to create Minimum Bounding Rectangles you must activate a "
                                           "Map File containing polygons in your project!"))
                return;
            std::string bna;
            polygon_rows(map.areas, [&](std::int32_t i) {
                // Polygons outside the selection get no rectangle.
                if (!rc_table.row().selectcode)
                    return;
                const AreaRecord area = area_get(i);
                // Cut or filled with blanks to exactly 32 characters, so "North" is followed by 27
                // blanks inside the quotes.
                std::string label = area.label.substr(0, 32);
                label.resize(32, ' ');
                if (option == 0) {
                    bna += "\"" + label + "\",1" + crlf;
                    // The centre is the middle of the extremes, not the centre of gravity: xmin 10
                    // and xmax 30 give 20 whatever the shape between them.
                    bna += bnaio::xy_text((area.xmin + area.xmax) / 2, (area.ymin + area.ymax) / 2) + crlf;
                } else if (option == 1) {
                    // Four corners and the first one again to close the ring, which is why the
                    // header says 5.
                    bna += "\"" + label + "\",5" + crlf;
                    for (const auto& [x, y] : {std::pair{area.xmin, area.ymin}, std::pair{area.xmin, area.ymax},
                                               std::pair{area.xmax, area.ymax}, std::pair{area.xmax, area.ymin},
                                               std::pair{area.xmin, area.ymin}})
                        bna += bnaio::xy_text(x, y) + crlf;
                }
            });
            // Replaces the target in one go after the last polygon; rectangles are never appended.
            footprints_detail::write_hull_file(target, std::string(), bna);
            loader_display::end();
            if (option == 0 || option == 1)
                message_wait(std::string("MBR ") + (option == 0 ? "centroids" : "boundaries") +
                                 " succesfully written to BNAfile",
                             kind::ok);
        },
        loader_display::end);
    loader_display::end();
    section.close();
    statusbar_change(prompt::idle);
}

namespace footprints_detail {
namespace {
// These constants exist for the calls that initialise them: the connections are made during static
// initialisation, and the stored results are not read here. The rectangles connect straight to
// their executor, as they need no routing by command.
const bool mbr_row = connect_section(mbr_section, &CreaMBR_load, &CreaMBR_effe);
// The same executor serves both captions and tells them apart by the geometry option, which the
// menu or the loader has set before.
const bool mbr_centres = connect_conversion("&Centers Minimum Bounding Rectangle from Map File", &CreaMBR_effe);
const bool mbr_boundaries = connect_conversion("&Boundaries Minimum Bounding Rectangle from Map File", &CreaMBR_effe);
// Gravity points, circles and hulls run through quorwfld_effe and not their own executors, because
// it is the step that sets the input file from the command.
const bool gravity_row = connect_section(gravity_section, &gravpoints_load, &quorwfld_effe);
const bool circle_row = connect_section(circle_section, &CreaMBC_load, &quorwfld_effe);
// The lambda binds the section name, as a connected loader takes no arguments.
const bool hull_row = connect_section(
    hull_section, [] { footprint_load(hull_section); }, &quorwfld_effe);
const bool menu_connected = connect_menu_command("CreaFoot", &CreaFoot_Go);
} // namespace
} // namespace footprints_detail

} // namespace qv
