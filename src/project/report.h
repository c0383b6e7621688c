// The batch runner's report: its lines (shown in the report window) and, in
// unattended runs, the report file beside the batch file.
#pragma once

#include <string>
#include <string_view>

namespace qv {

void report_add(std::string_view line);
// Sends each non-empty line of `text` to the report while a batch runs.
void message2report(std::string_view text);

}  // namespace qv
