// The symbol settings dialog QuorBars ("Set Symbology Parameters"): the
// field, the scaling by legend unit or largest size, the symbol type, fill,
// border, baseline and offsets, with a live preview on a white and a black
// box. Its widgets are in quorbars_form.cpp; this is its logic, which the
// tests drive through the scripted driver.
#pragma once

#include "platform/ui_driver.h"
#include "tables/state.h"

#include <QImage>

#include <array>
#include <string>

namespace qv {

class QuorBarsForm : public ModalForm {
public:
    QuorBarsForm();
    std::string form_name() const override { return "QuorBars"; }

    // The controls (names as on the form; texts as shown).
    ListControl List1;
    bool List1_visible = true; // with its heading "Select Field:"
    std::string Filename, LowVal = "0", HighVal = "0", Baseunit;
    std::string ScalVal = "0", LegUnit = "?", LargBar = "5";
    std::string Xoff = "0", Yoff = "0", BarWid = "1", BorWid = "1";
    std::string Label6 = "Largest Diameter:"; // the largest-size label
    std::string Frame1 = "Scale Bars Using";  // the scaling frame
    std::string Option2 = "Largest Diameter"; // its second option
    std::string Label15;                      // the help text
    int scaling = 2;                          // the chosen Option1..3; 0 none
    int optSymb = 0;                          // 0 bars, 2 circles, 3 squares
    bool chkBaseline = false, chkBorder = false, chkSolid = true;
    bool BarWid_enabled = false, border_enabled = false, fill_enabled = true;
    std::array<std::string, 3> TB{"160", "160", "160"}, TO{"80", "80", "80"};
    std::array<int, 3> HSB{160, 160, 160}, HSO{80, 80, 80};
    QImage WhiteBox, BlackBox;

    void Form_Load();
    // Relabels the dialog for a symbol type and redraws the preview.
    void UpdateForm(int type);
    void optSymb_Click(int index);
    void chkBaseline_Click(bool ticked);
    void chkSolid_Click(bool ticked);
    void chkBorder_Click(bool ticked);
    // A colour text box's text; component 0..2 of the fill (TB) or border (TO).
    void TB_Change(int component, const std::string& text);
    void TO_Change(int component, const std::string& text);
    // A colour scroll bar dragged.
    void HSB_Change(int component, int value);
    void HSO_Change(int component, int value);
    // Text boxes whose change redraws or recomputes.
    void LargBar_Change(const std::string& text);
    void LegUnit_Change(const std::string& text);
    void set_text(std::string& box, const std::string& text); // BarWid, BorWid, Xoff, Yoff, ScalVal
    void Option_Click(int option);
    void List1_Click();
    void OK_Click();
    void Command1_Click(); // "&Cancel"
    // Closing the window is Cancel.
    void close_box() override { Command1_Click(); }

private:
    bool guard_ = false;
};

// The preview of the dialog's values on both boxes.
void QuorSymb_update(QuorBarsForm& form);
// The first preview the set-up draws (bars).
void quorbars_update(QuorBarsForm& form);

// The number at the start of a text box's text, "." as decimal point; 0 when none.
double box_value(const std::string& text);

// Help texts of the symbol types.
extern const char* const bar_help_text;
extern const char* const circle_help_text;
extern const char* const square_help_text;

} // namespace qv
