// The field dialog of the catchment profile, the footprint commands and the
// weighed gravity points: a distance or aggregation field with its value
// range and, where the command weighs, a weight field; then the range
// check against the distance table (profile) or the output file (the
// others); the command runs unless the user cancels.
#pragma once

#include "platform/hook.h"
#include "platform/ui_driver.h"
#include "tables/state.h"

#include <string>

namespace qv {

// The dialog's logic; one dialog relabelled per command ("Code" holds the
// variant's letter: "R" catchment profile, "r" and "c" gravity points from
// origins and destinations, "f" footprints).
class QuorWFldForm : public ModalForm {
public:
    std::string form_name() const override { return "QuorWFld"; }
    void close_box() override { Cancel_Click(); }
    void OK_Click();
    void Cancel_Click();
    // Choosing an item of combo `member` (0 or 1) shows its value range.
    void Combo1_Click(int member, int list_index);
    void combo1_update(int member);

    std::string Caption = "Set Catchment Profile Parameters";
    std::string Filename;
    std::string Frame2[2] = {"Catchment Distance", "Weight"};
    std::string Label2_0 = "Impedance Field:";
    ListControl Combo1[2];
    std::string Text1[2] = {"?", "?"}, Text2[2] = {"?", "?"};
    ListControl AttrUnit; // the profile's distance unit
    bool weight_enabled = true;
    bool weight_visible = true;
    // Design layout in twips; the footprints drop the weight frame.
    int ok_top = 3960;
    int height = 4815;
    std::string Code = "R";
    // Shown when OK is pressed without a field chosen.
    std::string refusal;
};

// The variant number of current_command: 3 / 4 gravity points from origins
// / destinations, 5 / 6 / 7 footprints of the map / origin / destination
// file; 0 for any other command (the catchment profile of the origin file).
int quorwfld_variant();
// Prepares `form` for the command; false (with the "Sorry: " message shown)
// when its table offers no field to group by.
bool quorwfld_init(QuorWFldForm& form);
// Shows the dialog and runs quorwfld_effe unless cancelled.
void quorwfld_set();

// The catchment profile's executor over a table path, which the
// accessibility library provides.
using CatchmentProfileRun = void (*)(const std::string& path);
bool register_catprof_effe(CatchmentProfileRun run);
Hook<CatchmentProfileRun>& catchment_profile_hook();

} // namespace qv
