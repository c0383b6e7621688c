// What others show or offer of the map view: the facts the menus'
// availability reads; the BNA cleaning dialog the map unit, the view and its
// snapping unit. (The main window's page is mappage.h.)
#include "bna/cleanbna.h"
#include "mapview/mapobjects.h"
#include "mapview/state.h"
#include "shell/menutree.h"
#include "workspace/state.h"

namespace qv {
namespace facts_detail {
namespace {

const bool facts_filled = map_window_facts_hook().fill([] {
    MapWindowFacts facts;
    facts.legend_count = mapview.legend_count;
    facts.scalebar_shown = map_objects.scalebar_shown != 0;
    return facts;
});

// Without a view there is no unit to snap to.
const bool clean_facts_filled = clean_view_facts.fill([] {
    CleanViewFacts facts;
    facts.map_unit = workspace.project_record.map_unit;
    if (workspace.view_is_set == 0)
        return facts;
    facts.legend_unit = mapview.legend_unit_map;
    const WorkExtent& view = workspace.view_extent;
    facts.xmin = view.xmin;
    facts.xmax = view.xmax;
    facts.ymin = view.ymin;
    facts.ymax = view.ymax;
    return facts;
});

} // namespace
} // namespace facts_detail
} // namespace qv
