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

// A start-up step of a subsystem that the shell cannot call by name (the
// row/column work database, the active-file slots, the project defaults);
// steps run in the order registered, after the workspace folder is settled.
using StartupStep = void (*)();
bool register_startup_step(StartupStep step);

// Runs the registered steps in their order.
void startup_steps_run();

} // namespace qv
