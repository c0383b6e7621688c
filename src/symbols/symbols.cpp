// The symbol executor and its DISPLAY SYMBOLOGY SECTION.
#include "symbols/symbols.h"

#include "mapfiles/datatable.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/hooks.h"
#include "mapview/labels.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/trace.h"
#include "symbols/grid.h"
#include "symbols/quorbars.h"
#include "symbols/state.h"
#include "tables/dbtable.h"
#include "tables/state.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv {

namespace symbols_detail {
namespace {

// Draws one layer of bars, circles or squares on the map picture, and writes and reads the
// matching log section. The executor gathers value, x and y of the locations or intrazonal records
// into a three-column grid, sorts it by value, paints it row by row and then adds the legend
// entry. The reader fills the same mapview.symbol_display that the executor draws from, and the
// value lists in symbols. current_command has to be set beforehand, since it decides which kind is
// gathered.
constexpr const char* section_name = "DISPLAY SYMBOLOGY";

// NaN, infinity and magnitudes from 2e9 up give 0, which keeps the cast to int within range. In
// the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int symbols_rounded(double value)
{
    return std::isfinite(value) && std::fabs(value) < 2e9 ? static_cast<int>(std::nearbyint(value)) : 0;
}

// Packs red into the lowest byte: 255, 128, 0 gives 255 + 256 * 128 = 33023. Without the clamping
// a value such as 300 would spill into the next colour.
std::int32_t rgb(int r, int g, int b)
{
    return std::clamp(r, 0, 255) + 256 * std::clamp(g, 0, 255) + 65536 * std::clamp(b, 0, 255);
}

// A pen of whole pixels, never under one.
QPen pen_of(std::int32_t color, double width)
{
    QPen pen(color_of(color));
    pen.setWidth(std::max(1, symbols_rounded(width)));
    return pen;
}

std::string number_of(float value)
{
    return general_text(value, 7, shell.decimal_separator);
}

// What a collecting pass hands to the executor: two pieces of the legend text and the number of
// grid rows used, to which the grid is then cut. Intrazonal runs leave selection empty.
struct Collected {
    std::string label;
    std::string selection;
    int rows = 0;
};

// Origins and destinations: the n-th location of the kind (in the order
// the file was loaded) takes the n-th value of its list.
Collected location_rows(WorkGrid& grid, SymbolKind kind, double f)
{
    const SymbolDisplaySettings& s = mapview.symbol_display;
    const bool origins = kind == SymbolKind::origins;
    const std::vector<LocationRecord>& values = origins ? symbols.origin_values : symbols.destination_values;
    const std::string code = origins ? rc_code::origin : rc_code::destination;
    Collected c;
    c.label = "  " + trim_blanks(s.symbol_field_name) + ":";
    c.selection = trim_blanks(origins ? mapfiles.origin_selection_label : mapfiles.destination_selection_label);
    const std::int32_t expected = origins ? mapfiles.origin_count : mapfiles.destination_count;
    grid.set_Rows(expected + 2);
    grid.Clear();
    const bool bars = s.symbol_display_type <= 1;
    // Values are matched by position alone, so this walk has to meet the locations in the order of
    // the value list.
    rc_table.set_index(RcIndex::Iorder);
    std::int32_t n = 0;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        const RcRow& row = rc_table.row();
        if (row.RCcode != code)
            continue;
        // Counted before the selection test, so an unselected location still uses up its value:
        // with the second of three unselected, the third still takes element 3. The unselected
        // one's row stays blank and draw_rows passes over it.
        ++n;
        if (n > grid.Rows())
            grid.set_Rows(n);
        if (!row.selectcode)
            continue;
        const std::size_t at = static_cast<std::size_t>(n);
        // Record n sits at index n. A list that is too short, or was not filled, gives 0.
        const float value = at < values.size() ? values[at][1] : 0.0f;
        // Bar heights are linear in the value and get f here; circles and squares keep the plain
        // value, since draw_rows takes a square root against range_max. With largest size 50 and
        // scale value 200, f is 0.25 and a value of 80 becomes 20.
        grid.cell(n - 1, 0) = general_text(bars ? value * f : value, 9, '.');
        grid.cell(n - 1, 1) = general_text(row.xmin, 17, '.');
        grid.cell(n - 1, 2) = general_text(row.ymin, 17, '.');
        if (n % 1000 == 0)
            progress_count(n, expected);
    }
    c.rows = n;
    return c;
}

// Intrazonal flows: every record whose two labels agree, at its origin.
Collected intrazonal_rows(WorkGrid& grid)
{
    Collected c;
    c.label = "  Intra:";
    std::int32_t records = 0, fields = 0;
    dbtable_open(mapfiles.flow_file_path, records, fields);
    // The executor tests this flag before the row count, so a failed open is not reported as a
    // file without intrazonal data.
    if (shell.abort_flag == -1)
        return c;
    grid.set_Rows(records);
    grid.Clear();
    dbase::Recordset& table = current_recordset();
    const std::string origin_field = trim_blanks(mapfiles.flow_origin_field);
    const std::string destination_field = trim_blanks(mapfiles.flow_destination_field);
    const std::string size_field = trim_blanks(mapfiles.flow_size_field);
    // Labels may be stored as text or as numbers; both become text so that they can be compared
    // and sought. Other values read as empty, and two empty labels agree.
    const auto text_of = [](const dbase::Value& value) {
        if (const std::string* text = std::get_if<std::string>(&value))
            return *text;
        if (const double* number = std::get_if<double>(&value))
            return general_text(*number, 15, '.');
        return std::string();
    };
    rc_table.set_index(RcIndex::ldex);
    for (table.move_first(); !table.eof(); table.move_next()) {
        const std::string origin = text_of(table.value(origin_field));
        const std::string destination = text_of(table.value(destination_field));
        if (trim_blanks(origin) != trim_blanks(destination))
            continue;
        const float value = value_single(table, size_field);
        // The row is taken before the origin is looked up. Without a matching selected origin its
        // position stays blank and nothing is drawn, yet its value still counts when the executor
        // picks the largest one.
        const int row = c.rows++;
        grid.cell(row, 0) = general_text(value, 9, '.');
        rc_table.move_first();
        if (rc_table.seek(SeekCompare::equal, rc_code::origin, origin) && rc_table.row().selectcode) {
            grid.cell(row, 1) = general_text(rc_table.row().xmin, 17, '.');
            grid.cell(row, 2) = general_text(rc_table.row().ymin, 17, '.');
        }
    }
    return c;
}

// Paints from row 0 down, so the sort order decides which symbol lies on top. yo is subtracted
// because y grows downwards in the picture. Without an image it returns at once and the executor
// carries on with the legend.
void draw_rows(WorkGrid& grid, bool intrazonal, double f, double xo, double yo)
{
    const SymbolDisplaySettings& s = mapview.symbol_display;
    QImage& image = mapview.picture.image;
    if (image.isNull())
        return;
    QPainter painter(&image);
    smooth_painter(painter);
    const double su = mapview.screen_unit;
    const double w = s.symbol_bar_width * su;
    const std::int32_t fill = rgb(label_rgb[0], label_rgb[1], label_rgb[2]);
    const std::int32_t outline = rgb(s.symbol_border_red, s.symbol_border_green, s.symbol_border_blue);
    const double range_max = tables.range_max;
    const int type = s.symbol_display_type;
    for (int r = 0; r < grid.Rows(); ++r) {
        if (grid.cell(r, 1).empty())
            continue;
        shell.abort_flag = 0;
        const std::int32_t x = world2screen_x(text2single(grid.cell(r, 1)));
        const std::int32_t y = world2screen_y(text2single(grid.cell(r, 2)));
        shell.abort_flag = 0;
        // Intrazonal values arrive unscaled for all symbol types and get f now; location_rows has
        // already scaled its bars.
        const double v = text2single(grid.cell(r, 0)) * (intrazonal ? f : 1.0);
        const QPointF p(x + xo, y - yo);
        // Circles and squares need a value above 0, while bars also take negative ones.
        if (v > 0 && (type == 2 || type == 3)) {
            // Without a largest size the value divided by view_x_scale is itself the half-size,
            // with no square root.
            double h = 0;
            // Half the side or diameter, with the area proportional to the value. Largest size 40,
            // range_max 100, value 25 and su 1 give 20 / sqrt(4) = 10: half the full width for a
            // quarter of the value. A value above range_max comes out larger than the largest
            // size.
            if (s.symbol_largest_size > 0)
                h = range_max > 0 ? s.symbol_largest_size / 2 / std::sqrt(range_max / v) * su : 0;
            else
                h = v / mapview.view_transform.view_x_scale;
            if (std::isfinite(h) && h > 0) {
                const QRectF box(p.x() - h, p.y() - h, 2 * h, 2 * h);
                // Fill first, border second, or the fill would cover the inner half of the border.
                if (s.symbol_solid_fill) {
                    painter.setPen(pen_of(fill, 1));
                    painter.setBrush(color_of(fill));
                    if (type == 2)
                        painter.drawEllipse(p, h, h);
                    else
                        painter.fillRect(box, color_of(fill));
                }
                if (s.symbol_border == -1) {
                    painter.setPen(pen_of(outline, s.symbol_border_width));
                    painter.setBrush(Qt::NoBrush);
                    if (type == 2)
                        painter.drawEllipse(p, h, h);
                    else
                        painter.drawRect(box);
                }
            }
        } else if (v != 0 && type <= 1) {
            // Runs up from the location for a positive value and down for a negative one: at y 100
            // with su 1, 20 spans 100 to 80 and -20 spans 100 to 120. Normalized, because the
            // upward corner order gives a negative height.
            const QRectF bar =
                QRectF(QPointF(p.x() - w / 2, p.y()), QPointF(p.x() + w / 2, p.y() - v * su)).normalized();
            if (s.symbol_solid_fill)
                painter.fillRect(bar, color_of(fill));
            if (s.symbol_border == -1) {
                painter.setPen(pen_of(outline, s.symbol_border_width));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(bar);
            }
        }
        // Applies to every symbol type and is drawn last, on top of the symbol. It reaches a full
        // bar width to each side, so it is twice as wide as the bar.
        if (v != 0 && s.symbol_baseline) {
            painter.setPen(pen_of(s.symbol_border == -1 ? outline : fill, s.symbol_border_width));
            painter.drawLine(QPointF(p.x() - w, p.y()), QPointF(p.x() + w, p.y()));
        }
    }
}

} // namespace
} // namespace symbols_detail

std::string symbol_zero_message(int type)
{
    const char* name = type == 2 ? "Largest Diameter" : type == 3 ? "Largest Side" : "Largest Bar";
    return std::string("Scale Value and ") + name + " Value must be UNequal to zero";
}

// The keys have to stay in step with those display_symbology_load compares, or a log no longer
// reads back. Details that do not apply are left out: no sizes without scaling, no border lines
// without a border.
void Display_symbology_Dump()
{
    if (!log_writing())
        return;
    TraceFrame frame("Display_symbology_Dump");
    const SymbolDisplaySettings& s = mapview.symbol_display;
    const auto value = [](const std::string& text) { log_line(project.log_indent + 3, text); };
    const auto integer = [&](long long v) { value(std::to_string(v)); };
    log_key("DISPLAY SYMBOLOGY OPTION:");
    value(trim_blanks(shell.current_command));
    log_key("VARIABLE NAME:");
    value(trim_blanks(s.symbol_field_name));
    offsets_dump(s.symbol_x_offset, s.symbol_y_offset, symbols_detail::number_of);
    log_key("SCALING:");
    value(s.symbol_largest_size != 0 ? "yes" : "no");
    if (s.symbol_largest_size != 0) {
        log_key("SIZE LARGEST SYMBOL:");
        value(symbols_detail::number_of(s.symbol_largest_size));
        log_key("SCALE VALUE:");
        value(symbols_detail::number_of(s.symbol_scale_value));
    }
    log_key("BAR WIDTH:");
    value(symbols_detail::number_of(s.symbol_bar_width));
    label_rgb_dump();
    static const char* const types[] = {"Bars", "BARS WITH BASELINE", "CIRCLES", "SQUARES"};
    log_key("SYMBOLOGY TYPE:");
    // The range test guards the array; another type is logged as empty text, for which the reader
    // keeps its default of bars.
    value(s.symbol_display_type >= 0 && s.symbol_display_type <= 3 ? types[s.symbol_display_type] : "");
    if (s.symbol_display_type == 0) {
        log_key("BASELINE:");
        value(s.symbol_baseline == -1 ? "Yes" : "No");
    }
    log_key("FILL STYLE:");
    value(s.symbol_solid_fill == -1 ? "Solid" : "Transparent");
    log_key("BORDER:");
    value(s.symbol_border == -1 ? "Yes" : "No");
    if (s.symbol_border == -1) {
        log_key("BORDER THICKNESS:");
        value(print_form(s.symbol_border_width));
        log_key("BORDER RED INTENSITY (0-255):");
        integer(s.symbol_border_red);
        log_key("BORDER GREEN INTENSITY (0-255):");
        integer(s.symbol_border_green);
        log_key("BORDER BLUE INTENSITY (0-255):");
        integer(s.symbol_border_blue);
    }
}

void display_symbology_load()
{
    TraceFrame frame("display_symbology_load");
    SymbolDisplaySettings& s = mapview.symbol_display;
    // Only these five go back to defaults. Sizes, bar width, variable name and border colours keep
    // their present values when the section does not mention them.
    s.symbol_display_type = 0;
    s.symbol_border_width = 1;
    s.symbol_border = 0;
    s.symbol_baseline = 0;
    s.symbol_solid_fill = -1;
    float logged_unit = 0;
    // Held only to the 16-bit range of the fields; rgb limits the border colours to 0 to 255 when
    // drawing.
    const auto intensity = [] {
        return static_cast<std::int16_t>(
            std::clamp(symbols_detail::symbols_rounded(box_value(batch_value())), -32768, 32767));
    };
    const auto starts_with = [](const std::string& text, char c) {
        const std::string t = to_upper(trim_blanks(text));
        return !t.empty() && t[0] == c;
    };
    const auto option = [](std::string text) { menubutton_dump(trim_blanks(text)); };
    const bool read = section_read(symbols_detail::section_name, [&](const std::string& key) {
        if (layer_place_key(key, s.symbol_x_offset, s.symbol_y_offset, logged_unit, intensity))
            return true;
        if (key == "# DISPLAY SYMBOLOGY OPTION:") {
            option(batch_value());
        } else if (key == "# DISPLAY BARS OPTION:") {
            // "show bars from ..." becomes "show symbols from ...".
            std::string text = batch_value();
            // at + 3 keeps the old word's own last letter, so "show bars from" turns into "show
            // SYMBOLs from" and to_lower evens it out.
            const std::size_t at = to_upper(text).find("BARS");
            if (at != std::string::npos)
                text = text.substr(0, at) + "SYMBOL" + text.substr(at + 3);
            option(to_lower(text));
        } else if (key == "# VARIABLE NAME:") {
            s.symbol_field_name = batch_value().substr(0, 25);
        } else if (key == "# SCALING:") {
            // Zero for both is what the executor takes as unscaled. Other text changes nothing
            // here, and the size keys supply the numbers.
            if (to_lower(trim_blanks(batch_value())) == "no")
                s.symbol_largest_size = s.symbol_scale_value = 0;
        } else if (key == "# SIZE LARGEST SYMBOL:" || key == "# SIZE LARGEST BAR:") {
            if (const auto size = batch_single(key))
                s.symbol_largest_size = *size;
        } else if (key == "# SCALE VALUE:") {
            if (const auto scale = batch_single(key))
                s.symbol_scale_value = *scale;
        } else if (key == "# BAR WIDTH:") {
            if (const auto width = batch_single(key))
                s.symbol_bar_width = *width;
        } else if (key == "# SYMBOLOGY TYPE:") {
            const std::string type = to_upper(trim_blanks(batch_value()));
            if (type == "BARS" || type == "ELSE")
                s.symbol_display_type = 0;
            else if (type == "BARS WITH BASELINE")
                s.symbol_display_type = 1;
            else if (type == "CIRCLES" || type == "GRADUATED CIRCLES")
                s.symbol_display_type = 2;
            else if (type == "SQUARES")
                s.symbol_display_type = 3;
        } else if (key == "# BORDER:") {
            s.symbol_border = starts_with(batch_value(), 'Y') ? -1 : 0;
        } else if (key == "# BORDER THICKNESS:") {
            s.symbol_border_width = static_cast<float>(box_value(batch_value()));
        } else if (key == "# BORDER RED INTENSITY (0-255):") {
            s.symbol_border_red = intensity();
        } else if (key == "# BORDER GREEN INTENSITY (0-255):") {
            s.symbol_border_green = intensity();
        } else if (key == "# BORDER BLUE INTENSITY (0-255):") {
            s.symbol_border_blue = intensity();
        } else if (key == "# BASELINE:") {
            s.symbol_baseline = starts_with(batch_value(), 'Y') ? -1 : 0;
        } else if (key == "# FILL STYLE:") {
            s.symbol_solid_fill = starts_with(batch_value(), 'S') ? -1 : 0;
        } else {
            return false;
        }
        return true;
    });
    if (!read)
        return;
    // Has to wait for the whole section, since the offsets and logged_unit are complete only then.
    offsets_rescale(s.symbol_x_offset, s.symbol_y_offset, logged_unit);
    const SymbolKind kind = symbol_kind();
    // Intrazonal values are read from the flow table while drawing and need no list.
    if (kind != SymbolKind::origins && kind != SymbolKind::destinations)
        return;
    s.symbol_field_name = trim_blanks(s.symbol_field_name);
    const bool origins = kind == SymbolKind::origins;
    std::vector<LocationRecord>& values = origins ? symbols.origin_values : symbols.destination_values;
    // Record n goes to index n, hence one element more: 12 locations need 13. A negative count is
    // taken as 0, since the cast would turn it into a huge size. Values of an earlier run are
    // wiped.
    values.assign(static_cast<std::size_t>(std::max(origins ? mapfiles.origin_count : mapfiles.destination_count, 0)) +
                      1,
                  LocationRecord{});
    float total = 0;
    dbase_storefield(origins ? mapfiles.origin_file_path : mapfiles.destination_file_path, s.symbol_field_name, values,
                     total);
}

void Display_symbology_effe()
{
    // Declared outside the guarded body, so the log section ends after the body and its wait
    // object are gone, whichever return was taken.
    std::optional<LogSection> section;
    guarded("Display_symbology_effe", [&] {
        LongOperation wait;
        section.emplace(symbols_detail::section_name);
        Display_symbology_Dump();
        SymbolDisplaySettings& s = mapview.symbol_display;
        const SymbolKind kind = symbol_kind();
        // Scaling needs a scale value; the dialog refuses 0, a log or a
        // caller must not divide by it either.
        if (s.symbol_largest_size != 0 && s.symbol_scale_value == 0) {
            message_wait(symbol_zero_message(s.symbol_display_type), kind::retry);
            shell.abort_flag = -1;
            return;
        }
        std::string data;
        if (kind == SymbolKind::origins)
            data = mapfiles.origin_file_path;
        else if (kind == SymbolKind::destinations)
            data = mapfiles.destination_file_path;
        else if (kind == SymbolKind::intrazonal)
            data = mapfiles.flow_file_path;
        shell.input_dataset_name = data;
        const char* what = s.symbol_display_type == 2 ? "circles" : s.symbol_display_type == 3 ? "squares" : "bars";
        wait.open(std::string("Drawing ") + what + " from " + to_upper(path_filename(trim_blanks(data))) + "...");
        const double su = mapview.screen_unit;
        // For bars the x offset counts bar widths, otherwise screen units: offset 1.5 with width
        // 10 and su 2 gives 30 for bars and 3 for circles.
        const double xo =
            s.symbol_display_type <= 1 ? s.symbol_x_offset * s.symbol_bar_width * su : s.symbol_x_offset * su;
        const double yo = s.symbol_y_offset * su;
        // Without scaling f is 1 / su, which cancels the su that draw_rows applies to a bar, so a
        // value of 40 is 40 pixels high. With scaling, the check above has ruled out a zero
        // divisor.
        const double f = s.symbol_largest_size == 0 ? 1 / su : s.symbol_largest_size / s.symbol_scale_value;
        // Reference for circle and square sizes. Without a positive scale value the former one
        // stays; an intrazonal run replaces it after the sort.
        if (s.symbol_scale_value > 0)
            tables.range_max = s.symbol_scale_value;
        mapview.palette_number = 8;
        mapview.picture.pen.tag = number_text(mapview.symbology.back_color[3 * palette_classes + 8]);

        QuorGrid form;
        WorkGrid& grid = form.Grid1;
        grid.FixedRows = 0;
        grid.set_Cols(3);
        symbols_detail::Collected collected;
        if (kind == SymbolKind::origins || kind == SymbolKind::destinations)
            collected = symbols_detail::location_rows(grid, kind, f);
        else if (kind == SymbolKind::intrazonal)
            collected = symbols_detail::intrazonal_rows(grid);
        if (shell.abort_flag == -1) {
            wait.close();
            return;
        }
        if (kind == SymbolKind::intrazonal && collected.rows == 0) {
            // Nothing to scale to: the set-up's refusal.
            wait.close();
            // intrazonal_rows left the flow table open, so this exit has to unload it too.
            dbtable_unload();
            message_wait("Dataset " + mapfiles.flow_file_path + " contains no intrazonal data", kind::ok);
            shell.abort_flag = -1;
            return;
        }
        // Cut before the sort, while the used rows are still the first ones; afterwards blank rows
        // could lie among them.
        grid.set_Rows(collected.rows);
        // Largest first, so that smaller symbols are painted over larger ones and stay visible,
        // and row 0 holds the maximum.
        grid.Col = 0;
        grid.sort_numeric_descending();
        // f is included because draw_rows multiplies these values by it as well; the largest flow
        // then has a ratio of 1 and gets exactly the largest size.
        if (kind == SymbolKind::intrazonal)
            tables.range_max = static_cast<float>(text2single(grid.cell(0, 0)) * f);
        symbols_detail::draw_rows(grid, kind == SymbolKind::intrazonal, f, xo, yo);

        shell.abort_flag = 0;
        wait.close();
        dbtable_unload();
        mapview.draw_kind = -1;
        float legend_value = 0;
        if (s.symbol_largest_size > 0) {
            // 1 / f is the data value that one unit of symbol size stands for: scale value 200 at
            // size 50 gives 4. It is rounded to a whole number, so 0.4 shows as 0.
            legend_value = static_cast<float>(1 / f);
            if (legend_value > 0)
                legend_value = static_cast<float>(symbols_detail::symbols_rounded(legend_value));
        } else {
            legend_value = s.symbol_display_type == 2 ? mapview.legend_unit_map / 2 : mapview.legend_unit_map;
        }
        draw_set();
        legend_update(" " + path_filename(trim_blanks(data)) + "\r\n" + collected.label + " " +
                      single2text(legend_value) + " " + collected.selection);
        call_if_filled(map_picture_changed_hook);
        statusbar_change(prompt::idle);
    });
}

namespace symbols_detail {
namespace {
// Runs during static initialization and ties the section name to its reader and executor; the
// constant itself is not read.
const bool symbology_row = connect_section(section_name, &display_symbology_load, &Display_symbology_effe);
} // namespace
} // namespace symbols_detail

} // namespace qv
