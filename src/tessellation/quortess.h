// The tessellation dialog and the four front ends of the Create >
// Tessellations menu. This file holds the dialog's logic; its widgets are
// in quortess_form.cpp.
#pragma once

#include "platform/ui_driver.h"

#include <array>
#include <string>

namespace qv {

// A group of option buttons: which one is selected (-1 none) and which
// take a click.
template <std::size_t N> struct OptionArray {
    int selected = -1;
    std::array<bool, N> enabled{};
    OptionArray() { enabled.fill(true); }
};

// One frame of the dialog as designed (twips); the close-up on activation
// hides the disabled ones and moves the rest up.
struct QuortessFrame {
    std::string caption;
    int top = 0;
    int height = 0;
    bool enabled = true;
    bool visible = true;
};

class QuortessForm final : public ModalForm {
public:
    QuortessForm();
    std::string form_name() const override { return "Quortess"; }

    std::string Caption = "Tesselation  Parameters";
    // ANframe, the frame "Tesselation frame", vertframe, "Set Size", Outform.
    std::array<QuortessFrame, 5> frames;
    OptionArray<4> Tesstype;
    OptionArray<3> Framopt;
    OptionArray<6> vertopt;
    std::string Inrad = "?";
    std::string Size = "?";
    std::string Tiles = "?";
    std::string areasize; // the area of the frame, as text
    bool BNA = false;
    bool Map = false;
    bool Map_enabled = true;
    int buttons_top = 5280;
    int height = 6200;
    int top = 0;

    // Form_Activate: closes up around the disabled frames.
    void Form_Activate();
    void Inrad_Change();
    void CBtest_Click();
    void Tesstype_Click(int index);
    void Framopt_Click(int index);
    void vertopt_Click(int index);
    // OK: with the options valid, asks the name of each output checked
    // (BNA and Quorvan; both make the map file set beside the BNA file,
    // under its name) and closes; a message or a cancelled save dialog
    // leaves it open.
    void OK_Click();
    void Cancel_Click();
    void close_box() override { Cancel_Click(); }

    bool regular() const;

private:
    bool outputs_named();
};

// The frames' indexes in QuortessForm::frames.
namespace quortess_frame {
inline constexpr int type = 0;
inline constexpr int frame = 1;
inline constexpr int vertices = 2;
inline constexpr int size = 3;
inline constexpr int output = 4;
} // namespace quortess_frame

// The loaded dialog for current_command, as quortess_init leaves it.
void quortess_init(QuortessForm& form);
// The preview of tile size and number of tiles.
void tiles_update(QuortessForm& form);
// A name of more than 12 characters as its first 4 and last 8.
std::string name_shorten12(std::string& name);

void tessellation_set();
void CreaTessRegu_Go();
void TessVoroMap_Go();
void TessVoroOrig_Go();
void TessVoroDest_Go();

} // namespace qv
