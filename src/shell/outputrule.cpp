// The one rule for the files a command will write (see outputrule.h).
#include "shell/outputrule.h"

#include "platform/file_lookup.h"
#include "platform/filekey.h"
#include "platform/folderlist.h"
#include "platform/outputpass.h"
#include "platform/run_error.h"
#include "platform/state_registry.h"
#include "shell/paths.h"
#include "shell/text.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace qv {

constinit Hook<HeldFilesSource> held_files_hook{"held files"};

namespace outputrule_detail {
namespace {

std::vector<std::string> inputs;
std::vector<std::string> outputs_named_at;
std::optional<Rewriter> rebuilt_by;

// Whether the command noted as rebuilding its role's file may replace the
// held file of `role`.
bool rebuilt(const std::string& role)
{
    const HeldRole* held = held_role(role);
    return rebuilt_by && held && held->writer == rebuilt_by;
}

// How a refusal names a file held in `role`.
std::string role_words(const std::string& role)
{
    const HeldRole* held = held_role(role);
    return held ? held->words : "the project's open " + role;
}

// Which outputs the command's log names, for a refusal at the write: the
// file refused may be one the command derives from that name.
std::string named_at_text()
{
    std::string text;
    for (const std::string& at : outputs_named_at)
        text += (text.empty() ? "" : " and ") + at;
    return text.empty() ? text : "; the output of " + text;
}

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

// The files of the held sets as one write's rule sees them: each file looked
// at once. A name that does not stand as given is looked for in any letter
// case in its folder's kept listing, which the rule, running at every write,
// reads once while the program writes there (FolderTrust::own_writes).
class HeldView {
public:
    // What stands under a name: as found in any letter case, with its identity.
    struct Seen {
        std::string name; // as it stands, or as given where nothing does
        bool stands = false;
        bool folder_read = false; // it stands as given, or its folder could be read
        bool identified = false;  // stat() found it: dev and ino hold
        dev_t dev{};
        ino_t ino{};
        std::optional<FileKey> key; // made when first compared
    };

    Seen& see(const std::string& path)
    {
        const auto [at, fresh] = seen_.try_emplace(path);
        Seen& seen = at->second;
        if (!fresh)
            return seen;
        seen.name = path;
        const std::string folder = folder_of(path);
        const std::string base = path.substr(path.rfind('/') + 1);
        // A watched folder's names say which stand: only those are looked
        // at, for what they are, the name as given first.
        auto lookup = folders_.find(folder);
        if (lookup == folders_.end())
            lookup = folders_.emplace(folder, WatchedLookup(folder)).first;
        if (const std::optional<std::vector<std::string>> names = lookup->second.nocase(base)) {
            seen.folder_read = true;
            if (std::find(names->begin(), names->end(), base) != names->end() && look(seen, path))
                return seen;
            return first_standing(seen, path, folder, *names);
        }
        // Most names stand as given: one look at the name itself.
        if (look(seen, path))
            return seen;
        const std::optional<std::vector<std::string>> names =
            folder_names_nocase(folder, path.substr(path.rfind('/') + 1), FolderTrust::own_writes);
        seen.folder_read = names.has_value();
        return names ? first_standing(seen, path, folder, *names) : seen;
    }

    // The first in byte order of `names` (of `folder`, other than `path`)
    // that still stands, as file_lookup_nocase takes it.
    Seen& first_standing(Seen& seen, const std::string& path, const std::string& folder,
                         const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            const std::string full = folder.empty() ? name : (folder == "/" ? folder : folder + "/") + name;
            if (full != path && look(seen, full)) {
                seen.name = full;
                break;
            }
        }
        return seen;
    }
    // `path` as file_lookup_nocase finds it, by the kept listing of its
    // folder where that folder stands as named; by the look-up itself where
    // it does not.
    std::string found(const std::string& path)
    {
        if (path.empty() || path.back() == '/')
            return file_lookup_nocase(path);
        const Seen& seen = see(path);
        return seen.folder_read ? seen.name : file_lookup_nocase(path);
    }
    // The members of the set of `path` that stand, `path` first, as file_family gives them.
    std::vector<std::string> family(const std::string& path)
    {
        std::vector<std::string> family{path};
        const FileKind* kind = file_kind_of(path);
        if (kind == nullptr)
            return family;
        for (const std::string& name : kind->members(path)) {
            const Seen& member = see(name);
            if (member.stands && !same(path, name) &&
                std::find(family.begin(), family.end(), member.name) == family.end())
                family.push_back(member.name);
        }
        return family;
    }
    // Whether `a` and `b` are one file, as same_file answers, from the names
    // as this view has seen them.
    bool same(const std::string& a, const std::string& b)
    {
        Seen& seen_a = see(a);
        Seen& seen_b = see(b);
        // A file is never a name that leads to none: no path to work out.
        if (seen_a.identified != seen_b.identified)
            return false;
        if (!seen_a.identified && !may_be_one_absent(seen_a.name, seen_b.name))
            return false;
        return key_of(seen_a) == key_of(seen_b);
    }

private:
    // Whether a name stands at `path` (a link to nothing too), with its
    // identity where it leads to a file.
    static bool look(Seen& seen, const std::string& path)
    {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return false;
        seen.stands = true;
        seen.folder_read = true;
        if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0)
            return true;
        seen.identified = true;
        seen.dev = info.st_dev;
        seen.ino = info.st_ino;
        return true;
    }
    // The folder part of `path`: "" for a bare name, "/" at the root.
    static std::string folder_of(const std::string& path)
    {
        const std::size_t cut = path.rfind('/');
        return cut == std::string::npos ? "" : cut == 0 ? "/" : path.substr(0, cut);
    }
    static const FileKey& key_of(Seen& seen)
    {
        if (!seen.key)
            seen.key = seen.identified ? FileKey{true, seen.dev, seen.ino, {}} : absent_file_key(seen.name);
        return *seen.key;
    }
    std::unordered_map<std::string, Seen> seen_;
    std::unordered_map<std::string, WatchedLookup> folders_;
};

// Whether a HeldRewrite that lives lets `target` be replaced, found as the
// held file `held` of `role` itself or, with `member`, as a member of its
// set: a writer its own role's file; a table rebuilt in its own place itself
// and its set's members (its .BAK) within the roles that hold that table,
// never a member the project holds in a role of its own.
bool rewrite_allows(HeldView& view, const std::vector<HeldRewrite::Grant>& grants, const std::string& role,
                    const std::string& held, const std::string& target, bool member)
{
    for (const HeldRewrite::Grant& grant : grants) {
        if (grant.writer != Rewriter::table_rebuild) {
            const HeldRole* known = held_role(role);
            if (known && known->writer == grant.writer)
                return true;
            continue;
        }
        // The table is the held file: it and its set, in that role.
        if (view.same(grant.path, held))
            return true;
        if (!member)
            continue;
        // The table is a member of the held set (a map's attribute table):
        // the target is the table itself or a member of its own set, by its
        // name, standing or one the set lacks yet, or by its identity.
        const FileKind* held_kind = file_kind_of(held);
        if (held_kind == nullptr)
            continue;
        const std::vector<std::string> held_members = held_kind->members(held);
        if (std::none_of(held_members.begin(), held_members.end(),
                         [&](const std::string& m) { return view.same(m, grant.path); }))
            continue;
        if (view.same(grant.path, target))
            return true;
        if (const FileKind* kind = file_kind_of(grant.path))
            for (const std::string& own : kind->members(grant.path))
                if (view.same(own, target))
                    return true;
    }
    return false;
}

} // namespace
} // namespace outputrule_detail

void command_inputs_clear()
{
    outputrule_detail::inputs.clear();
    outputrule_detail::outputs_named_at.clear();
    outputrule_detail::rebuilt_by.reset();
}

// What a test's command noted as read is not the next test's.
const bool inputs_reset = register_state_reset(command_inputs_clear);

void command_output_note(const std::string& named_at)
{
    outputrule_detail::outputs_named_at.push_back(named_at);
}

void command_rebuilds_held(Rewriter writer)
{
    outputrule_detail::rebuilt_by = writer;
}

const std::vector<HeldRole>& held_roles()
{
    static const std::vector<HeldRole> roles = {
        {"Import File", "the project's open Import File", Rewriter::conversion_to_bna},
        {"Map File", "the project's open Map File", Rewriter::label_relocation},
        {"Origin File", "the project's open Origin File", std::nullopt},
        {"Destination File", "the project's open Destination File", std::nullopt},
        {"Flow File", "the project's open Flow File", std::nullopt},
        {"Distance Table", "the project's open Distance Table", Rewriter::distance_build},
        {"Flow Table", "the project's open Flow Table", std::nullopt},
        {"Project File", "the project's open Project File", Rewriter::project_save},
        {"Symbology File", "the project's open Symbology File", Rewriter::symbology_save},
        {"Bitmap File", "the project's open Bitmap File", std::nullopt},
        {"Export File", "the project's open Export File", Rewriter::drawing_export},
        {"Project List", "the project's open Project List", Rewriter::project_list_save},
        {"Replayed Log", "the log being replayed", std::nullopt},
        {"Recorded Log", "the log being recorded", std::nullopt},
        {"Run Report", "the run's report", std::nullopt},
    };
    return roles;
}

const HeldRole* held_role(const std::string& name)
{
    const std::vector<HeldRole>& roles = held_roles();
    const auto found = std::find_if(roles.begin(), roles.end(), [&](const HeldRole& r) { return name == r.name; });
    return found == roles.end() ? nullptr : &*found;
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
        if (const std::string what = not_plain_name(file_lookup_nocase(member)); !what.empty())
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
            if (!trim_blanks(held.second).empty() && !outputrule_detail::rebuilt(held.first))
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
                           (role.empty() ? ", which the command reads" : ", " + outputrule_detail::role_words(role));
                }
            }
        }
    }
    return {};
}

std::string held_file_refusal(const std::string& target)
{
    outputrule_detail::HeldView view;
    const std::string found = view.found(target);
    if (const std::string what = not_plain_file(found); !what.empty())
        return path_filename(found) + " is " + what + ", not a plain file";
    if (!held_files_hook)
        return {};
    const HeldFiles held_files = held_files_hook();
    const std::vector<HeldRewrite::Grant> rewrites = held_rewrites();
    // A held file itself before the sets it belongs to; a member a set
    // lacks yet is not added to it either, unless it is the target itself.
    for (const bool members : {false, true}) {
        for (const auto& [role, held] : held_files) {
            if (trim_blanks(held).empty() || outputrule_detail::rebuilt(role))
                continue;
            const std::string path = path_expand(held);
            std::vector<std::string> names{path};
            if (const FileKind* kind = file_kind_of(path); members && kind)
                names = kind->members(path);
            else if (members)
                continue;
            for (const std::string& name : names) {
                if (!view.same(found, name))
                    continue;
                const std::string member = view.see(name).stands ? view.see(name).name : found;
                if (outputrule_detail::rewrite_allows(view, rewrites, role, path, member, members))
                    continue;
                const std::string shown = outputrule_detail::held_lookup(member);
                std::error_code ec;
                if (fs::exists(shown, ec))
                    return "it would replace " + shown + ", " + outputrule_detail::role_words(role) +
                           outputrule_detail::named_at_text();
                // A held file that is not there yet loses nothing; a set
                // that stands gains no member behind the project's back.
                if (members && fs::exists(outputrule_detail::held_lookup(path), ec))
                    return "it would add " + shown + " to " + outputrule_detail::role_words(role) +
                           outputrule_detail::named_at_text();
            }
        }
    }
    return {};
}

// Every write primitive asks this rule before it writes.
const bool rule_at_writes = output_rule_hook.fill(held_file_refusal);

} // namespace qv
