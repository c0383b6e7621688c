// The project services that the File Open command reaches through
// OpenFileServices: the project file's write-back, the opening of a project
// and the clearing of the project.
#pragma once

namespace qv {

// Fills the entries once, at static initialisation (workspace/state.cpp).
void open_file_services_fill();

} // namespace qv
