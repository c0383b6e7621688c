// The range dialog's logic, its preparation and its test strips.
#include "symbols/quorrang.h"

#include "mapfiles/rcdata.h"
#include "mapview/drawing.h"
#include "mapview/state.h"
#include "shell/folders.h"
#include "shell/longops.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/trace.h"
#include "symbols/quorbars.h"
#include "tables/dbtable.h"
#include "tables/state.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv {

namespace quorrang_detail {
namespace {

// Holds the range dialog's state as texts and flags, works out what it offers and turns it into
// range parameters; no widget is touched here. quorrang_init scans the chosen field, fills the
// texts and enables the groups of the running command, after which Form_Activate closes the gaps
// of the rest and draws the strips. The handlers then edit the texts, and Ok_Click parses them
// into mapview and tables, closing the form once its checks pass. The outcome travels in
// shell.abort_flag: -1 after Back or an unusable field, 0 after OK.
constexpr float no_lowest_positive = 3.4028231E+38f;
// One pixel for each of the 255 positions that showcolors and showwidth step through, so their
// scale factor comes out as 1.
constexpr int strip_width = 255;
constexpr int strip_height = 17;
// Design heights of the groups in twips, from the top.
constexpr std::array<int, range_group_count> design_heights{1095, 855, 615, 615, 1575, 855, 1335};
constexpr int group_gap = 60;
constexpr int button_height = 375;

bool command_of(const char* caption)
{
    // The running command is trimmed and lowered first, so a caption matches when caption2command
    // yields it in lower case as well.
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(caption));
}

// CInt: to the nearest whole number, halves to the even one; what does not fit is 0.
int cint(double value)
{
    // The 2e9 bound keeps the cast inside the range of int, and the finite test turns NaN and
    // infinities into 0. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return std::isfinite(value) && std::fabs(value) < 2e9 ? static_cast<int>(std::nearbyint(value)) : 0;
}

QColor percent_color(double r, double g, double b)
{
    // Percent to the 0-255 scale: 20 gives 51 and 100 gives 255. The clamp keeps percentages
    // outside 0-100 from reaching QColor as invalid channels.
    return QColor(std::clamp(cint(r * 2.55), 0, 255), std::clamp(cint(g * 2.55), 0, 255),
                  std::clamp(cint(b * 2.55), 0, 255));
}

// The number of an object value, when it has one.
bool value_number(const dbase::Value& value, double& number)
{
    // A number is taken as it is and text goes through text2single; for other kinds of value the
    // result is false and the output argument keeps what it held.
    if (const double* n = std::get_if<double>(&value)) {
        number = *n;
        return true;
    }
    if (const std::string* t = std::get_if<std::string>(&value)) {
        number = text2single(*t);
        return true;
    }
    return false;
}

} // namespace
} // namespace quorrang_detail

QuorrangForm::QuorrangForm()
    : Picture1(quorrang_detail::strip_width, quorrang_detail::strip_height, QImage::Format_RGB32),
      Picture5(quorrang_detail::strip_width, quorrang_detail::strip_height, QImage::Format_RGB32),
      Picture2(quorrang_detail::strip_width, quorrang_detail::strip_height, QImage::Format_RGB32)
{
    // A QImage made from a size has undefined pixels until it is filled.
    for (QImage* p : {&Picture1, &Picture5, &Picture2})
        p->fill(Qt::white);
    int top = 120;
    for (int g = 0; g < range_group_count; ++g) {
        // Stacks the groups as if all were shown: tops at 120, then 120 + 1095 + 60 = 1275, then
        // 1275 + 855 + 60 = 2190. After the last group the buttons land at 7545 and the window
        // height is 8040; Form_Activate later subtracts from these.
        group_height[static_cast<std::size_t>(g)] = quorrang_detail::design_heights[static_cast<std::size_t>(g)];
        group_top[static_cast<std::size_t>(g)] = top;
        top += quorrang_detail::design_heights[static_cast<std::size_t>(g)] + quorrang_detail::group_gap;
    }
    button_top = top + quorrang_detail::group_gap;
    window_height = button_top + quorrang_detail::button_height + 2 * quorrang_detail::group_gap;
}

int QuorrangForm::count_in_range() const
{
    // Numrec is read back as the number of objects, so it must stay a plain number. Objects count
    // from 1 and element 0 is skipped; the size test also ends the loop when object_values is
    // shorter than Numrec says.
    const int n = static_cast<int>(text2single(Numrec));
    int count = 0;
    for (int j = 1; j <= n && static_cast<std::size_t>(j) < object_values.size(); ++j) {
        double v = 0;
        // Both bounds are included, and they come from tables, not from the SelMin and SelMax
        // texts, so a caller has to store the parsed bounds there first. Values without a number
        // do not count.
        if (quorrang_detail::value_number(object_values[static_cast<std::size_t>(j)], v) && v >= tables.range_min &&
            v <= tables.range_max)
            ++count;
    }
    return count;
}

void quorrang_init(QuorrangForm& form, std::string& kind)
{
    guarded("quorrang_init", [&] {
        LongOperation wait;
        wait.open("Determining minimum/maximum values");
        // The kind has to change before the selection count below, which compares each RCcode with
        // it.
        if (quorrang_detail::command_of("&Gradient Drawing"))
            kind = "L";
        trace_at(200);
        form.AttFile = to_upper(path_filename(tables.field_source_file));
        form.AttField = to_upper(trim_blanks(tables.model_origin_field));
        dbtable_open(tables.field_source_file, tables.table_record_count, tables.table_field_count);
        // Opening the table reports through abort_flag, so the scan must not start while it is -1.
        if (shell.abort_flag == -1) {
            wait.close();
            return;
        }
        trace_at(300);
        dbase::Recordset& table = current_recordset();
        const int field = table.table().field_index(trim_blanks(tables.model_origin_field));
        if (field < 0)
            dbase::raise_field_missing(tables.model_origin_field, table.table().path());
        // Minimum, maximum and lowest positive of the values that are
        // there: a Null record takes no part.
        trace_at(400);
        // The first value present seeds both ends. Starting from 0 instead would give a field
        // holding -5 and -2 a maximum of 0 rather than -2.
        bool seeded = false;
        float minimum = 0, maximum = 0, lowest = quorrang_detail::no_lowest_positive;
        std::int32_t k = 0;
        const std::int32_t n = tables.table_record_count;
        for (table.move_first(); !table.eof(); table.move_next()) {
            const dbase::Value value = table.value(field);
            // Counted ahead of the null test, so that progress runs up over skipped records too.
            ++k;
            progress_count(k, n);
            if (dbase::is_null(value))
                continue;
            float v = 0;
            if (const std::string* text = std::get_if<std::string>(&value)) {
                const std::string t = trim_blanks(*text);
                // Text whose box_value is 0 enters the scan as 0 and so still takes part in the
                // minimum and maximum.
                v = box_value(t) == 0 ? 0.0f : text2single(t);
            } else if (const double* number = std::get_if<double>(&value)) {
                v = static_cast<float>(*number);
            } else {
                // A value that is neither null, text nor number ends the scan. The range in tables
                // is written after the loop, so it keeps its earlier contents here.
                wait.close();
                message_wait("Selected field contains non-numeric data, choose different field or selection method",
                             kind::ok);
                shell.abort_flag = -1;
                return;
            }
            if (!seeded) {
                minimum = maximum = v;
                seeded = true;
            }
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
            // Zero and negatives are passed over: -3, 0, 0.5 and 2 give 0.5. With no positive
            // value the huge starting number remains and marks that there is none.
            if (v > 0 && v < lowest)
                lowest = v;
        }
        // Reached when the table is empty or the field is null in each record; there is no range
        // to offer then.
        if (!seeded) {
            wait.close();
            message_wait("Table " + form.AttFile + " holds no value of field " + form.AttField, kind::ok);
            shell.abort_flag = -1;
            return;
        }
        tables.range_min = minimum;
        tables.range_max = maximum;
        tables.field_lowest_positive = lowest;
        trace_at(500);
        form.SelMin = bound_text(minimum);
        form.SelMax = bound_text(maximum);
        form.ValRange = shown_text(minimum) + "<= Actual Values <=" + shown_text(maximum);
        mapview.range_lowest_positive = lowest;
        wait.close();

        wait.open("Inspecting selections");
        std::int32_t total = 0, selected = 0;
        rc_table.set_index(RcIndex::none);
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
            // The total covers objects of this kind whether selected or not, and the progress step
            // below counts these alone.
            if (rc_table.row().RCcode != kind)
                continue;
            ++total;
            if (total % 1000 == 0)
                progress_count(total, n);
            if (rc_table.row().selectcode)
                ++selected;
        }
        trace_at(600);
        wait.close();
        // The range dialog has no scroll bars to drag, and Back where others have Cancel.
        statusbar_change(prompt::range_ok_or_back);
        trace_at(700);
        // The bounds start at the full range, so the table's record count stands as the first
        // result; editing a bound or Not replaces it with a question mark.
        form.NumSel = std::to_string(tables.table_record_count);
        form.Numrec = std::to_string(total);
        form.Mulrec = std::to_string(selected) + "/" + std::to_string(total);
        // Goes before the flags below: it turns And and Or off and hides Mulrec, and it leaves the
        // test button alone while Not is ticked, which is why Command1_enabled is set explicitly
        // afterwards.
        form.Simple_Click();
        form.Multiple_enabled = false;
        form.Not = false;
        form.Command1_enabled = true;
        std::string caption = trim_blanks(shell.current_command);
        form.Caption = name_capitalize(caption);
        trace_at(900);
        // Points and lines share one menu item. Any other kind gives null, and multiple selection
        // then stays disabled.
        const char* item = kind == "R"                  ? "MainSeleOrig"
                           : kind == "C"                ? "MainSeleDest"
                           : kind == "P" || kind == "L" ? "MainSeleMap"
                                                        : nullptr;
        if (item != nullptr) {
            if (menu_item(item).checked) {
                // And and Or remain disabled even here; Multiple_Click enables them once multiple
                // selection is chosen.
                form.Multiple_enabled = true;
            } else {
                form.Or_enabled = form.And_enabled = false;
                form.And = false;
            }
        }
        auto& enabled = form.group_enabled;
        // The starting point for a command that matches no branch below: information, range, type
        // and logic stay on, without the drawing groups.
        enabled[group_intervals] = enabled[group_colors] = enabled[group_width] = false;
        trace_at(1000);
        if (quorrang_detail::command_of("&Gradient Shading")) {
            enabled[group_logic] = enabled[group_type] = false;
            enabled[group_colors] = true;
        } else if (quorrang_detail::command_of("&Interval Shading")) {
            // Starts with four classes over the range. A quarter above 0.5 is rounded to a whole
            // number, so 0 to 100 gives 25 and 0 to 10 gives 2; smaller ones stay as they are,
            // since rounding 0.5 or less would give 0. Equal bounds do give 0, which Ok_Click
            // refuses.
            float interval = (tables.range_max - tables.range_min) / 4;
            if (interval > 0.5f)
                interval = static_cast<float>(std::nearbyint(interval));
            mapview.range_interval_width = interval;
            form.TBXinterval = print_form(interval);
            enabled[group_logic] = enabled[group_type] = enabled[group_width] = false;
            enabled[group_colors] = enabled[group_intervals] = true;
        } else if (quorrang_detail::command_of("&Gradient Drawing")) {
            enabled[group_logic] = enabled[group_type] = false;
            enabled[group_colors] = enabled[group_width] = true;
        }
        trace_at(1100);
        mapview.subset_type_flags[1] = 0;
        mapview.subset_or_expand = 0;
    });
}

// Shifts each enabled group up by the heights of the disabled ones above it. The positions are
// changed in place, so this must run once per prepared form, after quorrang_init has set
// group_enabled; a second run would subtract the same heights again.
void QuorrangForm::Form_Activate()
{
    int hidden = 0, bottom = 0;
    for (std::size_t g = 0; g < group_enabled.size(); ++g) {
        if (!group_enabled[g]) {
            group_visible[g] = false;
            hidden += group_height[g];
            continue;
        }
        group_top[g] -= hidden;
        bottom = group_top[g] + group_height[g];
    }
    button_top -= hidden;
    window_height -= hidden;
    // The gaps of hidden groups are not removed, so the space above the buttons can grow, and the
    // window is stretched to leave as much below. For "&Gradient Shading" 3420 twips are hidden:
    // the colours end at 3885, the buttons start at 4125, the gap is 240, and the height goes from
    // 4620 to 3885 + 480 + 375 = 4740.
    const int gap = button_top - bottom;
    const int inner = window_height;
    if (bottom + 2 * gap + quorrang_detail::button_height > inner)
        window_height += bottom + 2 * gap + quorrang_detail::button_height - inner;
    window_top += hidden / 2;
    showcolors(Picture1);
    // Drawing the class strip also stores the cutoff bounds and interval width in mapview, so
    // these change before OK is pressed.
    showcolors(Picture5);
    showwidth();
}

void QuorrangForm::SelMin_Change(const std::string& text)
{
    SelMin = text;
    // The count shown belongs to the old bound; the question mark stands until the test is run
    // again.
    NumSel = "?";
}

void QuorrangForm::SelMax_Change(const std::string& text)
{
    SelMax = text;
    NumSel = "?";
}

void QuorrangForm::SelMin_LostFocus()
{
    // The raw text is kept while typing and brought into its standard form when the field is left,
    // so half-typed numbers are not rewritten.
    SelMin = bound_text(text2single(SelMin));
}

void QuorrangForm::SelMax_LostFocus()
{
    SelMax = bound_text(text2single(SelMax));
}

void QuorrangForm::Not_Click(bool ticked)
{
    Not = ticked;
    NumSel = "?";
}

void QuorrangForm::Command1_Click()
{
    guarded("QUORRANG:[Command1_Click]", [&] {
        // count_in_range reads the bounds from tables, so they are stored before it is called.
        // This replaces the range found by the scan.
        tables.range_min = text2single(SelMin);
        tables.range_max = text2single(SelMax);
        const int count = count_in_range();
        const int n = static_cast<int>(text2single(Numrec));
        // With Not ticked the rest is shown, objects without a number included: 3 of 10 in range
        // gives 7.
        NumSel = std::to_string(Not ? n - count : count);
    });
}

void QuorrangForm::Simple_Click()
{
    Simple = true;
    // While Not is ticked the test button keeps the state it had.
    if (!Not)
        Command1_enabled = true;
    And_enabled = Or_enabled = false;
    Mulrec_visible = false;
}

void QuorrangForm::Multiple_Click()
{
    Simple = false;
    // The range test is not offered for multiple selection, where Mulrec shows selected/total in
    // place of the plain record count.
    Command1_enabled = false;
    Or_enabled = And_enabled = true;
    Mulrec_visible = true;
}

void QuorrangForm::TBXinterval_Change(const std::string& text)
{
    TBXinterval = text;
    mapview.range_interval_width = text2single(text);
}

void QuorrangForm::TBXwidth_Change(const std::string& text)
{
    TBXwidth = text;
    // Without proportional widths the minimum follows the maximum, as the unticked branch of
    // Check3_Click also sets it.
    if (!Check3)
        TBXbase = text;
}

void QuorrangForm::Check3_Click(bool ticked)
{
    Check3 = ticked;
    // Widths that are no number read 0.
    const int maximum = quorrang_detail::cint(box_value(TBXwidth));
    const int minimum = quorrang_detail::cint(box_value(TBXbase));
    if (ticked) {
        TBXbase_enabled = true;
        // A maximum of 1 leaves no room for a smaller whole minimum, so both are reset to 10 and
        // 1. Otherwise a minimum not below the maximum drops to 1: 8 and 8 become 8 and 1.
        if (maximum == 1) {
            TBXwidth = "10";
            TBXbase = "1";
        } else if (minimum >= maximum) {
            TBXbase = "1";
        }
    } else {
        TBXbase_enabled = false;
        TBXbase = TBXwidth;
    }
    showwidth();
}

void QuorrangForm::testcolor_click()
{
    showcolors(Picture1);
    showcolors(Picture5);
    showwidth();
}

void QuorrangForm::Ok_Click()
{
    guarded("QUORRANG:[Ok_Click]", [&] {
        // Cleared before the checks: a refusal shows its message and returns with the form still
        // open, and Back can still set -1 afterwards. Values stored before a refusal stay stored.
        shell.abort_flag = 0;
        const auto refuse = [](const std::string& text) { message_wait(text, kind::retry); };
        const bool gradient =
            quorrang_detail::command_of("&Gradient Drawing") || quorrang_detail::command_of("&Gradient Shading");
        mapview.cutoff_min = text2single(SelMin);
        // Testing the minimum is enough, because the next check keeps the maximum from being below
        // it.
        if (mapview.cutoff_min < 0 && gradient)
            return refuse(
                "In case of Gradient Draw/Shade values can not be negative (<0). Please change minimum value.");
        mapview.cutoff_max = text2single(SelMax);
        // Equal bounds pass and select a single value.
        if (mapview.cutoff_max - mapview.cutoff_min < 0)
            return refuse("Range difference cannot be smaller than zero. Please change minimum or maximum value.");
        // Must precede the count below, which takes its bounds from tables.
        tables.range_min = text2single(SelMin);
        tables.range_max = text2single(SelMax);
        if (count_in_range() == 0)
            return refuse("No objects can be selected. Please change minimum or maximum value if possible.");
        // These flags use -1 for true and 0 for false.
        mapview.subset_type_flags[0] = Simple ? -1 : 0;
        mapview.subset_type_flags[1] = Not ? -1 : 0;
        mapview.subset_or_expand = Or ? -1 : 0;
        // The clamp makes the cast to 16 bits fit. The 0-100 limit is applied in showcolors, which
        // rewrites the texts.
        for (std::size_t i = 0; i < 6; ++i)
            mapview.gradient_rgb[i] =
                static_cast<std::int16_t>(std::clamp(quorrang_detail::cint(text2single(Text[i])), -32768, 32767));
        mapview.gradient_proportional = Check3;
        std::string zero;
        // range_interval_width has two uses: the class width for interval shading, and the maximum
        // line width otherwise. Line widths are rounded to whole numbers, so 0.4 becomes 0 and is
        // refused below.
        if (!quorrang_detail::command_of("&Interval Shading")) {
            mapview.gradient_base_width = static_cast<float>(quorrang_detail::cint(text2single(TBXbase)));
            mapview.range_interval_width = static_cast<float>(quorrang_detail::cint(text2single(TBXwidth)));
            zero = "Width cannt be zero.";
        } else {
            mapview.range_interval_width = text2single(TBXinterval);
            zero = "Interval width cann't be zero.";
        }
        if (mapview.range_interval_width == 0)
            return refuse(zero);
        close();
    });
}

void QuorrangForm::Cancel_Click()
{
    // Sets the flag and closes without restoring what the tests or the class strip have already
    // stored in tables and mapview.
    shell.abort_flag = -1;
    close();
}

void QuorrangForm::showcolors(QImage& picture)
{
    guarded("QUORRANG:showcolors", [&] {
        std::array<double, 6> p{};
        // Percentages outside 0-100 are corrected in the texts themselves, so the user sees the
        // value that was drawn.
        for (std::size_t i = 0; i < 6; ++i) {
            p[i] = text2single(Text[i]);
            if (p[i] < 0) {
                Text[i] = "0";
                p[i] = 0;
            } else if (p[i] > 100) {
                Text[i] = "100";
                p[i] = 100;
            }
        }
        const double strip = picture.width() / 255.0;
        // Positions per class; 1 makes the ramp continuous. The class strip is recognised by its
        // address, so a copy of Picture5 would be drawn as a continuous ramp.
        double e = 1;
        if (&picture == &Picture5) {
            mapview.cutoff_min = text2single(SelMin);
            mapview.cutoff_max = text2single(SelMax);
            mapview.range_interval_width = text2single(TBXinterval);
            // Keeps the division below from dividing by zero; the text field itself is left
            // unchanged.
            if (mapview.range_interval_width == 0)
                mapview.range_interval_width = 1;
            const double classes = (mapview.cutoff_max - mapview.cutoff_min) / mapview.range_interval_width;
            // Equal or reversed bounds, or a reversed interval: one class.
            e = classes > 0 ? 255 / classes : 254;
            // At most one class per position, however narrow the interval.
            e = std::clamp(e, 1.0, 254.0);
        }
        // The upper limit of 254 on e keeps steps at 1 or more, so the division in the loop is
        // defined. Bounds 0 to 100 with interval 25 give 4 classes, e = 63.75 and steps = 3; k
        // then takes the values 0, 85, 169 and 254, one colour per class.
        const double steps = std::floor(254 / e);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (int i = 0; i < 255; ++i) {
            const double k = std::nearbyint(std::floor(i / e) * 254 / steps);
            const QColor color = quorrang_detail::percent_color(
                p[0] + k * (p[3] - p[0]) / 255, p[1] + k * (p[4] - p[1]) / 255, p[2] + k * (p[5] - p[2]) / 255);
            painter.fillRect(QRectF(QPointF(i * strip, 0), QPointF((i + 1) * strip, picture.height())), color);
        }
    });
}

void QuorrangForm::showwidth()
{
    guarded("QUORRANG:showwidth", [&] {
        // Returning here also keeps the width texts from being corrected for a command that does
        // not use them.
        if (!group_enabled[group_width])
            return;
        std::array<double, 6> p{};
        // Limits the percentages for drawing alone; unlike showcolors it leaves the texts as
        // typed.
        for (std::size_t i = 0; i < 6; ++i)
            p[i] = std::clamp(static_cast<double>(text2single(Text[i])), 0.0, 100.0);
        int w = quorrang_detail::cint(box_value(TBXwidth));
        if (w < 1) {
            w = 1;
            TBXwidth = "1";
        } else if (w > 20) {
            w = 20;
            TBXwidth = "20";
        }
        int b = 0;
        if (Check3) {
            // The minimum is held at 1 or more, and one at or above the maximum becomes one less
            // than it: width 10 with base 12 gives 9.
            b = quorrang_detail::cint(box_value(TBXbase));
            if (b < 1) {
                b = 1;
                TBXbase = "1";
            } else if (b >= w) {
                b = w - 1;
                TBXbase = std::to_string(b);
            }
        }
        const int range = w - b;
        const double strip = Picture2.width() / 255.0;
        const double middle = Picture2.height() / 2.0;
        // Grey marks and thicker lines of the previous drawing would otherwise remain, since this
        // strip is not painted over its full height.
        Picture2.fill(Qt::white);
        QPainter painter(&Picture2);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (int i = 0; i < 255; ++i) {
            int width = w;
            if (Check3) {
                const int w1 = quorrang_detail::cint(i * range / 255.0 + b);
                const int w2 = quorrang_detail::cint((i + 1) * range / 255.0 + b);
                // A grey mark goes where the rounded width grows by the next position. With base 1
                // and width 10 the first is at i = 14, where 1.49 rounds to 1 and 1.53 to 2; it is
                // set left of the step by the square root of the width, at x = 14.
                if (w2 > w1) {
                    painter.setPen(QPen(QColor(191, 191, 191), 1));
                    const double x = (i + 1) * strip - std::sqrt(std::max(w1, 0));
                    painter.drawLine(QPointF(x, 0), QPointF(x, Picture2.height()));
                }
                width = w1;
            }
            // Pens of whole pixels, never under one.
            QPen pen(quorrang_detail::percent_color(p[0] + i * (p[3] - p[0]) / 255, p[1] + i * (p[4] - p[1]) / 255,
                                                    p[2] + i * (p[5] - p[2]) / 255));
            pen.setWidth(std::max(width, 1));
            painter.setPen(pen);
            painter.drawLine(QPointF(i * strip, middle), QPointF((i + 1) * strip, middle));
        }
    });
}

} // namespace qv
