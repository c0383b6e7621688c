// The main window and the main loop of an interactive run.
#pragma once

namespace qv {

// Shows the main window (minimised with "/SHELL") and runs the event loop
// until the last window closes; returns the exit status.
int quormain_run();

} // namespace qv
