// Flow assignment: every flow of the project's flow file or flow table sent
// along its shortest path over the active line map, each line summing the
// flows that pass over it in either direction; written as three fields of
// the line attribute table. And its FLOW ASSIGNMENT section.
#pragma once

#include "project/logwriter.h"

#include <cstdint>
#include <vector>

namespace qv {

// Per-line totals, indexed by line number from 1.
struct FlowLoads {
    std::vector<double> positive, negative;
    std::vector<double> any() const;
};

// Sends `size` from origin i to destination j over the loaded network with
// its attachments. The labels are searched afresh unless `labelled` (the
// origin they were searched from, 0 none) is i, and then it is i. A partial
// flow also loads the two attachment lines: the destination's line in the
// direction in which the path enters it (positive from its start node), the
// origin's line in the direction in which the path leaves it (positive
// towards its end node), a flow along one line by the order of the two
// points on it, once; an unreached destination loads both positive. An
// attachment line that the path runs over itself is not loaded again.
void assign_flow(std::int32_t i, std::int32_t j, double size, std::int32_t& labelled, bool partial, FlowLoads& loads);

void MainAnalFlow_Go();
void flowassign_set();
void flowassign_effe();
LogSection flowassign_dump();
void flowassign_load();

} // namespace qv
