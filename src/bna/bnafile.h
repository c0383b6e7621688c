// Writing BNA coordinate lines to an open text file of the program.
#pragma once

namespace qv {

// Appends one coordinate line in the fixed-width form (12.50000,-3.000000).
void bnafile_printxy(float& x, float& y, int file_number);

} // namespace qv
