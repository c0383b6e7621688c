// The BNA cleaning as a conversion row: its executor lives with the BNA
// routines, its options dialog comes before the output file is chosen.
#include "bna/cleanbna.h"
#include "convert/convert.h"

namespace qv {

namespace cleanbna_row_detail {
namespace {
const bool clean_row = connect_conversion("C&lean BNAfile", &cleanbna_effe);
} // namespace
} // namespace cleanbna_row_detail

} // namespace qv
