// The "Cartographic Cosmetics" dialog Quorcosm: edits one class of one palette
// family (draw_kind And 3, palette_number), opened from the symbology picker
// in customise mode. Its rules live here on a model of the controls; the
// widgets in quorcosm_form.cpp only show the model and pass the user's acts
// on. Every change of a control's value, by the user or by a rule, runs that
// control's handler; giving a control the value it has runs nothing, so each
// cascade comes to rest. After every change the preview quorcosm_update reads
// the controls into the current palette entry and redraws WhiteBox and
// LegPict (mapview/legpict.h). "&Ok" stores that entry into the working
// record and logs it as a PALETTE ENTRY section; "&Cancel" leaves the record.
#pragma once

#include "platform/ui_driver.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

// Design sizes of the two pictures, twips.
namespace quorcosm_design {
inline constexpr int whitebox_width = 1800, whitebox_height = 1350;
inline constexpr int legpict_width = 900, legpict_height = 450;
} // namespace quorcosm_design

// One control as the rules see it: a scroll bar's value and range, an
// option's or check box's state, a text box's text, a caption.
struct CosmControl {
    std::string caption;
    std::string text;
    std::int32_t value = 0, min = 0, max = 0, small_change = 1, large_change = 1;
    bool checked = false;
    bool enabled = true, visible = true;
    bool wide = false; // an option shown twice its width
};

// The eight scroll bars (HSBred ... HSBindent), each paired with the text box
// that shows its value (Red ... TBindent).
enum class Bar { red, green, blue, width, size, position, stretch, indent };
inline constexpr std::size_t bar_count = 8;
enum class Check { Propeq, Prohead, Wedge, Offset };

class QuorcosmForm final : public ModalForm {
public:
    // A freshly loaded dialog: the controls at their design values.
    QuorcosmForm();
    std::string form_name() const override { return "Quorcosm"; }
    void close_box() override { Command1_Click(); }

    static inline const char* const caption = "Cartographic Cosmetics";

    std::array<CosmControl, bar_count> HSB; // by Bar
    std::array<CosmControl, bar_count> Box; // the text boxes, by Bar
    std::array<CosmControl, 8> LFstyle;     // style options
    std::array<CosmControl, 3> Psymb;       // shape options
    std::array<CosmControl, 2> OBcolor;     // "Foreground", "Legend Background"
    CosmControl Propeq, Prohead, Wedge, Offset;
    CosmControl LBabout, LBhelp, LBwidth, LbSize, LBposition, LBstretch, LBindent;
    CosmControl Arrow, Frame1, Frame3, Symbol;

    CosmControl& bar(Bar b) { return HSB[static_cast<std::size_t>(b)]; }
    CosmControl& box(Bar b) { return Box[static_cast<std::size_t>(b)]; }
    CosmControl& check(Check c);

    // The colour of the target that the RGB controls do not show.
    std::int32_t edit_back_color = 0, edit_symbol_color = 0;
    // The background of LegPict, which holds the back colour while the
    // controls edit the symbol colour.
    std::int32_t legpict_back_color = 0xFFFFFF;
    int family = 0;
    std::int16_t class_index = 0;

    // What the user does. A control that is disabled or hidden takes nothing.
    void type(Bar b, const std::string& text); // edits a text box
    void move(Bar b, std::int32_t value);      // a scroll bar moved and let go
    void drag(Bar b, std::int32_t value);      // a scroll bar being dragged
    void end_drag(Bar b);                      // ... and let go
    void choose_style(int index);
    void choose_shape(int index);
    void choose_target(int index);
    void tick(Check c, bool checked);
    void Command2_Click(); // "&Ok"
    void Command1_Click(); // "&Cancel"

    // What the program does to a control; the handlers run as for the user's
    // change. A value is brought into the bar's range.
    void set_value(Bar b, std::int32_t value);
    void set_text(Bar b, const std::string& text);
    void set_range(Bar b, std::int32_t min, std::int32_t max);
    void select_style(int index);
    void select_shape(int index);
    void select_target(int index);
    void set_check(Check c, bool checked);

    // The preview: shape-dependent states, the current palette entry, the
    // two samples. Does nothing while abort_flag is not 0.
    void quorcosm_update();

    // The colour in the RGB scroll bars.
    std::int32_t rgb_value();
    // Splits a colour onto the RGB scroll bars: blue, then green, then red.
    void colour_load(std::int32_t color);
    // The enabled states, ranges and captions that the chosen shape asks for.
    void shape_states();

private:
    void bar_Change(Bar b);
    void bar_Scroll(Bar b);
    void box_Change(Bar b);
    void LFstyle_Click(int index);
    void Psymb_Click();
    void OBcolor_Click(int index);
    void Wedge_Click();
    void check_Click(Check c);
    void draw_whitebox();
    void finish();
};

// Prepares the dialog on (draw_kind And 3, palette_number) and shows it
// modally; returns when it is closed. A class outside 0..31 is error 9.
void quorcosm_init();

// Reading a number from a text box: its leading number ("." as decimal
// point, blanks before it skipped), 0 when there is none.
double quorcosm_text_number(const std::string& text);

} // namespace qv
