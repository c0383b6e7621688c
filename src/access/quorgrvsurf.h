// The gravity surface dialog `QuorGrvSurf` without its widgets: the two
// distance tables from the clients, a weighing field or plain frequency for
// the current services, the candidates and the clients, and the decay with
// its initial beta checked against both tables' shortest and longest
// distances. `gravsurf_init` shows it (widgets in quorgrvsurf_form.cpp).
#pragma once

#include "distance/quortabl.h"
#include "platform/ui_driver.h"

#include <map>
#include <string>

namespace qv {

class QuorGrvSurfForm : public ModalForm {
public:
    std::string form_name() const override { return "QuorGrvSurf"; }
    void close_box() override { Cancel_Click(); }
    FormControl& operator[](const std::string& control) { return controls[control]; }

    void Form_Load();
    // A table chosen in the first (current services) or second (candidates) list.
    void Combo1_Click();
    void Combo2_Click();
    void Fldlist_Click(int index);
    void SetWeight_Click(int index);
    void SetFreq_Click(int index);
    // 0 Neutral, 1 Power, 2 Exponential, 3 Tanner.
    void DstFunc_Click(int index);
    void Command1_Click();
    void Cancel_Click();

    std::string caption = "Gravity Surface calculation parameters";
    std::map<std::string, FormControl> controls;
    std::string focus;

private:
    // Reads the chosen table's header into slot 0 or 1; false when refused.
    bool table_chosen(int slot);
    bool refuse(const std::string& text, const std::string& control = {});
};

// Prepares and shows the dialog; abort_flag 0 after OK, -1 after Cancel.
void gravsurf_init();
// The same preparation on a given form, without showing it.
void gravsurf_prepare(QuorGrvSurfForm& form);

} // namespace qv
