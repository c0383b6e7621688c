// The field dialog of the footprint commands and the weighed gravity
// points: an aggregation field and, for gravity points, a weight field,
// then the output file; the command runs unless the user cancels.
#pragma once

#include "platform/ui_driver.h"
#include "tables/state.h"

#include <string>

namespace qv {

// The dialog's logic; one dialog relabelled per command ("Code" holds the
// variant's letter: "r" and "c" gravity points from origins and
// destinations, "f" footprints).
class QuorWFldForm : public ModalForm {
public:
    std::string form_name() const override { return "QuorWFld"; }
    void close_box() override { Cancel_Click(); }
    void OK_Click();
    void Cancel_Click();

    std::string Caption = "Set Catchment Profile Parameters";
    std::string Filename;
    std::string Frame2[2] = {"Catchment Distance", "Weight"};
    std::string Label2_0 = "Impedance Field:";
    ListControl Combo1[2];
    std::string Text1[2], Text2[2];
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
// file; 0 for any other command.
int quorwfld_variant();
// Prepares `form` for the command; false (with the "Sorry: " message shown)
// when its table offers no field to group by.
bool quorwfld_init(QuorWFldForm& form);
// Shows the dialog and runs quorwfld_effe unless cancelled.
void quorwfld_set();

} // namespace qv
