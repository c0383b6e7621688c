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
// Whether two names as a project, a log, a header or a dialog give them
// (blanks around them, relative to the workspace) name one file: same_file of
// their full paths. Two names alike are one, two blank ones too.
bool names_one_file(std::string_view a, std::string_view b);
// Whether the file name a header or report records (`name`, its folder
// aside) names, in the folder of the file `path`, that file: a table moved
// with its files still matches them, in any letter case or by a hard link.
bool name_beside_is(std::string_view name, std::string_view path);
std::string path_filename(std::string_view path);
std::string path_directory(std::string_view path);
std::string path_parent(std::string_view path);
void splitname(std::string_view path, std::string& folder, std::string& name);
std::string extension_strip(std::string_view name);
std::string extension_change(std::string_view name, std::string_view extension);
// Size in bytes; 0 for a missing file, -1 when the name cannot be looked at
// (no such folder, no access). Creates and deletes nothing.
void filename_check(std::string_view name, float& size);
// The same for a path found already (file_lookup_nocase): no look-up again.
float found_file_size(const std::string& path);
std::string numbered_filename_next(std::string_view prefix, std::string_view pattern_extension,
                                   std::string_view result_suffix);
std::string name_shorten8(std::string& name);
std::string blanks2underscore(std::string_view text);
// One trailing separator removed.
std::string path_strip_backslash(std::string_view path);
// The folder with one trailing separator, as a project file holds it.
std::string path_add_separator(std::string_view folder);

// Why `name` names no file an output can be written to, or "" when it does:
// an output is a file, so a name that is empty, "." or "..", or ends in a
// separator is refused. A name may carry a folder where the output's folder
// is the user's to choose (`folder_allowed`); an output placed beside
// another file takes a bare name.
std::string output_name_refusal(std::string_view name, bool folder_allowed);
// The file `name` in `folder` (the workspace when empty), as a log's folder
// and name keys give it: a name that starts at the root stands as it is, any
// other is read in the folder, so "../OUT.010" is in the folder's parent.
std::string name_in_folder(std::string_view folder, std::string_view name);

// A project file holds each folder and file it names in a field of this many
// characters; a longer path, cut to fit, would name another folder or file.
inline constexpr std::size_t project_path_width = 256;
// Why a project file cannot hold `path`: the path, then its length against
// the field's, on a line of their own; empty when it fits.
std::string path_too_long(std::string_view path);
// The message that refuses a folder chosen as the workspace when a project
// file cannot hold it; empty when it fits.
std::string workspace_too_long(std::string_view folder);

} // namespace qv
