// The map window's slots for later subsystems.
#include "mapview/hooks.h"

namespace qv {

// Holds the map window's slots, empty until their subsystems fill them, and the call that passes
// over an empty one.
constinit Hook<MapviewService> scalebar_set_hook{"scalebar_set"};
constinit Hook<MapviewService> map_picture_changed_hook{"map picture changed"};
constinit Hook<MapviewService> symbology_picker_hook{"symbology picker"};
constinit Hook<MapviewService> range_draw_hook{"range draw"};
constinit Hook<FusionReportDraw> fusion_report_draw_hook{"fusion report draw"};

void call_if_filled(const Hook<MapviewService>& hook)
{
    // Callers of the slots of type MapviewService need no test of their own.
    if (hook)
        hook();
}

} // namespace qv
