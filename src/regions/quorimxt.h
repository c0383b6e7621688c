// The Zirodezi parameter dialog QuorImxT ("Set Zirodezi Parameters"): its
// logic on the shared model parameters; widgets in quorimxt_form.cpp.
#pragma once

#include "platform/ui_driver.h"
#include "tables/state.h"

#include <array>
#include <string>

namespace qv {

class QuorImxTForm final : public ModalForm {
public:
    std::string form_name() const override { return "QuorImxT"; }
    // Fills the field lists and applies the enabling rules.
    void Form_Activate();
    void Check1_Click();
    void Check2_Click();
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void Option4_Click();
    void CBXok_Click();
    void CBXcancel_Click();
    void close_box() override { CBXcancel_Click(); }

    std::string Caption = "Set Zirodezi Parameters";
    // Option buttons as designed: index 0 "Relative" / "No" selected.
    std::array<bool, 2> RBrelabs{true, false}; // 0 "Relative", 1 "Absolute"
    std::array<bool, 2> RByesno{true, false};  // 0 "No", 1 "Yes"
    bool Contiguity_enabled = true;
    bool RByesno_enabled = true;
    bool Option1 = true, Option2 = false; // "Narrow (Portrait)", "Wide (Landscape)"
    bool Option3 = true, Option4 = false; // "Largest Sum of Flows", "Alphabetical Order"
    bool Option3_enabled = true;
    bool Frame2_enabled = true; // "Dendrogram lay-out" with Option1 and Option2
    bool Check1 = false, Check2 = false;
    bool Check1_enabled = true, Check2_enabled = true;
    ListControl List1, List2;
    bool List1_enabled = false, List2_enabled = false;
};

// The attribute table of the active polygon map as it is named on disk, ""
// without one.
std::string map_attribute_table();
// Shows QuorImxT modally; false when it was cancelled (abort_flag -1).
bool QuorImxT_show();

} // namespace qv
