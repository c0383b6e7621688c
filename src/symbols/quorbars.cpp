// The symbol settings dialog's logic, its preview and the commands' set-up.
#include "symbols/quorbars.h"

#include "mapfiles/openfile.h"
#include "mapfiles/state.h"
#include "mapview/labels.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "platform/numberread.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/trace.h"
#include "symbols/state.h"
#include "symbols/symbols.h"
#include "tables/dbtable.h"
#include "tables/fieldload.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv {

// Handles the symbol settings from menu command to finished choice. A menu item checks its data
// file, then display_symbology_init fills a QuorBarsForm, shows it and draws the symbols if
// shell.abort_flag is 0 afterwards. While the form is open its handlers keep the box texts in the
// form but write symbol type, fill, border and baseline straight into mapview.symbol_display,
// which the preview reads. Sizes, offsets, colours and the field name reach the settings only
// through OK_Click. A handler must therefore store its value before it asks for a redraw.
const char* const bar_help_text =
    "Select a variable in the Field list. Lowest and Highest value update directly. Highest value is compared to "
    "scale value to determine the scaling of the tallest bar. The display size of the tallest bar is determined by "
    "either the Legend Unit or the Largest Bar (expressed in Baseunits). Width of the bars is default 1 baseunit but "
    "can be changed thru barwidth. The bars can be positioned using X/Y offset.";
const char* const circle_help_text =
    "Select a variable in the Field list. Lowest and Highest value update directly. Highest value is compared to "
    "scale value to determine the scaling of the biggest circle. The display size of the biggest circle is "
    "determined by either the Legend Unit or the Largest Diameter (expressed in Baseunits). The circles can be "
    "positioned using X/Y offset.";
const char* const square_help_text =
    "Select a variable in the Field list. Lowest and Highest value update directly. Highest value is compared to "
    "scale value to determine the scaling of the largest square. The display size of the largest square is "
    "determined by either the Legend Unit or the Largest Square (expressed in Baseunits). The squares can be "
    "positioned using X/Y offset.";

namespace quorbars_detail {
namespace {

constexpr int preview_size = 96;
const QColor inactive_border(191, 191, 191);

int rounded(double value)
{
    return std::isfinite(value) && std::fabs(value) < 2e9 ? static_cast<int>(std::nearbyint(value)) : 0;
}

QColor color3(const std::array<int, 3>& c)
{
    return QColor(std::clamp(c[0], 0, 255), std::clamp(c[1], 0, 255), std::clamp(c[2], 0, 255));
}

// Divides in single precision, so the text matches what the settings can hold. The callers test
// the denominator for zero first. A scale value of 100 and a size of 5 give 20.
std::string ratio_text(const std::string& numerator, const std::string& denominator)
{
    return trim_blanks(
        single2text(static_cast<float>(box_value(numerator)) / static_cast<float>(box_value(denominator))));
}

// Draws one symbol at its largest size, with u pixels to the base unit, over a dotted reference of
// 5 units that ignores the offsets. The reference comes first so that the symbol lies on top of
// it.
void preview_on(QImage& box, const QColor& background, const QuorBarsForm& form)
{
    const SymbolDisplaySettings& s = mapview.symbol_display;
    box.fill(background);
    QPainter p(&box);
    smooth_painter(p);
    const double u = mapview.screen_unit;
    const double cx = box.width() / 2.0, cy = box.height() / 2.0;
    const QColor fill = color3(form.HSB), border = color3(form.HSO);
    const double bar_width = box_value(form.BarWid);
    double largest = box_value(form.LargBar);
    if (largest >= 32768)
        largest = 32767;
    // Half the size serves as the circle's radius and as half the square's side.
    const double h = largest * u / 2;
    // The foot of the bars lies 2.5 units under the centre, so a bar of 5 units without offset is
    // centred in the box.
    const double yb = cy + 2.5 * u;
    const int type = s.symbol_display_type;
    const bool bars = type == 0 || type == 1;
    // For bars the X offset counts in bar widths, for other types in base units: offset 2 with bar
    // width 3 moves a bar 6 units but a circle 2.
    const double dx = bars ? u * bar_width * box_value(form.Xoff) : u * box_value(form.Xoff);
    const double dy = u * box_value(form.Yoff);

    QPen dotted(inactive_border);
    dotted.setStyle(Qt::DotLine);
    p.setPen(dotted);
    p.setBrush(background);
    if (s.symbol_baseline || type == 1)
        p.drawLine(QPointF(cx - u, yb), QPointF(cx + u, yb));
    if (bars)
        p.drawRect(QRectF(QPointF(cx - u / 2, yb - 5 * u), QPointF(cx + u / 2, yb)));
    // The circle's reference has a radius of 2.5 units, so a diameter of 5, and takes the fill
    // colour instead of the grey.
    if (type == 2) {
        dotted.setColor(fill);
        p.setPen(dotted);
        p.drawEllipse(QPointF(cx, cy), 2.5 * u, 2.5 * u);
    }

    // Pens of whole pixels, never under one.
    const int border_width = std::max(1, s.symbol_border ? rounded(box_value(form.BorWid)) : 1);
    // The brush is cleared along with setting the pen, so a border drawn after the fill does not
    // paint over it. The solid circle has to set its brush again after this call.
    const auto outline = [&](const QColor& color) {
        QPen pen(color);
        pen.setWidth(border_width);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    };
    // The fill goes first and the border over it. A negative size or bar width swaps the corners,
    // which normalized() puts back in order.
    const auto box_shape = [&](const QRectF& r) {
        if (s.symbol_solid_fill)
            p.fillRect(r.normalized(), fill);
        if (s.symbol_border == -1) {
            outline(border);
            p.drawRect(r.normalized());
        }
    };
    // Screen y grows downwards, so subtracting dy makes a positive Y offset raise the symbol.
    if (bars)
        box_shape(QRectF(QPointF(cx - bar_width * u / 2 + dx, yb - largest * u - dy),
                         QPointF(cx + bar_width * u / 2 + dx, yb - dy)));
    if (type == 3)
        box_shape(QRectF(QPointF(cx + dx - h, cy - dy - h), QPointF(cx + dx + h, cy - dy + h)));
    // The baseline moves with the bar and is twice as wide, one bar width to either side of the
    // middle. It is drawn last, over the bar's foot.
    if (type == 1 || (type == 0 && s.symbol_baseline)) {
        outline(s.symbol_border ? border : fill);
        p.drawLine(QPointF(cx - bar_width * u + dx, yb - dy), QPointF(cx + bar_width * u + dx, yb - dy));
    }
    if (type == 2) {
        if (s.symbol_solid_fill) {
            outline(fill);
            p.setBrush(fill);
            p.drawEllipse(QPointF(cx + dx, cy - dy), h, h);
        }
        if (s.symbol_border == -1) {
            outline(border);
            p.drawEllipse(QPointF(cx + dx, cy - dy), h, h);
        }
    }
}

} // namespace
} // namespace quorbars_detail

// Text after the number is ignored, so 12x counts as 12, and a box that is empty or half typed can
// still be previewed.
double box_value(const std::string& text)
{
    return number_read_leading(trim_blanks(text));
}

// A new QImage has undefined pixels, so both boxes get their background here, before the first
// preview is drawn.
QuorBarsForm::QuorBarsForm()
    : WhiteBox(quorbars_detail::preview_size, quorbars_detail::preview_size, QImage::Format_RGB32),
      BlackBox(quorbars_detail::preview_size, quorbars_detail::preview_size, QImage::Format_RGB32)
{
    WhiteBox.fill(Qt::white);
    BlackBox.fill(Qt::black);
}

// Type, fill, border and baseline come from mapview.symbol_display, not from the form's own check
// values; whoever changes one of them must update the settings before calling this.
void QuorSymb_update(QuorBarsForm& form)
{
    quorbars_detail::preview_on(form.WhiteBox, Qt::white, form);
    quorbars_detail::preview_on(form.BlackBox, Qt::black, form);
}

void quorbars_update(QuorBarsForm& form)
{
    // The set-up's first look is the bars of the dialog's first values.
    QuorSymb_update(form);
}

// Resets the type and the flags both in the form and in the shared settings, so choices left from
// an earlier dialog do not show. The other boxes keep their initial member values.
void QuorBarsForm::Form_Load()
{
    SymbolDisplaySettings& s = mapview.symbol_display;
    optSymb = 0;
    chkSolid = true;
    s.symbol_display_type = 0;
    chkBaseline = false;
    s.symbol_solid_fill = -1;
    s.symbol_border = 0;
    s.symbol_baseline = 0;
    UpdateForm(0);
    LargBar = trim_blanks(LargBar);
    // Ticking and unticking runs the border handler both ways and ends with the border off and its
    // controls disabled. Solid is ticked at this point, so the second call does not have to turn
    // the fill back on.
    chkBorder_Click(true);
    chkBorder_Click(false);
}

// The baseline flag is cleared first and set again only for bars. The tick itself stays in
// chkBaseline, so going from bars to circles and back brings the baseline back. A type without a
// case keeps the labels it finds.
void QuorBarsForm::UpdateForm(int type)
{
    SymbolDisplaySettings& s = mapview.symbol_display;
    s.symbol_baseline = 0;
    BarWid_enabled = false;
    switch (type) {
    case 0:
        Label6 = "Largest Bar:";
        Frame1 = "Scale Bars Using";
        Option2 = "Largest Bar";
        Label15 = bar_help_text;
        BarWid_enabled = true;
        s.symbol_baseline = chkBaseline ? -1 : 0;
        break;
    case 2:
        Label6 = "Largest Diameter:";
        Frame1 = "Scale Circles Using";
        Option2 = "Largest Diameter";
        Label15 = circle_help_text;
        break;
    case 3:
        Label6 = "Largest Side:";
        Frame1 = "Scale Circles Using";
        Option2 = "Largest Side:";
        Label15 = square_help_text;
        break;
    default: break;
    }
    // Comes last because the preview reads the baseline flag set above.
    QuorSymb_update(*this);
}

void QuorBarsForm::optSymb_Click(int index)
{
    optSymb = index;
    // The type must be stored before UpdateForm, whose preview reads it from the settings.
    mapview.symbol_display.symbol_display_type = static_cast<std::int16_t>(index);
    UpdateForm(index);
}

void QuorBarsForm::chkBaseline_Click(bool ticked)
{
    chkBaseline = ticked;
    // UpdateForm turns the tick into the flag, since that depends on the type: with circles chosen
    // the tick is remembered but the flag stays 0.
    UpdateForm(mapview.symbol_display.symbol_display_type);
}

// Together with chkBorder_Click this keeps at least one of fill and border on, so the symbol does
// not vanish. Turning one off while the other is off turns the other on.
void QuorBarsForm::chkSolid_Click(bool ticked)
{
    chkSolid = ticked;
    SymbolDisplaySettings& s = mapview.symbol_display;
    if (ticked) {
        s.symbol_solid_fill = -1;
        fill_enabled = true;
    } else {
        s.symbol_solid_fill = 0;
        // chkSolid is already false here, but the ticked branch of chkBorder_Click does not call
        // back, so the two handlers cannot loop.
        if (!chkBorder)
            chkBorder_Click(true);
        fill_enabled = false;
    }
    UpdateForm(s.symbol_display_type);
}

void QuorBarsForm::chkBorder_Click(bool ticked)
{
    chkBorder = ticked;
    SymbolDisplaySettings& s = mapview.symbol_display;
    if (ticked) {
        s.symbol_border = -1;
        border_enabled = true;
    } else {
        s.symbol_border = 0;
        border_enabled = false;
        // The mirror of the step in chkSolid_Click: without a fill the border may not go alone, so
        // the fill is ticked again.
        if (!chkSolid)
            chkSolid_Click(true);
    }
    UpdateForm(s.symbol_display_type);
}

// The number is limited to 0..255 and rounded, then HSB_Change writes it back as the box's text:
// 300 becomes 255, 12.5 becomes 12 and an empty box becomes 0. A component outside 0..2 makes at()
// throw before anything is stored.
void QuorBarsForm::TB_Change(int component, const std::string& text)
{
    const std::size_t c = static_cast<std::size_t>(component);
    TB.at(c) = text;
    const double value = std::clamp(box_value(text), 0.0, 255.0);
    if (box_value(text) > 255)
        TB[c] = "255";
    else if (box_value(text) < 0)
        TB[c] = "0";
    HSB_Change(component, quorbars_detail::rounded(value));
}

// Works as TB_Change does, but for the border colour, and passes the number on to HSO_Change.
void QuorBarsForm::TO_Change(int component, const std::string& text)
{
    const std::size_t c = static_cast<std::size_t>(component);
    TO.at(c) = text;
    const double value = std::clamp(box_value(text), 0.0, 255.0);
    if (box_value(text) > 255)
        TO[c] = "255";
    else if (box_value(text) < 0)
        TO[c] = "0";
    HSO_Change(component, quorbars_detail::rounded(value));
}

// Scroll bar and text box both end here, which keeps HSB and TB equal. The preview and OK_Click
// read HSB, so the text is only its display.
void QuorBarsForm::HSB_Change(int component, int value)
{
    const std::size_t c = static_cast<std::size_t>(component);
    HSB.at(c) = std::clamp(value, 0, 255);
    TB[c] = std::to_string(HSB[c]);
    QuorSymb_update(*this);
}

// The border's counterpart of HSB_Change; HSO is the value used and TO its text.
void QuorBarsForm::HSO_Change(int component, int value)
{
    const std::size_t c = static_cast<std::size_t>(component);
    HSO.at(c) = std::clamp(value, 0, 255);
    TO[c] = std::to_string(HSO[c]);
    QuorSymb_update(*this);
}

// Legend unit x largest size = scale value: the box edited last chooses its
// option and sets the other; the guard keeps the other from writing back.
void QuorBarsForm::LargBar_Change(const std::string& text)
{
    LargBar = text;
    QuorSymb_update(*this);
    // A size of 0 has no legend unit, so the other box keeps its text while this one is empty or
    // being typed. With scale value 100 and size 5 the unit becomes 20.
    if (box_value(LargBar) != 0 && !guard_) {
        guard_ = true;
        const std::string unit = quorbars_detail::ratio_text(ScalVal, LargBar);
        if (unit != LegUnit)
            LegUnit_Change(unit);
        guard_ = false;
    }
    // Must stay last: the nested LegUnit_Change sets scaling to 1 even when the guard is up, and
    // this puts back the option of the box that was edited.
    scaling = 2;
}

// The reverse of LargBar_Change: scale value 100 and unit 25 give a largest size of 4. The initial
// question mark reads as 0 and so computes nothing.
void QuorBarsForm::LegUnit_Change(const std::string& text)
{
    LegUnit = text;
    QuorSymb_update(*this);
    if (box_value(LegUnit) != 0 && !guard_) {
        guard_ = true;
        const std::string largest = quorbars_detail::ratio_text(ScalVal, LegUnit);
        if (largest != LargBar)
            LargBar_Change(largest);
        guard_ = false;
    }
    // Set after the nested LargBar_Change, which leaves scaling at 2.
    scaling = 1;
}

// The box is recognised by its address, so callers must pass the form's own member and not a copy.
// The scale value does not appear in the preview, so it needs no redraw.
void QuorBarsForm::set_text(std::string& box, const std::string& text)
{
    box = text;
    if (&box != &ScalVal)
        QuorSymb_update(*this);
}

// Options 1 and 2 only record the choice. Option 3, unscaled, also puts the size back to 5 and
// takes the fill away, which turns the border on if it was off.
void QuorBarsForm::Option_Click(int option)
{
    scaling = option;
    if (option != 3)
        return;
    if (LargBar != "5")
        LargBar_Change("5");
    // Set again because LargBar_Change has just made it 2.
    scaling = 3;
    if (chkSolid)
        chkSolid_Click(false);
}

void QuorBarsForm::List1_Click()
{
    // A click on no entry has nothing to load.
    if (List1.list_index < 0)
        return;
    guarded("QuorBars.List1_Click", [&] {
        const std::string field = trim_blanks(List1.selected());
        const SymbolKind kind = symbol_kind();
        float total = 0;
        // Cleared before the load, so that a value other than 0 afterwards can only come from this
        // field.
        shell.abort_flag = 0;
        if (kind == SymbolKind::origins)
            dbase_storefield(shell.input_dataset_name, field, symbols.origin_values, total);
        else if (kind == SymbolKind::destinations)
            dbase_storefield(shell.input_dataset_name, field, symbols.destination_values, total);
        // A refused field is no choice: Ok asks for another.
        if (shell.abort_flag != 0) {
            List1.list_index = -1;
            return;
        }
        LowVal = single2text(tables.range_min);
        HighVal = single2text(tables.range_max);
        // The scale value is raised to the field's highest value but not lowered: 50 becomes 80
        // for a highest value of 80 and stays 50 for one of 30.
        if (static_cast<float>(box_value(ScalVal)) < tables.range_max)
            ScalVal = trim_blanks(single2text(tables.range_max));
        // A new scale value changes the unit that belongs to the same size. Going through
        // LegUnit_Change also makes option 1 the chosen one when the text differs.
        if (box_value(LargBar) != 0) {
            const std::string unit = quorbars_detail::ratio_text(ScalVal, LargBar);
            if (unit != LegUnit)
                LegUnit_Change(unit);
        }
    });
}

// Cleans and checks the boxes before it stores anything; each refusal returns with the dialog
// still open and the sizes, offsets and colours in the settings unchanged.
void QuorBarsForm::OK_Click()
{
    guarded("QuorBars.OK_Click", [&] {
        numtext_clean(ScalVal);
        // Cleaned in a copy, so that a changed text goes through LargBar_Change and the legend
        // unit follows. The scale value is cleaned before, as that unit is computed from it.
        std::string largest = LargBar;
        numtext_clean(largest);
        if (largest != LargBar)
            LargBar_Change(largest);
        numtext_clean(Xoff);
        numtext_clean(Yoff);
        SymbolDisplaySettings& s = mapview.symbol_display;
        // Intrazonal symbols have no field list, so they are let through without a selection.
        if (symbol_kind() != SymbolKind::intrazonal && List1.list_index < 0) {
            message_wait("Select a database field first", kind::retry);
            return;
        }
        if (scaling < 1 || scaling > 3) {
            message_wait("'Scale bar using' option not set", kind::retry);
            return;
        }
        if (box_value(ScalVal) == 0 || box_value(LargBar) == 0) {
            message_wait(symbol_zero_message(s.symbol_display_type), kind::retry);
            return;
        }
        s.symbol_bar_width = text2single(BarWid);
        s.symbol_x_offset = text2single(Xoff);
        s.symbol_y_offset = text2single(Yoff);
        // Unscaled is stored as size 0, although the box still holds a number.
        s.symbol_largest_size = scaling == 3 ? 0.0f : text2single(LargBar);
        s.symbol_scale_value = text2single(ScalVal);
        s.symbol_field_name = List1.list_index >= 0 ? List1.selected().substr(0, 25) : std::string();
        s.symbol_border = chkBorder ? -1 : 0;
        s.symbol_border_width = text2single(BorWid);
        s.symbol_baseline = chkBaseline ? -1 : 0;
        s.symbol_solid_fill = chkSolid ? -1 : 0;
        label_rgb = {HSB[0], HSB[1], HSB[2]};
        s.symbol_border_red = static_cast<std::int16_t>(HSO[0]);
        s.symbol_border_green = static_cast<std::int16_t>(HSO[1]);
        s.symbol_border_blue = static_cast<std::int16_t>(HSO[2]);
        // With 0 here and -1 in Command1_Click, display_symbology_init can tell Ok from Cancel
        // once the dialog is gone.
        shell.abort_flag = 0;
        close();
    });
}

void QuorBarsForm::Command1_Click()
{
    shell.abort_flag = -1;
    close();
    statusbar_change(prompt::idle);
}

void display_symbology_init()
{
    guarded("display_symbology_init", [] {
        // May refuse through abort_flag, so the flag is tested before any form is built.
        legend_check();
        if (shell.abort_flag)
            return;
        QuorBarsForm form;
        form.Form_Load();
        form.Baseunit = single2text(mapview.legend_unit_map);
        const SymbolKind kind = symbol_kind();
        // Prepares the list for a location file. The table gets one record more than the count, so
        // the count itself is a valid index: 10 locations give indices 0..10, and a negative count
        // still gives one record. The selection is cleared so that the user has to choose a field.
        const auto location_fields = [&](const std::string& path, std::vector<LocationRecord>& values,
                                         std::int32_t count) {
            shell.input_dataset_name = path_expand(path);
            values.assign(static_cast<std::size_t>(std::max(count, 0)) + 1, LocationRecord{});
            loadvarlist(shell.input_dataset_name, form.List1, 1);
            form.List1.list_index = -1;
        };
        if (kind == SymbolKind::origins) {
            location_fields(mapfiles.origin_file_path, symbols.origin_values, mapfiles.origin_count);
        } else if (kind == SymbolKind::destinations) {
            location_fields(mapfiles.destination_file_path, symbols.destination_values, mapfiles.destination_count);
        } else if (kind == SymbolKind::intrazonal) {
            shell.input_dataset_name = path_expand(mapfiles.flow_file_path);
            const float total = mapfiles.intrazonal_flow_total;
            // Written as a negated test so that NaN is refused too. A total of exactly 0 gets the
            // first message, a negative one or NaN the second.
            if (!(total > 0)) {
                message_wait("Dataset " + mapfiles.flow_file_path +
                                 (total == 0 ? " contains only intrazonal scores that equal zero"
                                             : " contains no intrazonal data"),
                             kind::ok);
                shell.abort_flag = -1;
                statusbar_change(prompt::idle);
                return;
            }
            // There is no field to choose here, so the list is hidden and the range comes from the
            // totals kept in mapfiles.
            form.List1_visible = false;
            form.LowVal = single2text(mapfiles.intrazonal_flow_min);
            form.HighVal = single2text(mapfiles.intrazonal_flow_max);
            form.ScalVal = single2text(mapfiles.intrazonal_flow_max);
        }
        if ((kind == SymbolKind::origins || kind == SymbolKind::destinations) && form.List1.items.empty()) {
            shell.abort_flag = -1;
            message_wait(std::string(mapview.symbol_display.symbol_display_type == 2
                                         ? "Drawing graduated circles not possible for selected datafile:"
                                         : "Drawing bars not possible for selected datafile:") +
                             "\r\n'" + trim_blanks(path_filename(shell.input_dataset_name)) +
                             "' does not contain any numeric variables",
                         kind::ok);
            return;
        }
        form.Filename = to_upper(path_filename(shell.input_dataset_name));
        quorbars_update(form);
        statusbar_change(6);
        ui_driver().show_form(form);
        // A driver can return with the form still open; that counts as Cancel and sets abort_flag,
        // so nothing is drawn.
        if (form.is_open())
            form.close_box();
        if (shell.abort_flag == 0)
            Display_symbology_effe();
    });
}

} // namespace qv

namespace qv {

namespace quorbars_detail {
namespace {
// The three menu items: their file check, then the set-up.
MenuCommand symbols_item(void (*check)())
{
    // The check runs first because it can refuse the file through abort_flag, and then the dialog
    // does not open.
    return [check](int) {
        check();
        if (shell.abort_flag == 0)
            display_symbology_init();
    };
}

// Initialising this constant connects the items at program start. The chain stops at the first
// call that returns false, leaving the later items unconnected.
const bool menu_connected = connect_menu_command("DispBarsOrig", symbols_item(&Originfile_check)) &&
                            connect_menu_command("DispBarsDest", symbols_item(&Destinationfile_check)) &&
                            connect_menu_command("DispBarsIntr", symbols_item(&Flowfile_check));
} // namespace
} // namespace quorbars_detail

} // namespace qv
