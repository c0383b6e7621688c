// Finding a named file. Names come from logs, projects, dialogs and the
// program's own derivations (ROADS003.DBF) and may stand on disk in any
// letter case; Linux file systems compare case. Every look-up of a name goes
// through here, so that a reference check, a file dialog and a replay find
// the same file.
#pragma once

#include "platform/namefind.h"

#include <string>

namespace qv {

// The name as file_find_nocase finds it (namefind.h), links followed or
// kept as `links` says. A commit that a
// killed run left on the file (journal_settle) is finished first, so every
// reader that finds its file here reads one whole result.
std::string file_lookup_nocase(const std::string& path, Links links = Links::followed);

// Whether a file or folder of that name exists in any letter case.
bool file_found_nocase(const std::string& path);

// Accepts "\" as a folder separator in names from older files.
std::string to_native_separators(std::string path);

} // namespace qv
