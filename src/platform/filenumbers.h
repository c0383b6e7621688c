// File numbers a subsystem opens by a fixed number (the map file set's
// members). They are reserved, so that file_free never hands one out to a
// file that the subsystem would then close and reuse under its writer.
#pragma once

namespace qv {

// Called once per number at static initialisation.
bool file_number_reserve(int number);

} // namespace qv
