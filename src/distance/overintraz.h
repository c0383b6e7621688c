// Overwriting the intrazonal distances of the active table (by a field of
// its location file or a constant) and raising its minimum distance: one
// dialog `Quorintr`, one executor and the OVERWRITE INTRAZONAL/MINIMUM
// DISTANCE section. The table is rewritten beside itself and replaced when
// the new matrix, both indexes and the header are complete.
#pragma once

#include "distance/quortabl.h"
#include "project/logwriter.h"

namespace qv {

class QuorintrForm : public ModalForm {
public:
    std::string form_name() const override { return "Quorintr"; }
    void close_box() override { Cancel_Click(); }
    FormControl& operator[](const std::string& control) { return controls[control]; }
    void Option1_Click();
    void Option2_Click();
    void OK_Click();
    void Cancel_Click();

    std::string caption;
    std::map<std::string, FormControl> controls;
    int field_index = -1; // the selected entry of fieldlist
};

void CreaTablIntr_Go();
void CreaTablMini_Go();
void overintraz_set();
void quorintr_init(QuorintrForm& form);
void overintraz_effe();
LogSection overintraz_dump();
void overintraz_load();

} // namespace qv
