// Naming of the dBASE tables beside the map file set: the last character of
// the eight-character base name tells the kind, and a map's attribute table
// is named from the set's stem.
#pragma once

#include <string>
#include <string_view>

namespace qv {

namespace data_file_kind {
inline constexpr char location = '1'; // origins, destinations, polygon attributes
inline constexpr char flow = '2';
inline constexpr char line_table = '3';
} // namespace data_file_kind

// The dBASE table extension of the table services (db_extension).
std::string data_file_extension();

// The kind digit of a data file: the last character of its base name (file
// name without folder and extension); 0 when the name has none.
char data_file_kind_of(std::string_view path);

// The attribute table of a map file set: the stem (file name without folder,
// up to its last ".") followed by "0000000", cut to seven characters, then
// "1" for a polygon map or "3" for a line map, and the extension; upper case,
// in the set's folder. riv.006 as a line map: <folder>/RIV00003.DBF.
std::string attribute_table_name(std::string_view map_path, bool polygon_map);

// The file dialogs' patterns: "???????1." or "???????2." plus the extension.
std::string data_file_pattern(char kind);

} // namespace qv
