// The map cosmetics on the main window: the north arrow (five pictures of
// our own, chosen in QuorNorth), the scalebar at the map picture's lower
// left corner with its length and unit, and the log of their moves and of
// the clicks on them. Each command writes its section and replays from it.
#pragma once

#include "mapview/labels.h"
#include "platform/ui_driver.h"

#include <QImage>

#include <cstdint>
#include <string>

namespace qv {

// Arrow picture 1..5 (40 x 60 pixels); a null image for any other type.
QImage north_arrow_picture(int type);

class QuorNorthForm final : public ModalForm {
public:
    QuorNorthForm();
    std::string form_name() const override { return "QuorNorth"; }
    static constexpr const char* Caption = "Select North Arrow";
    int Arropt = 0; // the checked option, 0 "  None"
    void Arropt_Click(int index);
    void Arrow_Click(int index);
    void Command1_Click(); // "Done"
    // Closed without "Done": the type as it was.
    void close_box() override;

private:
    std::int16_t opened_with_;
};

void northarrow_effe();
void northarrow_dump();
void northarrow_load();

void scalebar_effe();
// Lays out, draws and labels a shown scalebar, else hides it.
void scalebar_set();
void scalebar_dump();
void scalebar_load();
// The scalebar text for five legend units of `unit_per_segment` map units.
std::string scalebar_text(float unit_per_segment, const std::string& map_unit);

// The map title and the text edits of the map title, the legend title, a
// legend entry and the scalebar text.
struct TextEditState {
    std::string edit_text;        // lines separated by CR LF
    std::int32_t calc_target = 0; // -1 scalebar, -2 legend title, -3 map title, else the legend entry
};
extern TextEditState text_edit;

void maptitle_effe();
void maptitle_dump();
void maptitle_load();

class QuortextForm final : public ModalForm {
public:
    std::string form_name() const override { return "Quortext"; }
    std::string Caption = "Edit Legend Entry Text";
    std::string Text1, Label1;
    TextFont Text1_font;
    // The text box over its label, in twips: 120 narrower and 120 taller
    // than the label; 0 leaves the box as designed. A box wider than the
    // buttons' row widens the dialog.
    double Text1_Width = 0, Text1_Height = 0;
    void Command1_Click(); // "&Ok"
    void Command2_Click() { close(); }
    void Command3_Click(); // "&Font"
    void close_box() override { Command2_Click(); }
};
// Prepares Quortext for target -1 (scalebar), -2 (legend title), -3 (map
// title) or a legend entry, and shows it.
void quortext_init(int target);

void change_text_effe();
void change_text_dump();
void change_text_load();

// "Remove &All Cosmetics": the scalebar, the north arrow and the map title
// removed, each with its own section.
void cosmetics_remove_all();

void object_mousedown_dump();
void labelclick_dump(const std::string& text);
void object_move_dump();
void object_move_load(std::int32_t& left, std::int32_t& top);
void object_move_effe(std::int32_t left, std::int32_t top);

} // namespace qv
