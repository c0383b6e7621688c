// The one rule for the files a command will write (see outputrule.h).
#include "shell/outputrule.h"

#include "platform/file_lookup.h"
#include "platform/state_registry.h"
#include "shell/paths.h"
#include "shell/text.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace qv {

constinit Hook<HeldFilesSource> held_files_hook{"held files"};

namespace outputrule_detail {
namespace {

std::vector<std::string> inputs;
std::string rebuilt_role;

// The extensions read or written together with `extension` (lower case,
// without its dot); empty when the file stands alone.
std::vector<std::string> family_extensions(const std::string& extension)
{
    if (extension.size() == 3 && extension[0] == '0' && (extension[1] == '0' || extension[1] == '1') &&
        std::isxdigit(static_cast<unsigned char>(extension[2]))) {
        // A map file set (with its backups) or a distance table family.
        std::vector<std::string> all;
        for (const char c : std::string("0123456789abcdef"))
            all.push_back(std::string("0") + extension[1] + c);
        return all;
    }
    if (extension == "shp" || extension == "shx")
        return {"shp", "shx", "dbf"};
    if (extension == "mif" || extension == "mid")
        return {"mif", "mid"};
    if (extension == "dbf")
        return {"dbf", "bak"};
    return {};
}

// Whether `a` and `b` are one file: the same device and inode where both
// stand, else the same full name in any letter case.
bool same_file_identity(const std::string& a, const std::string& b)
{
    const std::string found_a = file_lookup_nocase(a), found_b = file_lookup_nocase(b);
    struct stat info_a {}, info_b {};
    if (::stat(found_a.c_str(), &info_a) == 0 && ::stat(found_b.c_str(), &info_b) == 0)
        return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
    return to_upper(fs::path(found_a).lexically_normal().string()) ==
           to_upper(fs::path(found_b).lexically_normal().string());
}

} // namespace
} // namespace outputrule_detail

std::string not_plain_file(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return errno == ELOOP ? "a link loop" : "";
    if (S_ISREG(info.st_mode))
        return {};
    if (S_ISFIFO(info.st_mode))
        return "a FIFO";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return "a device";
    if (S_ISDIR(info.st_mode))
        return "a folder";
    if (S_ISSOCK(info.st_mode))
        return "a socket";
    return "no plain file";
}

std::vector<std::string> file_family(const std::string& path)
{
    const std::string name = path_filename(path);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {path};
    const std::vector<std::string> extensions = outputrule_detail::family_extensions(to_lower(name.substr(dot + 1)));
    if (extensions.empty())
        return {path};
    std::vector<std::string> family{path};
    for (const std::string& extension : extensions) {
        // Only a member that stands can be read or replaced.
        const std::string member = file_lookup_nocase(extension_change(path, extension));
        std::error_code ec;
        if (to_upper(member) != to_upper(path) && fs::exists(fs::symlink_status(member, ec)))
            family.push_back(member);
    }
    return family;
}

void command_inputs_clear()
{
    outputrule_detail::inputs.clear();
    outputrule_detail::rebuilt_role.clear();
}

// What a test's command noted as read is not the next test's.
const bool inputs_reset = register_state_reset(command_inputs_clear);

void command_rebuilds_held(const std::string& role)
{
    outputrule_detail::rebuilt_role = role;
}

void command_input_note(const std::string& path)
{
    const std::string given = trim_blanks(path);
    if (!given.empty())
        outputrule_detail::inputs.push_back(path_expand(given));
}

const std::vector<std::string>& command_inputs()
{
    return outputrule_detail::inputs;
}

std::string output_refusal(const std::string& path, const std::string& source)
{
    const std::vector<std::string> written = file_family(path);
    for (const std::string& member : written)
        if (const std::string what = not_plain_file(file_lookup_nocase(member)); !what.empty())
            return path_filename(member) + " is " + what + ", not a plain file";
    const std::string folder = path_directory(path);
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(file_lookup_nocase(path_strip_backslash(folder)), ec))
        return "there is no folder " + path_strip_backslash(folder);

    HeldFiles against;
    for (const std::string& input : command_inputs())
        against.emplace_back("", input);
    if (!trim_blanks(source).empty())
        against.emplace_back("", path_expand(source));
    if (held_files_hook)
        for (auto& held : held_files_hook())
            if (!trim_blanks(held.second).empty() && held.first != outputrule_detail::rebuilt_role)
                against.emplace_back(held.first, path_expand(held.second));

    // The named output first, so that a refusal names the file it names.
    for (const std::string& output : written) {
        for (const auto& [role, input] : against) {
            for (const std::string& read : file_family(input)) {
                if (!outputrule_detail::same_file_identity(output, read))
                    continue;
                const std::string shown = file_lookup_nocase(read);
                return "it would replace " + shown +
                       (role.empty() ? ", which the command reads" : ", the project's open " + role);
            }
        }
    }
    return {};
}

} // namespace qv
