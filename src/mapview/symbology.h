// The symbology record's built-in palettes and the reading of one palette
// entry into the current entry (the cur_ values the drawers read). The
// record and its reference copy are mapview.symbology and
// mapview.symbology_reference.
#pragma once

#include "mapview/state.h"

#include <cstdint>

namespace qv {

// A colour value: red + 256 x green + 65536 x blue.
constexpr std::int32_t rgb(int red, int green, int blue)
{
    return red + 256 * green + 65536 * blue;
}

// Writes the built-in palette of the family draw_kind And 3 into `record`;
// whatever the family, Flow classes 16 to 19 get the background (159, 159, 159).
void symbology_default(symbology_record& record);
// The built-in palettes of all four families into the working record, and
// the reference copy made equal to it.
void symbology_builtin_load();
// Copies entry family x 32 + index of the working record into
// mapview.current_entry. A class below 0 is class 0; 32 or more is error 9.
// The family is taken modulo 4.
void symb2arrprop(std::int16_t& index, std::int16_t& family);

} // namespace qv
