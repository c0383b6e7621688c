// Modes of operation: IOmode_effe applies shell.io_mode to the main window
// (check marks of the mode menu, caption suffix) and opens or closes the log
// and batch files that go with the mode. The mode menu's handler sets the
// mode and calls it. Which procedure moves io_mode where: shell/state.h.
#pragma once

#include "platform/hook.h"

#include <string>

namespace qv {

inline constexpr int mode_menu_items = 9;
// Captions of Options > Mode of Operation, by index (4 and 6 are separators).
extern const char* const mode_menu_captions[mode_menu_items];

void IOmode_effe();
// The handler of the mode menu item `index`.
void MainOptiIOmode_Click(int index);

// The caption without its mode suffix: up to its first "(", right-trimmed.
std::string caption_base(const std::string& caption);

// "&Update Log(s)" opens the log-file updater, which the workspace library
// registers.
using LogUpdater = void (*)();
extern constinit Hook<LogUpdater> log_updater_hook;
bool register_log_updater(LogUpdater updater);

// Mode 4 hands over to the open-file front end, which asks for the batch file
// and replays it; the batch runner registers it.
using BatchFrontEnd = void (*)();
extern constinit Hook<BatchFrontEnd> batch_front_end_hook;
bool register_batch_front_end(BatchFrontEnd front_end);

} // namespace qv
