// The project window's menu items, and the map window's extent readers for
// the window's view slots and the view's scale.
#include "mapview/extents.h"
#include "mapview/state.h"
#include "shell/menutree.h"
#include "workspace/projectwindow.h"

namespace qv {

namespace projectwindow_detail {
namespace {

void read_extent(const std::string& name, int slot)
{
    if (slot == 0)
        bnafile_mbr(name);
    else if (slot == 1)
        mapfile_mbr(name);
    else
        dbffile_mbr(name, slot);
}

const bool projectwindow_connected[] = {
    connect_menu_command("MainProjNew", [](int) { quorproject_show(); }),
    connect_menu_command("MainProjEdit", [](int) { quorproject_show(); }),
    view_extent_reader_hook().fill(&read_extent),
    view_scale_reader_hook().fill([] {
        return std::pair{mapview.view_transform.view_x_scale, mapview.view_transform.view_y_scale};
    }),
};

} // namespace
} // namespace projectwindow_detail

} // namespace qv
