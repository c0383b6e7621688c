// Palette entries in the command log: the keyword tables that turn the codes
// of the symbology record into the words of the log and back, the PALETTE
// ENTRY section's writer and reader, and the cosmetics a new Full log
// records after its PROJECT section (the entries that differ from the
// reference copy, then the map cosmetics through map_cosmetics_dump_hook).
// The family is always draw_kind And 3.
#pragma once

#include "mapview/state.h"
#include "platform/hook.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

inline constexpr const char* palette_entry_section = "PALETTE ENTRY";

// The word of the family of draw_kind: "Point", "Outline", "Flow", "Polygon".
std::string palette_type_text();
// The family of a word (trimmed, exact); any other text is 0.
std::int16_t palette_type_code(std::string_view text);
// Style and shape words of entry (family, index) of the working record; ""
// for a code outside the family's table (and the shape of Line and Area).
std::string symbol_style_text(std::int16_t& index);
std::int16_t symbol_style_code(std::string_view text);
std::string symbol_shape_text(std::int16_t& index);
std::int16_t symbol_shape_code(std::string_view text);

// The intensity 0..255 of the component "R", "G" or "B" of a colour.
int color_intensity(std::int32_t color, std::string_view component);

// Writes the PALETTE ENTRY section of (family of draw_kind, index).
void symbology_dump(std::int16_t& index);
// Reads one PALETTE ENTRY section from the running batch into the working
// record. Nothing is redrawn.
void symbology_load();

// Whether entry e of the working record differs from the reference copy in
// any of its eleven fields.
bool palette_entry_differs(std::size_t e);
// Copies the eleven fields of entry e.
void palette_entry_copy(const symbology_record& from, symbology_record& to, std::size_t e);

// The map cosmetics' own sections (scalebar, north arrow, map title) after
// the palette entries of a Full log's PROJECT section; filled by the
// subsystem that draws them.
using MapCosmeticsDump = void (*)();
extern constinit Hook<MapCosmeticsDump> map_cosmetics_dump_hook;

// The caption of the customise item of a family ("&Customize Point
// Symbology" ...), the reset item of a family, and the two whole-symbology
// items.
const char* customize_caption(int family);
const char* reset_caption(int family);
inline constexpr const char* save_symbology_caption = "&Save All Symbology Settings to File";
inline constexpr const char* default_symbology_caption = "&Reset All Symbology Settings to Default";

} // namespace qv
