// The symbology file (".fsf"): the symbology record as one record of 3840
// bytes, field by field, little-endian, without a header. Two older layouts
// are read by their length: 2048 bytes (the first five fields of 32 classes)
// and 512 bytes (the same five fields of 8 classes per family). Format code:
// it knows the record and nothing of the program.
#pragma once

#include "mapview/state.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

inline constexpr std::size_t symbology_file_size = 3840;
inline constexpr std::size_t symbology_file_size_32 = 2048;
inline constexpr std::size_t symbology_file_size_8 = 512;

// The 3840 bytes of the record.
std::string symbology_file_bytes(const symbology_record& record);

// Reads a file's bytes over `record`: a 3840-byte file replaces it whole;
// the older layouts replace their five fields of the classes they hold and
// mark those classes classic wedge, the rest of `record` stays. False, and
// `record` untouched, for any other length.
bool symbology_file_read(std::string_view bytes, symbology_record& record);

} // namespace qv
