// The method dialog QuorAttr ("Select on Attribute Value"): the method, the
// field and the selection type of a Select Objects command, or the field of
// a shading command. OK leaves select_method, attribute_field, cutoff_max and
// the selection type set and abort_flag 0; Cancel sets abort_flag -1.
// Widgets in quorattr_form.cpp.
#pragma once

#include "platform/ui_driver.h"

#include <string>
#include <vector>

namespace qv {

// The seven method options, in the order of the dialog.
enum AttrMethod {
    method_list,
    method_range,
    method_lowpos,
    method_minimum,
    method_maximum,
    method_random,
    method_location,
    attr_method_count
};

// What the dialog shows and keeps when it is shown again after "&Back".
struct QuorAttrFields {
    std::string Caption = "Select on Attribute Value";
    std::string FolderInfo, FileInfo, RecCount, FldCount;
    int method = method_list;
    bool list_enabled = true;
    bool location_enabled = true;
    std::vector<std::string> CBXattr_items;
    std::string CBXattr_text;
    int OBsubsettype = 0; // 0 New, 1 Expand, 2 Subset
    bool expand_enabled = false, subset_enabled = false;
    std::string CutOff = "1";
    bool method_frame_visible = true, field_frame_visible = true, number_frame_visible = false;
    std::string number_frame_caption = "Set Number of Classes";
    std::string field_frame_caption = "Select On";
    std::string number_label = "Classes:";
    std::string LBhelp = "Select any field by name. Use the List method for qualitative data and any of the "
                         "other methods for quantitative data. Click OK to continue.";
};

class QuorAttrForm : public ModalForm, public QuorAttrFields {
public:
    QuorAttrForm();
    std::string form_name() const override { return "QuorAttr"; }

    // Presets for the command in current_command (Form_Load).
    void Form_Load();
    // Chooses a method as its option button does.
    void Method_Click(int chosen);
    void OK_Click();
    void Cancel_Click();
    void close_box() override { Cancel_Click(); }
};

} // namespace qv
