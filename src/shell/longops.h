// Long operations: the menus are locked while a command works and unlocked
// when the program returns to the user.
#pragma once

namespace qv {

// Unlocks the menus and clears the error context and detail of the last
// command (not in window-less runs and menu batches, where the batch halt
// message still reads them).
void main_reactivate();

}  // namespace qv
