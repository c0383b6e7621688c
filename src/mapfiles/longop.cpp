// The loaders' long-operation display.
#include "mapfiles/longop.h"

#include "platform/ui_driver.h"
#include "shell/state.h"

#include <chrono>

namespace qv::loader_display {

namespace {
int last_step = -1;

double seconds_now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void begin(const std::string& text)
{
    shell.progress_start_time = seconds_now();
    if (shell.io_mode < io::batch_menu)
        shell.abort_flag = 0;
    last_step = -1;
    ui_driver().show_status(0, text);
}

bool progress(std::int64_t i, std::int64_t n)
{
    if (n > 0) {
        const std::int64_t shown = i < n ? i : n;
        const int step = static_cast<int>(shown * 20 / n);
        if (step != last_step) {
            last_step = step;
            ui_driver().yield();
        }
    }
    return shell.abort_flag != 0;
}

void end()
{
    shell.progress_start_time = -1;
    last_step = -1;
}

}  // namespace qv::loader_display
