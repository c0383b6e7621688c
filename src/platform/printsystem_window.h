// The print system on Qt's print support, given to platform/printer.h.
#pragma once

namespace qv {

// Fills the print system (platform/printer.h); the program's start and the
// tests' support call it.
void print_system_connect();

} // namespace qv
