// What the map window calls of subsystems built above it: the scalebar laid
// out after a view is applied and the main window told that the map picture or the
// legend changed. Each is filled once at static initialisation by its
// subsystem; an empty slot does nothing.
#pragma once

#include "platform/hook.h"

#include <string>

namespace qv {

using MapviewService = void (*)();

extern constinit Hook<MapviewService> scalebar_set_hook;
extern constinit Hook<MapviewService> map_picture_changed_hook;

// The symbology picker: lets the user choose a class of the family of
// draw_kind into palette_number, abort_flag -1 on Cancel. Without it the
// class chosen last is taken.
extern constinit Hook<MapviewService> symbology_picker_hook;

// The gradient and interval shading and gradient drawing of a replayed DRAW
// SECTION: the range executor of the selection library, which colours the
// objects, draws the layer and writes the section itself. Without it the
// replay halts as not available.
extern constinit Hook<MapviewService> range_draw_hook;

// The display of a fusion report's steps as fusion lines, which the
// regionalisation fills; without it a fusion report is refused.
using FusionReportDraw = void (*)(const std::string& path);
extern constinit Hook<FusionReportDraw> fusion_report_draw_hook;

// Calls the slot when somebody filled it.
void call_if_filled(const Hook<MapviewService>& hook);

} // namespace qv
