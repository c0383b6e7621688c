// The project's active files: the three-character codes of the file kinds
// and closefile_effe, which drops one kind (named by file_kind_code) with the
// files that depend on it. The variables and slots are in mapfiles/state.h.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// FileKindCode values.
namespace file_kind {
inline constexpr const char* workspace = "WRK";
inline constexpr const char* import_file = "BNA";
inline constexpr const char* map_file = "001";
inline constexpr const char* origin_file = "ORG";
inline constexpr const char* destination_file = "DST";
inline constexpr const char* flow_file = "XYZ";
inline constexpr const char* distance_table = "010";
inline constexpr const char* flow_table = "013";
inline constexpr const char* bitmap = "BMP";
inline constexpr const char* symbology = "SYM";
} // namespace file_kind

void closefile_effe();

// Fills a slot's name as the loaders do: blank-padded to 256 characters.
std::string slot_file_name(std::string_view path);

} // namespace qv
