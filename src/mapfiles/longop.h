// The long-operation display of the loaders: start text, progress with a
// chance for the user to cancel, end. A private stand-in until the shell
// offers message_init, progress_count and message_remove.
#pragma once

#include <cstdint>
#include <string>

namespace qv::loader_display {

void begin(const std::string& text);
// Shows i of n and lets the window system work once per 5-percent step, so
// that a cancel request reaches abort_flag. True when the command is to stop.
bool progress(std::int64_t i, std::int64_t n);
void end();

// Ends the display on every way out of a loader.
class Scope {
public:
    Scope() = default;
    ~Scope() { end(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

}  // namespace qv::loader_display
