/*
 * Starts the online help: the menu command stores the start address first, because the window
 * reads it while loading, and does nothing more when the hook is empty.
 */
#include "shell/browser.h"

#include "shell/about.h"
#include "shell/recordsink.h"
#include "shell/state.h"
#include "shell/trace.h"

namespace qv {

Hook<BrowserShow>& browser_show_hook()
{
    static Hook<BrowserShow> hook("browser_show");
    return hook;
}

void MainHelpQuor_Go()
{
    guarded("QUORMAIN:MainHelpQuor_Go", [] {
        record_sink().menu_trail_reset();
        shell.browser_start_address = maker_web_site;
        if (browser_show_hook())
            browser_show_hook()();
    });
}

} // namespace qv
