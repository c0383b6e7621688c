// The output rule where the bytes go (see outputpass.h).
#include "platform/outputpass.h"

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
    std::vector<std::string> entries; // "role:<name>" or "file:<path>"
};

Rewrites& rewrites()
{
    static Rewrites r;
    return r;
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

std::vector<std::string> held_rewrites()
{
    auto& r = outputpass_detail::rewrites();
    const std::lock_guard<std::mutex> lock(r.mutex);
    return r.entries;
}

} // namespace qv
