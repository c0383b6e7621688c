// The output rule where the bytes go (see outputpass.h).
#include "platform/outputpass.h"

#include "platform/filefamily.h"
#include "platform/file_lookup.h"
#include "platform/run_error.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace qv {

constinit Hook<OutputRule> output_rule_hook{"output rule"};
constinit Hook<SaveChoiceCheck> save_choice_refused_hook{"save choice refused"};

namespace outputpass_detail {
namespace {

struct Rewrites {
    std::mutex mutex;
    std::vector<std::string> entries; // "role:<name>" or "file:<path>"
};

Rewrites& rewrites()
{
    static Rewrites r;
    return r;
}

std::string upper_normal(const std::string& path)
{
    std::string text = std::filesystem::path(path).lexically_normal().string();
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// One file: the same device and inode where both stand, else the same full
// name in any letter case.
// A name as it stands; as given while a journal that names it cannot be
// finished now: asking whether a write is allowed never fails on it.
std::string standing(const std::string& path)
{
    try {
        return file_lookup_nocase(path);
    } catch (const RunError&) {
        return path;
    }
}

bool same_file(const std::string& a, const std::string& b)
{
    const std::string found_a = standing(a), found_b = standing(b);
    struct stat info_a = {};
    struct stat info_b = {};
    if (::stat(found_a.c_str(), &info_a) == 0 && ::stat(found_b.c_str(), &info_b) == 0)
        return info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
    return upper_normal(found_a) == upper_normal(found_b);
}

void add(std::string entry)
{
    Rewrites& r = rewrites();
    const std::lock_guard<std::mutex> lock(r.mutex);
    r.entries.push_back(std::move(entry));
}

} // namespace
} // namespace outputpass_detail

void output_pass(const std::string& target)
{
    if (!output_rule_hook)
        return;
    if (const std::string why = output_rule_hook(target); !why.empty())
        raise_error(err::path_file_access, "Path/File access error: " + target + ": " + why);
}

HeldRewrite::HeldRewrite(Role role) : entry_("role:" + role.name)
{
    outputpass_detail::add(entry_);
}

HeldRewrite::HeldRewrite(const std::string& path) : entry_("file:" + path)
{
    outputpass_detail::add(entry_);
}

HeldRewrite::~HeldRewrite()
{
    auto& r = outputpass_detail::rewrites();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = std::find(r.entries.rbegin(), r.entries.rend(), entry_);
    if (it != r.entries.rend())
        r.entries.erase(std::next(it).base());
}

bool held_rewrite_allows(const std::string& role, const std::string& held)
{
    std::vector<std::string> entries;
    {
        auto& r = outputpass_detail::rewrites();
        const std::lock_guard<std::mutex> lock(r.mutex);
        entries = r.entries;
    }
    for (const std::string& entry : entries) {
        if (entry == "role:" + role)
            return true;
        if (!entry.starts_with("file:"))
            continue;
        const std::string path = entry.substr(5);
        // A member of the set by its name, standing or one the set lacks yet
        // (the command's to add): no file need be looked at.
        if (const FileKind* kind = file_kind_of(path))
            for (const std::string& member : kind->members(path))
                if (outputpass_detail::upper_normal(member) == outputpass_detail::upper_normal(held))
                    return true;
        std::vector<std::string> family{path};
        try {
            family = file_family(path);
        } catch (const RunError&) {
            // compared by its name alone, as standing() does
        }
        for (const std::string& member : family)
            if (outputpass_detail::same_file(member, held))
                return true;
    }
    return false;
}

} // namespace qv
