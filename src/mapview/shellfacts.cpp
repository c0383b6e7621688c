// What the main window shows of the map view: its picture (while it is
// visible) and the facts the menus' availability reads.
#include "mapview/state.h"
#include "shell/mappicture.h"
#include "shell/menutree.h"

namespace qv {
namespace {

const bool picture_filled =
    map_picture_hook().fill([] { return mapview.picture.visible ? mapview.picture.image : QImage(); });

// The scale bar comes with the cosmetics; until then it is never shown.
const bool facts_filled = map_window_facts_hook().fill([] {
    MapWindowFacts facts;
    facts.legend_count = mapview.legend_count;
    return facts;
});

} // namespace
} // namespace qv
