// One answer to "is this the same file?".
#include "platform/filekey.h"

#include "platform/file_lookup.h"
#include "platform/run_error.h"

#include <filesystem>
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

} // namespace

FileKey file_key(const std::string& path)
{
    if (path.empty())
        return {};
    const Looked looked = look(path);
    if (!looked.stands)
        return absent_file_key(looked.found);
    FileKey key;
    key.stands = true;
    key.dev = looked.dev;
    key.ino = looked.ino;
    return key;
}

FileKey absent_file_key(const std::string& found)
{
    FileKey key;
    std::error_code ec;
    fs::path absolute = fs::absolute(found, ec);
    if (ec)
        absolute = fs::path(found);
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
    const Looked looked_a = look(a);
    const Looked looked_b = look(b);
    if (looked_a.stands != looked_b.stands)
        return false;
    if (looked_a.stands)
        return looked_a.dev == looked_b.dev && looked_a.ino == looked_b.ino;
    return absent_file_key(looked_a.found) == absent_file_key(looked_b.found);
}

std::string file_key_text(const FileKey& key)
{
    if (key.stands)
        return "@" + std::to_string(key.dev) + ":" + std::to_string(key.ino);
    return key.path;
}

} // namespace qv
