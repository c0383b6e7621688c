// The loaders' long-operation display.
#include "mapfiles/longop.h"

#include "platform/state_registry.h"
#include "shell/longops.h"
#include "shell/state.h"

namespace qv::loader_display {

namespace longop_detail {
namespace {
bool shown = false;
const bool registered = register_state_reset([] { shown = false; });
} // namespace
} // namespace longop_detail

void begin(const std::string& text)
{
    message_init(text);
    // Set only after message_init returns, so end() does not remove a display that failed to open.
    longop_detail::shown = true;
}

bool progress(std::int32_t i, std::int32_t n)
{
    progress_count(i, n);
    return shell.abort_flag != 0;
}

void end()
{
    if (!longop_detail::shown)
        return;
    // Cleared before the removal, so a repeated end() does nothing.
    longop_detail::shown = false;
    message_remove();
}

} // namespace qv::loader_display
