// One answer to "is this the same file?".
#include "platform/filekey.h"

#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/run_error.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace qv {

FileKey file_key(const std::string& path)
{
    FileKey key;
    if (path.empty())
        return key;
    const std::string found = file_lookup_nocase(path);
    struct stat info {};
    if (::stat(found.c_str(), &info) == 0) {
        key.stands = true;
        key.dev = info.st_dev;
        key.ino = info.st_ino;
        return key;
    }
    // Its folder as the look-up finds it, in any letter case: a name given
    // through a linked folder in another case is then resolved as well.
    std::string where = found;
    if (const std::size_t cut = found.rfind('/'); cut != std::string::npos && cut > 0 && cut + 1 < found.size())
        where = file_lookup_nocase(found.substr(0, cut)) + found.substr(cut);
    std::error_code ec;
    fs::path absolute = fs::absolute(where, ec);
    if (ec)
        absolute = fs::path(where);
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    key.path = ec ? absolute.lexically_normal().string() : canonical.string();
    // Names that are not there are compared as the look-up will find them
    // once one is made: in any letter case.
    for (char& c : key.path)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

bool same_file(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    if (a == b)
        return true;
    return file_key(a) == file_key(b);
}

std::string file_key_text(const FileKey& key)
{
    if (key.stands)
        return "@" + std::to_string(key.dev) + ":" + std::to_string(key.ino);
    return key.path;
}

void refuse_other_names(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink < 2)
        return;
    // The second names a commit gives the files it replaces, work files
    // beside them until the set is whole (or a journal that a killed run
    // left is settled), are the program's own: they are no user's names.
    auto others = static_cast<long long>(info.st_nlink) - 1;
    std::error_code ec;
    const fs::path folder = fs::path(path).parent_path();
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        struct stat work {};
        if (work_file_process(it->path().filename().string()) != 0 && ::lstat(it->path().c_str(), &work) == 0 &&
            work.st_dev == info.st_dev && work.st_ino == info.st_ino)
            --others;
    }
    if (others <= 0)
        return;
    const std::string names = others == 1 ? std::string("another name (a hard link)")
                                          : std::to_string(others) + " other names (hard links)";
    raise_error(err::permission_denied, error_description(err::permission_denied) + ": " + path +
                                            " cannot be replaced: the file has " + names +
                                            ", which a new file put in its place would leave on its old bytes. "
                                            "Nothing was changed. Work on a copy of the file, or remove its other "
                                            "names.");
}

} // namespace qv
