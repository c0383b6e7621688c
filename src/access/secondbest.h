// Second best catchment: every client's nearest and second nearest centre
// within the maximum distance, and per centre what its clients would lose
// if it closed.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

// Per client, elements 1 to n (element 0 unused); centre 0 and distance -1
// mean none within reach.
struct SecondBest {
    std::vector<std::int32_t> best, second;
    std::vector<double> best_distance, second_distance;
};

// The walk over the run's lists: weights in loc_array_a (only a weight above
// 0 is looked for), centres taking part where loc_array_c is not 0.
SecondBest second_best_allocate();
void secondist_effe();

// Per possible centre, elements 1 to n; -1 in all three for a location that
// is no centre (same-file form).
struct SecondStats {
    std::vector<double> average, worst, unique;
};

// The statistics from each client's weight, best centre, best and second
// best distance (elements 1 to clients). `same_file`: the clients are the
// possible centres. A client whose distance taken is -1 has no centre in
// reach and stays out of the average; its demand still counts as unique.
SecondStats second_best_statistics(const std::vector<double>& weight, std::vector<std::int32_t> centre,
                                   const std::vector<double>& best, const std::vector<double>& second,
                                   std::int32_t centres, bool same_file, double maximum);
void seconstat_effe();

} // namespace qv
