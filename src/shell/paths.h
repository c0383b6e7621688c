// Path and file-name routines: full paths of names relative to the
// workspace, folder and name parts, extensions, sizes, free numbered names.
// Paths are POSIX paths; "\" in names from older files reads as "/". A name
// with a drive letter ("C:...") is kept as it stands: on this system it names
// nothing, and the reference repair deals with it.
#pragma once

#include <string>
#include <string_view>

namespace qv {

std::string path_expand(std::string_view name);
std::string path_filename(std::string_view path);
std::string path_directory(std::string_view path);
std::string path_parent(std::string_view path);
void splitname(std::string_view path, std::string& folder, std::string& name);
std::string extension_strip(std::string_view name);
std::string extension_change(std::string_view name, std::string_view extension);
// Size in bytes; 0 for a missing file, -1 when the name cannot be looked at
// (no such folder, no access). Creates and deletes nothing.
void filename_check(std::string_view name, float& size);
std::string numbered_filename_next(std::string_view prefix, std::string_view pattern_extension,
                                   std::string_view result_suffix);
std::string name_shorten8(std::string& name);
std::string blanks2underscore(std::string_view text);
// One trailing separator removed.
std::string path_strip_backslash(std::string_view path);

} // namespace qv
