// The check of the active distance table before a command walks it: the
// table is set, and its matrix member and both sort indexes hold exactly the
// records its own row and column counts demand.
#pragma once

#include <string>

namespace qv {

// On success sets `base` (the path without the file name's extension),
// `description` (" (air-line distances)" or " (network distances)"),
// `extension` (".011" or ".012"), origin_count, destination_count and
// matrix_is_single. Otherwise one message and abort_flag -1; abort_flag is
// left as it was on success.
void testdist(std::string& base, std::string& description, std::string& extension);
// The same, keeping base and extension in disttable_base_path and
// disttable_extension.
void testdist();

} // namespace qv
