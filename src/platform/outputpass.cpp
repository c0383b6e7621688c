// The output rule where the bytes go (see outputpass.h).
#include "platform/outputpass.h"

#include "platform/folderlist.h"
#include "platform/journal.h"
#include "platform/run_error.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qv {

constinit Hook<OutputRule> output_rule_hook{"output rule"};
constinit Hook<SaveChoiceCheck> save_choice_refused_hook{"save choice refused"};

namespace outputpass_detail {
namespace {

struct Rewrites {
    std::mutex mutex;
    std::vector<HeldRewrite::Grant> entries;
};

Rewrites& rewrites()
{
    static Rewrites r;
    return r;
}

void add(const HeldRewrite::Grant& grant)
{
    Rewrites& r = rewrites();
    const std::lock_guard<std::mutex> lock(r.mutex);
    r.entries.push_back(grant);
}

} // namespace
} // namespace outputpass_detail

void output_pass(const std::string& target, ReadOnlyTarget read_only)
{
    // The folder's kept listing learns the name before anything is written.
    folder_write_noted(target);
    if (!output_rule_hook)
        return;
    if (const std::string why = output_rule_hook(target); !why.empty())
        raise_error(err::path_file_access, "Path/File access error: " + target + ": " + why);
    if (read_only == ReadOnlyTarget::refused)
        refuse_unwritable(target);
}

bool target_writable(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return true;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.c_str(), W_OK) == 0;
}

void refuse_unwritable(const std::string& path)
{
    // Named in full whatever the current folder: the message tells the
    // user which file to make writable.
    std::error_code ec;
    const std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
    const std::string& named = ec ? path : full;
    const std::string denied = error_description(err::permission_denied) + ": ";
    // Each cause is that of the file seen at that look: one that another
    // process makes and removes meanwhile is looked at again, never blamed
    // once gone (nor another file in its place).
    for (int look = 0; look < 16; ++look) {
        if (target_writable(path))
            return;
        // Where the cause is known, it is given: no one may replace the file
        // (an unchangeable mark, another user's file in a shared folder), or
        // it is another user's that this one may not write.
        if (const std::string why = journal_unreplaceable(path); !why.empty())
            raise_error(err::permission_denied, denied + why);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            continue;
        if (st.st_uid != ::geteuid()) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
            raise_error(err::permission_denied,
                        denied + named + " cannot be replaced: it belongs to another user (user id " +
                            std::to_string(static_cast<unsigned long>(st.st_uid)) + "), and its mode (" + mode +
                            ") does not let you write it. Nothing was changed. Ask that user to let you write it, "
                            "or work on a copy of the files in a folder of your own.");
        }
        // The description is the file alone: the message of a file that may
        // not be written names it as the one write-protected.
        raise_error(err::permission_denied, denied + named);
    }
    raise_error(err::permission_denied,
                denied + named +
                    " cannot be replaced: a file you may not write stands there and is gone again each time it is "
                    "looked at (another process makes and removes it). Nothing was changed. End that process, or "
                    "work on a copy of the files in a folder of your own.");
}

HeldRewrite::HeldRewrite(Rewriter writer) : grant_{writer, {}}
{
    outputpass_detail::add(grant_);
}

HeldRewrite::HeldRewrite(const std::string& path) : grant_{Rewriter::table_rebuild, path}
{
    outputpass_detail::add(grant_);
}

HeldRewrite::~HeldRewrite()
{
    auto& r = outputpass_detail::rewrites();
    const std::lock_guard<std::mutex> lock(r.mutex);
    const auto it = std::find(r.entries.rbegin(), r.entries.rend(), grant_);
    if (it != r.entries.rend())
        r.entries.erase(std::next(it).base());
}

std::vector<HeldRewrite::Grant> held_rewrites()
{
    auto& r = outputpass_detail::rewrites();
    const std::lock_guard<std::mutex> lock(r.mutex);
    return r.entries;
}

} // namespace qv
