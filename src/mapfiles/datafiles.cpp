// Data-file naming rules.
#include "mapfiles/datafiles.h"

#include "shell/paths.h"
#include "shell/text.h"
#include "tables/state.h"

namespace qv {

// Derives table names and kinds from the path text alone, without looking at the disk; the
// extension comes from the table services at each call, so a change there takes effect at once.
std::string data_file_extension()
{
    return trim_blanks(tables.db_extension);
}

char data_file_kind_of(std::string_view path)
{
    const std::string base = extension_strip(path_filename(path));
    return base.empty() ? '\0' : base.back();
}

std::string attribute_table_name(std::string_view map_path, bool polygon_map)
{
    const std::string folder = path_directory(map_path);
    std::string stem = path_filename(map_path);
    const auto dot = stem.find_last_of('.');
    if (dot != std::string::npos)
        stem.resize(dot);
    // Padding before cutting gives seven characters for any stem: lakeshore.001 as a polygon map
    // becomes LAKESHO1. Only the name is upper-cased, not the folder.
    std::string name = (stem + "0000000").substr(0, 7);
    name += polygon_map ? data_file_kind::location : data_file_kind::line_table;
    return folder + to_upper(name + "." + data_file_extension());
}

std::string data_file_pattern(char kind)
{
    return std::string("???????") + kind + "." + data_file_extension();
}

} // namespace qv
