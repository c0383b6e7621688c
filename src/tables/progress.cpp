// Wait text and progress of the table services.
#include "tables/progress.h"

#include "platform/ui_driver.h"
#include "shell/state.h"
#include "shell/statusbar.h"

#include <algorithm>

namespace qv {

std::function<void(std::int32_t, std::int32_t)> table_progress_observer;

void table_wait_begin(const std::string& text)
{
    ui_driver().show_status(prompt::wait, text);
    ui_driver().yield();
}

void table_progress(std::int32_t done, std::int32_t total)
{
    if (table_progress_observer)
        table_progress_observer(done, total);
    if (total <= 0)
        return;
    const std::int64_t step = std::max<std::int64_t>(total / 20, 1);
    if (done % step == 0 || done == total)
        ui_driver().yield();
}

void table_wait_end()
{
    // Back to the prompt the wait text covered.
    ui_driver().show_status(shell.status_prompt, status_prompt_text(shell.status_prompt));
}

}  // namespace qv
