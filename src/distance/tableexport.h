// The distance table exports: the pairs of a matrix (".011", ".012" or
// ".013") between the selected origins and destinations, inside the cut-off
// range, as a dBASE table of DISTANCE, ORIGIN and DESTIN
// (`conv_QV2DBF_effe`) or as text lines such as 12.5,"A01","B07"
// (`conv_QV2txt_effe`). Both refuse a table that was not built for the
// project's origin and destination files, and write their output beside
// its name, replacing it only when complete.
#pragma once

#include <string>

namespace qv {

void conv_QV2DBF_effe();
void conv_QV2txt_effe();

// The DISTANCE text of a value: "#######.#######" with "." between 0.0001
// and 1E10 (12.5, "12.", ".25"), else the print form (" 0", "-1").
std::string distance_text(float value);
// The distance of a text line: seven significant digits, "." and no blanks.
std::string distance_line_text(float value);
// Whether a distance passes the cut-offs; the high end compares the two
// values as their seven-digit texts read, so a distance that prints as the
// maximum passes.
bool within_cutoffs(float distance, float cutoff_min, float cutoff_max);

} // namespace qv
