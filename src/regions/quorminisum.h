// The spatial aggregation dialog QuorMinisum ("Set Spatial Aggregation
// Parameters"): method, summation field and stop criterion, written into
// the shared parameters on OK. Widgets in quorminisum_form.cpp.
#pragma once

#include "platform/ui_driver.h"
#include "tables/state.h"

#include <array>
#include <string>

namespace qv {

class QuorMinisumForm final : public ModalForm {
public:
    std::string form_name() const override { return "QuorMinisum"; }
    // Fills the boxes and the field list from the attribute table
    // (tables.field_source_file) and opens on "Minimum Sum" with no field.
    void Form_Load();
    void OBAggrMeth_Click(int index);
    void CBXfield_Click();
    void RDnumber_Click();
    void RDpct_Click();
    void CbOk_Click();
    void CbCancel_Click();
    void close_box() override;

    std::string Caption = "Set Spatial Aggregation Parameters";
    // 0 "Shortest Perimeter", 1 "Smallest Minimum Bounding Rectangle",
    // 2 "Smallest Size", 3 "Minimum Sum"
    std::array<bool, 4> OBAggrMeth{};
    ListControl CBXfield;
    bool CBXfield_enabled = true;
    bool RDnumber = true, RDpct = false;
    std::string TBXnumber = "?", TBXpct = "?";
    bool TBXnumber_enabled = true, TBXpct_enabled = false;
    std::string TBXnumber_ToolTipText, TBXpct_ToolTipText;
    std::string TbxPath, TbxFileName, TbxDbf;
};

// The tool tip of the percentage box for a field's range.
std::string minisum_range_tip(double smallest, double largest);

} // namespace qv
