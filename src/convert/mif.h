// The MapInfo interchange pair (a MIF file of header and geometry, a MID
// file of one attribute row per object): the item readers, and the writer
// and reader of this program's conversions, on texts held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The next line of `text` from `at` on, without its line end (CR LF, a lone
// LF or a lone CR); false at the end of the text. `at` moves past the line
// end.
bool asciitext_read(std::string_view text, std::size_t& at, std::string& line);
// Field n (from 1) of a MID row as a BNA label in double quotes: fields are
// split at commas outside double quotes; a row with fewer fields gives its
// last field; a field already in quotes is returned as it stands.
std::string midfile_getlabel(std::string_view row, std::int32_t n);
// Why a MID row cannot be a whole row of `columns` values (a row cut short
// would label its object with part of a value), empty when it can.
std::string midfile_row_fault(std::string_view row, std::size_t columns);
// The numbers after the first word of a MIF object line into a, b, c, d
// (those the line does not fill keep their values); the text comes back
// shortened, or as "MULTIPLE" after a "Pline Multiple k" line.
void mif_getxy(std::string& text, float& a, float& b, float& c, float& d);

// The coordinate-system clause of a MIF header when none was given: the
// unit of the project by its map unit code (2 earth coordinates).
std::string mif_unit_name(std::int16_t map_unit_code);

} // namespace qv
