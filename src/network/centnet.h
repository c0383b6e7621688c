// The centroid connecting network: the label points of neighbouring areas
// of the active polygon map (areas that share an edge) joined as BNA lines,
// straight or across their common border, or listed as a flow file of
// neighbour pairs; its option dialog `QuorTIN` (widgets in
// quortin_form.cpp) and its CENTROID CONNECTING NETWORK section.
#pragma once

#include "distance/quortabl.h"
#include "mapfiles/records.h"
#include "platform/ui_driver.h"
#include "project/logwriter.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qv {

class QuorTinForm final : public ModalForm {
public:
    std::string form_name() const override { return "QuorTIN"; }
    void close_box() override { CbCancel_Click(); }
    FormControl& operator[](const std::string& control) { return controls[control]; }

    // The designed defaults, in the flow file's words when tin_direction is 6.
    void Form_Load();
    void CbOK_Click();
    void CbCancel_Click();

    std::string caption = "Set TIN modification parameters";
    std::map<std::string, FormControl> controls;
};

// One connection between neighbours a < b (area numbers), carried by the
// shared edge `edge`; `points` is the line from a's label point to b's.
struct TinLink {
    std::int32_t edge = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::vector<VertexRecord> points;
};

// Per edge of the open area map (1 .. edge count), the areas whose used
// rings walk it, in ascending order of area, from the selected "P" rows of
// "RC data". With `main_only` an area of several outer rings takes part
// with the ring holding its label point and the islands inside that ring.
// False, with the topology message shown, when a label point lies off its
// area's grid; false when `step` (called per row) returns false.
bool tin_edge_areas(bool main_only, std::vector<std::vector<std::int32_t>>& edge_areas,
                    const std::function<bool(std::int32_t, std::int32_t)>& step = {});

// The connections of the edge lists, in ascending order of edge: one per
// pair of neighbours (`one_per_pair`), straight between the label points or
// (`across_border`) through the common border, shortest first.
std::vector<TinLink> tin_links(const std::vector<std::vector<std::int32_t>>& edge_areas, bool across_border,
                               bool one_per_pair);

void CreaCentCons_Go();
void centnet_set();
void centnet_effe();
LogSection centnet_dump();
void centnet_load();

} // namespace qv
