// Case-insensitive file lookup.
#include "platform/file_lookup.h"

#include "platform/folderlist.h"
#include "platform/journal.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace qv {

namespace file_lookup_detail {
namespace {
std::string lookup(const std::string& path)
{
    // Most names stand as given: one stat, no parsing of the path.
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) == 0)
        return path;
    std::error_code ec;

    fs::path given(path);
    fs::path found = given.has_root_path() ? given.root_path() : fs::path();
    for (const fs::path& part : given.relative_path()) {
        fs::path exact = found / part;
        if (fs::exists(exact, ec)) {
            found = exact;
            continue;
        }
        // Its folder's kept listing, read again whenever the folder changed:
        // the first in byte order of the names that still stand.
        const fs::path folder = found.empty() ? fs::path(".") : found;
        std::string match;
        for (const std::string& name :
             folder_names_nocase(folder.string(), part.string()).value_or(std::vector<std::string>{})) {
            if (::lstat((folder / name).c_str(), &info) == 0) {
                match = name;
                break;
            }
        }
        if (match.empty())
            return path;
        found /= match;
    }
    return found.string();
}
} // namespace
} // namespace file_lookup_detail

std::string to_native_separators(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string file_lookup_nocase(const std::string& path)
{
    // Whoever finds a file is about to read or replace it: a commit that a
    // killed run left on it is finished first, so that what is found is one
    // whole result, however the caller then opens it. The folder is found
    // first, as the journal's marker lies beside the file.
    if (!path.empty() && path.back() != '/') {
        const std::size_t cut = path.rfind('/');
        if (cut == std::string::npos)
            journal_settle(path);
        else {
            const std::string folder = file_lookup_detail::lookup(path.substr(0, cut == 0 ? 1 : cut));
            journal_settle((folder.ends_with('/') ? folder : folder + "/") + path.substr(cut + 1));
        }
    }
    return file_lookup_detail::lookup(path);
}

bool file_found_nocase(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(file_lookup_nocase(path), ec);
}

} // namespace qv
