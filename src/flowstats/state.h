// Program-wide state of the flow preparation commands: the region fields
// of Aggregate Flows, kept between runs as the dialog and the log leave
// them. One instance, `flowstats`.
#pragma once

#include <string>

namespace qv {

struct FlowstatsState {
    std::string attribute_field;   // origin region field, at most 25 characters
    std::string aggregation_field; // destination region field, at most 25 characters
};

extern FlowstatsState flowstats;

} // namespace qv
