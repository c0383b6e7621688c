// The scalebar figure: five segments of screen_unit pixels centred in the
// scalebar picture, and the length and unit of its text.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>

namespace qv {

// Clears `picture` to white and draws the bar in black with `s` pixels a
// segment; returns the bar's left edge in `left` and the vertical unit
// (a thirtieth of the height) in `unit`.
void scalebar_draw(QImage& picture, int s, std::int32_t& left, float& unit);

// One step to a larger metric unit when the length is long enough ("2500"
// "m" gives 2 "km"); the text "<length> <unit>".
std::string scalebar_unit_normalise(std::int32_t& length, std::string& unit);

} // namespace qv
