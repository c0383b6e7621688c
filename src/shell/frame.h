// The main window's frame as the shell keeps it (shell.quormain): every
// service that changes the caption, the menu lock, the status or progress
// display or the pointer changes the picture and hands it to the ui driver.
#pragma once

namespace qv {

void frame_refresh();
void pointer_busy(bool busy);

} // namespace qv
