// Multi-modal accessibility: for every origin the supply of the
// destinations it reaches over the active table, each destination's supply
// weighed by the demand that competes for it from all origins over up to
// four transport modes, each with its own table, decay and demand field.
// The dialog `QuorShen` without its widgets (widgets in quorshen_form.cpp),
// `shen_init`, the executor `shen_effe` and the keys of its MODEL section.
#pragma once

#include "distance/quortabl.h"
#include "platform/ui_driver.h"

#include <map>
#include <string>
#include <vector>

namespace qv {

class QuorShenForm : public ModalForm {
public:
    std::string form_name() const override { return "QuorShen"; }
    // The close box counts as Cancel.
    void close_box() override { CbCancel_Click(); }
    FormControl& operator[](const std::string& control) { return controls[control]; }

    void Form_Load();
    // Index 0, 1, 2 for 2, 3, 4 modes.
    void RBmode_Click(int index);
    // Stores the parameters; refuses an empty table or field name and a
    // parameter that is no number, with the focus on it.
    void CbOK_Click();
    void CbCancel_Click();

    std::string caption = "Modal Accessibility";
    std::map<std::string, FormControl> controls;
    std::string focus;
};

// Shows the dialog; abort_flag 0 after OK, -1 after Cancel.
void shen_init();
// The accessibility per origin from element 1; false after a refusal or a
// stop. `left_out` counts the destinations without competing demand.
bool multimodal_accessibility(std::vector<double>& result, int& left_out);
void shen_effe();

} // namespace qv
