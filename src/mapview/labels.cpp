// The label layer and its DISPLAY LABELS SECTION.
#include "mapview/labels.h"

#include "convert/state.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/flowdraw.h"
#include "mapview/hooks.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "platform/dbase.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/startup.h"
#include "shell/longops.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/ui_driver.h"
#include "tables/dbtable.h"
#include "tables/fieldload.h"
#include "tables/state.h"
#include "workspace/state.h"

#include <QFont>
#include <QPainter>

#include <cmath>
#include <map>
#include <optional>

namespace qv {

// Prints texts onto the map picture and logs and restores the settings they are printed with.
// QuorLBLS_effe picks a data file from the current command and the map kind, makes the legend
// entry, and runs one of the drawing functions, which find positions through rc_table or the map
// file and print through a LabelPrinter. label_params, label_rgb and text_font are the shared
// settings: QuorLBLS_load and font_change fill them, QuorLBLS_dump writes them out and
// LabelPrinter reads them when it is constructed. The last definition registers load and execute
// under the section name, so a logged section can be replayed.
QFont font_of(const TextFont& f)
{
    QFont font(QString::fromStdString(trim_blanks(f.name)));
    font.setPointSize(std::max(1, f.size));
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setStrikeOut(f.strikethru);
    font.setUnderline(f.underline);
    return font;
}

LabelParams label_params;
// Red, green and blue as they were entered or logged. Values outside 0 to 255 are kept here and
// clamped when LabelPrinter builds its pen.
std::array<std::int32_t, 3> label_rgb{0, 0, 0};
TextFont text_font;

namespace labels_detail {
namespace {

constexpr const char* labels_section_name = "DISPLAY LABELS";

bool command_of(const char* caption)
{
    // The current command is trimmed and lower-cased before the comparison, so its case and outer
    // blanks do not matter; the caption goes through caption2command first because it still
    // carries its menu ampersand.
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(caption));
}

// A value as a label shows it: numbers in their shortest form.
std::string label_text(const dbase::Value& value)
{
    // Written with the decimal separator of the shell because this text is for reading. flow_text
    // below uses a fixed point instead, since its result serves as a search key.
    if (const double* number = std::get_if<double>(&value))
        return trim_blanks(general_text(*number, 15, shell.decimal_separator));
    if (const std::string* text = std::get_if<std::string>(&value))
        return trim_blanks(*text);
    if (const bool* logical = std::get_if<bool>(&value))
        return *logical ? "True" : "False";
    // Null ends up here as an empty text, which LabelPrinter::print does not draw.
    return {};
}

// Holds a painter open on the map picture for as long as it lives, with font, colour and offsets
// fixed at construction. Qt allows one active painter per image, so keep it local to a drawing
// function: it must be gone before other code paints on the picture or before QuorLBLS_effe copies
// it.
class LabelPrinter {
public:
    // Node numbers print in grey italic 9.6-point type, a quarter unit right
    // and one unit up; labels in text_font and label_rgb at the offsets.
    explicit LabelPrinter(bool nodes = false) : painter_(&mapview.picture.image)
    {
        QFont font = font_of(text_font);
        // TextFont stores whole points, so the fractional size has to be set on the QFont itself,
        // over the size that font_of took from text_font.
        if (nodes)
            font.setPointSizeF(9.6);
        painter_.setFont(font);
        painter_.setRenderHint(QPainter::TextAntialiasing, mapview.smooth_drawing);
        painter_.setPen(QColor(std::clamp(label_rgb[0], 0, 255), std::clamp(label_rgb[1], 0, 255),
                               std::clamp(label_rgb[2], 0, 255)));
        // Offsets are turned into pixels once: 1.5 units at a screen unit of 10 give 15 pixels.
        // They are added after the projection, so the gap between point and text does not depend
        // on the map scale.
        dx_ = (nodes ? 0.25f : label_params.x_offset) * static_cast<float>(mapview.screen_unit);
        dy_ = (nodes ? 1.0f : label_params.y_offset) * static_cast<float>(mapview.screen_unit);
    }
    // The text's top-left corner at the point moved by the offsets.
    void print(float x, float y, const std::string& text)
    {
        // Cleared first so that a nonzero flag after the two conversions can only come from them.
        // A point that cannot be converted loses its own label, and the second clearing below lets
        // the caller's loop go on. Any earlier abort state is therefore lost once print has run.
        shell.abort_flag = 0;
        const std::int32_t px = world2screen_x(x);
        const std::int32_t py = world2screen_y(y);
        if (!shell.abort_flag && !text.empty()) {
            // Screen y grows downwards, so an upward offset is subtracted. A point at (200, 100)
            // with dx_ 2.5 and dy_ 10 prints at (203, 90), since lround takes halves away from
            // zero.
            const QPoint at(static_cast<int>(std::lround(px + dx_)), static_cast<int>(std::lround(py - dy_)));
            // The rectangle is merely a roomy frame for the alignment flags: with left and top
            // alignment its corner is the corner of the text, so no ascent has to be added.
            painter_.drawText(QRect(at, QSize(4096, 1024)), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text));
        }
        shell.abort_flag = 0;
    }

private:
    QPainter painter_;
    float dx_ = 0, dy_ = 0;
};

// Origins and destinations: each location the value of its own record.
void location_labels(const std::string& path, const char* code)
{
    std::int32_t records = 0, fields = 0;
    // A failed open shows as abort_flag -1. It is left set on return, so that QuorLBLS_effe can
    // still report it after finishing the legend entry.
    dbtable_open(path, records, fields);
    if (shell.abort_flag == -1)
        return;
    dbase::Recordset& table = current_recordset();
    // The whole column is read in file order, Nulls included, because the position in this vector
    // stands for the record number. Leaving out a Null would shift the labels after it.
    std::vector<dbase::Value> values;
    for (table.move_first(); !table.eof(); table.move_next())
        values.push_back(table.value(trim_blanks(label_params.field)));
    LabelPrinter printer;
    rc_table.set_index(RcIndex::Iorder);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        const RcRow& row = rc_table.row();
        if (row.RCcode != code || !row.selectcode || !row.Iorder)
            continue;
        // Iorder counts records from 1, so Iorder 3 takes values[2]. An Iorder of 0 wraps round to
        // the largest size_t and fails the range test below, as does one past the end of the file.
        const std::size_t record = static_cast<std::size_t>(*row.Iorder) - 1;
        if (record < values.size() && !dbase::is_null(values[record]))
            printer.print(static_cast<float>(row.xmin), static_cast<float>(row.ymin), label_text(values[record]));
    }
}

// Lines: each edge the record that carries its LINE-ID.
void line_labels(const std::string& path)
{
    std::int32_t records = 0, fields = 0;
    dbtable_open(path, records, fields);
    if (shell.abort_flag == -1)
        return;
    dbase::Recordset& table = current_recordset();
    // Indexed by id because the rows of rc_table need not follow the record order of this table.
    std::map<std::int64_t, dbase::Value> by_id;
    for (table.move_first(); !table.eof(); table.move_next()) {
        // The id is taken from the first field by position, whatever its name. A record whose id
        // is not a number is left out, and among duplicates emplace keeps the first.
        const dbase::Value id = table.value(0);
        if (const double* number = std::get_if<double>(&id))
            by_id.emplace(std::llround(*number), table.value(trim_blanks(label_params.field)));
    }
    // GetEdgeCenter is called on line maps alone, and the map file is opened for it before the
    // loop. Other map kinds use the middle of the row's box.
    const bool line_map = mapfiles.map_kind == map_kind_code::line;
    if (line_map)
        mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
    LabelPrinter printer;
    rc_table.set_index(RcIndex::Iorder);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        const RcRow& row = rc_table.row();
        if (row.RCcode != rc_code::line || !row.selectcode || !row.Iorder)
            continue;
        const auto found = by_id.find(*row.Iorder);
        if (found == by_id.end() || dbase::is_null(found->second))
            continue;
        // The middle of the bounding box: xmin 10 and xmax 20 give x 15. On a line map these
        // values are handed on to GetEdgeCenter.
        float x = static_cast<float>((row.xmin + row.xmax) / 2), y = static_cast<float>((row.ymin + row.ymax) / 2);
        if (line_map)
            GetEdgeCenter(*row.Iorder, x, y);
        printer.print(x, y, label_text(found->second));
    }
}

// Labels come from the area records of the map file, not from an attribute table, which is why
// QuorLBLS_effe insists on the field name LABEL for this case. The area supplies both text and
// label point; rc_table is consulted just to learn whether the polygon is selected.
void area_labels()
{
    mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
    if (shell.abort_flag == -1)
        return;
    LabelPrinter printer;
    rc_table.set_index(RcIndex::ldex);
    const std::int32_t areas = member_record_count(mapfile_number::areas);
    // Area records are numbered from 1 up to and including the count.
    for (std::int32_t a = 1; a <= areas; ++a) {
        const AreaRecord area = area_get(a);
        const std::string label = trim_blanks(area.label);
        rc_table.move_first();
        if (rc_table.seek(SeekCompare::equal, rc_code::polygon, label) && rc_table.row().selectcode)
            printer.print(area.label_x, area.label_y, label);
    }
}

// The text of a flow-file value; empty when Null.
std::string flow_text(const dbase::Value& value)
{
    if (const std::string* text = std::get_if<std::string>(&value))
        return *text;
    if (const double* number = std::get_if<double>(&value))
        return general_text(*number, 15, '.');
    return {};
}

// The position of a selected origin ("R") or destination ("C") by label.
bool selected_location(const char* code, const std::string& label, float& x, float& y)
{
    // The search needs the ldex index, keyed by code and label, which the caller must have set. x
    // and y are written on success alone, so on false the caller's values stay as they were.
    rc_table.move_first();
    if (!rc_table.seek(SeekCompare::equal, code, label) || !rc_table.row().selectcode)
        return false;
    x = static_cast<float>(rc_table.row().xmin);
    y = static_cast<float>(rc_table.row().ymin);
    return true;
}

// Each flow of the size class between two selected ends: its field's
// value two thirds of the way to the destination.
void flow_labels()
{
    std::int32_t records = 0, fields = 0;
    dbtable_open(mapfiles.flow_file_path, records, fields);
    if (shell.abort_flag == -1)
        return;
    const auto& o = mapfiles.flow_selection_options;
    float lo = 0, hi = 0;
    FlowDrawState& legend = flow_drawing;
    // A nonzero o[9] takes o[11] and o[12] as flow sizes; otherwise they are percentages of o[13].
    // With o[13] 500, o[11] 10 and o[12] 40, the class runs from 50 to 200, while the legend text
    // still shows the percentages.
    if (o[9] != 0) {
        lo = o[11];
        hi = o[12];
        legend.legend_text = "  " + print_form(lo) + " -" + print_form(flow_legend_upper(hi));
    } else {
        lo = o[13] * o[11] / 100;
        hi = o[13] * o[12] / 100;
        legend.legend_text = "  " + print_form(o[11]) + "% -" + print_form(o[12]) + "%";
    }
    legend.class_bounds[0] = lo;
    legend.class_bounds[1] = hi;
    if (o[12] < 0)
        legend.legend_text = "  All flowsizes";
    const bool intrazonal = o[3] != 0;
    dbase::Recordset& table = current_recordset();
    // After a replayed section this is the label field cut to ten characters, as QuorLBLS_load
    // sets it, so the size test may look at the very field that is printed. intrazonal_labels
    // takes its size field from mapfiles instead.
    const std::string size_field = trim_blanks(flow_fields.flowsize_field);
    const std::string origin_field = trim_blanks(mapfiles.flow_origin_field);
    const std::string destination_field = trim_blanks(mapfiles.flow_destination_field);
    const std::string text_field = trim_blanks(label_params.field);
    rc_table.set_index(RcIndex::ldex);
    LabelPrinter printer;
    std::int32_t j = 0;
    for (table.move_first(); !table.eof(); table.move_next()) {
        // Cleared for each record so that trouble with one flow does not carry over to the next.
        // With the clearing after the loop, a failed open is the one failure this function passes
        // back through the flag.
        shell.abort_flag = 0;
        ++j;
        if (j % 1000 == 0)
            progress_count(j, records);
        const float size = value_single(table, size_field);
        // Both bounds are inclusive. A negative hi switches off the lower bound as well as the
        // upper one.
        if (hi >= 0 && (size < lo || size > hi))
            continue;
        const dbase::Value origin = table.value(origin_field);
        const dbase::Value destination = table.value(destination_field);
        float xo = 0, yo = 0, xd = 0, yd = 0;
        // An end that is Null, unknown or not selected drops the flow. The cheaper size test
        // stands before these two searches, which run for the records that pass it.
        if (dbase::is_null(origin) || !selected_location(rc_code::origin, flow_text(origin), xo, yo))
            continue;
        if (dbase::is_null(destination) || !selected_location(rc_code::destination, flow_text(destination), xd, yd))
            continue;
        // Equal ends mean a flow within one zone, kept if the intrazonal option is on.
        if (flow_text(origin) == flow_text(destination) && !intrazonal)
            continue;
        const dbase::Value text = table.value(text_field);
        if (dbase::is_null(text))
            continue;
        // Weighting the destination twice puts the text nearer to it: from x 0 to x 30 it lands at
        // 20. The opposite flow lands at 10, so the labels of the two directions do not fall on
        // the same point.
        const float x = static_cast<float>((static_cast<double>(xo) + 2.0 * xd) / 3);
        const float y = static_cast<float>((static_cast<double>(yo) + 2.0 * yd) / 3);
        printer.print(x, y, label_text(text));
    }
    shell.abort_flag = 0;
}

// Each intrazonal record of the flow file: its size at its selected origin.
void intrazonal_labels()
{
    std::int32_t records = 0, fields = 0;
    dbtable_open(mapfiles.flow_file_path, records, fields);
    if (shell.abort_flag == -1)
        return;
    dbase::Recordset& table = current_recordset();
    const std::string size_field = trim_blanks(mapfiles.flow_size_field);
    const std::string origin_field = trim_blanks(mapfiles.flow_origin_field);
    const std::string destination_field = trim_blanks(mapfiles.flow_destination_field);
    rc_table.set_index(RcIndex::ldex);
    LabelPrinter printer;
    std::int32_t j = 0;
    for (table.move_first(); !table.eof(); table.move_next()) {
        shell.abort_flag = 0;
        ++j;
        if (j % 1000 == 0)
            progress_count(j, records);
        const std::string origin = flow_text(table.value(origin_field));
        // Compared without outer blanks. Two Null ends also count as equal here, and the origin
        // search below then decides whether there is a place to print.
        if (trim_blanks(origin) != trim_blanks(flow_text(table.value(destination_field))))
            continue;
        const float size = value_single(table, size_field);
        float x = 0, y = 0;
        // The size itself is printed, without any size-class test. label_params.field plays no
        // part here; QuorLBLS_effe sets it to a fixed wording for the legend and later logs.
        if (selected_location(rc_code::origin, origin, x, y))
            printer.print(x, y, trim_blanks(single2text(size)));
    }
    shell.abort_flag = 0;
}

// Both end nodes of each selected line at its end vertices.
void node_numbers()
{
    mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
    if (shell.abort_flag == -1)
        return;
    rc_table.set_index(RcIndex::ldex);
    // The flag selects the node type size and offsets; colour and italics come from the globals
    // that QuorLBLS_effe has just set.
    LabelPrinter printer(true);
    const std::int32_t edges = member_record_count(mapfile_number::edges);
    for (std::int32_t e = 1; e <= edges; ++e) {
        const EdgeRecord edge = edge_get(e);
        rc_table.move_first();
        if (rc_table.seek(SeekCompare::equal, rc_code::line, trim_blanks(edge.label)) && rc_table.row().selectcode) {
            // Vertex and node references may carry a sign, which is dropped both for the lookup
            // and for the printed number. A node where several selected lines meet is printed once
            // for each line end.
            const VertexRecord first = vertex_get(std::abs(edge.start_vertex));
            printer.print(first.x, first.y, std::to_string(std::abs(static_cast<long long>(edge.start_node))));
            const VertexRecord last = vertex_get(std::abs(edge.end_vertex));
            printer.print(last.x, last.y, std::to_string(std::abs(static_cast<long long>(edge.end_node))));
        }
        shell.abort_flag = 0;
    }
}

} // namespace
} // namespace labels_detail

std::int32_t screen_resolution_unit()
{
    // A view scale of 12.5 with a screen unit of 10 gives 125. A product that is not finite or
    // would not fit 32 bits becomes 0, which offsets_rescale takes as no known scale.
    const double unit = static_cast<double>(mapview.view_transform.view_x_scale) * mapview.screen_unit;
    return std::isfinite(unit) && std::fabs(unit) < 2e9 ? static_cast<std::int32_t>(std::nearbyint(unit)) : 0;
}

void font_change()
{
    guarded("font_change", [] {
        statusbar_change(31);
        // The dialog works on this copy, so text_font stays untouched until the choice is
        // confirmed. The stored name is trimmed because it may be padded with blanks.
        FontChoice font{
            text_font.bold,       text_font.italic,   trim_blanks(text_font.name), static_cast<double>(text_font.size),
            text_font.strikethru, text_font.underline};
        if (!ui_driver().choose_font(font)) {
            shell.abort_flag = -1;
            return;
        }
        // The name is cut or blank-padded to exactly 25 characters, so whoever reads
        // text_font.name has to trim it, as font_of does.
        std::string name = font.name.substr(0, 25);
        name.resize(25, ' ');
        // Rounded and clamped while still a double, so that the cast cannot overflow: 9.6 becomes
        // 10, and 2000 becomes 1638.
        const double size = std::nearbyint(font.size);
        text_font =
            TextFont{font.bold,       font.italic,   name, static_cast<std::int32_t>(std::clamp(size, 1.0, 1638.0)),
                     font.strikethru, font.underline};
    });
}

// The keys written here are the ones QuorLBLS_load compares, there with "# " in front. Rename or
// add a key in both places, or a logged section will no longer restore the setting.
void QuorLBLS_dump()
{
    if (!log_writing())
        return;
    TraceFrame frame("QuorLBLS_dump");
    const auto integer = [](long long value) { log_line(project.log_indent + 3, std::to_string(value)); };
    log_key("DISPLAY LABELS OPTION:");
    log_text_value(trim_blanks(shell.current_command));
    log_key("VARIABLE NAME:");
    log_text_value(trim_blanks(label_params.field));
    offsets_dump(label_params.x_offset, label_params.y_offset,
                 [](float value) { return trim_blanks(print_form(value)); });
    label_rgb_dump();
    log_key("FONT BOLD:");
    bool2text(text_font.bold);
    log_key("FONT ITALIC:");
    bool2text(text_font.italic);
    log_key("FONT NAME:");
    log_text_value(trim_blanks(text_font.name));
    log_key("FONT SIZE:");
    integer(text_font.size);
    log_key("FONT STRIKETHRU:");
    bool2text(text_font.strikethru);
    log_key("FONT UNDERLINE:");
    bool2text(text_font.underline);
}

void QuorLBLS_load()
{
    TraceFrame frame("QuorLBLS_load");
    // Zero stands for no unit read. A section without that key therefore keeps its offsets
    // unscaled.
    float logged_unit = 0;
    // Reads a whole number from the section; anything not finite or beyond the 32-bit range
    // becomes 0. As a font size, 0 is still usable because font_of raises it to 1 point.
    const auto whole = [] {
        const float value = batch_number();
        return std::isfinite(value) && std::fabs(value) < 2e9f ? static_cast<std::int32_t>(std::nearbyint(value)) : 0;
    };
    const bool read = section_read(labels_detail::labels_section_name, [&](const std::string& key) {
        // The shared placing and colour keys are tried first. The return value tells section_read
        // whether the key was known here.
        if (layer_place_key(key, label_params.x_offset, label_params.y_offset, logged_unit, whole))
            return true;
        if (key == "# DISPLAY LABELS OPTION:") {
            menubutton_dump(batch_value());
            // command_of looks at shell.current_command, so this test has to follow
            // menubutton_dump, which receives the logged option. The table path set here is what
            // QuorLBLS_effe falls back on when it labels lines.
            if (labels_detail::command_of(label_caption::map))
                shell.input_dataset_name = path_expand(attribute_table_name(mapfiles.map_file_path, false));
        } else if (key == "# VARIABLE NAME:") {
            label_params.field = batch_value().substr(0, 25);
            // The same value also becomes the flow size field, cut to ten characters:
            // TOTAL_FLOWSIZE is kept as TOTAL_FLOW.
            flow_fields.flowsize_field = label_params.field.substr(0, 10);
        } else if (key == "# FONT BOLD:") {
            text_font.bold = text2bool();
        } else if (key == "# FONT ITALIC:") {
            text_font.italic = text2bool();
        } else if (key == "# FONT STRIKETHRU:") {
            text_font.strikethru = text2bool();
        } else if (key == "# FONT UNDERLINE:") {
            text_font.underline = text2bool();
        } else if (key == "# FONT NAME:") {
            text_font.name = batch_value().substr(0, 25);
        } else if (key == "# FONT SIZE:") {
            text_font.size = whole();
        } else {
            return false;
        }
        return true;
    });
    if (!read)
        return;
    // Done once the whole section has been read, because offsets and unit may come in any order.
    // Running it a second time would scale the offsets again.
    offsets_rescale(label_params.x_offset, label_params.y_offset, logged_unit);
}

void offsets_dump(float x, float y, const std::function<std::string(float)>& number)
{
    // The unit is logged with the offsets because they are counted in screen units; without it a
    // later reader could not tell what map length they stood for.
    log_key("SCREEN RESOLUTION UNIT:");
    log_line(project.log_indent + 3, std::to_string(screen_resolution_unit()));
    log_key("X-OFFSET:");
    log_line(project.log_indent + 3, number(x));
    log_key("Y-OFFSET:");
    log_line(project.log_indent + 3, number(y));
}

void label_rgb_dump()
{
    // The order follows the indices of label_rgb. layer_place_key tests the same wordings with "#
    // " in front.
    static const char* const keys[] = {"RED INTENSITY (0-255):", "GREEN INTENSITY (0-255):", "BLUE INTENSITY (0-255):"};
    for (std::size_t i = 0; i < label_rgb.size(); ++i) {
        log_key(keys[i]);
        log_line(project.log_indent + 3, std::to_string(label_rgb[i]));
    }
}

bool layer_place_key(const std::string& key, float& x, float& y, float& logged_unit,
                     const std::function<std::int32_t()>& intensity)
{
    // When batch_single yields no value, value_or keeps what the caller already had, so an
    // unreadable entry does not reset an offset to 0. Intensities are stored just as the callback
    // returns them, without clamping.
    if (key == "# SCREEN RESOLUTION UNIT:")
        logged_unit = batch_single(key).value_or(logged_unit);
    else if (key == "# X-OFFSET:")
        x = batch_single(key).value_or(x);
    else if (key == "# Y-OFFSET:")
        y = batch_single(key).value_or(y);
    else if (key == "# RED INTENSITY (0-255):")
        label_rgb[0] = intensity();
    else if (key == "# GREEN INTENSITY (0-255):")
        label_rgb[1] = intensity();
    else if (key == "# BLUE INTENSITY (0-255):")
        label_rgb[2] = intensity();
    else
        return false;
    return true;
}

void offsets_rescale(float& x, float& y, float logged_unit)
{
    const std::int32_t current = screen_resolution_unit();
    // An offset of 2 logged at unit 50 becomes 4 at unit 25, as both span 100 map units. Equal
    // units are skipped, which leaves the values exactly as logged.
    if (logged_unit != 0 && current != 0 && logged_unit != static_cast<float>(current)) {
        x *= logged_unit / static_cast<float>(current);
        y *= logged_unit / static_cast<float>(current);
    }
}

// Runs in a fixed order: log the settings, choose and check the data file, prepare font and legend
// text, create the legend entry, draw, then refresh the snapshot. The checks come before the
// drawing, so an undefined file leaves picture and legend unchanged.
void QuorLBLS_effe()
{
    // Declared outside guarded because the section name depends on what is drawn, while the
    // section must outlast the lambda and its early returns.
    std::optional<LogSection> section;
    guarded("QuorLBLS_effe", [&] {
        LongOperation wait;
        // Read once at the start, because draw_kind is overwritten below with 35 or 19.
        const bool nodes = mapview.draw_kind == 34;
        // Closed on every way out, so the log replays.
        if (nodes) {
            section.emplace("DRAW");
            draw_dump();
        } else {
            section.emplace(labels_detail::labels_section_name);
            QuorLBLS_dump();
        }
        const bool origins = labels_detail::command_of(label_caption::origin);
        const bool destinations = labels_detail::command_of(label_caption::destination);
        const bool flows = labels_detail::command_of(label_caption::flow);
        const bool intrazonal = labels_detail::command_of(label_caption::intrazonal);
        const bool polygons = mapfiles.map_kind == map_kind_code::area;
        // The command outranks the map kind: a flow command on a polygon map reads the flow file.
        // The error codes further down follow the same order, so the halt names the file that was
        // looked for.
        const std::string data = origins               ? mapfiles.origin_file_path
                                 : destinations        ? mapfiles.destination_file_path
                                 : flows || intrazonal ? mapfiles.flow_file_path
                                 : polygons || nodes   ? mapfiles.map_file_path
                                                       : shell.input_dataset_name;
        if (trim_blanks(data).empty()) {
            project.batch_error_code = origins               ? halt::origin_file_undefined
                                       : destinations        ? halt::destination_file_undefined
                                       : flows || intrazonal ? halt::flow_file_undefined
                                                             : halt::map_file_undefined;
            shell.abort_flag = -1;
            return;
        }
        // A polygon map labels its areas with their own labels: a logged
        // field of another name is one the map does not have.
        if (polygons && !nodes && !origins && !destinations && !flows && !intrazonal &&
            !dbase::same_name(trim_blanks(label_params.field), "LABEL"))
            dbase::raise_field_missing(label_params.field,
                                       path_expand(attribute_table_name(mapfiles.map_file_path, true)));
        const std::string name = path_filename(data);
        std::string text;
        if (nodes) {
            wait.open("Drawing node numbers from " + to_upper(name) + "...");
            // These values replace the user's font, colour and field, and they stay in force after
            // the call. The size of 10 is overruled by LabelPrinter.
            text_font = TextFont{false, true, program_font(), 10, false, false};
            label_rgb = {128, 128, 128};
            mapview.draw_kind = 35;
            label_params.field = name.substr(0, 25);
            text = name + "\r\n  Node numbers";
        } else {
            if (intrazonal)
                label_params.field = "Intrazonal Interaction";
            // A name made of padding blanks counts as missing too.
            if (trim_blanks(text_font.name).empty())
                text_font.name = program_font();
            wait.open("Drawing labels from " + to_upper(name) + "...");
            mapview.draw_kind = 19;
            text = name + "\r\n  Labels: " + trim_blanks(label_params.field);
        }
        mapview.palette_number = -1;
        draw_set();
        // The entry is made before any label is on the picture, so the snapshot taken there lacks
        // them. It is taken again after the drawing.
        legend_update(text);
        if (nodes)
            labels_detail::node_numbers();
        else if (origins || destinations)
            labels_detail::location_labels(data, origins ? rc_code::origin : rc_code::destination);
        else if (flows)
            labels_detail::flow_labels();
        else if (intrazonal)
            labels_detail::intrazonal_labels();
        else if (polygons)
            labels_detail::area_labels();
        else
            labels_detail::line_labels(data);
        wait.close();
        dbtable_unload();
        // Remembered here because the closing steps may change the flag; it is set again at the
        // very end.
        const bool failed = shell.abort_flag == -1;
        auto& entries = mapview.legend_entries;
        // By now the LabelPrinter is gone and the picture holds the labels, so the last entry can
        // store the finished state.
        if (static_cast<std::size_t>(mapview.legend_count) < entries.size())
            entries[static_cast<std::size_t>(mapview.legend_count)].snapshot = mapview.picture.image;
        call_if_filled(map_picture_changed_hook);
        statusbar_change(prompt::idle);
        if (failed)
            shell.abort_flag = -1;
    });
}

namespace labels_detail {
namespace {
// The constant exists for its initialiser, which registers the section during static
// initialisation. labels_section_name is constexpr and so is ready by then.
const bool labels_row = connect_section(labels_section_name, &QuorLBLS_load, &QuorLBLS_effe);
} // namespace
} // namespace labels_detail

} // namespace qv
