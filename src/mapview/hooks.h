// What the map window calls of subsystems built above it: the scalebar laid
// out after a view is applied and the main window told that the map picture or the
// legend changed. Each is filled once at static initialisation by its
// subsystem; an empty slot does nothing.
#pragma once

#include "platform/hook.h"

namespace qv {

using MapviewService = void (*)();

extern constinit Hook<MapviewService> scalebar_set_hook;
extern constinit Hook<MapviewService> map_picture_changed_hook;

// Calls the slot when somebody filled it.
void call_if_filled(const Hook<MapviewService>& hook);

} // namespace qv
