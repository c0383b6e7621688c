// One answer to "is this the same file?".
#include "platform/filekey.h"

#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/run_error.h"

#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace qv {

namespace {

// A name as every reader finds it, and whether it leads to a file. A journal
// on it that cannot be finished now is the open's to report, not a reason for
// the question to fail: the name is then taken as given.
struct Looked {
    std::string found;
    bool stands = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

Looked look(const std::string& path)
{
    Looked looked{path};
    try {
        looked.found = file_lookup_nocase(path);
    } catch (const RunError&) {
    }
    struct stat info {};
    if (::stat(looked.found.c_str(), &info) == 0) {
        looked.stands = true;
        looked.dev = info.st_dev;
        looked.ino = info.st_ino;
    }
    return looked;
}

FileKey key_of(const Looked& looked)
{
    return looked.stands ? FileKey{true, looked.dev, looked.ino, {}} : absent_file_key(looked.found);
}

} // namespace

FileKey file_key(const std::string& path)
{
    if (path.empty())
        return {};
    return key_of(look(path));
}

FileKey absent_file_key(const std::string& found)
{
    FileKey key;
    // Its folder as the look-up finds it, in any letter case: a name given
    // through a linked folder in another case is then resolved as well.
    std::string where = found;
    if (const std::size_t cut = found.rfind('/'); cut != std::string::npos && cut > 0 && cut + 1 < found.size()) {
        try {
            where = file_lookup_nocase(found.substr(0, cut)) + found.substr(cut);
        } catch (const RunError&) {
        }
    }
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

bool may_be_one_absent(const std::string& a, const std::string& b)
{
    const auto last = [](const std::string& path) {
        const std::size_t cut = path.rfind('/');
        return cut == std::string::npos ? std::string_view(path) : std::string_view(path).substr(cut + 1);
    };
    const std::string_view name_a = last(a), name_b = last(b);
    const auto dots = [](std::string_view name) { return name.empty() || name == "." || name == ".."; };
    if (dots(name_a) || dots(name_b))
        return true;
    if (name_a.size() != name_b.size())
        return false;
    for (std::size_t k = 0; k < name_a.size(); ++k) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (upper(name_a[k]) != upper(name_b[k]))
            return false;
    }
    return true;
}

bool same_file(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    if (a == b)
        return true;
    const Looked looked_a = look(a);
    const Looked looked_b = look(b);
    // A file is never a name that leads to none: no path to work out.
    if (looked_a.stands != looked_b.stands)
        return false;
    if (!looked_a.stands && !may_be_one_absent(looked_a.found, looked_b.found))
        return false;
    return key_of(looked_a) == key_of(looked_b);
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
    const std::string names =
        others == 1 ? std::string("another name (a hard link)") : std::to_string(others) + " other names (hard links)";
    raise_error(err::permission_denied, error_description(err::permission_denied) + ": " + path +
                                            " cannot be replaced: the file has " + names +
                                            ", which a new file put in its place would leave on its old bytes. "
                                            "Nothing was changed. Work on a copy of the file, or remove its other "
                                            "names.");
}

} // namespace qv
