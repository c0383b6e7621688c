// Regular catchment areas: the clients' demand divided among centres of
// limited capacity, nearest pair first over all centres, up to the maximum
// distance.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

// The results of a run, elements 1 to n (element 0 unused).
struct CatchmentResult {
    std::vector<double> allocated;    // per centre
    std::vector<std::int32_t> centre; // per client: first centre, 0 none
    std::vector<double> distance;     // per client: distance to it, 1E30 none
    std::vector<double> remaining;    // per client
    std::vector<double> coefficient;  // per centre
    std::vector<double> threshold;    // per centre: distance it filled at, -1 never
};

// The computation over the run's lists; false when stopped by abort_flag.
bool catchment_allocate(CatchmentResult& result);
// The executor of "&Regular Catchment Areas": computes and writes the six
// result columns of the Store Model Results slots.
void catchregu_effe();

} // namespace qv
