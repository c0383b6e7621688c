// The output rule where the bytes go (see outputpass.h).
#include "platform/outputpass.h"

#include "platform/folderlist.h"
#include "platform/run_error.h"

#include <algorithm>
#include <mutex>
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

void output_pass(const std::string& target)
{
    // The folder's kept listing learns the name before anything is written.
    folder_write_noted(target);
    if (!output_rule_hook)
        return;
    if (const std::string why = output_rule_hook(target); !why.empty())
        raise_error(err::path_file_access, "Path/File access error: " + target + ": " + why);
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
