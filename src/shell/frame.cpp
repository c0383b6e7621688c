// The main window's frame.
#include "shell/frame.h"

#include "shell/state.h"
#include "platform/ui_driver.h"

namespace qv {

void frame_refresh()
{
    ui_driver().frame_changed(shell.quormain);
}

void pointer_busy(bool busy)
{
    if (shell.quormain.busy_pointer == busy)
        return;
    shell.quormain.busy_pointer = busy;
    frame_refresh();
}

} // namespace qv
