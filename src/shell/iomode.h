// Menu availability after a change of state: whoever changes what the menus
// depend on calls environment_change, and the main window's menus register
// how they recompute it. The modes of operation are the project library's
// (project/iomode.h).
#pragma once

#include "platform/hook.h"

namespace qv {

using EnvironmentChange = void (*)();
void environment_change();
extern constinit Hook<EnvironmentChange> environment_change_hook;
bool register_environment_change(EnvironmentChange change);

} // namespace qv
