// What each kind of file is made of: the one table of the files that are
// read, written and replaced together under one name (a map file set with
// its attribute or location table, a distance table's members, a shapefile,
// a MIF, a table with its .BAK, a conversion's error pair). The output rule,
// the save dialogs and the readers take a file's members from here.
#pragma once

#include <string>
#include <vector>

namespace qv {

// One kind of file: what it is, and the member names of a file `path` of
// that kind (absolute or relative as `path` is, in the letter case the
// table gives them; the caller looks each up ignoring case).
struct FileKind {
    const char* name;
    std::vector<std::string> (*members)(const std::string& path);
};

// Every kind the program reads or writes as more than one file.
const std::vector<FileKind>& file_kinds();
// The kind of `path` by its name, or nullptr when it stands alone.
const FileKind* file_kind_of(const std::string& path);

// `path` and those of its members that stand, each as it stands in any
// letter case: the files read or replaced together under its name.
std::vector<std::string> file_family(const std::string& path);

} // namespace qv
