// Status-bar prompts: the first panel of the main window tells the user
// what to do next; every subsystem sets it by number.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

namespace prompt {
inline constexpr int idle = 1;
inline constexpr int ok_when_done = 2;
inline constexpr int yes_or_no = 3;
inline constexpr int wait = 4;
inline constexpr int ok_to_continue = 5;
// The symbology picker: choosing a class, or customising the classes.
inline constexpr int symbols_cancel = 15;
inline constexpr int symbols_ok = 16;
inline constexpr int ok_to_end = 28;
inline constexpr int done_to_continue = 30;
inline constexpr int resume = 38;
// The range dialog, whose buttons are Ok and Back.
inline constexpr int range_ok_or_back = 43;
} // namespace prompt

// The prompt text of a code; "" for codes the table does not hold.
std::string status_prompt_text(int code);
// Shows the prompt of `code` and yields, unless told not to: a prompt set
// just before a question needs no yield, and a yield there would let a
// stop in that no command can honour any more.
void statusbar_change(std::int32_t code, bool yield = true);
// The prompt of a window that waits for the person: shown also through the
// wait prompt of a run in the report window, which the next plain prompt restores.
void statusbar_window_prompt(std::int32_t code);

} // namespace qv
