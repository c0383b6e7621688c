// The Maps menu's drawing items that choose a class in the symbology picker:
// each checks that its file is active, sets the drawing kind and opens the
// picker, whose click runs the draw executor. The two layer items run it at
// once.
#include "cosmetics/quorsymb.h"
#include "mapfiles/openfile.h"
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "tables/state.h"

#include <string>

namespace qv {
namespace drawitems_detail {
namespace {

struct DrawItem {
    const char* name;
    std::int16_t kind;
    void (*check)();                       // the file test; nothing when null
    std::string MapfilesState::*flow_file; // the flows' table, for the flow items
};

void map_file_with_areas()
{
    Mapfile_check(1);
}

const DrawItem draw_items[] = {
    {"MainDispBNA", 8, &importfile_check, nullptr},
    {"MapsLineUnif", 5, nullptr, nullptr},
    {"DrawHullTopo", 13, nullptr, nullptr},
    {"MainDispShad", 3, &map_file_with_areas, nullptr},
    {"MainDispOrig", 0, &Originfile_check, nullptr},
    {"DrawFlowOrig", 2, &Originfile_check, &MapfilesState::origin_file_path},
    {"MainDispDest", 4, &Destinationfile_check, nullptr},
    {"DrawFlowDest", 2, &Destinationfile_check, &MapfilesState::destination_file_path},
    {"DrawFlowFlow", 2, &Flowfile_check, &MapfilesState::flow_file_path},
};

void draw_item(const DrawItem& item)
{
    if (item.check != nullptr) {
        item.check();
        if (shell.abort_flag != 0)
            return;
    }
    if (item.flow_file != nullptr)
        tables.field_source_file = mapfiles.*item.flow_file;
    mapview.draw_kind = item.kind;
    quorsymb_init();
}

// "&Remove Top Legend entry" and "&Erase Screen" act on the layers.
void layer_item()
{
    mapview.palette_number = -1;
    draw_effe();
}

bool connect_all()
{
    for (const DrawItem& item : draw_items)
        connect_menu_command(item.name, [&item](int) { draw_item(item); });
    connect_menu_command("MainDispRemo", [](int) { layer_item(); });
    connect_menu_command("MainDispEras", [](int) { layer_item(); });
    // The map file's submenus stand hidden until a map of their kind is
    // open; until then their first item says what is missing.
    connect_menu_command("maindispmap", [](int index) {
        if (index == 0)
            Mapfile_check(0);
    });
    connect_menu_command("DispShad", [](int index) {
        if (index == 0)
            Mapfile_check(1);
    });
    return true;
}

const bool drawitems_connected = connect_all();

} // namespace
} // namespace drawitems_detail
} // namespace qv
