// Show Topology.
#include "mapview/quortopo.h"

#include "mapfiles/state.h"
#include "mapview/hooks.h"
#include "mapview/labels.h"
#include "mapview/state.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/hooks.h"

namespace qv {

namespace quortopo_detail {
namespace {

// Turns the chosen topological element into mapview.draw_kind and starts the drawing that goes
// with it. show_topology opens the form unless the map path is blank or the map is of the area
// kind. CBok_Click looks up the kind in topo_table by option index, so the table's order must
// match OptTopo.
struct TopoOption {
    const char* caption;
    std::int16_t draw_kind;
};
// By index of OptTopo.
constexpr TopoOption topo_table[topo_options] = {
    {"&All nodes", 20},    {"&Dangling nodes", 28},       {"&Pseudo nodes", 32},
    {"All &vertices", 24}, {"Direction &indicators", 22}, {"&Node Numbers", 34},
    {"&Centroids", -4},
};

} // namespace
} // namespace quortopo_detail

const char* topo_option_caption(int index)
{
    return quortopo_detail::topo_table[index].caption;
}

// The index is not checked and must lie in 0..6.
std::int16_t topo_option_kind(int index)
{
    return quortopo_detail::topo_table[index].draw_kind;
}

QuorTopoForm::QuorTopoForm()
{
    OptTopo[0] = true;
    OptTopo_enabled.fill(true);
    OptTopo_enabled[6] = mapfiles.map_kind != 2;
}

void QuorTopoForm::CBok_Click()
{
    guarded("QUORTopo:cbOk_Click", [&] {
        // Takes the first checked option; with none checked it falls back to option 0, kind 20.
        int i = 0;
        while (i < topo_options && !OptTopo[static_cast<std::size_t>(i)])
            ++i;
        if (i == topo_options)
            i = 0;
        mapview.draw_kind = topo_option_kind(i);
        close();
        // Kind 22 draws at once and 34 draws the node numbers. The others go through the symbology
        // picker first, and a non-zero abort_flag afterwards stops the drawing.
        switch (mapview.draw_kind) {
        case 22: mapwindow::draw_effe(); break;
        case 34: QuorLBLS_effe(); break;
        default:
            shell.abort_flag = 0;
            call_if_filled(symbology_picker_hook);
            if (shell.abort_flag == 0)
                mapwindow::draw_effe();
            break;
        }
    });
}

void QuorTopoForm::CBCancel_Click()
{
    guarded("QUORTOPO:CBCancel_Click", [&] {
        mapview.draw_kind = 0;
        close();
    });
}

void show_topology()
{
    if (!trim_blanks(mapfiles.map_file_path).empty() && mapfiles.map_kind != map_kind_code::area) {
        QuorTopoForm form;
        ui_driver().show_form(form);
        return;
    }
    message_wait("'Show Topology' works only for a Map File containing lines!", kind::at);
}

namespace quortopo_detail {
namespace {
const bool topo_item = connect_menu_command("MapsAdvaShow", [](int) { show_topology(); });
} // namespace
} // namespace quortopo_detail

} // namespace qv
