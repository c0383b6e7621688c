// The main window's frame as the shell keeps it (shell.quormain): every
// service that changes the caption, the menu lock, the status or progress
// display or the pointer changes the picture and hands it to the ui driver.
#pragma once

namespace qv {

void frame_refresh();
void pointer_busy(bool busy);

class ModalForm;
// Shows a command's dialog and brings the frame up to date. False after a
// Cancel, which ends the command quietly: abort_flag cleared and the idle
// prompt shown.
bool command_form_shown(ModalForm& form);

// Shows the map window's page on the screen at once, as it stands now: the
// refresh points of a drawing and the progress of a long command, which
// would otherwise leave the map area as it was when the command began.
// Nothing happens without a main window; the main window fills the slot.
void map_area_refresh();
bool register_map_area_refresh(void (*refresh)());

// The main window's preparation at start-up: the program-wide defaults, the
// caption, the menu items that start-up shows and hides, and the first pass
// of the menu availability. Needs no window.
void quormain_init();

} // namespace qv
