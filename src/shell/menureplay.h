// Whether a log replayed from the menu is running. Its model sections put
// their own run mode into io_mode for a while (the menu's mode kept in
// io_mode_saved); the replay is still running then, and its menus stay off.
#pragma once

namespace qv {

bool menu_replay_running();
// A replay from the menu, or a service-location model run that the report
// window shows: while it runs the menus stay off and the wait prompt stands,
// whatever its inner steps say when they end.
bool report_run_running();

} // namespace qv
