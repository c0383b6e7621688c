// Path and file-name routines.
#include "shell/paths.h"

#include "platform/file_lookup.h"
#include "platform/filekey.h"
#include "platform/folderlist.h"

#include "shell/cmdline.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/run_error.h"

#include <cerrno>
#include <set>
#include <string>
#include <sys/stat.h>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {

namespace paths_detail {
namespace {
std::string native(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c == '\\')
            c = '/';
    }
    return result;
}

// Only the second character is tested, so path_expand puts no folder before "C:/maps" or "C:maps".
bool has_drive(std::string_view name)
{
    return name.size() >= 2 && name[1] == ':';
}

// Position just after the last separator (0 when there is none): the folder
// is what stands before it, the name what follows.
std::size_t split_position(std::string_view path)
{
    const auto pos = path.find_last_of("/\\");
    return pos == std::string_view::npos ? 0 : pos + 1;
}

// The position of the last dot of the file-name part, or npos: a dot in a
// folder name never starts an extension. Whether a dot at the start of the
// file name does is the caller's rule.
std::size_t extension_dot(std::string_view name)
{
    // In "/a.b/roads" the name starts at 5 and the last dot is at 2, so there is no extension.
    const std::size_t start = split_position(name);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot < start)
        return std::string_view::npos;
    return dot;
}

bool match_nocase(std::string_view name, std::string_view pattern)
{
    if (name.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (pattern[i] == '?')
            continue;
        // tolower is undefined for negative values, which a plain char above 127 may have, hence
        // the casts.
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(pattern[i])))
            return false;
    }
    return true;
}
} // namespace
} // namespace paths_detail

std::string path_strip_backslash(std::string_view path)
{
    std::string result(path);
    // The length test keeps the root "/" from becoming an empty name.
    if (result.size() > 1 && (result.back() == '/' || result.back() == '\\'))
        result.pop_back();
    return result;
}

std::string path_add_separator(std::string_view folder)
{
    std::string result(folder);
    // An empty folder stays empty; a separator added to it would name the root.
    if (!result.empty() && result.back() != '/' && result.back() != '\\')
        result += '/';
    return result;
}

std::string output_name_refusal(std::string_view name, bool folder_allowed)
{
    const std::string given = trim_blanks(name);
    if (given.empty())
        return "an output file needs a name";
    const std::string last = given.substr(paths_detail::split_position(given));
    if (last.empty() || last == "." || last == "..")
        return "an output is named by a file name, not a folder";
    // The last part is shorter than the whole exactly when a separator stands in the name, so even
    // "./roads.bna" counts as having a folder.
    if (!folder_allowed && last.size() != given.size())
        return "this output is named without a folder";
    return {};
}

std::string name_in_folder(std::string_view folder, std::string_view name)
{
    const std::string given = paths_detail::native(trim_blanks(name));
    if (!given.empty() && given[0] == '/')
        return path_expand(given);
    const std::string place = trim_blanks(folder);
    // A relative folder is itself placed in the workspace by path_expand: "maps" and "a.dbf" give
    // "maps/a.dbf" below it. A ".." is carried along as text.
    return path_expand(place.empty() ? given : path_add_separator(place) + given);
}

std::string path_too_long(std::string_view path)
{
    if (path.size() <= project_path_width)
        return {};
    return std::string(path) + crlf + "has " + std::to_string(path.size()) +
           " characters; a project file holds paths of up to " + std::to_string(project_path_width);
}

std::string workspace_too_long(std::string_view folder)
{
    // The separator counts against the field: a folder of 256 characters without one comes to 257
    // and is refused.
    const std::string why = path_too_long(path_add_separator(folder));
    if (why.empty())
        return {};
    return "Path too long for a workspace:" + std::string(crlf) + why + crlf + crlf +
           "Please select a different folder.";
}

// Works on the text alone: it does not check that the file exists, and ".." parts stay in the
// result. Each call also overwrites shell.error_detail_text, so a caller that must keep the old
// detail has to save it first.
std::string path_expand(std::string_view name)
{
    std::string text = paths_detail::native(trim_blanks(name));
    if (!text.empty()) {
        // Without a workspace a relative name is the current folder's, as
        // anywhere else; never one at the root of the file system.
        if (text[0] != '/' && !paths_detail::has_drive(text)) {
            // The join below adds its own separator, so one at the end of the workspace folder is
            // taken off here.
            std::string folder = path_strip_backslash(paths_detail::native(shell.workspace_folder));
            if (folder.empty()) {
                std::error_code ec;
                folder = std::filesystem::current_path(ec).string();
            }
            text = folder + "/" + text;
        }
        // Blanks after a separator go first, one each pass, because removing them can bring two
        // separators together: "/ws/ /a" becomes "/ws//a", which the next loop turns into "/ws/a".
        for (auto pos = text.find("/ "); pos != std::string::npos; pos = text.find("/ "))
            text.erase(pos + 1, 1);
        // The search starts at 1, so a double separator at the very front is left standing.
        for (auto pos = text.find("//", 1); pos != std::string::npos; pos = text.find("//", 1))
            text.erase(pos, 1);
        // "." folders name the folder they stand in; left in, they pile up
        // ("/ws/././") and one file no longer compares equal to itself.
        for (auto pos = text.find("/./"); pos != std::string::npos; pos = text.find("/./"))
            text.erase(pos, 2);
        // "/ws/." becomes "/ws"; "/." alone is kept, since cutting it would leave nothing.
        if (text.size() > 2 && text.ends_with("/."))
            text.resize(text.size() - 2);
        // With the Dev switch on, expanding a name whose last part is just 1, 2 or 3, such as
        // "/ws/2", calls developer_stop_now.
        if (switch_present(Switch::Dev) && text.size() >= 2 && text[text.size() - 2] == '/' &&
            (text.back() == '1' || text.back() == '2' || text.back() == '3'))
            developer_stop_now();
    }
    shell.error_detail_text = text;
    return text;
}

// A question about two names leaves the detail a failure would name as it was.
bool names_one_file(std::string_view a, std::string_view b)
{
    // Two names alike are one, none (two blank names) too.
    if (trim_blanks(a) == trim_blanks(b))
        return true;
    const std::string detail = shell.error_detail_text;
    const bool same = same_file(path_expand(a), path_expand(b));
    shell.error_detail_text = detail;
    return same;
}

bool name_beside_is(std::string_view name, std::string_view path)
{
    const std::string detail = shell.error_detail_text;
    const std::string full = path_expand(path);
    // A blank name is ruled out first, since the join would then give only the folder. With
    // "/old/roads.dbf" recorded and "/new/roads.dbf" as path, the file compared is
    // "/new/roads.dbf".
    const bool same =
        !trim_blanks(name).empty() && same_file(path_directory(full) + path_filename(trim_blanks(name)), full);
    shell.error_detail_text = detail;
    return same;
}

std::string path_filename(std::string_view path)
{
    return trim_blanks(path.substr(paths_detail::split_position(path)));
}

// The separator stays on the folder, so a file name can be appended directly; a bare name gives an
// empty string.
std::string path_directory(std::string_view path)
{
    const auto pos = path.find_last_of("/\\");
    return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos + 1));
}

// Both "/roads" and "roads" give an empty result, so a caller cannot tell the root from no folder.
std::string path_parent(std::string_view path)
{
    const auto pos = path.find_last_of("/\\");
    if (pos == std::string_view::npos || pos == 0)
        return {};
    return std::string(path.substr(0, pos));
}

// Nothing is trimmed, so folder and name joined give the path back exactly. The path must not be a
// view of the string passed as folder, which is written before the name is read.
void splitname(std::string_view path, std::string& folder, std::string& name)
{
    TraceFrame frame("splitname");
    if (path.empty()) {
        folder.clear();
        name.clear();
        return;
    }
    const std::size_t k = paths_detail::split_position(path);
    folder = std::string(path.substr(0, k));
    name = std::string(path.substr(k));
}

std::string extension_strip(std::string_view name)
{
    // ".dbf" is a name, not an extension without one.
    const auto dot = paths_detail::extension_dot(name);
    return std::string(
        dot == std::string_view::npos || dot == paths_detail::split_position(name) ? name : name.substr(0, dot));
}

// The extension is passed without its dot. Unlike in extension_strip, a leading dot counts here:
// ".dbf" changed to "txt" gives ".txt".
std::string extension_change(std::string_view name, std::string_view extension)
{
    const auto dot = paths_detail::extension_dot(name);
    std::string base(dot == std::string_view::npos ? name : name.substr(0, dot));
    return base + "." + std::string(extension);
}

void filename_check(std::string_view name, float& size)
{
    TraceFrame frame("filename_check");
    // The program's files are found in any letter case, as its readers find them.
    const std::string expanded = path_expand(name);
    const std::string path = file_lookup_nocase(expanded);
    // Messages then name the file as it was asked for, not in the letter case found on disk.
    shell.error_detail_text = expanded;
    size = found_file_size(path);
}

// An empty file gives 0 just as a missing one does, and a folder gives -1. A float holds whole
// numbers exactly only up to 16,777,216, so larger sizes may be rounded.
float found_file_size(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISREG(info.st_mode) ? static_cast<float>(info.st_size) : -1.0f;
    // A missing file in a folder that exists is size 0; anything else -1.
    if (errno == ENOENT) {
        const std::string folder = path_parent(path).empty() ? std::string("/") : path_parent(path);
        struct stat folder_info {};
        if (::stat(folder.c_str(), &folder_info) == 0 && S_ISDIR(folder_info.st_mode))
            return 0;
    }
    return -1;
}

std::string numbered_filename_next(std::string_view prefix, std::string_view pattern_extension,
                                   std::string_view result_suffix)
{
    const auto dot = pattern_extension.find_last_of('.');
    // The digits fill the part before the dot up to eight characters: prefix "ab" with ".dbf"
    // leaves 9 - 2 - 1 = 6. A prefix too long to leave one digit raises an error.
    const int n = 9 - static_cast<int>(prefix.size()) - (dot == std::string_view::npos ? 0 : static_cast<int>(dot) + 1);
    if (n < 1)
        raise_error(err::bad_file_name,
                    "No numbered file name fits " + std::string(prefix) + std::string(pattern_extension));
    const auto digits = static_cast<std::size_t>(n);

    const std::string pattern = std::string(prefix) + std::string(digits, '?') + std::string(pattern_extension);
    std::set<std::string> taken;
    // Names are kept in lower case so that the test below ignores case. When folder_list gives no
    // value, no name counts as taken.
    for (const FolderEntry& entry :
         folder_list(path_strip_backslash(shell.workspace_folder)).value_or(std::vector<FolderEntry>{}))
        if (paths_detail::match_nocase(entry.name, pattern))
            taken.insert(to_lower(entry.name));

    // Eight zeros in front are enough, as there are at most nine digits: with six, 42 becomes
    // "0000000042" and then "000042".
    auto numbered = [&](long long i) {
        const std::string number = std::string(8, '0') + std::to_string(i);
        return number.substr(number.size() - digits);
    };
    long long limit = 1;
    for (std::size_t i = 0; i < digits; ++i)
        limit *= 10;
    // 1 ... 10^n - 1, then the wrapped 0: every n-digit number once.
    for (long long i = 1; i <= limit; ++i) {
        const std::string candidate = numbered(i % limit);
        // The name tested ends in pattern_extension, the one returned in result_suffix. No file is
        // created, so a second call gives the same name until the first is in use.
        if (!taken.count(to_lower(std::string(prefix) + candidate + std::string(pattern_extension))))
            return std::string(prefix) + candidate + std::string(result_suffix);
    }
    raise_error(err::file_already_exists, "No free file name " + pattern + " is left in " + shell.workspace_folder);
}

// Changes the caller's string as well as returning it: "roadlines01" becomes "roades01". Different
// long names can shorten to the same one.
std::string name_shorten8(std::string& name)
{
    if (name.size() > 8)
        name = name.substr(0, 4) + name.substr(name.size() - 4);
    return name;
}

std::string blanks2underscore(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c == ' ')
            c = '_';
    }
    return result;
}

} // namespace qv
