// One answer to "is this the same file?".
#include "platform/filekey.h"

#include "platform/file_lookup.h"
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
    // The file as every reader finds it; a journal on it that cannot be
    // finished now is the open's to report, not a reason for the question to
    // fail: the name is then taken as given.
    std::string found = path;
    try {
        found = file_lookup_nocase(path);
    } catch (const RunError&) {
    }
    struct stat info {};
    if (::stat(found.c_str(), &info) == 0) {
        key.stands = true;
        key.dev = info.st_dev;
        key.ino = info.st_ino;
        return key;
    }
    return absent_file_key(found);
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
    return file_key(a) == file_key(b);
}

std::string file_key_text(const FileKey& key)
{
    if (key.stands)
        return "@" + std::to_string(key.dev) + ":" + std::to_string(key.ino);
    return key.path;
}

} // namespace qv
