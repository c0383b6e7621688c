// Discrete shading: the attribute table's proof against the map and the
// classes of a field's distinct values.
#include "mapview/discrete.h"

#include "mapfiles/datafiles.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "platform/state_registry.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/folders.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace discrete_detail {
namespace {

// At most this many slots of 33 characters fit the class list.
constexpr std::size_t max_slots = 992;

// The selected objects' classes are written into `color`; the selection is
// the class mask while drawing and is restored from it afterwards.
void restore_selection(const char* code)
{
    // discrete_effe has put -2 into color for rows that were not selected at the start; a row
    // without a color counts as -1 and so as selected. A row with color 3, for example, is masked
    // off while layer 5 is drawn and gets its selection back here, whereas a row with -2 stays
    // unselected.
    rc_table.set_index(RcIndex::Iorder);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        RcRow row = rc_table.row();
        if (row.RCcode == code && row.color.value_or(-1) > -2 && !row.selectcode) {
            row.selectcode = true;
            rc_table.update(row);
        }
    }
}

// The table's records in the order of its first field.
dbase::Recordset sorted_records()
{
    dbase::Recordset& current = current_recordset();
    // A table without fields has no name to sort by and is handed back as it stands.
    if (current.field_count() < 1)
        return current;
    return dbase::Recordset(current.shared_table(), current.fields().front().name);
}

// waiting says that a message from message_init is still up and must be taken down before the
// refusal is shown. The result is false in either case, so a check can return the call directly.
bool refuse(const std::string& text, bool waiting)
{
    if (waiting)
        message_remove();
    message_wait(text, kind::ok);
    shell.abort_flag = -1;
    statusbar_change(prompt::idle);
    return false;
}

// The labels of the map objects against the sorted table: one record per
// object, record i labelled like object i.
bool table_matches_map(const std::string& table, std::int32_t records)
{
    const bool polygons = mapfiles.map_kind == map_kind_code::area;
    const std::string map = mapfiles.map_file_path;
    const char* gap = polygons ? "\n" : crlf;
    mapfile_open(map, mapfile_mode::read);
    if (shell.abort_flag == -1)
        return false;
    message_init("Matching map file with database...");
    const std::int32_t objects = member_record_count(polygons ? mapfile_number::areas : mapfile_number::edges);
    // Equal counts are proved first, so the loop below can pair record i with object i without
    // running off either side.
    if (objects != records)
        return refuse("Number or records (" + number_text(records) + ") in file " + table + " doesn't match " +
                          (polygons ? "\n" : crlf) + "number of map objects (" + number_text(objects) + ")",
                      true);
    dbase::Recordset rs = sorted_records();
    // Area tables carry the label in their first field, line tables in the second, after the field
    // they are sorted by.
    const int label_field = polygons ? 0 : 1;
    if (rs.field_count() <= label_field)
        return refuse("Record  1 from file " + table + " doesn't match " + map, true);
    rs.move_first();
    for (std::int32_t i = 1; i <= objects; ++i) {
        const std::string expected = trim_blanks(polygons ? area_get(i).label : edge_get(i).label);
        const dbase::Value value = rs.value(label_field);
        // Null is refused even for a line whose map label is empty; the leniency below covers only
        // values that are there.
        if (dbase::is_null(value))
            return refuse("Empty Record " + number_text(i) + "in file " + table + " doesn't match " + map +
                              (polygons ? crlf : "\n") + "Expected: " + expected,
                          true);
        // Table fields may be numbers or dates, so the value is brought to text before it is
        // compared with the map's label.
        const std::string found = trim_blanks(discrete_key(value));
        // A line without a label on the map takes any value, but an area without one needs an
        // empty value. The comparison heeds letter case.
        if (found != expected && (polygons || !expected.empty()))
            return refuse("Record " + number_text(i) + " from file " + table + " doesn't match " + map + gap +
                              "Label found: " + found + crlf + "Label expected: " + expected,
                          true);
        rs.move_next();
        progress_count(i, objects);
    }
    message_remove();
    return true;
}

} // namespace
} // namespace discrete_detail

std::string attribute_table_path()
{
    const std::string path = trim_blanks(mapfiles.map_file_path);
    const std::int16_t kind = mapfiles.map_kind;
    // For other map kinds the name is that of the map file itself, without folder and extension.
    if (kind != map_kind_code::area && kind != map_kind_code::line)
        return trim_blanks(extension_strip(path_filename(path)));
    // Named as the converters name the tables they write.
    return attribute_table_name(path, kind == map_kind_code::area);
}

// loaded tells whether the table passed the checks of quorattr_init; the other members hold the
// texts that go with it.
QuorAttrView quorattr;

namespace discrete_detail {
namespace {
const bool quorattr_reset = register_state_reset([] { quorattr = QuorAttrView{}; });
} // namespace
} // namespace discrete_detail

// Proves the attribute table in steps: the file is there, it opens, and its records match the map.
// A refusal on the way clears loaded. When everything fits the table stays open, so the caller has
// to unload it, as discrete_effe does in a replay.
void quorattr_init(std::int32_t& record_count)
{
    guarded("quorattr_init", [&] {
        quorattr = QuorAttrView{};
        quorattr.loaded = true;
        std::string caption = trim_blanks(shell.current_command);
        quorattr.caption = name_capitalize(caption);
        tables.field_source_file = attribute_table_path();
        const std::string table = trim_blanks(tables.field_source_file);
        float size = 0;
        filename_check(table, size);
        // A size below 1 counts as missing, so an empty file is refused with the same message.
        if (size < 1) {
            discrete_detail::refuse("Can't select map objects because file" + std::string(crlf) +
                                        path_expand(table) + " is missing!",
                                    false);
            quorattr.loaded = false;
            return;
        }
        quorattr.FolderInfo = path_directory(table);
        quorattr.FileInfo = path_filename(table);
        dbtable_open(table, record_count, tables.table_field_count);
        if (shell.abort_flag == -1) {
            quorattr.loaded = false;
            return;
        }
        quorattr.FldCount = number_text(tables.table_field_count);
        quorattr.RecCount = number_text(record_count);
        if (!discrete_detail::table_matches_map(table, record_count)) {
            quorattr.loaded = false;
            // This refusal comes after a successful open, so here the table has to be closed
            // again.
            dbtable_unload();
        }
    });
}

// The text form by which labels are compared and values told apart. Dates are not padded: 5 March
// 2024 gives 2024-3-5. Null gives an empty string just as an empty text does, so the callers test
// for null beforehand.
std::string discrete_key(const dbase::Value& value)
{
    if (const double* number = std::get_if<double>(&value))
        return trim_blanks(print_form(*number));
    if (const std::string* text = std::get_if<std::string>(&value))
        return *text;
    if (const bool* logical = std::get_if<bool>(&value))
        return *logical ? "True" : "False";
    if (const dbase::Date* date = std::get_if<dbase::Date>(&value))
        return std::to_string(date->year) + "-" + std::to_string(date->month) + "-" + std::to_string(date->day);
    return {};
}

// False means that the current command is neither of the two and nothing was logged. The class
// count is logged for shading alone, since line drawing gives each stored value its own class.
bool discrete_dump()
{
    const bool shading = command_is(draw_caption::discrete_shading);
    if (!shading && !command_is(draw_caption::discrete_drawing))
        return false;
    log_key("NAME DISCRETE SHADE FIELD:");
    log_text_value(trim_blanks(mapview.attribute_field));
    if (shading) {
        log_key("MAXIMUM NUMBER OF CLASSES:");
        log_line(project.log_indent + 2, print_form(mapview.cutoff_max));
    }
    return true;
}

namespace discrete_detail {
namespace {

// The shared run of both commands: areas shaded in at most `classes`
// classes (values wrap), or lines drawn one class per stored value.
void discrete_effe(bool lines)
{
    const char* code = lines ? rc_code::line : rc_code::polygon;
    // Set once the matching loop has been through the rows. Until then a color may stem from an
    // earlier run while the selection is still untouched, so restoring from it would be wrong.
    bool classes_written = false;
    guarded(lines ? "DiscreteDraw_effe" : "discshade_effe", [&] {
        const std::string table = to_upper(trim_blanks(tables.field_source_file));
        const std::string field = to_upper(trim_blanks(mapview.attribute_field));
        // Fewer than one class or more than the palette holds cannot be drawn.
        const long rounded = std::lround(std::isfinite(mapview.cutoff_max) ? mapview.cutoff_max : 1.0f);
        // A limit of 7.6 is rounded to 8 classes, and one that is not finite gives 1. Line drawing
        // makes no use of c.
        const std::int32_t c = static_cast<std::int32_t>(std::clamp<long>(rounded, 1, palette_classes));
        // Lines get the palette places that the legend has left over, possibly none. Areas may
        // store up to max_slots values, because their classes wrap at c.
        const std::size_t slot_limit =
            lines ? static_cast<std::size_t>(std::max(0, palette_classes - mapview.legend_count)) : max_slots;
        if (project.batch_file_number > 0) {
            // A replay has not shown the field dialog that proves the table.
            quorattr_init(tables.table_record_count);
            if (shell.abort_flag == -1) {
                project.batch_error_code = halt::reported;
                return;
            }
            // The proof leaves the table open; it is closed here because the run opens it again
            // below, replay or not.
            dbtable_unload();
        }
        message_init("Loading field " + field + " from " + (lines ? to_upper(path_filename(table)) : table) + "...");
        dbtable_open(table, tables.table_record_count, tables.table_field_count);
        if (shell.abort_flag == -1) {
            message_remove();
            return;
        }
        // The same order as in table_matches_map, on which the pairing of records with map objects
        // below rests.
        dbase::Recordset rs = sorted_records();
        int at = -1;
        for (int i = 0; i < rs.field_count(); ++i) {
            // field was raised to upper case above, so letter case does not matter; the first
            // match wins.
            if (to_upper(rs.fields()[static_cast<std::size_t>(i)].name) == field) {
                at = i;
                break;
            }
        }
        if (at < 0) {
            message_remove();
            message_wait("Field " + field + " not found in " + table, kind::ok);
            shell.abort_flag = -1;
            dbtable_unload();
            statusbar_change(prompt::idle);
            return;
        }
        std::vector<std::string> slots;
        // Finds the slot of a value or, if add is set and there is room, makes a new one;
        // otherwise the result is -1. Keys are padded or cut to 32 characters, so two texts that
        // differ only after the 32nd share a slot.
        const auto slot_of = [&](const dbase::Value& value, bool add) -> std::int32_t {
            std::string key = discrete_key(value);
            key.resize(32, ' ');
            const auto found = std::find(slots.begin(), slots.end(), key);
            if (found != slots.end())
                return static_cast<std::int32_t>(found - slots.begin());
            if (!add || slots.size() >= slot_limit)
                return -1;
            slots.push_back(key);
            return static_cast<std::int32_t>(slots.size() - 1);
        };
        message_remove();
        if (lines) {
            // Line classes are the table's first values, selected or not.
            rs.move_first();
            // The whole table is read before the matching, so the class number of a value follows
            // from the table and does not shift with the selection.
            for (std::int32_t r = 1; !rs.eof(); ++r) {
                const dbase::Value value = rs.value(at);
                if (!dbase::is_null(value))
                    slot_of(value, true);
                rs.move_next();
                progress_count(r, tables.table_record_count);
                if (shell.abort_flag)
                    return;
            }
        }
        message_init("Matching field " + field + " to " + to_upper(path_filename(mapfiles.map_file_path)) + "...");
        // Marks the slots that at least one selected line falls into; the others get no legend
        // entry.
        std::vector<bool> received(slot_limit, false);
        rc_table.set_index(RcIndex::Iorder);
        rs.move_first();
        std::int32_t paired = 0;
        // In this order the rows of the wanted code run parallel to the sorted records: the third
        // such row belongs to the third record.
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
            RcRow row = rc_table.row();
            if (row.RCcode != code)
                continue;
            if (!row.selectcode) {
                // Keeps "not selected before the run" for restore_selection, whereas -1 below
                // stands for selected but without a class.
                row.color = -2;
            } else {
                // If the records run out early, the remaining rows are treated as null.
                const dbase::Value value = rs.eof() ? dbase::Value() : rs.value(at);
                if (dbase::is_null(value)) {
                    row.color = -1;
                } else if (lines) {
                    // The slots were filled above, so nothing is added here: a value that found no
                    // room gets -1 and is not drawn.
                    row.color = slot_of(value, false);
                    if (*row.color >= 0)
                        received[static_cast<std::size_t>(*row.color)] = true;
                } else {
                    // A remainder with the dividend's sign: with one class,
                    // values beyond the stored slots fall into class 0 too.
                    row.color = slot_of(value, true) % c;
                }
            }
            rc_table.update(row);
            // Unselected rows use up their record too, or later rows would get the values of
            // earlier objects.
            if (!rs.eof())
                rs.move_next();
            ++paired;
            progress_count(paired, tables.table_record_count);
            // An aborted area run leaves here with its selection untouched and classes_written
            // still false, so nothing is restored. A line run goes on to the drawing.
            if (!lines && shell.abort_flag)
                return;
        }
        // Clears a flag that a line run has carried past the loop.
        shell.abort_flag = 0;
        // From here on selectcode may be overwritten as a mask, since color now tells which rows
        // were selected.
        classes_written = true;
        message_remove();
        dbtable_unload();
        if (lines && std::find(received.begin(), received.end(), true) == received.end()) {
            message_wait("All selected value have value <Null>. No map objects will be drawn", kind::ok);
            return;
        }
        // Areas need no more layers than there are values: with c = 5, 3 values give 3 layers and
        // 7 values give 5.
        const std::size_t layers = lines ? slots.size() : std::min(slots.size(), static_cast<std::size_t>(c));
        std::string set_name = path_filename(trim_blanks(mapfiles.map_file_path));
        // A set has several members, so the last character gives way to x: roads.001 becomes
        // roads.00x and names the set.
        if (!set_name.empty())
            set_name.back() = 'x';
        // An abort flag stops the remaining layers of areas, but not those of lines.
        for (std::size_t k = 0; k < layers && (lines || !shell.abort_flag); ++k) {
            mapview.palette_number = static_cast<std::int16_t>(k);
            rc_table.set_index(RcIndex::Iorder);
            for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
                RcRow row = rc_table.row();
                if (row.RCcode != code)
                    continue;
                // Classes start at 0, so rows with -1 or -2 fall outside each layer's mask.
                row.selectcode = row.color.value_or(-1) == static_cast<std::int32_t>(k);
                rc_table.update(row);
            }
            std::string values;
            if (lines) {
                mapview.draw_kind = 5;
                draw_set();
                mapfile_draw(mapfiles.map_file_path);
                // A class without selected lines went through the drawing with an empty mask and
                // gets no legend line.
                if (!received[k])
                    continue;
                values = trim_blanks(slots[k]);
            } else {
                draw_set();
                mapfile_shade();
                // Collects the values that wrapped into this class: with c = 5, layer 2 lists
                // slots 2, 7, 12 and so on.
                for (std::size_t s = k; s < slots.size(); s += static_cast<std::size_t>(c))
                    values += trim_blanks(slots[s]) + " ";
            }
            legend_update(" " + set_name + crlf + "  " + field + ": " + values);
        }
    });
    // Stands after the guarded block, so the selection also comes back when an abort flag cut the
    // layers short or no line had a class.
    if (classes_written)
        restore_selection(code);
}

} // namespace
} // namespace discrete_detail

void discshade_effe()
{
    discrete_detail::discrete_effe(false);
}

void DiscreteDraw_effe()
{
    discrete_detail::discrete_effe(true);
}

} // namespace qv
