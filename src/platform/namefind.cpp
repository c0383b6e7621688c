// Finding a name in any letter case (see namefind.h).
#include "platform/namefind.h"

#include "platform/folderlist.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {

namespace namefind_detail {
namespace {
// A symbolic link to a plain file is that file: the path of the file it
// leads to (through a chain of links), so that whoever reads it reads that
// file and whoever replaces it replaces that file beside its own name, never
// the link. A link to anything else (a folder, a FIFO), a loop or a link to
// nothing stays as given, for the open to take or refuse as it stands.
std::string through_link(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return path;
    std::string at = path;
    for (int hop = 0; hop < 40; ++hop) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(at.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
            return path;
        const std::string to(target, static_cast<std::size_t>(length));
        const std::size_t cut = at.rfind('/');
        at = to.front() == '/' || cut == std::string::npos ? to : at.substr(0, cut + 1) + to;
        if (::lstat(at.c_str(), &info) != 0)
            return path;
        if (S_ISLNK(info.st_mode))
            continue;
        // A target given through other folders is named by its folder as it
        // stands: one name for the file, however the links reach it.
        const std::size_t last = at.rfind('/');
        if (last == std::string::npos || to.find('/') == std::string::npos)
            return at;
        char* folder = ::realpath(last == 0 ? "/" : at.substr(0, last).c_str(), nullptr);
        if (!folder)
            return at;
        const std::string resolved = std::string(folder) + (folder[1] ? "/" : "") + at.substr(last + 1);
        std::free(folder);
        return resolved;
    }
    return path;
}

} // namespace
} // namespace namefind_detail

std::string file_find_nocase(const std::string& path, Links links)
{
    // Most names stand as given: one look, no parsing of the path.
    struct stat info {};
    if (path.empty())
        return path;
    if (::lstat(path.c_str(), &info) == 0)
        return S_ISLNK(info.st_mode) && links == Links::followed ? namefind_detail::through_link(path) : path;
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
    return links == Links::followed ? namefind_detail::through_link(found.string()) : found.string();
}

std::string folder_resolved(const std::string& path)
{
    std::error_code ec;
    fs::path at = fs::absolute(path, ec);
    if (ec)
        at = fs::path(path);
    at = at.lexically_normal();
    const fs::path folder = fs::weakly_canonical(at.parent_path(), ec);
    return (ec ? at : folder / at.filename()).string();
}

} // namespace qv
