// One answer to "is this the same file?".
#include "platform/filekey.h"

#include "platform/namefind.h"

#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace qv {

namespace {

// A name as every reader finds it, and whether it leads to a file. The
// question finishes no journal: the readers do, before they read.
struct Looked {
    std::string found;
    bool stands = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

Looked look(const std::string& path)
{
    Looked looked{file_find_nocase(path)};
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
    // Its folder as it stands, found in any letter case and with its links
    // resolved, and its last part in capitals: the look-up will find the file
    // made under any case of that part there, but two folders whose names
    // differ only in case are two folders.
    std::string folder = ".", last = found;
    if (const std::size_t cut = found.rfind('/'); cut != std::string::npos) {
        folder = cut == 0 ? "/" : found.substr(0, cut);
        last = found.substr(cut + 1);
    }
    if (last.empty() || last == "." || last == "..") {
        folder = found;
        last.clear();
    }
    std::error_code ec;
    const fs::path where = file_find_nocase(folder);
    fs::path absolute = fs::absolute(where, ec);
    if (ec)
        absolute = where;
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    FileKey key;
    key.path = ec ? absolute.lexically_normal().string() : canonical.string();
    for (char& c : last)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (!last.empty())
        key.path += (key.path.ends_with('/') ? "" : "/") + last;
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

} // namespace qv
