// The aggregated interaction list: interaction items summed per pair of
// labels and written as a dBASE table of SCORE, LABEL1 and LABEL2, the
// layout of the flow tables the system writes. Used by Aggregate Flows and
// by the processing of fusion reports.
#pragma once

#include <string>
#include <vector>

namespace qv {

struct InteractionItem {
    std::string label1; // origin label
    std::string label2; // destination label
    float value = 0;
};

// The order of the list: labels compared ignoring case, then as they stand,
// so that labels differing only in case are separate pairs side by side.
bool interaction_item_before(const InteractionItem& a, const InteractionItem& b);

// Sums `items` per pair (labels trimmed) and writes one record per pair in
// the list's order to `path`, which is replaced only when the table is
// complete. An empty list writes nothing and says so; an abort writes
// nothing. True when the table was written.
bool fuselist_effe(const std::string& path, std::vector<InteractionItem> items);

} // namespace qv
