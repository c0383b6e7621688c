// The range dialog Quorrang ("Select Attribute by Range"): bounds on one
// numeric field, the selection type and logic, the end colours of a ramp,
// the class interval and the line widths, with three test strips. Its
// preparation quorrang_init scans the field and shows only the groups the
// running command needs; OK writes the range parameters that the range
// executor, the legend and the DRAW writer read. Widgets in quorrang_form.cpp.
#pragma once

#include "platform/ui_driver.h"

#include <QImage>

#include <array>
#include <string>

namespace qv {

// The groups of the dialog from the top.
enum RangeGroup {
    group_information,
    group_range,
    group_type,
    group_logic,
    group_colors,
    group_intervals,
    group_width,
    range_group_count
};

class QuorrangForm : public ModalForm {
public:
    QuorrangForm();
    std::string form_name() const override { return "Quorrang"; }

    std::string Caption = "Select Attribute by Range";
    std::string AttFile, AttField, ValRange, Numrec, Mulrec, NumSel;
    bool Mulrec_visible = false;
    std::string SelMin = "0", SelMax = "100";
    bool Command1_enabled = true; // the range test with "Records in range:"
    bool Simple = true;           // "&Simple selection"; false: multiple
    bool Multiple_enabled = true;
    bool Not = false;
    bool And = true, Or = false;
    bool And_enabled = true, Or_enabled = true;
    std::array<std::string, 6> Text{"100", "100", "0", "100", "0", "0"}; // Text1..Text6
    std::string TBXinterval = "10", TBXbase = "1", TBXwidth = "10";
    bool Check3 = true; // "&Proportional"
    bool TBXbase_enabled = true;
    std::array<bool, range_group_count> group_enabled{true, true, true, true, true, true, true};
    std::array<bool, range_group_count> group_visible{true, true, true, true, true, true, true};
    // Heights of the groups and the window as laid out (twips).
    std::array<int, range_group_count> group_top{}, group_height{};
    int button_top = 0, window_height = 0, window_top = 0;
    QImage Picture1, Picture5, Picture2;

    void Form_Activate();
    void SelMin_Change(const std::string& text);
    void SelMax_Change(const std::string& text);
    void SelMin_LostFocus();
    void SelMax_LostFocus();
    void Not_Click(bool ticked);
    void Command1_Click(); // the range test
    void Simple_Click();
    void Multiple_Click();
    void TBXinterval_Change(const std::string& text);
    void TBXwidth_Change(const std::string& text);
    void Check3_Click(bool ticked);
    void cbwidth_click() { showwidth(); }
    void CBinterval_click() { showcolors(Picture5); }
    void testcolor_click();
    void Ok_Click();
    void Cancel_Click(); // "&Back"
    // Closing the window goes back, as "&Back" does.
    void close_box() override { Cancel_Click(); }

    // The test strips: a colour ramp (continuous in Picture1, by classes in
    // Picture5) and the width strip in Picture2.
    void showcolors(QImage& picture);
    void showwidth();

private:
    int count_in_range() const;
};

// Loads and prepares the dialog for the object kind ("R", "C", "P", "L";
// "&Gradient Drawing" makes it "L"); abort_flag -1 when the field cannot be used.
void quorrang_init(QuorrangForm& form, std::string& kind);

} // namespace qv
