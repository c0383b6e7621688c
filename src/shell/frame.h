// The main window's frame as the shell keeps it (shell.quormain): every
// service that changes the caption, the menu lock, the status or progress
// display or the pointer changes the picture and hands it to the ui driver.
#pragma once

namespace qv {

void frame_refresh();
void pointer_busy(bool busy);

// The main window's preparation at start-up: the program-wide defaults, the
// caption, the menu items that start-up shows and hides, and the first pass
// of the menu availability. Needs no window.
void quormain_init();

} // namespace qv
