// Drawing location files and BNA files straight onto the map picture, and
// the legend entry of a drawn layer.
#include "mapview/drawing.h"

#include "bna/bna_format.h"
#include "bna/bna_io.h"
#include "bna/state.h"
#include "mapfiles/datatable.h"
#include "mapfiles/rcdata.h"
#include "mapview/flowdraw.h"
#include "mapview/hooks.h"
#include "mapview/legend.h"
#include "mapview/legendsamples.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "project/state.h"
#include "shell/errors.h"
#include "shell/iomode.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <cmath>

namespace qv {

std::size_t palette_entry(int family, std::int16_t number)
{
    // A negative number, such as the -1 that label layers set, counts as class 0. A number at or
    // past palette_classes raises an error instead of reading into the next family.
    const int n = number < 0 ? 0 : number;
    if (n >= palette_classes)
        raise_error(err::subscript_out_of_range, "No palette class " + std::to_string(number));
    // Each family takes a block of palette_classes entries, so family 2 with class 3 is entry 2 *
    // palette_classes + 3. Adding 4 before the second remainder keeps negative families in range:
    // -1 becomes 3.
    return static_cast<std::size_t>(((family % 4) + 4) % 4 * palette_classes + n);
}

// A point symbol of half-width w at p: a circle for shape 0, else a box;
// outlined in the symbol colour, filled with the picture's fill.
void point_symbol(QPainter& painter, const PenSettings& pen, std::int32_t color, int shape, double w, QPoint p)
{
    // Works on a copy, so the symbol colour does not leak into the caller's pen.
    PenSettings symbol = pen;
    symbol.fore_color = color;
    painter_setup(painter, symbol);
    if (shape == 0)
        painter.drawEllipse(QPointF(p), w, w);
    else
        painter.drawRect(QRectF(QPointF(std::nearbyint(p.x() - w), std::nearbyint(p.y() - w)),
                                QPointF(std::nearbyint(p.x() + w), std::nearbyint(p.y() + w))));
}

// For kind N the records come from the file at path. For other kinds the rows already loaded in
// rc_table are drawn, and path serves just to tell whether such a file was named at all.
void dbf1file_draw(const std::string& path, const std::string& kind)
{
    if (trim_blanks(path).empty()) {
        project.batch_error_code = static_cast<std::int16_t>(kind == "N"   ? halt::map_file_undefined
                                                             : kind == "R" ? halt::origin_file_undefined
                                                             : kind == "C" ? halt::destination_file_undefined
                                                                           : halt::import_file_undefined);
        shell.abort_flag = -1;
        return;
    }
    guarded("dbf1file_draw", [&] {
        const symbology_record& s = mapview.symbology;
        // Two entries are combined: size and background come from family 0, while colour and shape
        // come from the family in the low two bits of draw_kind. A draw_kind of 5, for example,
        // takes them from family 1.
        const std::size_t point = palette_entry(0, mapview.palette_number);
        const std::size_t own = palette_entry(mapview.draw_kind & 3, mapview.palette_number);
        PenSettings& pen = mapview.picture.pen;
        pen.tag = number_text(s.back_color[point]);
        // Used as the half-width of the symbol, so a size of 4 gives a circle 8 across. The sign
        // is dropped.
        mapview.draw_width = static_cast<float>(std::abs(s.symbol_size[point]));
        PictureCanvas canvas;
        // Skips a point that picture_point cannot convert; the rest of the layer is still drawn.
        const auto draw_at = [&](float x, float y) {
            QPoint at;
            if (!picture_point(x, y, at))
                return;
            // Symbols far off the picture are not drawn: none of them shows.
            if (std::abs(at.x()) > 1'000'000 || std::abs(at.y()) > 1'000'000)
                return;
            point_symbol(canvas.painter(), pen, s.symbol_color[own], s.symbol_shape[own], mapview.draw_width, at);
        };
        if (kind == "N") {
            // A preview draws the table's own records, loaded as nothing:
            // label, X and Y by position; a record without coordinates has
            // no place to draw.
            dbase::Recordset table = data_table_open(path_expand(trim_blanks(path)));
            // Fields are counted from 0, so the coordinates sit at 1 and 2 and a table needs at
            // least three fields.
            if (table.field_count() < 3)
                data_file_error(trim_blanks(path) + " holds no location records: label, x and y must be its first "
                                                    "three fields");
            for (table.move_first(); !table.eof(); table.move_next()) {
                const dbase::Value x = table.value(1);
                const dbase::Value y = table.value(2);
                if (!dbase::is_null(x) && !dbase::is_null(y))
                    draw_at(value_single(table, 1), value_single(table, 2));
            }
        } else {
            for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
                const RcRow& row = rc_table.row();
                if (row.selectcode && row.RCcode == kind)
                    draw_at(static_cast<float>(row.xmin), static_cast<float>(row.ymin));
            }
        }
        // Points that could not be converted may have left the flag set; cleared, the layer as a
        // whole does not count as aborted.
        shell.abort_flag = 0;
    });
    call_if_filled(map_picture_changed_hook);
}

// Reads the file record by record, a header line followed by as many coordinate pairs as it
// announces, and draws while reading. An error further down therefore leaves the earlier objects
// on the picture and in the counters.
void bnafile_draw(const std::string& name)
{
    if (trim_blanks(name).empty()) {
        project.batch_error_code = halt::import_file_undefined;
        shell.abort_flag = -1;
        return;
    }
    BnaScanStats& stats = bna.bna_stats;
    stats.points = stats.curves = stats.polygons = 0;
    guarded("bnafile_draw", [&] {
        const int number = file_free();
        file_open(number, path_expand(name), OpenMode::input);
        // Closes the file however the lambda is left, including by the error raised for corrupt
        // data.
        bnaio::FileCloser closer(number);
        bnaio::Reader reader = bnaio::file_reader(number);
        const symbology_record& s = mapview.symbology;
        PenSettings& pen = mapview.picture.pen;
        PictureCanvas canvas;
        std::string header, line;
        for (;;) {
            bool found = false;
            while (reader.read_line(line)) {
                if (!line.empty()) {
                    found = true;
                    break;
                }
            }
            if (!found)
                break;
            // Tested before header is replaced, so the message names the last object read
            // properly. A header that announces too few pairs ends up here as well, because its
            // leftover coordinates are then taken for a header.
            if (line.front() != '"')
                raise_condition("File " + name + " contains Non-BNA data at/after map-object " + header,
                                context::bna_corrupt);
            header = line;
            const bnaio::Header h = bnaio::parse_header(line);
            // The sign tells open from closed: -5 is a curve of 5 points, 5 a polygon. From here
            // on n is the plain number of pairs to read.
            std::int32_t n = h.count;
            if (n < 0) {
                ++stats.curves;
                n = -n;
            } else if (n > 2) {
                ++stats.polygons;
            } else if (n == 1) {
                ++stats.points;
            }
            // A record of no pairs has nothing to draw; the next line is a header.
            if (n == 0)
                continue;
            float x = 0, y = 0;
            reader.read_pair(x, y);
            if (n == 1) {
                const std::size_t point = palette_entry(0, mapview.palette_number);
                const std::size_t own = palette_entry(mapview.draw_kind & 3, mapview.palette_number);
                pen.fill_style = s.symbol_style[point];
                pen.fore_color = pen.fill_color = s.symbol_color[point];
                pen.tag = number_text(s.back_color[point]);
                pen.draw_width = 1;
                mapview.draw_width = static_cast<float>(std::abs(s.symbol_size[point]));
                QPoint at;
                if (picture_point(x, y, at) && std::abs(at.x()) <= 1'000'000 && std::abs(at.y()) <= 1'000'000)
                    point_symbol(canvas.painter(), pen, s.symbol_color[point], s.symbol_shape[own], mapview.draw_width,
                                 at);
            }
            // A single point passes through here too: it leaves the pen set for segments but draws
            // no line, since i already equals n and the loop below does not start.
            const std::size_t segment = palette_entry(1, mapview.palette_number);
            pen.draw_style = s.symbol_style[segment];
            pen.draw_width = static_cast<std::int16_t>(std::abs(s.symbol_size[segment]));
            pen.fore_color = s.symbol_color[segment];
            pen.tag = number_text(s.back_color[segment]);
            canvas.apply_pen();
            // Equality is exact, so a ring counts as closed when its start point is repeated with
            // identical values.
            struct Pair {
                float x, y;
                bool operator==(const Pair&) const = default;
            };
            const auto segment_to = [&](const Pair& a, const Pair& b) {
                QPoint pa, pb;
                if (picture_point(a.x, a.y, pa) && picture_point(b.x, b.y, pb))
                    canvas.line(pa, pb);
            };
            // i counts the pairs read so far, the first included, and k tells whether the first
            // ring is still being drawn. ring is the start of the current ring, first the start of
            // the whole record.
            std::int32_t i = 1, k = 1;
            const Pair first{x, y};
            Pair ring = first, current = first;
            // Call this only while i is below n. Reading one pair more would run into the next
            // header.
            const auto next = [&] {
                Pair p;
                reader.read_pair(p.x, p.y);
                ++i;
                return p;
            };
            while (i < n) {
                Pair p = next();
                // Runs of repeated points are passed over, as they would give segments of no
                // length. The count check ends this at the last pair.
                while (p == current && i < n)
                    p = next();
                if (!(p == ring)) {
                    segment_to(current, p);
                    current = p;
                    continue;
                }
                segment_to(current, p);
                if (i == n) {
                    current = p;
                    break;
                }
                // The first ring has closed with pairs left over, so the next pair starts a new
                // ring. Setting current without drawing lifts the pen between the two.
                if (k == 1) {
                    ring = current = next();
                    k = 2;
                    continue;
                }
                // After a later ring closes, a return to the first point of the record is a mere
                // connector and is not drawn. For A B C A D E F D A, the lines are A-B-C-A and
                // D-E-F-D; the last A matches first, and the loop ends because i is 9. If the pair
                // differs from first, it is drawn as an ordinary segment.
                current = p;
                const Pair q = next();
                if (!(q == first)) {
                    segment_to(current, q);
                    current = q;
                    continue;
                }
                if (i == n)
                    break;
                ring = current = next();
                ++k;
            }
            shell.abort_flag = 0;
        }
    });
    call_if_filled(map_picture_changed_hook);
}

// Finds or creates the entry for text, copies the map pen into it and paints its sample according
// to draw_kind. It also changes draw_kind itself in two cases, so its calls are not free of side
// effects on later drawing.
void legend_update(const std::string& text)
{
    guarded("legend_update", [&] {
        auto& entries = mapview.legend_entries;
        const std::string key = " File: " + text;
        // Entries are numbered from 1, which leaves 0 free to mean not found. The comparison
        // ignores case.
        mapview.legend_top_entry = 0;
        for (int i = 1; i <= mapview.legend_count && static_cast<std::size_t>(i) < entries.size(); ++i) {
            if (to_lower(entries[static_cast<std::size_t>(i)].tag) == to_lower(key)) {
                mapview.legend_top_entry = static_cast<std::int16_t>(i);
                break;
            }
        }
        if (mapview.legend_top_entry == 0) {
            const std::int16_t n = ++mapview.legend_count;
            // Slot 0 counts towards the size, so entry 3 needs a vector of 4. The reference is
            // taken after the resize, which may move the elements.
            if (entries.size() < static_cast<std::size_t>(n) + 1)
                entries.resize(static_cast<std::size_t>(n) + 1);
            LegendEntry& entry = entries[static_cast<std::size_t>(n)];
            entry.snapshot = mapview.picture.image;
            entry.sample_image = QImage(legend_sample_width, legend_sample_height, QImage::Format_RGB32);
            entry.sample_image.fill(Qt::white);
            mapview.legend_top_entry = n;
        } else if (mapview.legend_top_entry == mapview.legend_count) {
            // An existing entry gets a new snapshot if it is the last one; an earlier entry keeps
            // its old picture.
            entries[static_cast<std::size_t>(mapview.legend_count)].snapshot = mapview.picture.image;
        }
        const std::int16_t e = mapview.legend_top_entry;
        LegendEntry& entry = entries[static_cast<std::size_t>(e)];
        const PenSettings& map_pen = mapview.picture.pen;
        entry.sample.fore_color = map_pen.fore_color;
        entry.sample.fill_color = map_pen.fill_color;
        entry.sample.fill_style = map_pen.fill_style;
        entry.sample.draw_style = 6;
        entry.sample.draw_width = map_pen.draw_width;
        legend_resize();
        entry.text = key;
        entry.tag = key;

        // Local copies go to symb2arrprop, so a negative palette number becomes 0 for the sample
        // while mapview.palette_number keeps its value.
        std::int16_t number = mapview.palette_number < 0 ? 0 : mapview.palette_number;
        std::int16_t family = mapview.draw_kind;
        symb2arrprop(number, family);
        const CurrentPaletteEntry& cur = mapview.current_entry;
        QImage& sample = entry.sample_image;
        sample.fill(color_of(cur.cur_back_color));
        std::int32_t symbol_color = mapview.draw_kind < 0 ? map_pen.fore_color : cur.cur_symbol_color;
        const int w = sample.width(), h = sample.height();
        const double cx = w / 2.0, cy = h / 2.0;
        int kind_family = palette_family(mapview.draw_kind);
        // Must come before the QPainter below, since a QImage takes one active painter at a time.
        // A true result means that no further sample painting is needed.
        if (legend_special_sample(sample, entry.sample, e)) {
            environment_change();
            call_if_filled(map_picture_changed_hook);
            return;
        }
        QPainter painter(&sample);
        smooth_painter(painter);
        if (kind_family == 0) {
            // Kind 8 shares the sample between a line and a symbol: at width 40 the symbol is
            // centred at 30 and the line runs from 0 to 20.
            const double x = mapview.draw_kind == 8 ? 1.5 * cx : cx;
            const double size = cur.cur_symbol_size;
            PenSettings pen = entry.sample;
            pen.fore_color = symbol_color;
            pen.draw_style = 0;
            painter_setup(painter, pen);
            if (cur.cur_symbol_shape == 0)
                painter.drawEllipse(QPointF(x, cy), size, size);
            else if (cur.cur_symbol_shape == 2)
                painter.drawRect(QRectF(QPointF(x - size, cy - size), QPointF(x + size, cy + size)));
        }
        // A displayed map file set is drawn in lines from here on: its sample is the line's.
        if (mapview.draw_kind == -3) {
            // This changes the shared draw_kind, so the family has to be worked out anew.
            // symbol_color was chosen while the kind was still negative and so keeps the colour of
            // the map pen.
            mapview.draw_kind = 5;
            kind_family = palette_family(mapview.draw_kind);
        }
        if (kind_family == 1 || mapview.draw_kind == 8 || mapview.draw_kind == 9) {
            PenSettings pen = entry.sample;
            pen.fore_color = symbol_color;
            pen.draw_style = 0;
            painter_setup(painter, pen);
            if (mapview.draw_kind == 8 || mapview.draw_kind == 9) {
                painter.drawLine(QPointF(0, cy), QPointF(mapview.draw_kind == 8 ? w / 2.0 : w, cy));
                // The change from 8 to 9 lasts beyond this call; a sample made for kind 9 has its
                // line across the full width.
                mapview.draw_kind = 9;
            } else {
                // A zigzag from the left edge to the right in steps of a fifth: at width 50 it
                // touches the bottom at x 20 and the top at x 30.
                const QPointF zig[] = {{0, cy},          {w / 5.0, cy},     {2 * w / 5.0, double(h)},
                                       {3 * w / 5.0, 0}, {4 * w / 5.0, cy}, {double(w), cy}};
                painter.drawPolyline(zig, 6);
            }
        }
        if (kind_family == 3 && mapview.draw_kind >= 1) {
            // A reference this time, unlike the copies above, so the fill settings stay in the
            // legend entry.
            PenSettings& pen = entry.sample;
            pen.fore_color = pen.fill_color = cur.cur_symbol_color;
            pen.fill_style = cur.cur_symbol_style;
            const float size = std::abs(static_cast<float>(cur.cur_symbol_size));
            pen.draw_style = size != 0 ? 6 : 5;
            pen.draw_width = static_cast<std::int16_t>(size != 0 ? std::nearbyint(size) : 1);
            // Ended before polygon_fill runs, so that this painter no longer holds the sample
            // image.
            painter.end();
            // Slot 0 is a placeholder; the corners stand at 1 to 4, matching the count of 4 passed
            // on. The box covers the middle two thirds: at width 60 it runs from 10 to 50.
            polygon_points = {QPoint(), QPoint(int(std::nearbyint(cx - w / 3.0)), int(std::nearbyint(cy - h / 3.0))),
                              QPoint(int(std::nearbyint(cx - w / 3.0)), int(std::nearbyint(cy + h / 3.0))),
                              QPoint(int(std::nearbyint(cx + w / 3.0)), int(std::nearbyint(cy + h / 3.0))),
                              QPoint(int(std::nearbyint(cx + w / 3.0)), int(std::nearbyint(cy - h / 3.0)))};
            polygon_fill(e + 35, 4);
        }
        environment_change();
        call_if_filled(map_picture_changed_hook);
    });
}

} // namespace qv
