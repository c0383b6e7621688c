// The message service: every message to the user goes through message_wait
// with a kind, which decides icon, title and prompt of the box and whether the
// box shows in the current mode. The text always reaches the open log or,
// in a batch, the report, before any box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class RunError;

// Message kinds, compared exactly.
namespace kind {
inline constexpr const char* end = "End"; // fatal: the program ends after it
inline constexpr const char* retry = "Retry";
inline constexpr const char* regret = "Regret";
inline constexpr const char* done = "Done";
inline constexpr const char* at = "At"; // at your convenience
inline constexpr const char* ok = "Ok"; // report
} // namespace kind

void message_wait(const std::string& text, const std::string& kind);
// A command's refusal: the message, and the command counts as not run, so
// that its section, written so far, never reaches the log, whatever
// abort_flag says. A recorded log then holds only what a replay can do
// again.
void message_refusal(const std::string& text, const std::string& kind);
// The run-time error as one line of a message: "Zorvel error: 61 - Disk full: <path>".
std::string error_line(const RunError& error);
// A message that must reach the person, or standard error in a run without
// a window, even where the log or the report is what failed: it is never
// logged or reported, and no mode of operation hides it.
void message_unlogged(const std::string& text);
std::string message_layout(const std::string& text);
void split_text(std::int16_t n, std::string& out, std::string& line);

} // namespace qv
