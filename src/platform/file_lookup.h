// File names the program derives (ROADS003.DBF) may stand on disk in any
// letter case; Linux file systems compare case. One helper finds them.
#pragma once

#include <string>

namespace qv {

// The existing path that equals `path` ignoring letter case, component by
// component; `path` itself when it exists as given or nothing matches.
std::string file_lookup_nocase(const std::string& path);

// Accepts "\" as a folder separator in names from older files.
std::string to_native_separators(std::string path);

} // namespace qv
