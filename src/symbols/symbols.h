// Proportional symbols at origins, destinations and intrazonal flows: the
// command set-up with its dialog, the executor that draws one layer with its
// legend entry, and the DISPLAY SYMBOLOGY SECTION (older logs: DISPLAY BARS).
#pragma once

#include <string>

namespace qv {

// Set-up of the three commands after their file check: fills and shows
// QuorBars, then draws unless it was cancelled.
void display_symbology_init();
// Draws the symbols of current_command's kind with mapview.symbol_display.
void Display_symbology_effe();
// Key lines of the section; the executor's LogSection opens and closes it.
void Display_symbology_Dump();
// Reads a section, rescales the offsets to the current view and loads the
// value list of origins or destinations.
void display_symbology_load();

// The refusal of a scale value or largest size of 0, in the words of the symbol type.
std::string symbol_zero_message(int type);

} // namespace qv
