// Start-up of the program: the steps that bring the program-wide state up in
// a fixed order before the main window or an unattended run takes over.
#pragma once

#include <string>

namespace qv {

// Sets version_text ("7.4", or the value of "/VERSION") and the support file.
void start_up();
// Sets decimal_separator. Numbers are read and written independently of the
// locale, so the program's own separator is ".".
void locale_check();
// The workspace folder: "/DIR" or the program's folder, with the write test.
// Returns false when the program cannot go on (the message has been given).
bool workspace_choose();
// The dialogue that follows an unwritable application folder: the user picks
// a writable folder other than it, or declines (false).
bool folder_access_dialogue();
// Writes the result file of a "/SHELL" run: done or failed, and where the
// report is. A result file that cannot be written is told outside any log
// (standard error without a window) and the answer is false.
bool shell_result_write(const std::string& batch_path, bool succeeded);
// Deletes the result file of an earlier run; one that stays is told.
void shell_result_remove();
std::string shell_result_path();

// Finds the installed fonts that program_font_name and courier_font_name
// name ("MS Sans Serif", "Courier": the first family that begins with the
// name). Where there is none, the nearest sans-serif and monospace families
// take their place and start-up goes on.
void fonts_check();
// The two names, found on first use: looking through the installed fonts
// costs a start-up that never draws a text more than all else it does.
const std::string& program_font();
const std::string& courier_font();
// The screen must be at least 9600 by 7200 twips in landscape; a smaller one
// ends the program, a portrait or square one is only told. Returns false
// when the splash window is to go (after a message).
bool screen_check();

} // namespace qv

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

// A start-up step of a subsystem that the shell cannot call by name (the
// row/column work database, the active-file slots, the project defaults);
// steps run in the order registered, after the workspace folder is settled.
using StartupStep = void (*)();
bool register_startup_step(StartupStep step);

// Replays a batch file without a window, reports how it went and ends the
// program: exit status 0 only when the batch succeeded.
[[noreturn]] void unattended_run(const std::string& batch_path);

} // namespace qv
