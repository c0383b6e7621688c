// The loaders' long-operation display over the shell's services
// (message_init, progress_count, message_remove) and a progress step that
// says whether to stop. A loader calls end() after its guarded body, so that
// on the error way out the error report comes before the display ends.
#pragma once

#include <cstdint>
#include <string>

namespace qv::loader_display {

void begin(const std::string& text);
// Shows i of n; true when abort_flag is set (a cancel request arrives while
// the progress display yields to the window system).
bool progress(std::int32_t i, std::int32_t n);
// Ends the display if one is open.
void end();

} // namespace qv::loader_display
