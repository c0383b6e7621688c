// The one orderly end of the program.
#pragma once

namespace qv {

// Closes all files and ends the program with shell.exit_status.
[[noreturn]] void finale();

}  // namespace qv
