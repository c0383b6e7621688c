// Whether two names are one file. Names reach the program in any letter
// case, relative or full, through "..", a linked folder or a second hard
// link; every "is this the same file?" of the program asks here, so that no
// spelling of a name gives another answer than the name on disk.
#pragma once

#include <string>
#include <sys/types.h>

namespace qv {

// A file's identity: its device and inode where the case-blind look-up
// finds a file (links followed), else its folder as it stands (found in any
// case, made absolute, its links resolved) and its last part in capitals
// (the file it would be once made). Asking reads and changes nothing: no
// journal is finished for the question (the readers finish them).
struct FileKey {
    bool stands = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string path; // where the name does not stand

    bool operator==(const FileKey& other) const
    {
        return stands == other.stands && (stands ? dev == other.dev && ino == other.ino : path == other.path);
    }
};

FileKey file_key(const std::string& path);
// The key of a name that the case-blind look-up found (`found`) and that
// leads to no file: its path as file_key makes it. For a caller that looked
// at the name itself already.
FileKey absent_file_key(const std::string& found);

// Whether two names that lead to no file may yet be one: only where their
// last parts are alike in any letter case ("." and ".." aside). Spares
// working out their paths at each write.
bool may_be_one_absent(const std::string& a, const std::string& b);

// Whether `a` and `b` name one file. An empty name is no file. Never an
// error: a name whose look-up fails is taken as given.
bool same_file(const std::string& a, const std::string& b);

// A key of the file for ordered and hashed containers.
std::string file_key_text(const FileKey& key);

} // namespace qv
