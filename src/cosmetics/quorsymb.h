// The symbology picker Quorsymb: the 32 classes of one family as samples in
// a grid of 4 columns and 8 rows (classes left to right, then top to
// bottom). With draw_kind 16 to 19 it customises: a click opens the
// cosmetics editor on the class and the picker stays until "Ok". With any
// other draw_kind it chooses: a click sets palette_number and starts the
// drawing, "Cancel" (or the close box) cancels the command. The picker is
// hidden while the editor or the drawing runs, never moved off the screen.
#pragma once

#include "platform/hook.h"
#include "platform/ui_driver.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

// Design sizes of the window's controls, twips.
namespace quorsymb_design {
inline constexpr int symbox_width = 3015, symbox_height = 4575;
inline constexpr int symbpict_width = 480, symbpict_height = 360;
} // namespace quorsymb_design

// One class picture of the grid.
struct SymbolPicture {
    int left = 0, top = 0; // twips, within Symbox
    int tab_index = 0;
    bool visible = false;
    bool enabled = true;
    bool cleared = false; // emptied while the editor has the class
};

class QuorsymbForm final : public ModalForm {
public:
    std::string form_name() const override { return "Quorsymb"; }

    std::string caption;       // "Edit Symbology" or "Choose Symbology"
    std::string Title;         // "Flow Cosmetics" ...
    std::string Done = "Done"; // "Ok" or "Cancel"
    bool done_visible = true;
    bool visible = true;
    int left = 0, top = 0;
    int cell_width = 0, cell_height = 0;
    int margin_x = 0, margin_y = 0;
    std::array<SymbolPicture, 32> symbpict{};

    bool customising() const;
    void symbpict_Click(int index);
    void Done_Click();
    // The close box does what the button says.
    void close_box() override { Done_Click(); }
};

// Prepares the picker for draw_kind and shows it modally; returns when it is
// closed or hidden. Nothing is shown when the legend is full.
void quorsymb_init();
// The picker last shown (its state after quorsymb_init returned).
const QuorsymbForm& quorsymb_last();

// The cosmetics editor on (draw_kind And 3, palette_number), modal; filled
// by quorcosm.cpp with quorcosm_init.
using PickerService = void (*)();
extern constinit Hook<PickerService> quorcosm_init_hook;
// The attribute hull's field dialog and drawing after its class is chosen.
extern constinit Hook<PickerService> attributehull_set_hook;

} // namespace qv
