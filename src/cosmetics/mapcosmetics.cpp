// The north arrow, the scalebar and the log of their moves.
#include "cosmetics/mapcosmetics.h"

#include "distance/quortabl.h"
#include "mapview/hooks.h"
#include "mapview/legend.h"
#include "mapview/mapobjects.h"
#include "mapview/scalebar.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/cmdline.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/state.h"

#include <stdexcept>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qv {

namespace mapcosmetics_detail {
namespace {

constexpr int arrow_width = 40, arrow_height = 60;

int rounded(double v)
{
    // Under the default rounding mode a tie goes to the even number: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(v));
}

bool command_of(const char* caption)
{
    // Tells which menu caption started the current command, so that one function can serve several
    // menu items. Only the current command is lower-cased here; the result of caption2command is
    // compared as it comes.
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(caption));
}

} // namespace
} // namespace mapcosmetics_detail

QImage north_arrow_picture(int type)
{
    if (type < 1 || type > 5)
        return {};
    QImage image(mapcosmetics_detail::arrow_width, mapcosmetics_detail::arrow_height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    smooth_painter(p);
    p.setPen(QPen(Qt::black, 1));
    const double cx = mapcosmetics_detail::arrow_width / 2.0;
    QFont font("Sans Serif");
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    // The letter keeps the top 14 pixel rows to itself: the shapes below start at row 16 or lower.
    const QRectF letter(0, 0, mapcosmetics_detail::arrow_width, 14);
    switch (type) {
    case 1: // a plain arrow
        p.drawLine(QPointF(cx, 16), QPointF(cx, 58));
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(cx, 16), QPointF(cx - 6, 30), QPointF(cx + 6, 30)}));
        break;
    case 2: // a half-filled needle
        // Drawn while the painter still has no brush, so this is the outline of the whole needle;
        // the second polygon then fills its right half in black.
        p.drawPolygon(QPolygonF({QPointF(cx, 16), QPointF(cx - 8, 58), QPointF(cx, 50), QPointF(cx + 8, 58)}));
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(cx, 16), QPointF(cx, 50), QPointF(cx + 8, 58)}));
        break;
    case 3: // a compass star
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(cx, 16), QPointF(cx - 5, 37), QPointF(cx, 58), QPointF(cx + 5, 37)}));
        p.drawPolygon(QPolygonF({QPointF(cx - 16, 37), QPointF(cx, 32), QPointF(cx + 16, 37), QPointF(cx, 42)}));
        break;
    case 4: // an arrow in a circle
        // Comes before the brush is set, so that the circle stays an outline (rows 25 to 55) and
        // the arrow remains visible inside it.
        p.drawEllipse(QPointF(cx, 40), 15, 15);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(cx, 18), QPointF(cx - 7, 50), QPointF(cx + 7, 50)}));
        break;
    // Only type 5 gets here, as the check at the top has refused everything outside 1 to 5.
    default: // a chevron
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(cx, 16), QPointF(cx - 14, 58), QPointF(cx, 46), QPointF(cx + 14, 58)}));
        break;
    }
    p.drawText(letter, Qt::AlignHCenter | Qt::AlignTop, "N");
    return image;
}

// North arrow -------------------------------------------------------------

QuorNorthForm::QuorNorthForm() : Arropt(map_objects.north_arrow_type), opened_with_(map_objects.north_arrow_type) {}

// Stores the choice in map_objects at once, not at "Done". Command1_Click therefore has nothing to
// copy, and close_box has to put the old type back. An index outside 0 to 5 changes nothing.
void QuorNorthForm::Arropt_Click(int index)
{
    if (index < 0 || index > 5)
        return;
    Arropt = index;
    map_objects.north_arrow_type = static_cast<std::int16_t>(index);
}

void QuorNorthForm::Arrow_Click(int index)
{
    Arropt_Click(index);
}

// Closes the form first and then applies the type that Arropt_Click has already stored.
void QuorNorthForm::Command1_Click()
{
    guarded("QuorNorth.Command1_Click", [&] {
        close();
        northarrow_effe();
    });
}

// Undoes the choices made while the form was open by restoring the type its constructor saved. The
// picture needs no redraw, since only "Done" applies a type.
void QuorNorthForm::close_box()
{
    map_objects.north_arrow_type = opened_with_;
    close();
}

// Applies map_objects.north_arrow_type, so the caller sets the type first. The menu form, the
// replay of a section and cosmetics_remove_all all end here. The section object is declared
// outside the guarded block and so lasts until the function returns, after the picture hook has
// run.
void northarrow_effe()
{
    std::optional<LogSection> section;
    guarded("northarrow_effe", [&] {
        section.emplace("NORTH ARROW");
        northarrow_dump();
        CosmeticPicture& arrow = map_objects.Arrow;
        const int type = map_objects.north_arrow_type;
        // Type 0 only hides the arrow; its image and position stay as they were.
        if (type < 1) {
            arrow.Visible = false;
            return;
        }
        map_objects.arrow_image = north_arrow_picture(type);
        // Width and Height are in twips while ScaleWidth and ScaleHeight hold the same size in
        // pixels, hence the factor on the first two only.
        arrow.Width = mapcosmetics_detail::arrow_width * twips_per_pixel;
        arrow.Height = mapcosmetics_detail::arrow_height * twips_per_pixel;
        arrow.ScaleWidth = mapcosmetics_detail::arrow_width;
        arrow.ScaleHeight = mapcosmetics_detail::arrow_height;
        // Only an arrow that was hidden gets the starting place, 5 percent in from the map's upper
        // left corner. Choosing another type for a visible arrow keeps the place the user moved it
        // to. With map_left 100 and map_width 8000 the arrow starts at 500.
        if (!arrow.Visible) {
            const MapLayout& l = mapview.layout;
            arrow.Left = l.map_left + 0.05 * l.map_width;
            arrow.Top = l.map_top + 0.05 * l.map_height;
            arrow.Visible = true;
        }
    });
    // Runs for the hidden arrow as well, because the return above leaves only the guarded
    // function.
    call_if_filled(map_picture_changed_hook);
}

void northarrow_dump()
{
    if (!log_writing())
        return;
    log_key("NORTH ARROW TYPE (0 - 5):");
    log_number_value(map_objects.north_arrow_type);
}

// Reads the type back into map_objects and leaves the drawing to northarrow_effe, which is
// connected to the same section. A key other than the type's is answered with false.
void northarrow_load()
{
    TraceFrame frame("northarrow_load");
    section_read("NORTH ARROW", [](const std::string& key) {
        if (key != "# NORTH ARROW TYPE (0 - 5):")
            return false;
        const std::string value = trim_blanks(batch_value());
        const int type = static_cast<int>(std::lround(text2single(value)));
        // Only digits and signs are accepted, so "2.4" is refused although it would round to 2.
        // "-1" passes the character test and fails the range test. An empty value is refused as
        // well.
        if (value.empty() || value.find_first_not_of("0123456789+-") != std::string::npos || type < 0 || type > 5) {
            project.batch_error_code = halt::illegal_key;
            shell.abort_flag = -1;
            // The key was recognised even though its value was bad, so the answer is still true;
            // the failure travels in the error code and the abort flag.
            return true;
        }
        map_objects.north_arrow_type = static_cast<std::int16_t>(type);
        menubutton_dump("&North Arrow");
        return true;
    });
}

// Scalebar ----------------------------------------------------------------

std::string scalebar_text(float unit_per_segment, const std::string& map_unit)
{
    // The record holds the name blank- or zero-padded; a name that is no
    // map unit has no abbreviation.
    std::string name = map_unit.substr(0, map_unit.find('\0'));
    // The name has already been cut at its first zero character; this takes off the blanks that
    // pad it.
    name = trim_blanks(name);
    double factor = 1;
    std::string unit;
    // The lookup runs for listed names only. For any other name the unit stays empty and the text
    // shows the length alone.
    if (std::find(map_unit_names.begin(), map_unit_names.end(), name) != map_unit_names.end())
        impedanceunit_lookup_(name, factor, unit);
    unit = trim_blanks(unit);
    // The bar stands for five segments, so 20 map units per segment make a length of 100.
    const double bar = 5.0 * unit_per_segment;
    // A bar shorter than half a unit keeps two significant digits.
    if (std::fabs(bar) < 0.5 && bar != 0)
        return trim_blanks(general_text(bar, 2, '.')) + " " + unit;
    // Longer bars are shown as whole numbers: 2.5 units per segment give 12.5, which rounds to the
    // even 12.
    std::int32_t length = mapcosmetics_detail::rounded(bar);
    return scalebar_unit_normalise(length, unit);
}

// Rebuilds the scalebar from map_objects.scalebar_shown, scalebar_border and the current layout.
// The size has to be known before the image is created, and the bar has to be drawn before its
// text can be placed.
void scalebar_set()
{
    guarded("scalebar_set", [] {
        CosmeticPicture& bar = map_objects.Scalebar;
        if (map_objects.scalebar_shown == 0) {
            bar.Visible = false;
            menu_item("MapcScalChan").enabled = false;
            return;
        }
        const MapLayout& l = mapview.layout;
        bar.Visible = true;
        // The bar follows the map's size: a map 8400 by 7000 twips gets a bar 2100 wide and 500
        // high.
        bar.Width = l.map_width / 4;
        bar.Height = l.map_width / 14;
        // At least one pixel each way, because a QImage of zero width or height is null and cannot
        // be painted on.
        bar.ScaleWidth = std::max(1, mapcosmetics_detail::rounded(bar.Width / twips_per_pixel));
        bar.ScaleHeight = std::max(1, mapcosmetics_detail::rounded(bar.Height / twips_per_pixel));
        const double s = mapview.screen_unit;
        // With a border the bar sits flush in the map's lower left corner; without one it keeps a
        // distance of two screen units from both edges.
        bar.Top = l.map_top + l.map_height - bar.Height - (map_objects.scalebar_border ? 0 : 2 * s);
        bar.Left = l.map_left + (map_objects.scalebar_border ? 0 : 2 * s);
        QImage& picture = map_objects.scalebar_image;
        picture = QImage(static_cast<int>(bar.ScaleWidth), static_cast<int>(bar.ScaleHeight), QImage::Format_RGB32);
        std::int32_t left = 0;
        float u = 0;
        // Has to run before the text is drawn: left and u start at 0, are handed over here, and
        // then decide where the text goes.
        scalebar_draw(picture, mapview.screen_unit, left, u);
        const std::string text = scalebar_text(mapview.legend_unit_map, workspace.project_record.map_unit);
        QPainter painter(&picture);
        painter.setPen(Qt::black);
        // The picture keeps the font an edit of its text gave it.
        if (!trim_blanks(map_objects.ScalebarText_font.name).empty())
            painter.setFont(font_of(map_objects.ScalebarText_font));
        const QString shown = QString::fromLatin1(text.c_str());
        const double width = painter.fontMetrics().horizontalAdvance(shown);
        // Half the text's width is subtracted to centre it. The ascent is added because drawText
        // takes the baseline of the text, not its top.
        painter.drawText(QPointF(2.5 * s + left - width / 2, 18 * u + painter.fontMetrics().ascent()), shown);
        map_objects.ScalebarText = text;
        menu_item("MapcScalChan").enabled = true;
    });
}

// One handler for several menu items, told apart by the current command, so a replayed command
// takes the same path as a click. The check marks of the two scalebar items hold the state, and at
// most one of them is set by this function.
void scalebar_effe()
{
    std::optional<LogSection> section;
    guarded("scalebar_effe", [&] {
        section.emplace("SCALEBAR");
        scalebar_dump();
        MenuItemState& border = menu_item("MainOptiBord");
        MenuItemState& plain = menu_item("MainOptiScal");
        MenuItemState& remove = menu_item("MapcScalOff");
        // Choosing the item that is already checked turns the scalebar off; choosing the other one
        // switches the border. With the border item checked, "with Border" removes the bar and
        // "without Border" redraws it without its frame.
        const auto show = [&](MenuItemState& chosen, MenuItemState& other, bool with_border) {
            if (chosen.checked) {
                chosen.checked = false;
                map_objects.scalebar_shown = 0;
                map_objects.Scalebar.Visible = false;
                remove.enabled = false;
                return;
            }
            chosen.checked = true;
            other.checked = false;
            // The flag and the border have to be stored before scalebar_set, which reads both to
            // decide whether and where to draw.
            map_objects.scalebar_shown = -1;
            map_objects.scalebar_border = with_border;
            scalebar_set();
            remove.enabled = true;
        };
        if (mapcosmetics_detail::command_of("Scalebar with &Border")) {
            show(border, plain, true);
        } else if (mapcosmetics_detail::command_of("Scalebar &without Border")) {
            show(plain, border, false);
        } else if (mapcosmetics_detail::command_of("Remo&ve Scalebar") ||
                   mapcosmetics_detail::command_of("Remove &All Cosmetics")) {
            // Since the two items exclude each other, clearing one mark is enough. If neither is
            // checked, clearing the plain one does no harm.
            if (border.checked)
                border.checked = false;
            else
                plain.checked = false;
            remove.enabled = false;
            menu_item("MapcScalChan").enabled = false;
            map_objects.scalebar_shown = 0;
            map_objects.Scalebar.Visible = false;
        }
    });
    call_if_filled(map_picture_changed_hook);
}

// Logs the command itself rather than the resulting state; scalebar_load hands the same text back,
// and scalebar_effe decides from it.
void scalebar_dump()
{
    if (!log_writing())
        return;
    log_key("OPTION:");
    log_text_value(trim_blanks(shell.current_command));
}

void scalebar_load()
{
    TraceFrame frame("scalebar_load");
    section_read("SCALEBAR", [](const std::string& key) {
        if (key != "# OPTION:")
            return false;
        menubutton_dump(trim_blanks(batch_value()));
        return true;
    });
}

// Moves and clicks ------------------------------------------------------------

void object_mousedown_dump()
{
    if (!log_writing())
        return;
    log_line(project.log_indent, "# OBJECT CLICK: " + trim_blanks(shell.current_command));
}

void labelclick_dump(const std::string& text)
{
    if (!log_writing())
        return;
    log_line(project.log_indent, "# LABEL CLICK: ");
    log_text_value(text);
}

// Logs the object's place in map coordinates, so that the move does not depend on window size. The
// place goes from twips to picture pixels and then through the view transform. With map_left 100,
// map_width 8000 and an image 400 pixels wide, Left 500 is pixel 20; a scale of 2 and an offset of
// 10 then give x = 30.
void object_move_dump()
{
    if (!log_writing())
        return;
    const std::string o = trim_blanks(shell.current_command);
    const std::string lower = to_lower(o);
    const CosmeticPicture* picture = lower == "north arrow" ? &map_objects.Arrow
                                     : lower == "scalebar"  ? &map_objects.Scalebar
                                                            : nullptr;
    const MapLayout& l = mapview.layout;
    const QImage& map = mapview.picture.image;
    int px = 0, py = 0;
    // Guards the divisions below. For an unknown object or an empty layout the pixel stays at 0,
    // 0, and the world position of that pixel is logged.
    if (picture && l.map_width > 0 && l.map_height > 0) {
        px = mapcosmetics_detail::rounded((picture->Left - l.map_left) * map.width() / l.map_width);
        py = mapcosmetics_detail::rounded((picture->Top - l.map_top) * map.height() / l.map_height);
    }
    const ViewTransform& t = mapview.view_transform;
    const double x = static_cast<double>(t.view_x_scale) * px - t.view_x_offset;
    // The vertical axis is turned round: pixels count downwards while map coordinates grow
    // upwards.
    const double y = t.view_y_offset - static_cast<double>(t.view_y_scale) * py;
    LogSection section("OBJECT MOVE");
    log_key("OBJECT:");
    log_text_value(o);
    log_key("OBJECT LEFT:");
    log_number_value(x);
    log_key("OBJECT TOP:");
    log_number_value(y);
}

// Takes the opposite way to object_move_dump: world coordinate to picture pixel to twips. If an x
// falls on pixel 20 of an image 400 wide, with map_width 8000 and map_left 100, left becomes 500.
// The results go to the caller's variables; nothing is moved here.
void object_move_load(std::int32_t& left, std::int32_t& top)
{
    TraceFrame frame("object_move_load");
    const MapLayout& l = mapview.layout;
    const QImage& map = mapview.picture.image;
    section_read("OBJECT MOVE", [&](const std::string& key) {
        if (key == "# OBJECT:") {
            // object_move_effe takes the object's name from the current command, so it has to be
            // stored there before the move is applied.
            shell.current_command = trim_blanks(batch_value());
            if (switch_present(Switch::Trace))
                trace_record("Move " + shell.current_command);
        } else if (key == "# OBJECT LEFT:") {
            const std::optional<float> logged = batch_single(key);
            // Without a usable number the coordinate keeps its earlier value, and the key still
            // counts as handled.
            if (!logged)
                return true;
            const float x = *logged;
            // An empty map image gives 0 instead of a division by zero.
            left = map.width() > 0
                       ? mapcosmetics_detail::rounded(world2screen_x(x) * l.map_width / map.width() + l.map_left)
                       : 0;
            shell.abort_flag = 0;
        } else if (key == "# OBJECT TOP:") {
            const std::optional<float> logged = batch_single(key);
            if (!logged)
                return true;
            const float y = *logged;
            top = map.height() > 0
                      ? mapcosmetics_detail::rounded(world2screen_y(y) * l.map_height / map.height() + l.map_top)
                      : 0;
            shell.abort_flag = 0;
        } else {
            return false;
        }
        return true;
    });
}

// Moves the object named by the current command to a place in twips. A name other than these two
// exact spellings moves nothing and triggers no redraw.
void object_move_effe(std::int32_t left, std::int32_t top)
{
    const std::string o = trim_blanks(shell.current_command);
    CosmeticPicture* picture = o == "North Arrow" ? &map_objects.Arrow
                               : o == "Scalebar"  ? &map_objects.Scalebar
                                                  : nullptr;
    if (!picture)
        return;
    picture->Left = left;
    picture->Top = top;
    call_if_filled(map_picture_changed_hook);
}

// Remove All Cosmetics ---------------------------------------------------

void cosmetics_remove_all()
{
    // Each part logs its own section, so the removal replays part by part.
    scalebar_effe();
    // scalebar_effe recognises the "Remove &All Cosmetics" command by itself, but northarrow_effe
    // looks only at the type. The 0 therefore has to be set first, so that the call logs it and
    // hides the arrow.
    map_objects.north_arrow_type = 0;
    northarrow_effe();
    // Checked first, the title's switch always ends hidden.
    menu_item("OptiMapCTitl").checked = true;
    maptitle_effe();
}

namespace mapcosmetics_detail {
namespace {

// Carry the position of an OBJECT MOVE section from its load function to its effect function,
// which are connected as two separate calls. They keep their values until a section gives new
// ones.
std::int32_t move_left = 0, move_top = 0;

// Nothing is applied after the form returns, because its "Done" button calls northarrow_effe and
// its close box restores the old type.
void north_arrow_menu()
{
    statusbar_change(25);
    QuorNorthForm form;
    ui_driver().show_form(form);
    statusbar_change(1);
}

// Each section name is tied to a function that reads the section and one that carries it out.
const bool north_arrow_row = connect_section("NORTH ARROW", &northarrow_load, &northarrow_effe);
const bool scalebar_row = connect_section("SCALEBAR", &scalebar_load, &scalebar_effe);
const bool object_move_row = connect_section(
    "OBJECT MOVE", [] { object_move_load(move_left, move_top); }, [] { object_move_effe(move_left, move_top); });
// Initialising this array does the connecting, as a side effect of start-up. The three section
// rows stand above it because variables of one file are initialised in the order they are written.
const bool rows[] = {
    north_arrow_row,
    scalebar_row,
    object_move_row,
    connect_menu_command("OptiMapCNort", [](int) { north_arrow_menu(); }),
    connect_menu_command("MainOptiBord", [](int) { scalebar_effe(); }),
    connect_menu_command("MainOptiScal", [](int) { scalebar_effe(); }),
    connect_menu_command("MapcScalOff", [](int) { scalebar_effe(); }),
    connect_menu_command("DispCosmRemo", [](int) { cosmetics_remove_all(); }),
    scalebar_set_hook.fill([] { scalebar_set(); }),
    object_mousedown_dump_hook.fill([] { object_mousedown_dump(); }),
    object_move_dump_hook.fill([] { object_move_dump(); }),
    labelclick_dump_hook.fill([](const std::string& text) { labelclick_dump(text); }),
};
// Has to follow the array whose results it checks. A false entry throws during static
// initialisation, where nothing can catch it, so the program ends at once instead of running with
// a dead menu item.
const bool rows_connected = [] {
    for (bool connected : rows) {
        if (!connected)
            throw std::logic_error("the map cosmetics are not connected");
    }
    return true;
}();

} // namespace
} // namespace mapcosmetics_detail

} // namespace qv
