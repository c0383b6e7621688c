// Show Topology: the choice of the topological element of a line map that
// the map window shows next, turned into draw_kind and handed on to the
// symbology picker and the drawing, or to the node numbers. Its widgets are
// in quortopo_form.cpp.
#pragma once

#include "platform/ui_driver.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

inline constexpr int topo_options = 7;

class QuorTopoForm final : public ModalForm {
public:
    // Form_Load: "&All nodes" checked; "&Centroids" only off a line map.
    QuorTopoForm();
    std::string form_name() const override { return "QuorTopo"; }
    static constexpr const char* Caption = "Show Topology";
    std::array<bool, topo_options> OptTopo{};         // values of the options
    std::array<bool, topo_options> OptTopo_enabled{}; // taking input
    void CBok_Click();
    void CBCancel_Click();
    void close_box() override { CBCancel_Click(); }
};

// Caption and draw_kind of option `index`.
const char* topo_option_caption(int index);
std::int16_t topo_option_kind(int index);

// The menu item: the dialog for a line map, else the message.
void show_topology();

} // namespace qv
