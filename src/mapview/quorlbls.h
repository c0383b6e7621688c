// The label settings dialog QuorLBLs of the five label commands: the field,
// the colour, the font and the offsets that QuorLBLS_effe draws with. The
// dialog opens with its design values every time; OK stores label_params,
// label_rgb and text_font. Widgets in quorlbls_form.cpp.
#pragma once

#include "mapview/labelpreview.h"
#include "mapview/labels.h"
#include "platform/ui_driver.h"

#include <array>
#include <string>
#include <vector>

namespace qv {

class QuorLBLsForm final : public ModalForm {
public:
    // Form_Load: the intrazonal value range, the design values and the preview.
    QuorLBLsForm();
    std::string form_name() const override { return "QuorLBLs"; }
    static constexpr const char* Caption = "Set \"Draw Labels\" Parameters";

    std::string Label12 = "Data from:";
    std::string Filename;
    std::vector<std::string> List1;
    int List1_index = -1; // the selected field, -1 for none
    bool List1_visible = true;
    std::string LowVal = "0", HighVal = "0";
    // Red, green, blue: the text boxes and the scroll bars (0..255).
    std::array<std::string, 3> TBcolor{"128", "128", "128"};
    std::array<int, 3> HSBcolor{128, 128, 128};
    std::string Xoff = "0", Yoff = "0";
    TextFont box_font; // the font of both preview boxes
    LabelPreview preview;

    // The layout in twips: the polygon map's labels need no field frame.
    static constexpr int frame2_height = 1695;
    bool Frame2_visible = true;
    int Frame3_top = 1815, OK_top = 5040, form_height = 5460;

    void List1_Click(int index);
    void TBcolor_Change(int c, const std::string& text);
    void HSBcolor_Change(int c, int value);
    void Xoff_Change(const std::string& text);
    void Yoff_Change(const std::string& text);
    void CBfont_Click();
    void OK_Click();
    void Command1_Click();
    void close_box() override { Command1_Click(); }

    void update(); // QuorLBLS_update on the dialog's values
    bool confirmed = false;
};

// Prepares the dialog for the label command in current_command, shows it and
// draws the labels when it was confirmed.
void QuorLBLS_init();

} // namespace qv
