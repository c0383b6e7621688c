// draw_effe, the DRAW SECTION writer and reader, and the full reset of the
// map window.
#include "mapview/drawing.h"

#include "convert/state.h"
#include "bna/state.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/state.h"
#include "mapview/discrete.h"
#include "mapview/flowdraw.h"
#include "mapview/hooks.h"
#include "mapview/labels.h"
#include "mapview/legend.h"
#include "mapview/mapobjects.h"
#include "mapview/quortopo.h"
#include "mapview/state.h"
#include "platform/numberread.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/iomode.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/fieldload.h"
#include "tables/state.h"
#include "workspace/hooks.h"
#include "workspace/state.h"

#include <cmath>
#include <cstdlib>
#include <vector>
#include <optional>

namespace qv {

namespace dc = draw_caption;

// Carries out the drawing commands of the map window and writes and reads the DRAW SECTION that
// replays them. The command text in the shell state selects the work: it is trimmed, put in lower
// case and compared with the command form of a caption, here and in the functions below. In a
// replay draw_load first turns the logged keys into shared state such as the class, palette, field
// names and bounds; draw_effe then acts on that state. It passes node numbers and range commands
// to their own executors, and logs and draws the other layers itself, each drawing followed by its
// legend entry. Resetting the map window runs through the same executor with logging switched off.
bool command_is(const char* caption)
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(caption));
}

namespace draw_detail {
namespace {

constexpr const char* draw_section_name = "DRAW";

// The Show Topology options as the dialog and the DRAW SECTION name them.
struct TopologyOption {
    const char* caption;
    std::int16_t kind;
};
std::vector<TopologyOption> topology_option_list()
{
    std::vector<TopologyOption> list;
    for (int i = 0; i < topo_options; ++i)
        list.push_back({topo_option_caption(i), topo_option_kind(i)});
    return list;
}
// Built once at start-up and shared by the legend text, the writer and the reader, so that a
// logged option finds its way back to the same kind.
const std::vector<TopologyOption> topology_options = topology_option_list();

// The displays of Show Topology that draw_effe draws (node numbers are labels).
bool topology_drawn(std::int16_t kind)
{
    // A kind missing here is answered by not_available in draw_layer, so a new display needs its
    // number here as well as in the option list.
    return kind == 20 || kind == 22 || kind == 24 || kind == 28 || kind == 32 || kind == -4;
}

// A log's number, refused at its key when it is none: "abc" or an empty
// value once drew with palette 0 or no class at all.
// None once refused.
std::optional<double> logged_number(const std::string& key, const std::string& value)
{
    const std::optional<double> number = number_read(value);
    // The finite test also turns away texts that read as infinity or as not a number, which would
    // pass the first test.
    if (!number || !std::isfinite(*number)) {
        batch_value_refused(key, value, "it is no number");
        return std::nullopt;
    }
    return number;
}

// A log's Single (text2single), refused at its key when it is no number.
std::optional<float> logged_single(const std::string& key, const std::string& value)
{
    // The check comes first because it reports the refusal; text2single then does the conversion
    // of a text known to be a number.
    if (!logged_number(key, value))
        return std::nullopt;
    return text2single(value);
}

// A whole number, halves to the even neighbour; a value that is none is a
// run-time error.
std::int16_t text2integer(const std::string& value)
{
    const std::string text = trim_blanks(value);
    const std::optional<double> read = text_number(text);
    // Unlike the logged_ helpers, which refuse the value at its key, this one leaves the reader
    // through an error.
    if (!read)
        raise_error(err::type_mismatch, text);
    const double number = *read;
    if (!(number >= -32768.5 && number <= 32767.5))
        raise_error(err::overflow, text);
    return static_cast<std::int16_t>(std::nearbyint(number));
}

// The commands the range executor draws: it classifies the objects by the
// field's value and writes the DRAW SECTION itself.
bool is_range_command()
{
    // draw_effe has to test this before it opens its own section, or one command would be logged
    // twice.
    return command_is(dc::gradient_shading) || command_is(dc::interval_shading) || command_is(dc::gradient_drawing);
}

bool is_flow_command()
{
    // These three commands log the flow size and both reference fields, and all are drawn by
    // flows_draw.
    return command_is(dc::allocation_origin) || command_is(dc::allocation_destination) || command_is(dc::desire_lines);
}

std::string padded(const std::string& text, std::size_t width)
{
    // Cuts a long text and fills a short one with blanks: "FLOW" at width 10 becomes "FLOW" and
    // six blanks.
    std::string value = text.substr(0, width);
    value.resize(width, ' ');
    return value;
}

// M: the map file's name with its member digit as "x".
std::string map_set_name()
{
    std::string name = path_filename(trim_blanks(mapfiles.map_file_path));
    // Without a map path there is no last character to replace, and the empty name is returned as
    // it is. "land.006" becomes "land.00x".
    if (!name.empty())
        name.back() = 'x';
    return name;
}

bool special(const std::string& s)
{
    // A selection label with "/" or "=" in it, such as "AREA=5", speaks for itself or is replaced
    // by a fixed text in the legend; a plain label gets a prefix such as "Shades: ".
    return s.find('/') != std::string::npos || s.find('=') != std::string::npos;
}

std::string trim_left(const std::string& s)
{
    const std::size_t at = s.find_first_not_of(' ');
    // A text of blanks alone gives an empty string; substr with npos would throw.
    return at == std::string::npos ? std::string() : s.substr(at);
}

// The attribute table of the active map: of its areas or of its lines.
std::string attribute_table(bool areas)
{
    return attribute_table_name(trim_blanks(mapfiles.map_file_path), areas);
}

void size_object_values(const std::string& table)
{
    std::int32_t records = 0, fields = 0;
    // The table is opened for its record count alone and unloaded again below; the values are
    // loaded later, by the command that needs them.
    dbtable_open(table, records, fields);
    if (shell.abort_flag == -1)
        return;
    tables.table_record_count = records;
    // One element more than there are records, so that an index equal to the record count is still
    // valid: 10 records give 11 elements. A negative count is treated as 0.
    object_values.assign(static_cast<std::size_t>(std::max(records, 0)) + 1, dbase::Value());
    dbtable_unload();
}

void remove_top_entry()
{
    const std::int16_t n = mapview.legend_count;
    // With one layer or none there is no earlier picture to return to, so the whole view is reset.
    if (n <= 1) {
        view_reset();
        return;
    }
    auto& entries = mapview.legend_entries;
    // The picture is restored, not redrawn. With three entries the snapshot at index 2 comes back,
    // indices 0 to 2 are kept and the count becomes 2, so the last index again equals the count.
    mapview.picture.image = entries.at(static_cast<std::size_t>(n - 1)).snapshot;
    entries.resize(static_cast<std::size_t>(n));
    mapview.legend_count = static_cast<std::int16_t>(n - 1);
    // Comes after the new count is stored, and before the hook announces the changed picture.
    legend_resize();
    call_if_filled(map_picture_changed_hook);
}

// Halts a replay at a command whose drawer this program does not have.
void not_available()
{
    // The code and the command name are set in both modes, but the message is shown outside a
    // replay alone; a replay carries them in its error state.
    project.batch_error_code = halt::command_not_built;
    project.batch_error_detail = trim_blanks(shell.current_command);
    shell.abort_flag = -1;
    if (project.batch_file_number <= 0)
        message_wait("Command is not available in this program:" + std::string(crlf) +
                         trim_blanks(shell.current_command),
                     kind::regret);
}

// Whether the path a row needs is set; otherwise the run's halt code.
bool file_given(const std::string& path, std::int16_t code)
{
    // The callers pass 12 for a missing import file, 13 for the map, 14 for the origin file, 15
    // for the destination file and 16 for the flow file. A path of blanks counts as missing.
    if (!trim_blanks(path).empty())
        return true;
    project.batch_error_code = code;
    shell.abort_flag = -1;
    return false;
}

// The drawing row of the command: draws the layer and adds its entry.
void draw_layer()
{
    const MapfilesState& m = mapfiles;
    // A copy, while m refers to the live state.
    const std::string s = m.map_selection_label;
    if (command_is(dc::origin_file) || command_is(dc::destination_file)) {
        const bool origin = command_is(dc::origin_file);
        const std::string path = origin ? m.origin_file_path : m.destination_file_path;
        if (!file_given(path, origin ? 14 : 15))
            return;
        dbf1file_draw(path, origin ? "R" : "C");
        legend_update(" " + path_filename(path) + crlf +
                      (origin ? m.origin_selection_label : m.destination_selection_label));
    } else if (is_flow_command()) {
        const bool desire = command_is(dc::desire_lines);
        const bool origins = command_is(dc::allocation_origin);
        // Allocation lines read a location file: it must be there first.
        if (!file_given(desire    ? m.flow_file_path
                        : origins ? m.origin_file_path
                                  : m.destination_file_path,
                        desire    ? 16
                        : origins ? 14
                                  : 15))
            return;
        // For allocation lines the table is not set here; in a replay draw_load has already done
        // so. The legend entry below takes its file name from the same variable.
        if (desire)
            tables.field_source_file = m.flow_file_path;
        std::int32_t mode = desire ? 6 : 7;
        guarded("flows_draw", [&] { flows_draw(mode); });
        // An abort during the drawing ends the command before the legend gets an entry for a layer
        // that is not complete.
        if (shell.abort_flag == -1)
            return;
        legend_update(" " + path_filename(trim_blanks(tables.field_source_file)) + crlf +
                      flow_drawing.legend_text);
    } else if (command_is(dc::show_topology) && !topology_drawn(mapview.draw_kind)) {
        // This test stands ahead of the other topology branch, which would otherwise send an
        // unknown kind to mapfile_draw.
        not_available();
    } else if (command_is(dc::discrete_shading) || command_is(dc::discrete_drawing)) {
        // No legend_update follows, because these two give each class its own legend entry.
        if (file_given(m.map_file_path, 13))
            command_is(dc::discrete_shading) ? discshade_effe() : DiscreteDraw_effe();
    } else if (command_is(dc::show_topology)) {
        if (!file_given(m.map_file_path, 13))
            return;
        mapfile_draw(m.map_file_path);
        std::string shown;
        for (const TopologyOption& option : topology_options)
            if (option.kind == mapview.draw_kind)
                shown = option.caption;
        // The captions are menu texts; the "&" that marks the access key must not appear in the
        // legend.
        std::erase(shown, '&');
        legend_update(" " + map_set_name() + crlf + "  " + shown);
    } else if (command_is(dc::uniform_shading)) {
        if (!file_given(m.map_file_path, 13))
            return;
        mapfile_shade();
        legend_update(" " + map_set_name() + crlf + (special(s) ? s : "  Shades: " + trim_left(s)));
    } else if (command_is(dc::uniform_drawing) || command_is(dc::register_bitmap)) {
        // A registered bitmap is drawn through the same call as uniform drawing but gets no legend
        // entry.
        if (!file_given(m.map_file_path, 13))
            return;
        mapfile_draw(m.map_file_path);
        if (command_is(dc::uniform_drawing)) {
            // A plain label is prefixed with "Edges" when the map file version is above 0 and with
            // "Lines" otherwise.
            const std::string t = special(s)
                                      ? trim_left(s)
                                      : std::string(m.map_file_version > 0 ? "Edges" : "Lines") + ": " + trim_left(s);
            legend_update(" " + map_set_name() + crlf + "  " + t);
        }
    } else if (command_is(dc::import_file)) {
        if (!file_given(m.bna_file_path, 12))
            return;
        bnafile_draw(m.bna_file_path);
        const BnaScanStats& stats = bna.bna_stats;
        // Each part but the last kind brings its own separator, and a trailing one is cut off
        // below. Points and curves give "  Points / Curves / ", which loses three characters and
        // becomes "  Points / Curves".
        std::string k = "  ";
        if (stats.points > 0) {
            mapview.draw_kind = 0;
            k += "Points / ";
        }
        if (stats.curves > 0) {
            k += "Curves / ";
            mapview.draw_kind = 1;
        }
        if (stats.polygons > 0) {
            k += "Polygons";
            // A file without polygons ends in a separator that has to go. The size test protects
            // the two leading blanks when the file holds no objects at all.
            mapview.draw_kind = 1;
        } else if (k.size() > 3) {
            k.erase(k.size() - 3);
        }
        // Points together with curves or polygons need the mixed class. It is set after the single
        // kinds, which it overrides, and before the legend entry is made.
        if (stats.points > 0 && (stats.curves > 0 || stats.polygons > 0))
            mapview.draw_kind = 8;
        legend_update(" " + path_filename(m.bna_file_path) + crlf + k);
    } else if (command_is(dc::topological_hull)) {
        if (!file_given(m.map_file_path, 13))
            return;
        mapfile_draw(m.map_file_path);
        legend_update(" " + map_set_name() + crlf + "  " +
                      trim_left(special(s) ? "Hull around selection" : "Hull: " + trim_left(s)));
    } else if (command_is(dc::attribute_hull)) {
        if (!file_given(m.map_file_path, 13))
            return;
        // The field values are loaded into object_values before the drawing, so a failed load
        // leaves the map and the legend as they were.
        tables.field_table_order = 0;
        tables.load_field_as_text = 0;
        float total = 0;
        Dbase_Field2Mem(trim_blanks(tables.field_source_file), trim_blanks(mapview.attribute_field), object_values,
                        total);
        if (shell.abort_flag)
            return;
        mapfile_draw(m.map_file_path);
        legend_update(" " + map_set_name() + crlf + "  " +
                      trim_left(special(s) ? "Attribute based Hull" : "Attr. Hull: " + trim_left(s)));
    }
}

} // namespace
} // namespace draw_detail

void draw_dump()
{
    if (!log_writing())
        return;
    TraceFrame frame("draw_dump");
    log_key("DRAW OPTION:");
    log_text_value(trim_blanks(shell.current_command));
    // Discrete shading and drawing write their remaining keys themselves; true means that nothing
    // more may be added here.
    if (discrete_dump())
        return;
    const std::int16_t kind = mapview.draw_kind;
    // Erasing the screen and removing the top layer carry palette -1 in a replay, so no palette
    // key is written for them. Kinds 22 and 34 are logged without one too.
    if (mapview.palette_number >= 0 && kind != 22 && kind != 34) {
        log_key("PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):");
        // The print form of a number: a sign position and one blank after it.
        log_line(project.log_indent + 2, " " + std::to_string(mapview.palette_number) + " ");
    }
    if (command_is(dc::attribute_hull)) {
        log_key("NAME HULL ATTRIBUTE FIELD:");
        // The widths 25 here and 10 for the flow fields are the lengths draw_load cuts the values
        // to.
        log_text_value(draw_detail::padded(mapview.attribute_field, 25));
    } else if (draw_detail::is_flow_command()) {
        log_key("NAME FLOWSIZE FIELD:");
        log_text_value(draw_detail::padded(flow_fields.flowsize_field, 10));
        log_key("NAME ORIGIN REFERENCE FIELD:");
        log_text_value(draw_detail::padded(flow_fields.origin_ref_field, 10));
        log_key("NAME DESTINATION REFERENCE FIELD:");
        log_text_value(draw_detail::padded(flow_fields.destination_ref_field, 10));
    } else if (command_is(dc::show_topology)) {
        for (const draw_detail::TopologyOption& option : draw_detail::topology_options) {
            if (option.kind == kind) {
                log_key("TOPOLOGY OPTION:");
                // The option is logged in its command form, and the reader converts both sides the
                // same way before comparing.
                log_text_value(caption2command(std::string_view(option.caption)));
                break;
            }
        }
    }
}

void gradient_dump(std::optional<LogSection>& section)
{
    if (!log_writing())
        return;
    TraceFrame frame("gradient_dump");
    // The section is created in the caller's variable, so it stays open after this function
    // returns and closes when the caller lets go of it. When no log is being written the variable
    // stays empty.
    section.emplace(draw_detail::draw_section_name);
    log_key("DRAW OPTION:");
    log_text_value(trim_blanks(shell.current_command));
    log_key("NAME GRADIENT FIELD:");
    log_text_value(trim_blanks(mapview.attribute_field));
    log_key("GRADIENT LOWER BOUND:");
    // Bounds are written as numbers in this order. The reader also understands words for them and
    // relies on the lower bound coming first.
    log_number_value(mapview.cutoff_min);
    log_key("GRADIENT UPPER BOUND:");
    log_number_value(mapview.cutoff_max);
    // range_interval_width serves two commands: here it is the width of a class, in gradient
    // drawing below it is the line width in pixels. The command decides which key it is logged
    // under.
    if (command_is(dc::interval_shading)) {
        log_key("INTERVAL WIDTH:");
        log_number_value(mapview.range_interval_width);
    }
    if (command_is(dc::gradient_drawing)) {
        log_key("PROPORTIONAL:");
        log_text_value(mapview.gradient_proportional ? "TRUE" : "FALSE");
        // The base width matters to proportional drawing alone, so the key is left out otherwise
        // and a replay keeps the value it has.
        if (mapview.gradient_proportional) {
            log_key("BASE WIDTH (in pixels):");
            log_number_value(std::nearbyint(mapview.gradient_base_width));
        }
        log_key("DRAWWIDTH (in pixels):");
        log_number_value(std::nearbyint(mapview.range_interval_width));
    }
    static constexpr const char* ends[] = {"LOWER END RED:", "LOWER END GREEN:", "LOWER END BLUE:",
                                           "UPPER END RED:", "UPPER END GREEN:", "UPPER END BLUE:"};
    // The position in the list is the index into gradient_rgb: 0 to 2 are red, green and blue of
    // the lower end, 3 to 5 those of the upper end. draw_load holds the same list in the same
    // order.
    for (std::size_t i = 0; i < 6; ++i) {
        log_key(std::string("COLOR INTENSITY ") + ends[i]);
        log_number_value(mapview.gradient_rgb[i]);
    }
}

void draw_effe()
{
    // Declared outside the guarded body, so the section lives until draw_effe itself returns.
    std::optional<LogSection> section;
    guarded("draw_effe", [&] {
        const bool erase = command_is(dc::erase_screen);
        const bool remove = command_is(dc::remove_top);
        if (!workspace.view_is_set) {
            // A replayed layer that cannot be drawn is no success.
            if (project.batch_file_number > 0 && !erase && !remove && project.file_kind_code != "RST") {
                message_wait("Map window has no view; can't draw:" + std::string(crlf) +
                                 trim_blanks(shell.current_command),
                             kind::regret);
                project.batch_error_code = halt::reported;
                shell.abort_flag = -1;
            }
            return;
        }
        if (mapview.draw_kind == 34) {
            // Node numbers are texts: the label executor writes their DRAW SECTION.
            QuorLBLS_effe();
            return;
        }
        if (draw_detail::is_range_command()) {
            if (!draw_detail::file_given(mapfiles.map_file_path, 13))
                return;
            // The map file is checked first, so a missing map is reported as such even when the
            // range executor is absent too.
            if (!range_draw_hook) {
                draw_detail::not_available();
                return;
            }
            range_draw_hook();
            return;
        }
        // map_window_reset sets "RST" around its own erase, which is part of a reset and must not
        // appear in the log as a drawing command.
        if (project.file_kind_code != "RST") {
            // The section is closed on every way out, so the log replays.
            section.emplace(draw_detail::draw_section_name);
            draw_dump();
        }
        if (remove) {
            draw_detail::remove_top_entry();
        } else if (erase) {
            view_reset();
        } else {
            statusbar_change(prompt::wait);
            // Prepares the drawing and has to run before any layer is drawn; erasing and removing
            // do not need it.
            draw_set();
            // Names the command for an error raised while the layer is drawn.
            shell.error_detail_text = trim_blanks(shell.current_command);
            draw_detail::draw_layer();
            if (shell.abort_flag == -1)
                return;
            statusbar_change(prompt::idle);
        }
    });
}

void draw_load()
{
    TraceFrame frame("draw_load");
    // A neutral start value, so that the words for the bounds read further down are not combined
    // with those of an earlier command.
    tables.select_method = "[NULL]";
    // The legend entries still free: with 5 in use the limit is 27. A logged number of classes can
    // lower it, and a logged upper bound replaces it.
    mapview.cutoff_max = static_cast<float>(32 - mapview.legend_count);
    section_read(draw_detail::draw_section_name, [&](const std::string& key) {
        if (key == "# DRAW OPTION:") {
            // Makes the logged option the current command. The command_is tests below depend on
            // it, so the option has to come before the other keys of the section.
            menubutton_dump(batch_value());
            struct Row {
                const char* caption;
                std::int16_t kind;
            };
            static constexpr Row rows[] = {
                {dc::origin_file, 0},       {dc::allocation_destination, 2}, {dc::desire_lines, 2},
                {dc::allocation_origin, 2}, {dc::uniform_shading, 3},        {dc::gradient_shading, 3},
                {dc::interval_shading, 3},  {dc::discrete_shading, 3},       {dc::destination_file, 4},
                {dc::gradient_drawing, 5},  {dc::uniform_drawing, 5},        {dc::import_file, 8},
                {dc::topological_hull, 13}, {dc::attribute_hull, 13},        {"draw nodes", 20},
                {"draw vertices", 24},      {dc::erase_screen, -100},        {dc::remove_top, -100},
                {dc::discrete_drawing, 5},
            };
            // The first matching row ends the search. A command found in none of them leaves
            // draw_kind as it was; for a topology display the TOPOLOGY OPTION key sets it.
            for (const Row& row : rows) {
                if (!command_is(row.caption))
                    continue;
                // -100 marks the commands that draw no layer. They take no class, and palette -1
                // keeps the palette key out of the log.
                if (row.kind == -100)
                    mapview.palette_number = -1;
                else
                    mapview.draw_kind = row.kind;
                if (command_is(dc::allocation_destination))
                    tables.field_source_file = mapfiles.destination_file_path;
                else if (command_is(dc::desire_lines))
                    tables.field_source_file = mapfiles.flow_file_path;
                else if (command_is(dc::allocation_origin))
                    tables.field_source_file = mapfiles.origin_file_path;
                else if (command_is(dc::discrete_shading))
                    tables.field_source_file = draw_detail::attribute_table(true);
                else if (command_is(dc::attribute_hull) || command_is(dc::discrete_drawing)) {
                    // The hull works on the area table, discrete drawing on the line table; the
                    // comparison yields the flag that tells them apart. object_values is sized
                    // from the same table, so the source has to be set first.
                    tables.field_source_file = draw_detail::attribute_table(command_is(dc::attribute_hull));
                    draw_detail::size_object_values(tables.field_source_file);
                }
                break;
            }
        } else if (key == "# PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):" ||
                   key == "# PALETTE NUMBER (TOP-DOWN = 0-7):") {
            const std::string value = batch_value();
            const std::optional<double> number = draw_detail::logged_number(key, value);
            // True although the value was refused: the key itself is known and has been dealt
            // with. False is kept for keys this section does not have.
            if (!number)
                return true;
            // Rounded before the range test, so 31.4 is accepted as 31 when there are 32 classes,
            // and 31.6 is refused as 32.
            const double palette = std::nearbyint(*number);
            if (palette < 0 || palette >= palette_classes) {
                batch_value_refused(key, value, "a palette is numbered 0 to " + std::to_string(palette_classes - 1));
                return true;
            }
            mapview.palette_number = static_cast<std::int16_t>(palette);
        } else if (key == "# NAME GRADIENT FIELD:" || key == "# NAME HULL ATTRIBUTE FIELD:" ||
                   key == "# NAME DISCRETE SHADE FIELD:") {
            const std::string value = batch_value();
            // One logged name feeds two variables: up to 25 characters for drawing by attribute
            // and the first 10 for the model's origin field.
            mapview.attribute_field = value.substr(0, 25);
            tables.model_origin_field = value.substr(0, 10);
        } else if (key == "# NAME FLOWSIZE FIELD:") {
            flow_fields.flowsize_field = batch_value().substr(0, 10);
        } else if (key == "# NAME ORIGIN REFERENCE FIELD:") {
            flow_fields.origin_ref_field = batch_value().substr(0, 10);
        } else if (key == "# NAME DESTINATION REFERENCE FIELD:") {
            flow_fields.destination_ref_field = batch_value().substr(0, 10);
        } else if (key == "# GRADIENT LOWER BOUND:") {
            // The text is kept as logged for the refusal message; the upper-case copy is for
            // recognising the words. A refused number leaves the bound unchanged.
            const std::string logged = batch_value();
            const std::string value = to_upper(logged);
            if (value == "MINIMUM" || value == "LOWPOS")
                tables.select_method = value;
            else
                mapview.cutoff_min = draw_detail::logged_single(key, logged).value_or(mapview.cutoff_min);
        } else if (key == "# GRADIENT UPPER BOUND:") {
            const std::string logged = batch_value();
            const std::string value = to_upper(logged);
            if (value == "MAXIMUM") {
                const std::string was = tables.select_method;
                // Combines with the word of the lower bound, which must have been read before:
                // MINIMUM and MAXIMUM give MINIMAX, LOWPOS and MAXIMUM give LOWMAX, and a numeric
                // lower bound leaves plain MAXIMUM.
                tables.select_method = was == "MINIMUM" ? "MINIMAX" : was == "LOWPOS" ? "LOWMAX" : "MAXIMUM";
            } else {
                mapview.cutoff_max = draw_detail::logged_single(key, logged).value_or(mapview.cutoff_max);
            }
        } else if (key.starts_with("# COLOR INTENSITY ")) {
            static constexpr const char* parts[] = {"LOWER END RED:", "LOWER END GREEN:", "LOWER END BLUE:",
                                                    "UPPER END RED:", "UPPER END GREEN:", "UPPER END BLUE:"};
            // 18 is the length of "# COLOR INTENSITY ", so the rest is compared with the six
            // endings alone.
            const std::string rest = key.substr(18);
            for (std::size_t i = 0; i < 6; ++i) {
                if (rest == parts[i]) {
                    mapview.gradient_rgb[i] = draw_detail::text2integer(batch_value());
                    return true;
                }
            }
            // The prefix matched but the ending did not, so the key is reported as unknown. Its
            // value has not been read at this point.
            return false;
        } else if (key == "# PROPORTIONAL:") {
            // TRUE is accepted in either case; any other text means false.
            mapview.gradient_proportional = to_upper(batch_value()) == "TRUE";
        } else if (key == "# DRAWWIDTH (in pixels):") {
            const std::optional<float> logged = batch_single(key);
            if (!logged)
                return true;
            const float value = *logged;
            // Pixels are whole numbers, so 2.6 becomes 3. For interval shading the same variable
            // is a class width and keeps its fraction.
            mapview.range_interval_width =
                command_is(dc::interval_shading) ? value : static_cast<float>(std::nearbyint(value));
        } else if (key == "# BASE WIDTH (in pixels):") {
            if (const auto width = batch_single(key))
                mapview.gradient_base_width = static_cast<float>(std::nearbyint(*width));
        } else if (key == "# INTERVAL WIDTH:") {
            // A refused value leaves the width as it was.
            mapview.range_interval_width = batch_single(key).value_or(mapview.range_interval_width);
        } else if (key == "# MAXIMUM NUMBER OF CLASSES:") {
            const std::string value = batch_value();
            const std::optional<double> number = draw_detail::logged_number(key, value);
            if (!number)
                return true;
            const float classes = static_cast<float>(*number);
            // The logged maximum can only lower the limit: with 27 entries free, 10 gives 10 and
            // 40 leaves 27, so the classes never outgrow the legend.
            if (classes < mapview.cutoff_max)
                mapview.cutoff_max = classes;
        } else if (key == "# TOPOLOGY OPTION:") {
            const std::string value = caption2command(std::string_view(batch_value()));
            for (const draw_detail::TopologyOption& option : draw_detail::topology_options) {
                // Both sides pass through caption2command, so differences that it removes do not
                // prevent a match.
                if (value == caption2command(std::string_view(option.caption))) {
                    mapview.draw_kind = option.kind;
                    break;
                }
            }
        } else {
            return false;
        }
        return true;
    });
}

void map_window_reset()
{
    guarded("full_reset", [] {
        // Set before anything else, because draw_effe reads it: while it stands, the erase is not
        // logged and a missing view is no error in a replay.
        project.file_kind_code = "RST";
        menubutton_dump("Undo &All Selections");
        undo_subset_effe();
        menubutton_dump(dc::erase_screen);
        // An erase has no palette, as in draw_load. The command must be the current one before
        // draw_effe is called, since that is how it learns what to do.
        mapview.palette_number = -1;
        draw_effe();
        map_objects_hide();
        // From here on drawing commands are logged again.
        project.file_kind_code.clear();
    });
}

namespace draw_detail {
namespace {
// Connected at start-up: the reader fills the shared state and the executor then draws from it, in
// that order. The two registrations below let other modules draw or reset the map window through
// hooks.
const bool draw_row = connect_section(draw_section_name, &draw_load, &draw_effe);
const bool draw_filled = register_draw_effe([] { draw_effe(); });
const bool reset_filled = register_full_reset([] { map_window_reset(); });
} // namespace
} // namespace draw_detail

} // namespace qv
