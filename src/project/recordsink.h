// The command log, the batch runner and the report as the shell's record
// sink (shell/recordsink.h).
#pragma once

#include <string>

namespace qv {

// Fills the shell's record sink; the program's start calls it first, and
// later calls change nothing.
void record_sink_connect();

// A message as the log or the batch's report keeps it: between BEGIN and END
// MESSAGE lines in a log, as report lines while a batch runs.
void log_or_report(const std::string& text);

} // namespace qv
