// The main window's frame.
#include "shell/frame.h"

#include "shell/iomode.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/trace.h"
#include "platform/hook.h"
#include "platform/ui_driver.h"

namespace qv {

namespace frame_detail {
namespace {
constinit Hook<void (*)()> map_area_hook{"map area refresh"};
} // namespace
} // namespace frame_detail

void map_area_refresh()
{
    if (frame_detail::map_area_hook)
        frame_detail::map_area_hook();
}

bool register_map_area_refresh(void (*refresh)())
{
    return frame_detail::map_area_hook.fill(refresh);
}

void frame_refresh()
{
    ui_driver().frame_changed(shell.quormain);
}

void pointer_busy(bool busy)
{
    // A repeated request for the same state stops here, so callers may set the pointer freely
    // without sending the driver an unchanged frame.
    if (shell.quormain.busy_pointer == busy)
        return;
    shell.quormain.busy_pointer = busy;
    frame_refresh();
}

void quormain_init()
{
    TraceFrame frame("quormain_init");
    shell.map_tool_state = 0;
    shell.error_detail_text.clear();
    shell.io_mode = io::interactive;
    shell.progress_start_time = -1;
    // Only stored in the kept frame: this function makes no frame_refresh call of its own.
    shell.quormain.caption = std::string(product_name) + " " + shell.version_text;
    menus_prepare();
    trace_at(900);
    environment_change();
}

bool command_form_shown(ModalForm& form)
{
    ui_driver().show_form(form);
    frame_refresh();
    // The outcome is read from abort_flag alone, and nothing here clears it before the dialog; a
    // non-zero value left over from earlier counts as a Cancel unless the form resets it.
    if (shell.abort_flag == 0)
        return true;
    // Cleared so that the next check of the flag does not take this Cancel for its own.
    shell.abort_flag = 0;
    statusbar_change(prompt::idle);
    return false;
}

} // namespace qv
