// The minimum-sum aggregation command: the front end, the loading of the
// summation field, the executor that reads the map into the merge and
// writes the labels, and the SPATIAL AGGREGATION section.
#include "regions/minisum.h"

#include "convert/state.h"
#include "geometry/polygonrows.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "platform/dbase.h"
#include "platform/index.h"
#include "platform/state_registry.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
#include "regions/areaedges.h"
#include "regions/quorimxt.h"
#include "regions/quorminisum.h"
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
#include "tables/dbtable.h"
#include "tables/labelfield.h"
#include "tables/quorsave.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

// Merges the areas of a polygon map on request from the menu or a batch section, and stores each
// area's region number in the attribute table. From the menu, AnalAggrMini_Go checks the map,
// minisum_set asks for the options and minisum_effe does the work; in a batch, minisum_load fills
// the same shared options in place of the dialogs. With a summed field, model.loc_array_a and
// convert.centre_latitude must be filled before minisum_effe runs, which is the task of
// loading_demand. read_map then turns the open map into a MinisumProblem, so the merge itself
// works on memory alone.
MinisumState minisum;

namespace minisum_detail {
namespace {

constexpr const char* minisum_section_name = "SPATIAL AGGREGATION";
constexpr int status_set_options = 18;

const bool minisum_state_reset = register_state_reset([] { minisum = MinisumState{}; });

// The geometric methods are -2 and -3, so an index above -2 is taken as a field's position in the
// table: 0 is the first field, 3 the SIZE field.
bool field_method()
{
    return convert.field_choice_index > aggregation::shortest_perimeter;
}

// The shared name can be padded with blanks (minisum_load starts it as 25 of them). A name of
// blanks alone comes out empty, which the callers take as no field chosen.
std::string field_name()
{
    return trim_blanks(convert.field_choice_name);
}

// A coordinate rounded to whole map units, half to even; one beyond the
// 32-bit range is an overflow as the map's boxes are kept in that range.
std::int64_t whole(float coordinate, std::int32_t area)
{
    const double rounded = std::nearbyint(static_cast<double>(coordinate));
    // The range test is negated as a whole so that a nan, which fails both comparisons, is refused
    // too.
    if (!(rounded >= std::numeric_limits<std::int32_t>::min() && rounded <= std::numeric_limits<std::int32_t>::max()))
        raise_error(err::overflow, "The bounding box of area " + std::to_string(area) + " lies beyond the whole " +
                                       "numbers the aggregation works with");
    return static_cast<std::int64_t>(rounded);
}

// An edge's length: the segments added one by one, the running total
// rounded to a whole number (half to even) after each.
std::int64_t edge_length_of(const MapGeometry& geo, std::int32_t edge)
{
    const auto [first, last] = geo.edge(edge);
    double total = 0;
    for (std::int32_t v = first; v < last; ++v) {
        const VertexRecord a = geo.vertex(v), b = geo.vertex(v + 1);
        const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
        // Two segments of length 1.41 give 1 after the first and, from 2.41, 2 after the second,
        // where rounding the sum 2.83 once would give 3. Moving the rounding out of the loop can
        // therefore change perimeters, and with them the order of the merges.
        total = std::nearbyint(total + std::sqrt(dx * dx + dy * dy));
    }
    return static_cast<std::int64_t>(total);
}

// An area's value in the summation field; Null stops the run.
double field_value(std::int32_t area)
{
    // Element j belongs to area j, as loading_demand stores the records from 1 on; read_map has
    // checked the array's size before it calls here.
    const dbase::Value& value = model.loc_array_a[at(area)];
    if (const double* d = std::get_if<double>(&value))
        return *d;
    if (const std::string* s = std::get_if<std::string>(&value))
        return text2single(*s);
    // True counts as -1, not 1, so a true area lowers the sum of its region.
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? -1.0 : 0.0;
    raise_condition("The field " + field_name() + " holds no value for area " + std::to_string(area));
}

// Reads the active map into the merge's input: sides and lengths of the
// edges, the rounded boxes and every area's value. False when aborted.
bool read_map(const ActiveAreaMap& map, MinisumProblem& p)
{
    const std::int32_t n = map.areas;
    // The number of edges is not stored with the map object but follows from the size of the edge
    // member, in whole records.
    const auto e = static_cast<std::int32_t>(member_length(mapfile_number::edges) / edge_record_length);
    p.method = convert.field_choice_index;
    p.boxes.assign(at(n) + 1, {});
    p.sides.assign(at(e) + 1, {0, 0});
    p.length.assign(at(e) + 1, 0);
    p.values.assign(at(n) + 1, 0.0);
    // For a summed field the largest value was left here by loading_demand; the geometric methods
    // start from 0 and find theirs below.
    p.largest = field_method() ? convert.centre_latitude : 0;
    if (field_method()) {
        // Each area needs its own record, and element 0 is unused: 10 areas need 11 elements.
        // Records beyond the last area are ignored.
        if (model.loc_array_a.size() < at(n) + 1)
            raise_condition("The attribute table " + path_filename(trim_blanks(tables.field_source_file)) +
                            " holds fewer records than the map's " + std::to_string(n) + " areas");
        for (std::int32_t j = 1; j <= n; ++j)
            p.values[at(j)] = field_value(j);
    }
    const bool perimeter = p.method == aggregation::shortest_perimeter;
    for (std::int32_t j = 1; j <= n; ++j) {
        const AreaRecord area = area_get(j);
        MinisumBox& box = p.boxes[at(j)];
        box = {whole(area.xmin, j), whole(area.ymin, j), whole(area.xmax, j), whole(area.ymax, j)};
        if (p.method == aggregation::smallest_rectangle) {
            p.values[at(j)] = static_cast<double>((box.ymax - box.ymin) * (box.xmax - box.xmin));
            p.largest = std::max(p.largest, p.values[at(j)]);
        }
        // Areas come in rising order, so an edge met by areas 3 and 8 ends with the sides {3, 8},
        // and one on the outer border keeps 0 as its second side. An area that meets the same edge
        // twice becomes both of its sides, and the merge passes over that edge.
        area_edges(map.geo, area, [&](std::int32_t edge) {
            // Such an edge has no element in the arrays. It stops a perimeter run, whose sums need
            // the length, while the other methods leave it out.
            if (edge > e) {
                if (perimeter)
                    raise_error(err::subscript_out_of_range, "Area " + std::to_string(j) + " refers to edge " +
                                                                 std::to_string(edge) + ", the map holds " +
                                                                 std::to_string(e));
                return;
            }
            auto& sides = p.sides[at(edge)];
            (sides.first >= 1 ? sides.second : sides.first) = j;
            if (perimeter) {
                // A length of 0 marks an edge not measured yet, so the second area at an edge
                // normally reuses the length found for the first.
                if (p.length[at(edge)] == 0)
                    p.length[at(edge)] = edge_length_of(map.geo, edge);
                p.values[at(j)] += static_cast<double>(p.length[at(edge)]);
            }
        });
        std::int32_t done = j;
        progress_count(done, n);
        // The abort flag is looked at after each area; on false minisum_effe leaves without
        // writing labels.
        if (shell.abort_flag != 0)
            return false;
    }
    // The reference for the percentage stop is the largest perimeter of a single area, and it does
    // not rise as regions grow.
    if (perimeter)
        for (std::int32_t j = 1; j <= n; ++j)
            p.largest = std::max(p.largest, p.values[at(j)]);
    return true;
}

// These are the words minisum_load reads back. A summed field at position 3 is logged as SMALLEST
// SIZE, for which minisum_load looks up the name SIZE.
std::string method_text()
{
    switch (convert.field_choice_index) {
    case aggregation::smallest_rectangle: return "SMALLEST MINIMUM BOUNDING RECTANGLE";
    case aggregation::shortest_perimeter: return "SHORTEST PERIMETER";
    case aggregation::size_field: return "SMALLEST SIZE";
    default: return "MINIMUM SUM";
    }
}

} // namespace
} // namespace minisum_detail

// Reads the field record by record, with record i stored at element i, and tracks the extremes in
// passing. The table must already be the current one. Since command_real_value is overwritten with
// the smallest value, a caller that keeps its stop value there must set it aside first.
void loading_demand()
{
    LongOperation wait;
    guarded("loading_demand", [&] {
        wait.open("Loading field " + minisum_detail::field_name());
        dbase::Recordset& rs = current_recordset();
        const int field = rs.table().field_index(minisum_detail::field_name());
        if (field < 0)
            dbase::raise_field_missing(minisum_detail::field_name(), rs.table().path());
        const bool text = dbase::dao_type(rs.fields()[static_cast<std::size_t>(field)]) == dbase::dao::text;
        rs.move_last();
        const std::int32_t count = rs.record_count();
        tables.table_record_count = count;
        rs.move_first();
        model.loc_array_a.assign(at(count) + 1, dbase::Value{});
        float smallest = 0, largest = 0;
        for (std::int32_t i = 1; i <= count; ++i) {
            dbase::Value value = rs.value(field);
            // By the one rule: a word or a nan is refused, never summed as 0.
            if (!dbase::is_null(value) && !std::holds_alternative<bool>(value)) {
                const std::optional<double> read = field_single(rs.fields()[static_cast<std::size_t>(field)], value,
                                                                rs.stored_record() + 1, rs.table().path(), true);
                // A number from a text field is narrowed to single precision; one from another
                // field type stays as field_single returned it.
                if (read)
                    value = text ? static_cast<double>(static_cast<float>(*read)) : *read;
            }
            // A value that is no number, such as Null or a logical one, leaves this at 0. In the
            // first record that raises a condition, because both extremes start from it; in a
            // later record the value is stored but takes no part in the extremes.
            float number = 0;
            if (const double* d = std::get_if<double>(&value))
                number = static_cast<float>(*d);
            else if (i == 1)
                raise_condition("The field " + minisum_detail::field_name() + " holds no number in its first record");
            model.loc_array_a[at(i)] = value;
            if (i == 1) {
                smallest = largest = number;
            } else if (std::holds_alternative<double>(value)) {
                // Both extremes start at the first number, so a later one can pass only one of
                // them: 3, 1, 5 gives smallest 1 and largest 5. The comparison is in single
                // precision, whatever the stored value holds.
                if (number < smallest)
                    smallest = number;
                else if (number > largest)
                    largest = number;
            }
            rs.move_next();
            std::int32_t done = i;
            progress_count(done, count);
        }
        wait.close();
        statusbar_change(minisum_detail::status_set_options);
        convert.command_real_value = smallest;
        convert.centre_latitude = largest;
    });
}

// Runs on the shared options alone, so the dialogs or minisum_load must have set them, including
// the result field name in slot 0. Every return before add_dbf_label leaves the table without new
// labels.
void minisum_effe()
{
    TraceFrame frame("minisum_effe");
    if (trim_blanks(mapfiles.map_file_path).empty() || mapfiles.map_kind != map_kind_code::area) {
        message_wait("Abort. Spatial aggregation required loaded map file", kind::regret);
        shell.abort_flag = -1;
        return;
    }
    // The section object lives until the function returns, so its end line comes after whatever
    // the run logs.
    LogSection section = minisum_dump();
    guarded(
        "minisum_effe",
        [] {
            message_init("Checking adjacent areas...");
            ActiveAreaMap map;
            if (!active_area_map_open(map, "Abort. Spatial aggregation required loaded map file"))
                return;
            MinisumProblem problem;
            const bool read = minisum_detail::read_map(map, problem);
            // The problem now holds all that the merge needs from the map, so the map is closed
            // before the long part, and also when the reading was aborted.
            mapfile_close();
            message_remove();
            if (!read)
                return;
            // read_map sets everything except the stop rule, which is added here.
            problem.stop_kind = convert.conversion_unit;
            problem.stop_value = convert.command_real_value;
            message_init("Initializing aggregation criterion...");
            // The problem is moved in and must not be used afterwards. The first callback runs
            // after each merge and ends the run once the abort flag is set; the second changes the
            // message when the first criteria are known.
            MinisumOutcome outcome = minisum_aggregate(
                std::move(problem),
                [](std::int32_t s, std::int32_t n) {
                    progress_count(s, n);
                    return shell.abort_flag == 0;
                },
                [] {
                    message_remove();
                    message_init("Creating spatial aggregation");
                });
            message_remove();
            // An abort while the wait text went is still an abort.
            if (outcome.aborted || shell.abort_flag != 0)
                return;
            // The results go into the program-wide state before the table is written, since
            // add_dbf_label is given the labels from there.
            minisum.loc_array_h = std::move(outcome.region);
            minisum.merges = std::move(outcome.merges);
            const std::string table = trim_blanks(tables.field_source_file);
            add_dbf_label(path_expand(table), "Minisum", 0, minisum.loc_array_h, table);
            if (shell.abort_flag != 0)
                return;
            add_dbf_report(0);
        },
        [] {
            // An error can come while the map is open and a message is showing, so both are put
            // away here as on the normal path.
            mapfile_close();
            message_remove();
        });
    statusbar_change(prompt::idle);
}

void minisum_set()
{
    TraceFrame frame("minisum_set");
    shell.abort_flag = 0;
    tables.field_source_file = map_attribute_table();
    QuorMinisumForm form;
    form.Form_Load();
    statusbar_change(minisum_detail::status_set_options);
    // The flag stands at -1 while the form is open, so the run goes on only if it has been put
    // back to 0 by the time the form closes. A summed field without a name counts as a cancel too.
    shell.abort_flag = -1;
    ui_driver().show_form(form);
    if (shell.abort_flag != 0 || (minisum_detail::field_method() && minisum_detail::field_name().empty())) {
        dbtable_unload();
        statusbar_change(prompt::idle);
        return;
    }
    // The table is unloaded on both paths, here before the Store dialog opens.
    dbtable_unload();
    if (!quorsave_ask()) {
        statusbar_change(prompt::idle);
        return;
    }
    minisum_effe();
}

void AnalAggrMini_Go()
{
    TraceFrame frame("QUORGO:AnalAggrMini_Go");
    menubutton_dump(minisum_caption);
    // Only a missing map and a line map are turned away here. minisum_effe checks again, and
    // strictly for an area map, because a batch reaches it without passing this point.
    if (trim_blanks(mapfiles.map_file_path).empty() || mapfiles.map_kind == map_kind_code::line) {
        message_wait("In order to apply 'Minimum Sum Spatial Aggregation' you must activate a Map File containing "
                     "polygons in your project!",
                     kind::at);
        return;
    }
    minisum_set();
}

LogSection minisum_dump()
{
    LogSection section(minisum_detail::minisum_section_name);
    // Without a log no keys are written, but the caller still gets a section object to hold.
    if (!log_writing())
        return section;
    log_key("AGGREGATION METHOD:");
    const std::string method = minisum_detail::method_text();
    log_text_value(method);
    if (method == "MINIMUM SUM") {
        log_key("SUMMATION FIELD");
        // The name is written at a fixed width of 25 characters: a shorter one is filled with
        // blanks, a longer one is cut.
        std::string name = convert.field_choice_name;
        name.resize(25, ' ');
        log_text_value(name);
    }
    log_key("STOP CRITERION:");
    // A stop kind that is neither of the two leaves the key without a text; such a run goes on
    // until no edge is a candidate.
    if (convert.conversion_unit == aggregation::stop_regions_left)
        log_text_value("NUMBER OF MAP OBJECTS LEFT");
    else if (convert.conversion_unit == aggregation::stop_percentage)
        log_text_value("PERCENTAGE OF LARGEST VALUE");
    log_key("STOP CRITERION VALUE:");
    log_number_value(convert.command_real_value);
    log_key("AGGREGATION RESULTS FIELD NAME:");
    log_text_value(to_upper(trim_blanks(tables.result_field_names[0])));
    return section;
}

void minisum_load()
{
    convert.centre_latitude = 0;
    // Blanked first, so the name stays empty unless the section gives a summation field or
    // SMALLEST SIZE. That lets a section with a geometric method return early below, with no field
    // to load.
    convert.field_choice_name = std::string(25, ' ');
    const bool read = section_read(minisum_detail::minisum_section_name, [](const std::string& key) {
        // Only the geometric methods set the index at this point. SMALLEST SIZE sets a name
        // instead, and a named field gets its index from the table further down.
        if (key == "# AGGREGATION METHOD:") {
            const std::string method = to_upper(batch_value());
            if (method == "SHORTEST PERIMETER")
                convert.field_choice_index = aggregation::shortest_perimeter;
            else if (method == "SMALLEST MINIMUM BOUNDING RECTANGLE")
                convert.field_choice_index = aggregation::smallest_rectangle;
            else if (method == "SMALLEST SIZE")
                convert.field_choice_name = "SIZE";
        } else if (key == "# SUMMATION FIELD") {
            convert.field_choice_name = batch_value();
        } else if (key == "# STOP CRITERION:" || key == "# STOP CRITERIUM:") {
            const std::string kind = to_upper(batch_value());
            if (kind == "NUMBER OF MAP OBJECTS LEFT")
                convert.conversion_unit = aggregation::stop_regions_left;
            else if (kind == "PERCENTAGE OF LARGEST VALUE")
                convert.conversion_unit = aggregation::stop_percentage;
        } else if (key == "# STOP CRITERION VALUE:" || key == "# STOP CRITERIUM VALUE:") {
            convert.command_real_value = batch_number();
        } else if (key == "# AGGREGATION RESULTS FIELD NAME:") {
            batch_result_field(0);
        } else {
            return false;
        }
        return true;
    });
    if (!read)
        return;
    menubutton_dump(minisum_caption);
    tables.field_source_file = map_attribute_table();
    if (minisum_detail::field_name().empty() || shell.abort_flag != 0 || tables.field_source_file.empty())
        return;
    guarded("minisum_load", [] {
        std::int32_t records = 0, fields = 0;
        dbtable_open(tables.field_source_file, records, fields);
        if (shell.abort_flag != 0)
            raise_condition("The attribute table " + tables.field_source_file + " cannot be opened");
        const int field = current_recordset().table().field_index(minisum_detail::field_name());
        if (field < 0)
            raise_condition("The attribute table " + path_filename(tables.field_source_file) + " holds no field " +
                            minisum_detail::field_name());
        // The field's position doubles as the method: position 5 gives index 5, which field_method
        // takes as a summed field and method_text as MINIMUM SUM.
        convert.field_choice_index = field;
        // command_real_value already holds the stop value from the section, and loading_demand
        // replaces it with the field's smallest value. Without this copy, a run told to stop at 20
        // regions would take that smallest value as its stop.
        const double kept = convert.command_real_value;
        loading_demand();
        dbtable_unload();
        convert.command_real_value = kept;
    });
}

namespace minisum_detail {
namespace {

const bool minisum_row = connect_section(minisum_section_name, &minisum_load, &minisum_effe);
const bool minisum_menu = connect_menu_command("AnalAggrMini", [](int) { AnalAggrMini_Go(); });

} // namespace
} // namespace minisum_detail

} // namespace qv
