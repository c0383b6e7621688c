// Writing BNA coordinate lines to an open text file of the program.
#include "bna/bnafile.h"

#include "bna/bna_format.h"
#include "platform/files.h"

namespace qv {

void bnafile_printxy(float& x, float& y, int file_number)
{
    file_print_line(file_number, bnaio::xy_fixed_text(x, y));
}

} // namespace qv
