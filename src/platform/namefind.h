// Finding a name in any letter case, and nothing more: the look-up that
// every open makes (file_lookup.h, which first finishes a journal on the
// file), and that a question about a name (is it that file?) makes alone, so
// that asking reads and changes nothing.
#pragma once

#include <string>

namespace qv {

// The existing path that equals `path` ignoring letter case, component by
// component; `path` itself when it exists as given or nothing matches. An
// exact match wins; among names that differ only in case the first in byte
// order is taken, so that every look-up picks the same one. A symbolic link
// to a plain file (through a chain of links) is found as the file it leads
// to, unless `links` keeps it: the run's report, made anew at its own name,
// replaces a link there rather than what it leads to.
enum class Links { followed, kept };
std::string file_find_nocase(const std::string& path, Links links = Links::followed);

// The absolute path of `path` with its folder's symbolic links resolved and
// its own name kept, as a rename at that name acts: one spelling for every
// way of naming the folder.
std::string folder_resolved(const std::string& path);

} // namespace qv
