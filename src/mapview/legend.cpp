// The legend model, draw_set and the resets of the map picture.
#include "mapview/legend.h"

#include "mapview/hooks.h"
#include "workspace/hooks.h"
#include "mapfiles/state.h"
#include "shell/iomode.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/trace.h"

#include <QPainter>

#include <cstdlib>

namespace qv {

namespace legend_detail {
namespace {
// Prepares the shared map picture state for the next layer and keeps the legend's entries and
// geometry in step with it. draw_set makes room for an entry and loads mapview.picture.pen from
// the symbology tables, and painter_setup turns such a pen into Qt settings. The functions share
// mapview: legend_count says how many entries are in use, and the entries vector is indexed up to
// and including that count. legend_clear brings both back to the empty state, on which draw_set
// relies when the legend is full. legend_resize derives the box geometry from the count, and
// VScroll_Change then only shifts the inner area.
constexpr std::int16_t legend_capacity = 32;

void picture_clear()
{
    if (!mapview.picture.image.isNull())
        mapview.picture.image.fill(Qt::white);
}

bool gradient_command()
{
    // Blanks and case are removed from the typed command before it is compared with the command
    // forms of the two captions.
    const std::string command = to_lower(trim_blanks(shell.current_command));
    return command == caption2command(std::string_view("&Gradient Shading")) ||
           command == caption2command(std::string_view("&Interval Shading"));
}
} // namespace
} // namespace legend_detail

double legend_pitch()
{
    return 2.0 * mapview.page.text_line_height + 60;
}

int palette_family(std::int16_t kind)
{
    // The C++ remainder keeps the sign of the dividend, so a negative kind not divisible by 4
    // gives a negative family, which draw_set tests before it indexes the palette tables.
    return kind % 4;
}

QColor color_of(std::int32_t value)
{
    // Red is the lowest byte: 33023 is 0x0080FF and gives red 255, green 128, blue 0.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

void smooth_painter(QPainter& painter)
{
    const bool smooth = mapview.smooth_drawing;
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setRenderHint(QPainter::TextAntialiasing, smooth);
    // The transform replaces the painter's current one instead of adding to it, so repeated calls
    // do not accumulate the half-pixel shift.
    painter.setWorldTransform(smooth ? QTransform::fromTranslate(0.5, 0.5) : QTransform());
}

UnshiftedFill::UnshiftedFill(QPainter& painter) : painter_(painter)
{
    // The save here is paired with the restore in the destructor, so painter changes made during
    // the object's life, render hints included, end with its scope.
    painter_.save();
    painter_.setWorldTransform(QTransform());
}

UnshiftedFill::~UnshiftedFill()
{
    painter_.restore();
}

void painter_setup(QPainter& painter, const PenSettings& pen)
{
    // Indexed by draw_style 0 to 6; 5 draws no outline, while 0 and 6 are both solid.
    static const Qt::PenStyle pen_styles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine,  Qt::DashDotLine,
                                              Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
    static const Qt::BrushStyle brush_styles[] = {Qt::SolidPattern, Qt::NoBrush,         Qt::HorPattern,
                                                  Qt::VerPattern,   Qt::BDiagPattern,    Qt::FDiagPattern,
                                                  Qt::CrossPattern, Qt::DiagCrossPattern};
    smooth_painter(painter);
    // Values outside the tables fall back instead of indexing past them: a solid line here, and no
    // brush for the fill below.
    const int style = pen.draw_style >= 0 && pen.draw_style <= 6 ? pen.draw_style : 0;
    QPen qpen(color_of(pen.fore_color));
    qpen.setStyle(pen_styles[style]);
    // Width 0 is Qt's cosmetic pen, one pixel wide under any transform, and it serves widths of 1
    // and less.
    qpen.setWidth(pen.draw_width > 1 ? pen.draw_width : 0);
    painter.setPen(qpen);
    const int fill = pen.fill_style >= 0 && pen.fill_style <= 7 ? pen.fill_style : 1;
    painter.setBrush(QBrush(color_of(pen.fill_color), brush_styles[fill]));
}

void draw_set()
{
    guarded("draw_set", [] {
        auto& entries = mapview.legend_entries;
        const std::int16_t n = mapview.legend_count;
        // The entry at index legend_count is written below, so the vector needs count + 1
        // elements: with 5 entries in use it must hold 6.
        if (n < legend_detail::legend_capacity) {
            if (entries.size() < static_cast<std::size_t>(n) + 1)
                entries.resize(static_cast<std::size_t>(n) + 1);
        } else {
            // At 32 entries the legend starts over. legend_clear leaves one element and a count of
            // 0, which is why the sample below is looked up with the current count and not with n.
            legend_clear();
            legend_detail::picture_clear();
        }
        const std::int16_t kind = mapview.draw_kind;
        if (kind == -1 || kind == -5 || kind == -9 || kind == -13 || kind == -17 || kind == -21)
            return;
        trace_at(100);
        PenSettings& pen = mapview.picture.pen;
        const int family = palette_family(kind);
        // Family 0 resets the outline to a solid line of width 1; family 3 resets only the style
        // and keeps the width.
        if (family == 0) {
            pen.draw_width = 1;
            pen.draw_style = 0;
        } else if (family == 3) {
            pen.draw_style = 0;
        }
        // The sample is copied before the palette class is loaded, so it holds the pen as it stood
        // on entry, apart from the resets just above.
        PenSettings& sample = entries.at(static_cast<std::size_t>(mapview.legend_count)).sample;
        sample.fill_style = pen.fill_style;
        sample.fill_color = pen.fill_color;
        sample.draw_width = pen.draw_width;
        sample.draw_style = pen.draw_style;

        trace_at(200);
        // Gradient and interval shading, a negative palette number and a negative family all keep
        // the current pen. The last two would also give a wrong table index.
        if (legend_detail::gradient_command() || mapview.palette_number < 0 || family < 0)
            return;
        if (mapview.palette_number >= palette_classes)
            raise_error(err::subscript_out_of_range, "No palette class " + std::to_string(mapview.palette_number));
        // The symbology arrays hold one block of palette_classes values per family, so family 3
        // with class 2 reads element 3 * palette_classes + 2.
        const std::size_t e = static_cast<std::size_t>(family * palette_classes + mapview.palette_number);
        const symbology_record& s = mapview.symbology;
        pen.fore_color = s.symbol_color[e];
        pen.tag = number_text(s.back_color[e]);
        const std::int32_t size = s.symbol_size[e];
        // Family 2 takes only the colour and tag set above. Families 0 and 3 also use the symbol
        // colour as their fill.
        switch (family) {
        case 1:
            pen.draw_style = s.symbol_style[e];
            pen.draw_width = static_cast<std::int16_t>(std::abs(size));
            break;
        case 3:
            pen.fill_style = s.symbol_style[e];
            pen.fill_color = s.symbol_color[e];
            // In family 3 the size is the outline width: 0 selects style 5, no outline, and -2
            // gives a solid outline of width 2.
            pen.draw_style = size != 0 ? 6 : 5;
            pen.draw_width = static_cast<std::int16_t>(size != 0 ? std::abs(size) : 1);
            break;
        case 0:
            pen.fill_style = s.symbol_style[e];
            pen.fill_color = s.symbol_color[e];
            break;
        default: break;
        }
    });
}

void legend_check()
{
    guarded("legend_check", [] {
        // The flag is cleared first, so a refusal from an earlier command does not carry over.
        // Exactly 32 entries still pass, because draw_set then starts a clean sheet.
        shell.abort_flag = 0;
        if (mapview.legend_count > legend_detail::legend_capacity) {
            message_wait("Sorry, Legend Box is full; can't add any more displays. Either 'Remove Top Legend Entry' or "
                         "'Erase Screen' to display different maps",
                         kind::retry);
            shell.abort_flag = -1;
        }
    });
}

void legend_clear()
{
    guarded("legend_clear", [] {
        LegendBox& box = mapview.legend_box;
        box.heading_visible = false;
        box.box_visible = false;
        // With no entries in use the picture is left alone, so a caller that needs it white
        // regardless must clear it itself, as view_reset does.
        if (mapview.legend_count > 0) {
            // Element 0 stays, so that draw_set can index the vector with a count of 0.
            mapview.legend_entries.resize(1);
            mapview.legend_count = 0;
            legend_detail::picture_clear();
            call_if_filled(map_picture_changed_hook);
        }
        environment_change();
    });
}

namespace legend_detail {
namespace {
// Applying a project clears the legend through the workspace's slot.
const bool legend_clear_filled = register_legend_clear([] { legend_clear(); });
} // namespace
} // namespace legend_detail

void view_reset()
{
    guarded("view_reset", [] {
        legend_detail::picture_clear();
        legend_clear();
        // This comes after both clears, because either of them would fill the picture white again.
        if (mapfiles.active_bitmap_file != "[None]")
            mapwindow::backbitmap_effe();
        call_if_filled(map_picture_changed_hook);
    });
}

void legend_resize()
{
    guarded("legend_resize", [] {
        const int n = mapview.legend_count;
        const int v = mapview.legend_visible_entries;
        const double p = legend_pitch();
        LegendBox& box = mapview.legend_box;
        // Everything is hidden until the new geometry is complete.
        box.heading_visible = box.inner_visible = box.box_visible = false;
        box.inner_height = p * n + 60;
        box.scroll_min = 0;
        box.scroll_position = 0;
        // With 5 entries, 3 visible and a pitch of 300, the inner area is 1560 high, the box 960
        // and scroll_max 2. At position 2 the inner top is -600, and the last 960 units exactly
        // fill the box.
        if (n > v) {
            box.border_style = 1;
            box.scroll_max = n - v;
            box.scroll_visible = true;
            box.box_height = p * v + 60;
        } else {
            box.border_style = 0;
            box.scroll_visible = false;
            box.box_height = box.inner_height;
        }
        const MapLayout& l = mapview.layout;
        auto& entries = mapview.legend_entries;
        for (int k = 1; k <= n && static_cast<std::size_t>(k) < entries.size(); ++k) {
            LegendEntry& entry = entries[static_cast<std::size_t>(k)];
            // Higher indexes lie nearer the top: in the same example entry 5 is at 60 and entry 1
            // at 1260.
            entry.top = box.inner_height - p * k;
            entry.text_width = 0.99 * l.title_width - l.title_left;
        }
        // The position is reckoned from the bottom of the display, so a taller box pushes the
        // heading upwards.
        box.heading_top = mapview.page.display_height - 420 - box.box_height - 90;
        box.heading_left = l.title_left;
        box.heading_visible = true;
        box.inner_left = 0;
        box.inner_width = l.title_width - mapview.page.scroll_bar_width - 20;
        box.inner_top = 0;
        box.box_left = box.heading_left;
        box.box_width = l.title_width;
        box.box_top = box.heading_top + mapview.page.legend_heading_height + 60;
        // Needs box_width and box_height, so it runs after both are set and before the box is
        // shown.
        picLegBox_Resize();
        box.inner_visible = box.box_visible = true;
    });
}

void picLegBox_Resize()
{
    LegendBox& box = mapview.legend_box;
    // This equals inner_width as legend_resize sets it, so the bar starts where the inner area
    // ends.
    box.scroll_left = box.box_width - mapview.page.scroll_bar_width - 20;
    box.scroll_top = 0;
    box.scroll_height = box.box_height - 20;
}

void VScroll_Change(int position)
{
    LegendBox& box = mapview.legend_box;
    box.scroll_position = position;
    // One scroll step is one entry pitch, and the inner area moves up as the position grows.
    box.inner_top = -position * legend_pitch();
}

} // namespace qv
