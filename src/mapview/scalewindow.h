// Options > "Scale Windows to 800x600 Proportions": switches the main window
// between its own layout and the 800 by 600 one, the item's check mark being
// the state, with the SCALE WINDOW section that replays it. The menu front
// end records the command before the section, so its own log replays.
#pragma once

namespace qv {

void MainOptiWind_Go();
void scalewindow_effe();
void scalewindow_load();

} // namespace qv
