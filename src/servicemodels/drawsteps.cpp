/*
 * Issues the drawing, symbol, label and legend commands that put a model's progress on the map.
 * Most steps go through one frame that fills shared state in mapview, tables and symbols, then
 * runs an executor that takes no arguments, so whatever one step leaves there is still present for
 * the next. Legend text goes to the entry numbered by the current legend count and therefore has
 * to follow the drawing it describes. Arrows skip the frame: they look up both end points in
 * rc_table and draw with the picture's pen directly.
 */
#include "cosmetics/mapcosmetics.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/flowdraw.h"
#include "mapview/hooks.h"
#include "mapview/labels.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "platform/dbase.h"
#include "platform/file_lookup.h"
#include "platform/hook.h"
#include "project/logwriter.h"
#include "servicemodels/modelsteps.h"
#include "shell/startup.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "symbols/state.h"
#include "symbols/symbols.h"
#include "tables/fieldload.h"
#include "tables/state.h"

#include <algorithm>
#include <cstdlib>

namespace qv {

namespace drawsteps_detail {
namespace {

const char* const studyarea = " Studyarea";

// The common frame: the command recorded, its parameters set by `set`, the
// executor run, the command text restored.
template <class Set, class Run> void drawing(const char* caption, Set set, Run run)
{
    const std::string kept = shell.current_command;
    tables.select_method = "[NULL]";
    // Taken from the legend count before run() starts: 5 entries give 27, and more than 32 would
    // make it negative.
    mapview.cutoff_max = static_cast<float>(32 - mapview.legend_count);
    // The dump comes before set(), so the values set() writes are the last ones in place when
    // run() starts.
    menubutton_dump(caption);
    set();
    run();
    shell.current_command = kept;
}

// The newest legend entry's text, keeping its font.
void legend_text(const std::string& text)
{
    const std::string kept = shell.current_command;
    // The count itself serves as the entry number, so calling this before the drawing would change
    // the text of the previous entry.
    text_edit.calc_target = mapview.legend_count;
    text_edit.edit_text = text;
    shell.current_command = "edit legend entry text";
    // A default font replaces whatever an earlier command, such as run_label_model(), left in the
    // shared text_font.
    text_font = TextFont{};
    change_text_effe();
    shell.current_command = kept;
}

} // namespace
} // namespace drawsteps_detail

// Erasing uses the same draw_effe() as the drawings; the caption and palette number -1 set it
// apart, and draw_kind keeps its last value.
void run_draw_erase()
{
    drawsteps_detail::drawing(
        draw_caption::erase_screen, [] { mapview.palette_number = -1; }, [] { draw_effe(); });
}

void run_draw_origins(std::int32_t entry)
{
    drawsteps_detail::drawing(
        draw_caption::origin_file,
        [entry] {
            mapview.draw_kind = 0;
            mapview.palette_number = static_cast<std::int16_t>(entry);
        },
        [] { draw_effe(); });
}

// The sign of `entry` is a switch for the legend: 13 and -13 both draw with palette 13, but only
// entries from 0 up get the study area text afterwards.
void run_draw_Destinations(std::int32_t entry)
{
    drawsteps_detail::drawing(
        draw_caption::destination_file,
        [entry] {
            mapview.draw_kind = 0;
            mapview.palette_number = static_cast<std::int16_t>(std::abs(entry));
        },
        [] { draw_effe(); });
    if (entry >= 0 && !shell.abort_flag)
        drawsteps_detail::legend_text(std::string(drawsteps_detail::studyarea) + crlf + " ");
}

void run_draw_map(MapDrawing kind, std::int32_t entry, const std::string& field)
{
    const char* caption = kind == MapDrawing::uniform_drawing   ? draw_caption::uniform_drawing
                          : kind == MapDrawing::uniform_shading ? draw_caption::uniform_shading
                                                                : draw_caption::attribute_hull;
    // The hull groups the areas by the field's value in the map's own
    // attribute table, one value per area.
    std::string areas;
    std::int32_t area_count = 0;
    // The table is read before the frame starts, so a failure that sets abort_flag returns with
    // the mapview and tables settings untouched. The uniform kinds need no table and skip this.
    if (kind == MapDrawing::attribute_hull) {
        guarded("run_draw_map", [&] {
            areas = attribute_table_name(trim_blanks(mapfiles.map_file_path), true);
            area_count = dbase::Table(file_lookup_nocase(path_expand(areas))).record_count();
        });
        if (shell.abort_flag)
            return;
    }
    drawsteps_detail::drawing(
        caption,
        [&] {
            mapview.palette_number = static_cast<std::int16_t>(entry);
            if (kind == MapDrawing::uniform_drawing) {
                mapview.draw_kind = 5;
            } else if (kind == MapDrawing::uniform_shading) {
                mapview.draw_kind = 3;
            } else {
                mapview.draw_kind = 13;
                mapview.attribute_field = field;
                tables.model_origin_field = field;
                tables.field_source_file = areas;
                // One element more than there are areas, 41 for 40, so that the area count itself
                // is a valid index; old values are discarded.
                object_values.assign(static_cast<std::size_t>(area_count) + 1, dbase::Value());
            }
        },
        [] { draw_effe(); });
}

// Unlike run_draw_Destinations(), the sign of `entry` has no special meaning here: the legend text
// is set unless the run aborted. The value array is sized from a destination count held at 0 or
// above, since a negative one would turn into a huge size_t.
void run_symbol_Destinations(std::int32_t entry, std::int32_t scale_times_ten)
{
    drawsteps_detail::drawing(
        symbol_caption::destination,
        [&] {
            mapview.draw_kind = 0;
            mapview.palette_number = static_cast<std::int16_t>(entry);
            SymbolDisplaySettings& s = mapview.symbol_display;
            s.symbol_field_name = "ZYXWVUSIZE";
            s.symbol_x_offset = 0;
            s.symbol_y_offset = 0;
            s.symbol_largest_size = 1;
            s.symbol_bar_width = 0.5f;
            // Entries 13, 22 and 25 have fixed colours. Others keep the red and blue already in
            // label_rgb and lose the green, so (10, 20, 30) becomes (10, 0, 30).
            label_rgb = entry == 13   ? std::array<std::int32_t, 3>{128, 0, 128}
                        : entry == 22 ? std::array<std::int32_t, 3>{0, 0, 255}
                        : entry == 25 ? std::array<std::int32_t, 3>{255, 0, 0}
                                      : std::array<std::int32_t, 3>{label_rgb[0], 0, label_rgb[2]};
            s.symbol_display_type = 0;
            s.symbol_baseline = -1;
            s.symbol_solid_fill = -1;
            s.symbol_border_width = 1;
            s.symbol_border = 0;
            // The cast comes before the division to keep the fraction: 15 gives 1.5, not 1.
            s.symbol_scale_value = static_cast<float>(scale_times_ten) / 10;
            // The symbols draw the values of their field as it is now, as
            // a replayed section reads them; before the field is made they
            // have none.
            symbols.destination_values.assign(
                static_cast<std::size_t>(std::max(mapfiles.destination_count, 0)) + 1, LocationRecord{});
            const std::string table = path_expand(trim_blanks(mapfiles.destination_file_path));
            float total = 0;
            if (dbase::Table(table).field_index(s.symbol_field_name) >= 0)
                dbase_storefield(table, s.symbol_field_name, symbols.destination_values, total);
        },
        [] { Display_symbology_effe(); });
    if (!shell.abort_flag)
        drawsteps_detail::legend_text(std::string(drawsteps_detail::studyarea) + crlf + " ");
}

// Works outside the drawing() frame, so select_method and cutoff_max stay as they are. A file kind
// other than 2 or 3 records no command, yet the labels are still run.
void run_label_model(std::int32_t file_kind, const std::string& field)
{
    const std::string kept = shell.current_command;
    if (file_kind == 2)
        menubutton_dump(label_caption::origin);
    else if (file_kind == 3)
        menubutton_dump(label_caption::destination);
    label_params.field = field;
    label_params.x_offset = 0.5f;
    label_params.y_offset = 0;
    // This is the same label_rgb that run_symbol_Destinations() partly reuses, so the black set
    // here can carry over into a later symbol drawing.
    label_rgb = {0, 0, 0};
    text_font = TextFont{true, false, program_font(), 10, false, false};
    QuorLBLS_effe();
    shell.current_command = kept;
}

void run_change_text_legend(const std::string& text)
{
    // The tag first, so that whoever the changed picture tells finds both.
    const auto n = static_cast<std::size_t>(mapview.legend_count);
    // The count is used directly as an index, so the vector must hold one element more than the
    // count; otherwise the tag is skipped and only the text changes.
    if (n < mapview.legend_entries.size())
        mapview.legend_entries[n].tag = text;
    // With draw kind 19 the text stands alone; otherwise it becomes the second line, indented by
    // two blanks, under the study area heading.
    drawsteps_detail::legend_text(
        mapview.draw_kind == 19 ? text : std::string(drawsteps_detail::studyarea) + crlf + "  " + text);
}

// Returns false with nothing drawn when either label is missing among the origin rows.
bool run_draw_arrow(const std::string& from, const std::string& to, std::int16_t entry, float head)
{
    const RcIndex kept = rc_table.index();
    // The lookup by label runs on the ldex index; the caller's index is put back before the result
    // is tested, so both outcomes restore it.
    rc_table.set_index(RcIndex::ldex);
    const auto locate = [](const std::string& label, double& x, double& y) {
        if (!rc_table.seek(SeekCompare::equal, rc_code::origin, label))
            return false;
        // The coordinates are copied out at once because the seek for the second label moves the
        // current row.
        x = rc_table.row().xmin;
        y = rc_table.row().ymin;
        return true;
    };
    double ox = 0, oy = 0, dx = 0, dy = 0;
    const bool found = locate(from, ox, oy) && locate(to, dx, dy);
    rc_table.set_index(kept);
    if (!found)
        return false;
    std::int16_t palette = entry, family = 2;
    symb2arrprop(palette, family);
    CurrentPaletteEntry& cur = mapview.current_entry;
    // `cur` is a reference, so the scaling changes the shared entry itself: a head size of 2 with
    // factor 10 leaves 20 there.
    cur.cur_head_size *= head;
    PenSettings& pen = mapview.picture.pen;
    pen.fill_style = 0;
    // Fill and line share the symbol colour, while the background colour travels as text in the
    // pen's tag.
    pen.fill_color = cur.cur_symbol_color;
    pen.fore_color = cur.cur_symbol_color;
    pen.tag = std::to_string(cur.cur_back_color);
    pen.draw_style = 0;
    flow_draw(map_target, ox, oy, dx, dy);
    call_if_filled(map_picture_changed_hook);
    return true;
}

void run_draw_relocation(const std::string& from, const std::string& to)
{
    // Without an arrow there is no legend entry either; the step ends quietly if a place is not
    // found.
    if (!run_draw_arrow(from, to, 10))
        return;
    mapview.draw_kind = 2;
    legend_update(std::string(" Latest Relocation") + crlf + "  ");
    // The count is read after legend_update(), so the tag goes to the entry that is newest by
    // then.
    const auto n = static_cast<std::size_t>(mapview.legend_count);
    if (n < mapview.legend_entries.size())
        mapview.legend_entries[n].tag = "Latest Relocation";
    // run_draw_arrow() has already called this hook, but before the legend changed; the second
    // call covers the new entry and its tag.
    call_if_filled(map_picture_changed_hook);
}

} // namespace qv
