// The flow selection criteria: the command "Select objects &Flow File"
// (subset2_set) and its dialog Quorcrit ("Flow select criteria"), whose
// option groups choose which flows count and what the size bounds refer to,
// and whose scroll bars and texts set the bounds. OK commits all of
// flow_selection_options; Cancel leaves them, and the menu mark, as they
// were. Widgets in quorcrit_form.cpp.
#pragma once

#include "platform/ui_driver.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

struct ScrollBar {
    std::int32_t Min = 0, Max = 0, Value = 0, SmallChange = 1, LargeChange = 1;
};

class QuorcritForm : public ModalForm {
public:
    std::string form_name() const override { return "Quorcrit"; }

    // The option buttons as designed: any tripend, included, total of
    // considered flows, absolute numbers.
    std::array<bool, 11> Opt{true, false, false, true, false, true, false, false, false, true, false};
    std::string SelMin, SelMax, Minval = "0", Maxval, zfac = "1", Label5;
    ScrollBar Lower, Upper;
    bool Check1 = true; // while set, a moved scroll bar rewrites its bound text
    float R = 0;        // the scale reference, divided into the scroll range

    // Chooses option `index` as a click does: the others of its group are
    // cleared, and the click handler runs unless it was chosen already.
    void Opt_Set(int index);
    void Opt_Click(int index);
    // Moves a scroll bar as the user or the program does; its change handler
    // runs when the position changes.
    void Lower_Set(std::int32_t value);
    void Upper_Set(std::int32_t value);
    void Lower_Change();
    void Lower_GotFocus() { Check1 = true; }
    void Upper_Change();
    // The bound texts are read and clamped when the user leaves them.
    void SelMin_LostFocus();
    void SelMax_LostFocus();
    void OK_Click();
    void Cancel_Click();
    void close_box() override { Cancel_Click(); }

    // The value of one scroll position: the factor in zfac.
    float factor() const;
    // Positions the scroll bars on the committed bounds, when an upper bound
    // is committed.
    void committed_bounds_apply();
    // Times the program beeped at a scroll bar pulled back.
    int beeps = 0;
};

// Sets the scroll bars, the bound labels and texts and the summary from the
// working options and the flow statistics; every call spans the whole range.
void flowbounds_set(QuorcritForm& form);

// The statistic that scale option `option` (5 to 8) names.
float flow_scale_statistic(int option);

// The front end of "Select objects &Flow File".
void subset2_set();

} // namespace qv
