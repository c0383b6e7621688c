// The gravity and potential model dialog `QuorModelling` without its
// widgets: its control states, the handlers that lay it out for the ten
// commands it serves, and the OK checks that store the parameters in the
// model block. `gravity_init` prepares and shows it (widgets in
// quormodelling_form.cpp). The Garin-Lowry dialog `Quorlowry` and
// `lowry_init` follow the same pattern (widgets in quorlowry_form.cpp).
#pragma once

#include "distance/quortabl.h"
#include "platform/ui_driver.h"

#include <map>
#include <string>

namespace qv {

class QuorModellingForm : public ModalForm {
public:
    std::string form_name() const override { return "QuorModelling"; }
    // The window box counts as Cancel.
    void close_box() override { Cancel_Click(); }
    FormControl& operator[](const std::string& control) { return controls[control]; }

    void Form_Load();
    void Form_Activate();
    // The decay options; index 0 Neutral, 1 Power, 2 Exponential, 3 Tanner.
    void Option1_Click(int index);
    void FixedBeta_Click();
    void CalibBeta_Click();
    void CBXattr_Click(int index);
    void Check1_Click();
    void TBScalVal_Change();
    void txtCrit_Change();
    void txtInitBeta_Change();
    void txtMTL_Change();
    void txtlnMTL_Change();
    void OK_Click();
    void Cancel_Click();

    // Sets an option's or check box's value from code: runs its click
    // handler when the value changes, as a click would.
    void set_value(const std::string& control, bool value);

    std::string caption = "Potential Scores and Gravity Modelling";
    std::map<std::string, FormControl> controls;
    std::string focus;
    bool text_change_guard = false;
    std::string origin_smallest; // the origin field's smallest value as last loaded
};

// Lays the dialog out for current_command and shows it; abort_flag 0 after
// OK, -1 after Cancel.
void gravity_init();
// The same preparation on a given form, without showing it.
void gravity_prepare(QuorModellingForm& form);

class QuorlowryForm : public ModalForm {
public:
    std::string form_name() const override { return "Quorlowry"; }
    void close_box() override { Cancel_Click(); }
    FormControl& operator[](const std::string& control) { return controls[control]; }

    void Form_Load();
    void Form_Activate();
    void Form_Unload();
    void CBXempl_Click();
    void CBXresi_Click();
    void CBXserv_Click();
    void Exponential_Click();
    void Power_Click();
    void Neutral_Click();
    void FixedBeta_Click();
    void CalibBeta_Click();
    // The numeric boxes clean what is typed; the MTL boxes also set beta.
    void box_Change(const std::string& control);
    void OK_Click();
    void Cancel_Click();

    void set_value(const std::string& control, bool value);

    std::string caption = "Lowry model parameters";
    std::map<std::string, FormControl> controls;
    std::string focus;
    bool text_change_guard = false;
    std::string tempmtl, tempLnmtl;
};

// Prepares and shows the Garin-Lowry dialog; abort_flag 0 after OK.
void lowry_init();

} // namespace qv
