// The cosmetics editor's logic: set-up per family, the controls' rules, the
// preview and the two ways out.
#include "cosmetics/quorcosm.h"

#include "cosmetics/palette.h"
#include "cosmetics/quorsymb.h"
#include "mapview/flowdraw.h"
#include "mapview/legend.h"
#include "mapview/legpict.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "platform/numberread.h"
#include "platform/run_error.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/trace.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <string>
#include <vector>

namespace qv {

namespace quorcosm_detail {
namespace {

// These values equal draw_kind & 3 and also select the family's block of palette_classes entries
// in the symbology record, so they cannot be renumbered freely.
constexpr int point_family = 0, line_family = 1, flow_family = 2, area_family = 3;
// Doubles as a state: box_Change compares the caption of LbSize with it to learn that the size bar
// holds an Arc's curvature. A change of the text must go through this constant.
constexpr const char* curvature_caption = "Maximum Curvature";

// Trace names of the handlers, by Bar.
constexpr const char* bar_change_names[bar_count] = {"QUORCOSM:hsbRed_Change",     "QUORCOSM:hsbgreen_Change",
                                                     "QUORCOSM:hsbBlue_Change",    "QUORCOSM:HSbwidth_Change",
                                                     "QUORCOSM:HSbsize_Change",    "QUORCOSM:HSbposition_Change",
                                                     "QUORCOSM:HSbstretch_Change", "QUORCOSM:HSbindent_Change"};
// Indexed by the numeric value of Bar, like the two tables around it, so the entries must keep the
// order of that enumeration.
constexpr const char* bar_scroll_names[bar_count] = {"QUORCOSM:hsbRed_Scroll",     "QUORCOSM:hsbgreen_scroll",
                                                     "QUORCOSM:hsbblue_scroll",    "QUORCOSM:HSbwidth_Scroll",
                                                     "QUORCOSM:hsbSize_Scroll",    "QUORCOSM:hsbposition_Scroll",
                                                     "QUORCOSM:hsbstretch_Scroll", "QUORCOSM:hsbindent_Scroll"};
constexpr const char* box_change_names[bar_count] = {
    "QUORCOSM:Red_Change",  "QUORCOSM:Green_Change",    "QUORCOSM:Blue_Change",    "QUORCOSM:Wid_Change",
    "QUORCOSM:size_Change", "QUORCOSM:position_Change", "QUORCOSM:stretch_Change", "QUORCOSM:TBindent_Change"};
// Indexed by the numeric value of Check.
constexpr const char* check_click_names[4] = {"QUORCOSM:Propeq_Click", "QUORCOSM:Prohead_Click", "QUORCOSM:Wedge_Click",
                                              "QUORCOSM:Offset_Click"};

// Picks out the bars whose typed text box_Change holds to the fixed range 0..255 instead of the
// bar's own min and max.
bool is_colour(Bar b)
{
    return b == Bar::red || b == Bar::green || b == Bar::blue;
}

// 2.5 gives 2 and 3.5 gives 4. The clamp comes before the cast because converting a double outside
// the 32-bit range is undefined.
std::int32_t whole(double value)
{
    // Halves go to the even number; far-out texts stop at the 32-bit range.
    return static_cast<std::int32_t>(std::nearbyint(std::clamp(value, -2.0e9, 2.0e9)));
}

const char* const about_texts[4] = {"About Point Symbology.....", "About Line Symbology.....",
                                    "About Flow Symbology.....", "About Area Symbology....."};

// The index is not checked, so family must be 0..3. The returned reference stays valid because the
// table is static.
const std::vector<std::string>& help_lines(int family)
{
    static const std::vector<std::string> lines[4] = {
        {"- Diamond symbol still in development", "- Fill styles only show when thickness/size exceeds 1",
         "- Border width can't be varied",
         "- For proportional point symbols see Show Graduated Symbols options from Advanced Display Menu"},
        {"- Line styles other than solid only show when thickness is 1",
         "- For proportional line thickness see Draw Map File / Gradient Drawing option from Advanced Display "
         "Menu"},
        {"- Curvature of Arcs is automatically proportional to distance between origin and destination to avoid "
         "overlap",
         "- Directional offset shows flows in opposite directions offsetted along side each other instead of "
         "overlapping",
         "- Directionality is indicated in the legend box by a second symbol along side pointing in opposite "
         "direction",
         "- Proportionality is indicated in the legend box by a second smaller symbol pointing in the same "
         "direction",
         "- With Classic Wedges the proportionality only shows in the thickess of the arrow and not in the length "
         "which is allways full",
         "- With Arrows  the proportionality of Shaft and Head can be set independently"},
        {"", "- Fill style Solid results in seemless shading of adjacent polygons",
         "- Fill style Transparant only possible when Border Thickness exceeds 0",
         "- Border Thickness 0 results in seemless shading of all other Fill Styles",
         "- For graduated colors see Shade Map File / Discrete Drawing or Gradient Drawing options from Advanced "
         "Display Menu"}};
    return lines[family];
}

// The break goes before each line but the first, so the text has none at its end. The area
// family's empty first entry makes its text begin with a blank line.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\r\n" : "") + lines[i];
    return text;
}

// A handler with the error way out of every procedure of the dialog.
template <class Body> void handler(const char* name, Body&& body)
{
    guarded(name, std::forward<Body>(body));
}

} // namespace
} // namespace quorcosm_detail

double quorcosm_text_number(const std::string& text)
{
    return number_read_leading(text);
}

// Writes the fields directly instead of through set_value and the other setters, so no handler
// runs and mapview.current_entry stays untouched while the form is half built.
QuorcosmForm::QuorcosmForm()
{
    for (Bar b : {Bar::red, Bar::green, Bar::blue}) {
        CosmControl& c = bar(b);
        c.min = 0;
        c.max = 255;
        c.small_change = 4;
        c.large_change = 32;
        c.value = 128;
    }
    const auto init = [this](Bar b, std::int32_t min, std::int32_t max, std::int32_t large, std::int32_t value) {
        CosmControl& c = bar(b);
        c.min = min;
        c.max = max;
        c.large_change = large;
        c.value = value;
    };
    init(Bar::width, 1, 25, 5, 1);
    init(Bar::size, 2, 26, 5, 5);
    init(Bar::position, 0, 100, 10, 0);
    init(Bar::stretch, 1, 100, 10, 25);
    init(Bar::indent, 0, 99, 10, 0);
    // Text and value start out equal, so the first real change of a bar is also a change of its
    // box.
    for (std::size_t i = 0; i < bar_count; ++i)
        Box[i].text = number_text(HSB[i].value);
    static const char* const styles[8] = {
        "Solid", "Dash", "Dot", "Dash-dot", "Dash-dot-dot", "Downward diagonal", "Cross", "Diagonal cross"};
    for (std::size_t i = 0; i < LFstyle.size(); ++i)
        LFstyle[i].caption = styles[i];
    LFstyle[0].checked = true;
    static const char* const shapes[3] = {" Circle", " Diamond", " Square"};
    for (std::size_t i = 0; i < Psymb.size(); ++i)
        Psymb[i].caption = shapes[i];
    Psymb[0].checked = true;
    // Stops choose_shape only. select_shape ignores the enabled state, so a stored shape 1 can
    // still be opened, and the flow set-up enables this option again as Arc.
    Psymb[1].enabled = false;
    OBcolor[0].caption = "Foreground";
    OBcolor[1].caption = "Legend Background";
    OBcolor[0].checked = true;
    Propeq.caption = "Proportional";
    Prohead.caption = "Proportional";
    Wedge.caption = "Classic Wedge";
    Offset.caption = "Directional Offset";
    LBabout.caption = "About....";
    LBwidth.caption = "Width";
    LbSize.caption = "Size";
    LBposition.caption = "Position";
    LBstretch.caption = "Stretch";
    LBindent.caption = "Indent";
    Arrow.caption = "Arrow Head";
    Frame1.caption = "Line Style";
    Frame3.caption = "Thickness";
    Symbol.caption = " Point symbology ";
}

CosmControl& QuorcosmForm::check(Check c)
{
    switch (c) {
    case Check::Propeq: return Propeq;
    case Check::Prohead: return Prohead;
    case Check::Wedge: return Wedge;
    default: return Offset;
    }
}

// Red is the lowest byte: red 255, green 128, blue 0 give 255 + 32768 = 33023. colour_load is the
// inverse.
std::int32_t QuorcosmForm::rgb_value()
{
    return bar(Bar::red).value + 256 * bar(Bar::green).value + 65536 * bar(Bar::blue).value;
}

// ---- What the program does to a control.

void QuorcosmForm::set_value(Bar b, std::int32_t value)
{
    CosmControl& c = bar(b);
    value = std::clamp(value, c.min, c.max);
    // Ends the circle between bar and box. Moving width to 7 runs bar_Change, bar_Scroll,
    // set_text("7") and box_Change, which calls set_value(7) again and stops here. Without this
    // test the calls would not end.
    if (value == c.value)
        return;
    // Stored before the handler runs, because the handlers read the bar and take no value.
    c.value = value;
    bar_Change(b);
}

void QuorcosmForm::set_text(Bar b, const std::string& text)
{
    CosmControl& c = box(b);
    // The counterpart of the test in set_value: an unchanged text runs no handler.
    if (text == c.text)
        return;
    c.text = text;
    box_Change(b);
}

// Passes the present value through set_value, so a value left outside the new limits is clamped
// and its handler runs: 1 becomes 2 when the range turns to 2..26. min must not exceed max, as
// std::clamp requires.
void QuorcosmForm::set_range(Bar b, std::int32_t min, std::int32_t max)
{
    CosmControl& c = bar(b);
    c.min = min;
    c.max = max;
    set_value(b, c.value);
}

void QuorcosmForm::select_style(int index)
{
    // Checks neither enabled nor visible, since the program itself selects options that the user
    // may not; choose_style tests those for the user.
    if (index < 0 || index >= static_cast<int>(LFstyle.size()) || LFstyle[static_cast<std::size_t>(index)].checked)
        return;
    for (CosmControl& o : LFstyle)
        o.checked = false;
    // The new option must be checked before the click handler, because quorcosm_update finds the
    // style by looking for the checked option.
    LFstyle[static_cast<std::size_t>(index)].checked = true;
    LFstyle_Click(index);
}

void QuorcosmForm::select_shape(int index)
{
    if (index < 0 || index >= static_cast<int>(Psymb.size()) || Psymb[static_cast<std::size_t>(index)].checked)
        return;
    for (CosmControl& o : Psymb)
        o.checked = false;
    // Psymb_Click takes no index: shape_states and quorcosm_update read the checked option.
    Psymb[static_cast<std::size_t>(index)].checked = true;
    Psymb_Click();
}

void QuorcosmForm::select_target(int index)
{
    // Leaving early for the option already chosen matters here: OBcolor_Click would otherwise file
    // the colour on the bars under the other target.
    if (index < 0 || index > 1 || OBcolor[static_cast<std::size_t>(index)].checked)
        return;
    OBcolor[0].checked = index == 0;
    OBcolor[1].checked = index == 1;
    OBcolor_Click(index);
}

void QuorcosmForm::set_check(Check c, bool checked)
{
    CosmControl& box = check(c);
    if (box.checked == checked)
        return;
    box.checked = checked;
    // Wedge has its own handler because ticking it also moves four bars and unticks Propeq.
    if (c == Check::Wedge)
        Wedge_Click();
    else
        check_Click(c);
}

// ---- What the user does.

void QuorcosmForm::type(Bar b, const std::string& text)
{
    // The user's entry points ignore disabled or hidden controls; the setters they call do not
    // look, so the program can still change such a control.
    if (box(b).enabled && box(b).visible)
        set_text(b, text);
}

void QuorcosmForm::move(Bar b, std::int32_t value)
{
    if (bar(b).enabled && bar(b).visible)
        set_value(b, value);
}

void QuorcosmForm::drag(Bar b, std::int32_t value)
{
    CosmControl& c = bar(b);
    if (!c.enabled || !c.visible)
        return;
    value = std::clamp(value, c.min, c.max);
    if (value == c.value)
        return;
    // While the thumb moves only bar_Scroll runs for this bar. The Wedge test in bar_Change waits
    // for end_drag.
    c.value = value;
    bar_Scroll(b);
}

void QuorcosmForm::end_drag(Bar b)
{
    // Calls the handler directly, since drag has already stored the value and set_value would see
    // no change.
    if (bar(b).enabled && bar(b).visible)
        bar_Change(b);
}

void QuorcosmForm::choose_style(int index)
{
    // Disabling Frame1 blocks the whole group, whatever the single options say.
    if (index >= 0 && index < static_cast<int>(LFstyle.size()) && LFstyle[static_cast<std::size_t>(index)].enabled &&
        LFstyle[static_cast<std::size_t>(index)].visible && Frame1.enabled)
        select_style(index);
}

void QuorcosmForm::choose_shape(int index)
{
    // The line and area set-ups disable Symbol, which blocks the shapes as a group.
    if (index >= 0 && index < static_cast<int>(Psymb.size()) && Psymb[static_cast<std::size_t>(index)].enabled &&
        Symbol.enabled)
        select_shape(index);
}

void QuorcosmForm::choose_target(int index)
{
    select_target(index);
}

void QuorcosmForm::tick(Check c, bool checked)
{
    if (check(c).enabled && check(c).visible)
        set_check(c, checked);
}

// ---- Handlers.

void QuorcosmForm::bar_Scroll(Bar b)
{
    quorcosm_detail::handler(quorcosm_detail::bar_scroll_names[static_cast<std::size_t>(b)], [&] {
        const std::int32_t v = bar(b).value;
        // Only the line family draws its sample with the pen width kept in WhiteBox_pen; the flow
        // and area samples set their own width in draw_whitebox.
        if (b == Bar::width && family == quorcosm_detail::line_family) {
            // Solid first: choosing a style resets the sample's pen to a pixel.
            if (v > 1) {
                select_style(0);
                // Needed besides select_style, which returns at once when Solid is already
                // checked.
                quorcosm_pictures.WhiteBox_pen.draw_style = 0;
            }
            if (v > 0)
                quorcosm_pictures.WhiteBox_pen.draw_width = static_cast<std::int16_t>(v);
        }
        // This is what applies the rules between the bars: a changed text runs box_Change, which
        // may move other bars and even this one.
        set_text(b, number_text(v));
        quorcosm_update();
    });
}

void QuorcosmForm::bar_Change(Bar b)
{
    quorcosm_detail::handler(quorcosm_detail::bar_change_names[static_cast<std::size_t>(b)], [&] {
        bar_Scroll(b);
        // Read again after bar_Scroll, because box_Change may have pushed the bar back: a position
        // of 100 ends at 99 when the stretch has a minimum of 1.
        const std::int32_t v = bar(b).value;
        // A ticked Wedge stands for position 0, stretch 100 and indent 0, the values Wedge_Click
        // sets. Leaving one of them unticks it.
        if ((b == Bar::position && v > 0) || (b == Bar::stretch && v < 100) || (b == Bar::indent && v > 0))
            set_check(Check::Wedge, false);
    });
}

// Brings a typed or copied text into range, moves the bar to it and then keeps the bars consistent
// with each other. Each correction goes through set_value or set_text, so the corrected control
// runs its own rules in turn.
void QuorcosmForm::box_Change(Bar b)
{
    quorcosm_detail::handler(quorcosm_detail::box_change_names[static_cast<std::size_t>(b)], [&] {
        const CosmControl& c = bar(b);
        const double n = quorcosm_text_number(box(b).text);
        // An out-of-range text is replaced by the limit, and the nested call does the full work
        // for the new text before this one goes on.
        if (quorcosm_detail::is_colour(b)) {
            if (n > 255)
                set_text(b, "255");
            else if (n < 0)
                set_text(b, "0");
        } else if (n > c.max) {
            set_text(b, number_text(c.max));
        } else if (n < c.min) {
            set_text(b, number_text(c.min));
        }
        // The text is read afresh because it may just have been replaced: "40" for a maximum of 25
        // is now "25".
        set_value(b, quorcosm_detail::whole(quorcosm_text_number(box(b).text)));
        const std::int32_t width = bar(Bar::width).value, size = bar(Bar::size).value;
        const std::int32_t position = bar(Bar::position).value, stretch = bar(Bar::stretch).value;
        const std::int32_t indent = bar(Bar::indent).value;
        // For an Arc the size bar holds a curvature, which has no relation to the width, so the
        // two rules between width and size are off.
        const bool curvature = LbSize.caption == quorcosm_detail::curvature_caption;
        switch (b) {
        case Bar::size:
            // The head must be wider than the shaft: size 5 against width 7 brings the width down
            // to 4.
            if (!curvature && width >= size)
                set_value(Bar::width, size - 1);
            break;
        case Bar::width:
            if (!curvature) {
                // The same rule from the other side: width 9 against size 5 raises the size to 10.
                // The largest width, 25, needs 26, the top of the Arrow's size range.
                if (width >= size)
                    set_value(Bar::size, width + 1);
                // Wedge_Click sets the width to 1, so a thicker shaft ends the classic wedge.
                if (width > 1)
                    set_check(Check::Wedge, false);
            }
            break;
        case Bar::position:
            // Position and stretch together may not exceed 100: position 80 with stretch 25 lowers
            // the stretch to 20.
            if (position + stretch > 100) {
                // The head needs a stretch of at least its minimum: the
                // position gives way instead.
                if (100 - position < bar(Bar::stretch).min)
                    set_value(Bar::position, 100 - bar(Bar::stretch).min);
                else
                    set_value(Bar::stretch, 100 - position);
            }
            break;
        case Bar::stretch:
            // Here the bar being moved wins: stretch 60 with position 50 moves the position to 40.
            if (position + stretch > 100)
                set_value(Bar::position, 100 - stretch);
            // The indent stays below the stretch: stretch 20 with indent 22 lowers the indent to
            // 19. The bars are read again because the line before may have set off further
            // changes.
            if (bar(Bar::indent).value >= bar(Bar::stretch).value && bar(Bar::stretch).value > 0)
                set_value(Bar::indent, bar(Bar::stretch).value - 1);
            break;
        case Bar::indent:
            // Indent 30 raises a stretch of 25 to 31, and the stretch rule may then lower the
            // position: 75 becomes 69.
            if (indent >= stretch)
                set_value(Bar::stretch, indent + 1);
            break;
        default: break;
        }
    });
}

void QuorcosmForm::LFstyle_Click(int index)
{
    quorcosm_detail::handler("QUORCOSM:LFstyle_Click", [&] {
        PenSettings& pen = quorcosm_pictures.WhiteBox_pen;
        // A new style starts from a pen one pixel wide. bar_Scroll therefore selects Solid first
        // and sets the wider pen afterwards.
        pen.draw_width = 1;
        if (family == quorcosm_detail::line_family) {
            pen.draw_style = static_cast<std::int16_t>(index);
            // Line styles other than Solid go with thickness 1, so the bar follows the pen.
            if (index >= 1)
                set_value(Bar::width, 1);
        } else if (family != quorcosm_detail::flow_family) {
            pen.draw_style = 0;
            pen.fill_style = static_cast<std::int16_t>(index);
            // 19 & 3 is 3, so this case belongs to the area family, where the width bar is the
            // border.
            if (index == 0 && mapview.draw_kind == 19)
                set_value(Bar::width, 1);
        }
        quorcosm_update();
    });
}

void QuorcosmForm::Psymb_Click()
{
    quorcosm_detail::handler("QUORCOSM:Psymb_Click", [&] { quorcosm_update(); });
}

void QuorcosmForm::check_Click(Check c)
{
    quorcosm_detail::handler(quorcosm_detail::check_click_names[static_cast<std::size_t>(c)],
                             [&] { quorcosm_update(); });
}

void QuorcosmForm::Wedge_Click()
{
    quorcosm_detail::handler("QUORCOSM:Wedge_Click", [&] {
        // Unticking restores no earlier values; it only redraws. The values set on ticking are
        // ones that the tests in bar_Change and box_Change accept, so these calls do not untick
        // the box again.
        if (Wedge.checked) {
            set_check(Check::Propeq, false);
            set_value(Bar::width, 1);
            set_value(Bar::position, 0);
            set_value(Bar::indent, 0);
            set_value(Bar::stretch, 100);
        }
        quorcosm_update();
    });
}

// Takes the colour apart from the top byte down: 33023 gives blue 0, green 33023 / 256 = 128 and
// red 33023 - 32768 = 255.
void QuorcosmForm::colour_load(std::int32_t v)
{
    const std::int32_t blue = v / 65536;
    set_value(Bar::blue, blue);
    const std::int32_t green = (v - 65536 * blue) / 256;
    set_value(Bar::green, green);
    set_value(Bar::red, v - 65536 * blue - 256 * green);
}

void QuorcosmForm::OBcolor_Click(int index)
{
    quorcosm_detail::handler("QUORCOSM:obcolor_Click", [&] {
        // The three bars serve both colours. What they show still belongs to the target being
        // left, so it is taken before colour_load overwrites the bars.
        const std::int32_t shown = rgb_value();
        if (index == 0) {
            edit_back_color = shown;
            colour_load(edit_symbol_color);
        } else {
            edit_symbol_color = shown;
            colour_load(edit_back_color);
        }
        quorcosm_update();
    });
}

// Shared by both buttons, so that the status bar returns to the picker's prompt whichever one
// closes the dialog.
void QuorcosmForm::finish()
{
    close();
    // Back in the picker, whose way out is its 'Ok' button.
    statusbar_change(prompt::symbols_ok);
}

void QuorcosmForm::Command2_Click()
{
    quorcosm_detail::handler("QUORCOSM:Command2_Click", [&] {
        // The record is one flat array per field, with palette_classes entries for each family in
        // turn.
        const std::size_t e = static_cast<std::size_t>(family * palette_classes + class_index);
        // current_entry holds what the last quorcosm_update read from the controls. Nothing is
        // read from the controls here.
        const CurrentPaletteEntry& cur = mapview.current_entry;
        symbology_record& s = mapview.symbology;
        s.back_color[e] = cur.cur_back_color;
        s.symbol_color[e] = cur.cur_symbol_color;
        s.head_size[e] = cur.cur_head_size;
        s.head_indent[e] = cur.cur_head_indent;
        s.directional_offset[e] = cur.cur_directional_offset;
        s.head_position[e] = cur.cur_head_position;
        s.symbol_shape[e] = cur.cur_symbol_shape;
        s.head_stretch[e] = cur.cur_head_stretch;
        s.symbol_style[e] = cur.cur_symbol_style;
        s.symbol_size[e] = cur.cur_symbol_size;
        s.classic_wedge[e] = cur.cur_classic_wedge;
        // symbology_dump takes its index by non-const reference, so it gets a copy and not
        // class_index itself.
        std::int16_t c = class_index;
        symbology_dump(c);
    });
    finish();
}

void QuorcosmForm::Command1_Click()
{
    // Leaves without copying current_entry, so the entry in the working record is not written
    // here.
    finish();
}

// ---- The preview.

void QuorcosmForm::shape_states()
{
    // The captions tell the families apart: the flow set-up is what names these options Arrow and
    // Arc, so the other families take the last branch below.
    const bool arrow = Psymb[2].checked && Psymb[2].caption == "Arrow";
    const bool arc = Psymb[1].checked && Psymb[1].caption == "Arc";
    const auto head_controls = [this](bool enabled) {
        for (Bar b : {Bar::position, Bar::stretch, Bar::indent}) {
            bar(b).enabled = enabled;
            box(b).enabled = enabled;
        }
        LBposition.enabled = LBstretch.enabled = LBindent.enabled = enabled;
    };
    if (arrow) {
        Arrow.enabled = true;
        Arrow.caption = "Arrow Head";
        Prohead.enabled = Prohead.visible = true;
        Wedge.enabled = Offset.enabled = true;
        LbSize.enabled = true;
        // Set before the range, because set_range may move the value and box_Change reads this
        // caption. A curvature of 1 becomes size 2, and a width of 6 must then drop to 1.
        LbSize.caption = "Size";
        bar(Bar::size).enabled = box(Bar::size).enabled = true;
        set_range(Bar::size, 2, 26);
        // With Wedge ticked the head controls are left as they stand, not enabled.
        if (!Wedge.checked)
            head_controls(true);
        Frame3.caption = "Arrow Shaft";
        return;
    }
    Frame3.caption = "Thickness";
    Prohead.enabled = Wedge.enabled = false;
    // Unticking runs quorcosm_update and so this method again. The nested pass finds the box clear
    // and goes no further; the same holds for Prohead below.
    set_check(Check::Offset, false);
    Offset.enabled = false;
    head_controls(false);
    if (arc) {
        Arrow.enabled = true;
        Arrow.caption = "Arc Properties";
        LbSize.enabled = true;
        LbSize.caption = quorcosm_detail::curvature_caption;
        bar(Bar::size).enabled = box(Bar::size).enabled = true;
        // A curvature may be 1, where an arrow head starts at 2.
        set_range(Bar::size, 1, 26);
        set_check(Check::Prohead, false);
        Prohead.visible = false;
    } else {
        Arrow.enabled = false;
        bar(Bar::size).enabled = box(Bar::size).enabled = LbSize.enabled = false;
        Prohead.visible = true;
    }
}

void QuorcosmForm::quorcosm_update()
{
    // quorcosm_init raises the flag while it loads the controls, so their handlers keep the bars
    // consistent without drawing or writing current_entry.
    if (shell.abort_flag != 0)
        return;
    guarded("quorcosm_update", [&] {
        // Comes before the controls are read, because it can clamp the size and untick Offset or
        // Prohead. Such a change runs a nested update, after which this one reads the settled
        // controls.
        shape_states();
        CurrentPaletteEntry& cur = mapview.current_entry;
        const std::int32_t shown = rgb_value();
        // The bars show one colour only. The other is kept between updates: the background in
        // legpict_back_color, the foreground in the sample's pen.
        if (OBcolor[0].checked) {
            cur.cur_symbol_color = shown;
            cur.cur_back_color = legpict_back_color;
        } else {
            cur.cur_back_color = shown;
            cur.cur_symbol_color = quorcosm_pictures.WhiteBox_pen.fore_color;
        }
        const float head = static_cast<float>(bar(Bar::size).value);
        // The sign carries the proportional flag: size 5 is stored as -5 when Prohead is ticked.
        // The width does the same with Propeq.
        cur.cur_head_size = Prohead.checked ? -head : head;
        cur.cur_head_indent = static_cast<std::int16_t>(bar(Bar::indent).value);
        cur.cur_directional_offset = Offset.checked ? -1 : 0;
        cur.cur_head_position = static_cast<std::int16_t>(bar(Bar::position).value);
        // The position of the checked option is the style code; with none checked it is 0.
        const auto style = std::find_if(LFstyle.begin(), LFstyle.end(), [](const CosmControl& o) { return o.checked; });
        cur.cur_symbol_style = static_cast<std::int16_t>(style == LFstyle.end() ? 0 : style - LFstyle.begin());
        cur.cur_symbol_shape = Psymb[0].checked ? 0 : Psymb[1].checked ? 1 : 2;
        cur.cur_head_stretch = static_cast<std::int16_t>(bar(Bar::stretch).value);
        const std::int32_t width = bar(Bar::width).value;
        cur.cur_symbol_size = Propeq.checked ? -width : width;
        cur.cur_classic_wedge = Wedge.checked ? -1 : 0;

        draw_whitebox();
        // What the samples ask of the controls, once the drawing is done.
        if (family == quorcosm_detail::point_family && Psymb[1].checked)
            select_style(1);
        if (family == quorcosm_detail::area_family) {
            // Option 1 is Transparent here, which would show nothing without a border, so a border
            // of 0 becomes 1. The other styles only lower the limit, which cannot put the value
            // out of range and needs no handler.
            if (LFstyle[1].checked)
                set_range(Bar::width, 1, bar(Bar::width).max);
            else
                bar(Bar::width).min = 0;
        }

        CosmeticsPictures& p = quorcosm_pictures;
        // Remembered for the next update, which takes the background from here while the
        // foreground is being edited.
        legpict_back_color = cur.cur_back_color;
        if (p.LegPict.isNull())
            p.LegPict = QImage(quorcosm_design::legpict_width / twips_per_pixel,
                               quorcosm_design::legpict_height / twips_per_pixel, QImage::Format_RGB32);
        p.LegPict.fill(color_of(cur.cur_back_color));
        // The legend sample scales a proportional head down and back up in
        // whole numbers; OK must store the values the controls show.
        const CurrentPaletteEntry read = cur;
        legpict_update();
        cur = read;
    });
}

void QuorcosmForm::draw_whitebox()
{
    CosmeticsPictures& p = quorcosm_pictures;
    if (p.WhiteBox.isNull())
        p.WhiteBox = QImage(quorcosm_design::whitebox_width / twips_per_pixel,
                            quorcosm_design::whitebox_height / twips_per_pixel, QImage::Format_RGB32);
    CurrentPaletteEntry& cur = mapview.current_entry;
    const double W = p.WhiteBox.width(), H = p.WhiteBox.height();
    const double cx = W / 2, cy = H / 2;
    PenSettings& pen = p.WhiteBox_pen;
    // Later updates read fore_color back as the symbol colour while the background is on the bars.
    pen.fore_color = pen.fill_color = cur.cur_symbol_color;
    p.WhiteBox.fill(Qt::white);
    QPainter painter(&p.WhiteBox);
    // A negative (proportional) size draws at its magnitude.
    const double s = std::abs(static_cast<double>(cur.cur_symbol_size));
    switch (family) {
    case quorcosm_detail::point_family:
        painter_setup(painter, pen);
        if (Psymb[0].checked) {
            painter.drawEllipse(QPointF(cx, cy), s, s);
        } else if (Psymb[1].checked) {
            // Four separate lines form the outline, its half height 1.1 times its half width. They
            // enclose no area for the painter to fill.
            painter.drawLine(QPointF(cx - s, cy), QPointF(cx, cy - 1.1 * s));
            painter.drawLine(QPointF(cx - s, cy), QPointF(cx, cy + 1.1 * s));
            painter.drawLine(QPointF(cx + s, cy), QPointF(cx, cy - 1.1 * s));
            painter.drawLine(QPointF(cx + s, cy), QPointF(cx, cy + 1.1 * s));
        } else if (Psymb[2].checked) {
            painter.drawRect(QRectF(QPointF(cx - s, cy - s), QPointF(cx + s, cy + s)));
        }
        break;
    case quorcosm_detail::line_family: {
        painter_setup(painter, pen);
        const QPointF points[6] = {{0.1 * W, cy},       {0.32 * W, cy}, {0.44 * W, 0.9 * H},
                                   {0.56 * W, 0.1 * H}, {0.68 * W, cy}, {0.9 * W, cy}};
        painter.drawPolyline(points, 6);
        break;
    }
    case quorcosm_detail::flow_family: {
        const bool arc = cur.cur_symbol_shape == 1;
        const bool offset = cur.cur_directional_offset != 0;
        const QPointF C(cx, cy), UL(W / 6, H / 6), UR(5 * W / 6, H / 6), LL(W / 6, 5 * H / 6), LR(5 * W / 6, 5 * H / 6),
            AL(W / 3, 2 * H / 3), AR(2 * W / 3, 2 * H / 3);
        // Replaces the whole shared pen except its tag to draw one end point, so the pen has to be
        // set again before the flows.
        const auto end = [&](std::int32_t colour, const QPointF& at) {
            pen = PenSettings{colour, colour, 0, 0, 1, pen.tag};
            painter_setup(painter, pen);
            painter.drawEllipse(at, 4.0, 4.0);
        };
        const std::int32_t yellow = rgb(196, 196, 0), magenta = rgb(196, 0, 196);
        end(yellow, C);
        end(magenta, LR);
        // An Arc uses the lower corners and two inner points, so the upper corners stay empty.
        // With the offset on, both directions share one line and the other corners get no end
        // points.
        if (!arc)
            end(magenta, UL);
        if (!offset) {
            end(magenta, LL);
            if (!arc)
                end(magenta, UR);
        }
        if (arc) {
            end(magenta, AL);
            end(magenta, AR);
        }
        int width = std::max(1, bar(Bar::width).value);
        // Besides preparing the flows, this puts the symbol colour back into fore_color after the
        // end points, where quorcosm_update expects it.
        pen = PenSettings{cur.cur_symbol_color, cur.cur_symbol_color, 0, 0, static_cast<std::int16_t>(width), pen.tag};
        painter_setup(painter, pen);
        const auto flow = [&](const QPointF& from, const QPointF& to) {
            sample_flow_draw_hook(painter, 1, width, from.x(), from.y(), to.x(), to.y());
        };
        if (!arc)
            flow(UL, C);
        // With the offset this is the return flow of the line just drawn; otherwise it is a second
        // flow into the centre.
        flow(offset ? C : LL, offset ? UL : C);
        if (arc)
            flow(AL, C);
        // The second pair is the smaller sample of a proportional class.
        const CurrentPaletteEntry read = cur;
        // A third of the width, at least 1: -6 draws 2, while -1 would round to 0 without the
        // first case.
        if (cur.cur_symbol_size < 0)
            width = cur.cur_symbol_size > -3 ? 1 : quorcosm_detail::whole(-cur.cur_symbol_size / 3.0);
        // The hook receives no head measures as arguments, so current_entry itself is changed for
        // the smaller sample. A head of -10 becomes about -7.04, an indent of 30 becomes 21 and a
        // stretch of 50 becomes 35; a classic wedge keeps its full stretch.
        if (cur.cur_head_size < 0) {
            cur.cur_head_size = static_cast<float>(cur.cur_head_size / 1.42);
            cur.cur_head_indent = static_cast<std::int16_t>(quorcosm_detail::whole(cur.cur_head_indent / 1.42));
            if (!cur.cur_classic_wedge)
                cur.cur_head_stretch = static_cast<std::int16_t>(quorcosm_detail::whole(cur.cur_head_stretch / 1.42));
        }
        flow(LR, C);
        if (offset)
            flow(C, LR);
        else if (!arc)
            flow(UR, C);
        if (arc)
            flow(AR, C);
        // Restores the measures shown by the controls, since OK stores current_entry.
        cur = read;
        break;
    }
    default: {
        pen.fill_style = cur.cur_symbol_style;
        const bool border = cur.cur_symbol_size != 0;
        pen.draw_style = border ? 6 : 5;
        // The pen stays at least one pixel wide even with a border of 0; draw_style is what tells
        // the two cases apart.
        pen.draw_width = static_cast<std::int16_t>(border ? std::max(1, quorcosm_detail::whole(s)) : 1);
        painter_setup(painter, pen);
        painter.drawRect(QRectF(QPointF(W / 6, H / 6), QPointF(5 * W / 6, 5 * H / 6)));
        break;
    }
    }
}

// ---- Set-up.

void quorcosm_init()
{
    guarded("quorcosm_init", [] {
        QuorcosmForm f;
        const int family = mapview.draw_kind & 3;
        const std::int16_t c = mapview.palette_number;
        // Tested before the index is formed: an index of palette_classes in family 0 would
        // otherwise address the first entry of family 1.
        if (c < 0 || c >= palette_classes)
            raise_error(err::subscript_out_of_range);
        f.family = family;
        f.class_index = c;
        const std::size_t e = static_cast<std::size_t>(family * palette_classes + c);
        const symbology_record& s = mapview.symbology;
        CosmeticsPictures& p = quorcosm_pictures;
        // The pictures outlive the form, so the pens and images of an earlier edit are dropped
        // first.
        p = CosmeticsPictures{};
        p.WhiteBox = QImage(quorcosm_design::whitebox_width / twips_per_pixel,
                            quorcosm_design::whitebox_height / twips_per_pixel, QImage::Format_RGB32);
        p.LegPict = QImage(quorcosm_design::legpict_width / twips_per_pixel,
                           quorcosm_design::legpict_height / twips_per_pixel, QImage::Format_RGB32);

        f.LBabout.caption = quorcosm_detail::about_texts[family];
        f.LBhelp.caption = quorcosm_detail::joined(quorcosm_detail::help_lines(family));

        trace_at(200);
        if (family == quorcosm_detail::line_family) {
            f.Symbol.enabled = false;
            f.LBwidth.caption = "Width";
            f.set_check(Check::Propeq, false);
            f.Propeq.enabled = false;
            for (CosmControl& o : f.Psymb)
                o.enabled = false;
            f.Psymb[0].checked = false;
            f.Frame1.caption = "Line Style";
            for (std::size_t i = 5; i < 8; ++i)
                f.LFstyle[i].visible = false;
            const char* const captions[4] = {"Dash", "Dot", "Dash-dot", "Dash-dot-dot"};
            // Option 0 keeps the caption Solid from the constructor, hence the shift by one.
            for (std::size_t i = 0; i < 4; ++i)
                f.LFstyle[i + 1].caption = captions[i];
        } else if (family == quorcosm_detail::flow_family) {
            f.LBwidth.caption = "Width";
            f.Symbol.caption = "Flow Symbology";
            // More than a label: shape_states recognises the arrow, and below the arc, by these
            // captions.
            f.Psymb[2].caption = "Arrow";
            if (s.symbol_size[e] < 0)
                f.set_check(Check::Propeq, true);
            f.bar(Bar::width).min = 1;
            f.Psymb[0].caption = "Line";
            f.Psymb[1].caption = "Arc";
            f.Psymb[1].enabled = true;
            f.Frame1.caption = "Shortening";
            for (std::size_t i = 4; i < 8; ++i)
                f.LFstyle[i].visible = false;
            const char* const captions[4] = {"None", "Origin only", "Destination only", "Both trip ends"};
            for (std::size_t i = 0; i < 4; ++i)
                f.LFstyle[i].caption = captions[i];
            f.LFstyle[2].wide = true;
            f.Propeq.enabled = true;
        } else {
            f.Frame1.caption = "Fill Style";
            for (CosmControl& o : f.LFstyle)
                o.visible = true;
            const char* const captions[4] = {"Transparent", "Horizontal line", "Vertical line", "Upward diagonal"};
            for (std::size_t i = 0; i < 4; ++i)
                f.LFstyle[i + 1].caption = captions[i];
            f.Propeq.enabled = false;
            f.bar(Bar::width).min = 0;
        }

        trace_at(300);
        // From here to the reset below quorcosm_update returns at once, while the handlers still
        // apply their rules to the values being loaded.
        shell.abort_flag = -1;
        f.bar(Bar::width).min = family == quorcosm_detail::area_family ? 0 : 1;
        // The sign is the proportional flag, so the bar gets the magnitude.
        f.set_value(Bar::width, std::abs(s.symbol_size[e]));
        f.edit_back_color = s.back_color[e];
        f.edit_symbol_color = s.symbol_color[e];
        f.colour_load(s.symbol_color[e]);
        // Seeds the two places from which quorcosm_update takes the colour that is not on the
        // bars.
        p.WhiteBox_pen.fore_color = s.symbol_color[e];
        f.legpict_back_color = s.back_color[e];
        f.select_target(0);
        p.WhiteBox.fill(Qt::white);
        f.bar(Bar::width).max = 25;
        f.bar(Bar::size).max = 30;
        std::int16_t index = c;
        std::int16_t fam = static_cast<std::int16_t>(family);
        symb2arrprop(index, fam);

        trace_at(400);
        // A stored style outside the family's options opens as the first.
        const int styles = family == quorcosm_detail::line_family ? 5 : family == quorcosm_detail::flow_family ? 4 : 8;
        // Example: a stored 7 in a flow entry, which has four options, opens as 0.
        const int style = s.symbol_style[e] >= 0 && s.symbol_style[e] < styles ? s.symbol_style[e] : 0;
        if (family == quorcosm_detail::line_family) {
            f.select_style(style);
            // Set after select_style, whose handler resets the pen to one pixel. For a style other
            // than Solid it has also set the bar to 1, so a stored dash of width 5 opens at 1.
            p.WhiteBox_pen.draw_width = static_cast<std::int16_t>(f.bar(Bar::width).value);
            p.WhiteBox_pen.draw_style = static_cast<std::int16_t>(style);
        } else if (family == quorcosm_detail::flow_family) {
            p.WhiteBox_pen.draw_width = 1;
            p.WhiteBox_pen.fill_style = 0;
            p.WhiteBox_pen.draw_style = 0;
            f.select_style(style);
            trace_at(410);
            const int shape = std::abs(s.symbol_shape[e]);
            if (shape == 0 || shape == 1)
                f.select_shape(shape);
            else if (shape == 2) {
                f.select_shape(2);
                // Ticking sets width, position, stretch and indent and clears Propeq, so it must
                // come before the stored head values are loaded.
                f.set_check(Check::Wedge, s.classic_wedge[e] != 0);
            }
            // The shape's ranges and captions before its values, so that an
            // Arc keeps a curvature of 1 and its width.
            f.shape_states();
            trace_at(420);
            // For an arrow, a stored size not above the width pulls the width down through
            // box_Change.
            f.set_value(Bar::size, quorcosm_detail::whole(std::abs(static_cast<double>(s.head_size[e]))));
            if (s.head_size[e] < 0)
                f.set_check(Check::Prohead, true);
            trace_at(430);
            // In this order a consistent set loads unchanged: position 80 first lowers the default
            // stretch of 25 to 20, a stretch of 15 then fits, and an indent of 10 lies below it.
            // Values that do not suit a classic wedge untick it again.
            f.set_value(Bar::position, s.head_position[e]);
            f.set_value(Bar::stretch, s.head_stretch[e]);
            f.set_value(Bar::indent, s.head_indent[e]);
            // For a Line or an Arc the closing quorcosm_update clears this again through
            // shape_states.
            if (s.directional_offset[e] != 0)
                f.set_check(Check::Offset, true);
        } else {
            f.select_style(style);
            p.WhiteBox_pen.draw_width = 1;
            // Set directly because select_style does nothing when the stored style is 0, which is
            // checked from the start.
            p.WhiteBox_pen.fill_style = static_cast<std::int16_t>(style);
            p.WhiteBox_pen.draw_style = 0;
            // A stored shape outside 0..2 is ignored and the first shape stays checked.
            f.select_shape(s.symbol_shape[e]);
            // Wider stored sizes are cut down on opening: 20 becomes 13. Areas get a narrower
            // range still below.
            f.set_range(Bar::width, f.bar(Bar::width).min, 13);
        }

        trace_at(500);
        if (family == quorcosm_detail::area_family) {
            f.LBwidth.caption = "Border";
            f.Symbol.enabled = false;
            for (CosmControl& o : f.Psymb)
                o.enabled = false;
            f.bar(Bar::width).large_change = 2;
            f.set_range(Bar::width, 0, 6);
        }

        // Must precede the update, which would otherwise return without drawing the samples or
        // filling current_entry.
        shell.abort_flag = 0;
        trace_at(600);
        f.quorcosm_update();
        statusbar_change(6);
        // The form is a local object and is destroyed when this block ends, right after show_form
        // returns.
        ui_driver().show_form(f);
    });
}

namespace quorcosm_detail {
namespace {
// The constant exists for its initialiser, which puts quorcosm_init into the hook during static
// initialisation.
const bool editor_hook = quorcosm_init_hook.fill(&quorcosm_init);
} // namespace
} // namespace quorcosm_detail

} // namespace qv
