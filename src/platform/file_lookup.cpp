// Case-insensitive file lookup.
#include "platform/file_lookup.h"

#include "platform/journal.h"
#include "platform/namefind.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace qv {

std::string to_native_separators(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string file_lookup_nocase(const std::string& path, Links links)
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
            const std::string folder = file_find_nocase(path.substr(0, cut == 0 ? 1 : cut));
            journal_settle((folder.ends_with('/') ? folder : folder + "/") + path.substr(cut + 1));
        }
    }
    const std::string found = file_find_nocase(path, links);
    // A link's file may lie in another folder, whose journal names it.
    if (found != path && found.substr(0, found.rfind('/') + 1) != path.substr(0, path.rfind('/') + 1)) {
        journal_settle(found);
        return file_find_nocase(path, links);
    }
    return found;
}

bool file_found_nocase(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(file_lookup_nocase(path), ec);
}

} // namespace qv
