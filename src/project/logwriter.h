// The command log writer's services that every subsystem calls: reopening
// the log for appending, and writing message texts into it.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// Closes the command log and reopens it for appending under the same number.
void logfile();
// Writes each CR LF separated line of `text` at log_indent + 3 blanks.
void message2log(std::string_view text);
// Writes one line of the log, with `indent` blanks in front.
void log_line(int indent, std::string_view text);

}  // namespace qv
