// Compute New Variable: a field computed by formula in the map attribute
// table, the origin file, the destination file or (Calculate Field) any
// table. The keypad dialog QuorAdd writes the formula; the Store Model
// Results dialog names the field; the Table Manager's calculator computes
// it. Its log section is COMPUTE VARIABLE. The keypad's widgets are in
// quoradd_form.cpp.
#pragma once

#include "platform/ui_driver.h"
#include "project/logwriter.h"
#include "tables/state.h"

#include <array>
#include <string>

namespace qv {

// The keypad's captions, Command6(0) to Command6(35).
extern const std::array<const char*, 36> keypad_captions;

class QuorAddForm final : public ModalForm {
public:
    // Form_Load: every way out but OK counts as Cancel.
    QuorAddForm();
    std::string form_name() const override { return "QuorAdd"; }

    std::string Caption = "Quorvan Variable Calculator";
    ListControl List1; // the target table's numeric fields
    bool CBadd_enabled = false;
    std::string TBconst;   // the formula
    std::size_t caret = 0; // characters before the caret

    void List1_Click(int index);
    void List1_DblClick(int index);
    // Inserts the selected field at the caret.
    void CBadd_Click();
    // Inserts keypad_captions[index] at the caret.
    void Command6_Click(int index);
    // "C": clears the formula.
    void Command1_Click();
    // "CE": removes the token before the caret with the blanks around it.
    void Command2_Click();
    void CbOK_Click();
    void CbCancel_Click();
    void close_box() override { CbCancel_Click(); }
};

void CreaAddMap_Go();
void CreaAddOrig_Go();
void CreaAddDest_Go();
// Target table, keypad, Store Model Results, then the calculator.
void quoradd_init();
[[nodiscard]] LogSection quoradd_section();
void quoradd_load();

// The attribute table of a map file's objects (attribute_table_name) as it
// is named on disk, in full.
std::string map_attribute_table(const std::string& map_path, bool lines);

} // namespace qv
