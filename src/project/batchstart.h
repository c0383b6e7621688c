// The start of a run, above the shell and the command log: the start-up
// procedure `main`, which brings the state up and then replays the batch of
// "/RUN" or "/SHELL" or hands over to the main window, and the unattended
// replay with its result file and its one closing line.
#pragma once

#include <string>

namespace qv {

// The start-up procedure `main`: brings the state up, then replays the batch
// of "/RUN" or "/SHELL", or hands over to `interactive` (the main window and
// its loop) and, when that returns, ends through finale. Returns the
// program's exit status.
// `splash` shows the splash window's progress (a negative value closes it);
// without one, start-up shows no splash and does not wait for it.
// `watched`, when given, shows the main window before a "/RUN" replay, so
// that a person sees each layer drawn and the closing message over the map.
int program_main(int (*interactive)(), void (*splash)(int) = nullptr, void (*watched)() = nullptr);

// Replays a batch file without a window, reports how it went and ends the
// program: exit status 0 only when the batch succeeded.
[[noreturn]] void unattended_run(const std::string& batch_path);

// Writes the result file of a "/SHELL" run: done or failed, and where the
// report is. A result file that cannot be written is told outside any log
// (standard error without a window) and the answer is false.
bool shell_result_write(const std::string& batch_path, bool succeeded);
// Deletes the result file of an earlier run; one that stays is told.
void shell_result_remove();
std::string shell_result_path();

} // namespace qv
