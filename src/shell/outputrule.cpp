// The one rule for the files a command will write (see outputrule.h).
#include "shell/outputrule.h"

#include "platform/file_lookup.h"
#include "platform/outputpass.h"
#include "platform/run_error.h"
#include "platform/state_registry.h"
#include "shell/paths.h"
#include "shell/text.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace qv {

constinit Hook<HeldFilesSource> held_files_hook{"held files"};

namespace outputrule_detail {
namespace {

std::vector<std::string> inputs;
std::string rebuilt_role;

// A held file's name as it stands; as given while a journal that names it
// cannot be finished now (another process holds it): the rule of a write
// never fails on a file it does not write.
std::string held_lookup(const std::string& path)
{
    try {
        return file_lookup_nocase(path);
    } catch (const RunError&) {
        return path;
    }
}

// The files of the held sets as one write's rule sees them: each folder
// listed once and each file looked at once, since the rule runs at every
// write and a look-up by name of a member that is not there reads its folder.
class HeldView {
public:
    // The name under which `path` stands, in any letter case; as given where none.
    const std::string& resolve(const std::string& path)
    {
        const auto [at, fresh] = resolved_.try_emplace(path);
        if (!fresh)
            return at->second;
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0) {
            at->second = path;
            return at->second;
        }
        const fs::path p(path);
        const auto& names = listing(p.parent_path().string());
        const auto found = names.find(to_upper(p.filename().string()));
        at->second = found == names.end() ? path : (p.parent_path() / found->second).string();
        return at->second;
    }
    // The members of the set of `path` that stand, `path` first, as file_family gives them.
    std::vector<std::string> family(const std::string& path)
    {
        const FileKind* kind = file_kind_of(path);
        if (kind == nullptr)
            return {path};
        std::vector<std::string> family{path};
        const std::string given = to_upper(path);
        for (const std::string& name : kind->members(path)) {
            const std::string member = resolve(name);
            if (to_upper(member) == given)
                continue;
            struct stat info {};
            if (::lstat(member.c_str(), &info) == 0 && std::find(family.begin(), family.end(), member) == family.end())
                family.push_back(member);
        }
        return family;
    }
    // Whether `a` and `b` are one file: the same device and inode where both
    // stand, else the same full name in any letter case.
    bool same(const std::string& a, const std::string& b)
    {
        const std::string& found_a = resolve(a);
        const std::string& found_b = resolve(b);
        const struct stat* info_a = status(found_a);
        const struct stat* info_b = status(found_b);
        if (info_a != nullptr && info_b != nullptr)
            return info_a->st_dev == info_b->st_dev && info_a->st_ino == info_b->st_ino;
        return to_upper(fs::path(found_a).lexically_normal().string()) ==
               to_upper(fs::path(found_b).lexically_normal().string());
    }

private:
    const std::map<std::string, std::string>& listing(const std::string& folder)
    {
        const auto [at, fresh] = listings_.try_emplace(folder);
        if (fresh) {
            std::error_code ec;
            for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), end; !ec && it != end; it.increment(ec))
                at->second.try_emplace(to_upper(it->path().filename().string()), it->path().filename().string());
        }
        return at->second;
    }
    const struct stat* status(const std::string& path)
    {
        const auto [at, fresh] = stats_.try_emplace(path);
        if (fresh)
            at->second.ok = ::stat(path.c_str(), &at->second.info) == 0;
        return at->second.ok ? &at->second.info : nullptr;
    }
    struct Status {
        bool ok = false;
        struct stat info {};
    };
    std::map<std::string, std::string> resolved_;
    std::map<std::string, std::map<std::string, std::string>> listings_;
    std::map<std::string, Status> stats_;
};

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

    // The named output first, so that a refusal names the file it names;
    // a held file itself before the sets it belongs to.
    outputrule_detail::HeldView view;
    for (const std::string& output : written) {
        for (const bool members : {false, true}) {
            for (const auto& [role, input] : against) {
                for (const std::string& read : members ? view.family(input) : std::vector<std::string>{input}) {
                    if (!view.same(output, read))
                        continue;
                    const std::string shown = file_lookup_nocase(read);
                    return "it would replace " + shown +
                           (role.empty() ? ", which the command reads" : ", the project's open " + role);
                }
            }
        }
    }
    return {};
}

std::string held_file_refusal(const std::string& target)
{
    const std::string found = file_lookup_nocase(target);
    if (const std::string what = not_plain_file(found); !what.empty())
        return path_filename(found) + " is " + what + ", not a plain file";
    if (!held_files_hook)
        return {};
    const HeldFiles held_files = held_files_hook();
    const std::string name = to_upper(fs::path(found).lexically_normal().string());
    outputrule_detail::HeldView view;
    // A held file itself before the sets it belongs to; a member a set
    // lacks yet is not added to it either.
    for (const bool members : {false, true}) {
        for (const auto& [role, held] : held_files) {
            if (trim_blanks(held).empty() || role == outputrule_detail::rebuilt_role)
                continue;
            const std::string path = path_expand(held);
            std::vector<std::string> set = members ? view.family(path) : std::vector<std::string>{path};
            if (const FileKind* kind = file_kind_of(path); members && kind)
                for (const std::string& member : kind->members(path))
                    if (to_upper(fs::path(member).lexically_normal().string()) == name)
                        set.push_back(found);
            for (const std::string& member : set) {
                if (!view.same(found, member) || held_rewrite_allows(role, member))
                    continue;
                const std::string shown = outputrule_detail::held_lookup(member);
                std::error_code ec;
                if (fs::exists(shown, ec))
                    return "it would replace " + shown + ", the project's open " + role;
                // A held file that is not there yet loses nothing; a set
                // that stands gains no member behind the project's back.
                if (members && fs::exists(outputrule_detail::held_lookup(path), ec))
                    return "it would add " + shown + " to the project's open " + role;
            }
        }
    }
    return {};
}

// Every write primitive asks this rule before it writes.
const bool rule_at_writes = output_rule_hook.fill(held_file_refusal);

} // namespace qv
