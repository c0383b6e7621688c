// The online help: pages of the maker's web site in the program's own
// browser window frmBrowser (browser_window.cpp), opened modeless at
// browser_start_address.
#pragma once

#include "platform/hook.h"

#include <functional>
#include <string>

namespace qv {

// Shows the browser window (the same one again while it is open); the
// window fills it.
using BrowserShow = std::function<void()>;
Hook<BrowserShow>& browser_show_hook();

// Help > "Quorvan Online...": the browser at the maker's web site. Nothing
// is written to the command log.
void MainHelpQuor_Go();

} // namespace qv
