// Location profiles: the share of the other side's weight in each of 40
// distance classes from one location, and its cumulative form with the
// proximity coefficient of a capacity.
#pragma once

#include <array>
#include <optional>
#include <vector>

namespace qv {

using DistanceClasses = std::array<float, 41>; // classes 1..40; 0 stays 0

// Percentages of `total` per class of distance up to `diameter`, for
// locations j with distance distances[j] and weight weights[j]. A negative
// distance (no connection) leaves the location out; a diameter of 0 puts
// every location into class 1.
DistanceClasses location_classes(const std::vector<float>& distances, const std::vector<double>& weights, double total,
                                 float diameter);

// Cumulates classes 1..40 in place and returns the proximity coefficient
// of `capacity`: 100 when it is reached in the first class, negative when
// never; nothing when the total weight or the capacity is 0.
std::optional<float> freq_distrib(DistanceClasses& classes, double total_weight, float capacity);

} // namespace qv
