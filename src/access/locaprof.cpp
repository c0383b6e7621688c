#include "access/locaprof.h"

#include <cmath>

namespace qv {

DistanceClasses location_classes(const std::vector<float>& distances, const std::vector<double>& weights, double total,
                                 float diameter)
{
    DistanceClasses classes{};
    if (total == 0)
        return classes;
    for (std::size_t j = 0; j < distances.size() && j < weights.size(); ++j) {
        const float d = distances[j];
        if (d < 0)
            continue; // not connected: not near at all
        const int c = diameter > 0 ? static_cast<int>(std::floor(d * 39.999 / diameter)) + 1 : 1;
        if (c >= 1 && c <= 40)
            classes[static_cast<std::size_t>(c)] += static_cast<float>(100 * weights[j] / total);
    }
    return classes;
}

std::optional<float> freq_distrib(DistanceClasses& classes, double total_weight, float capacity)
{
    classes[0] = 0;
    for (std::size_t j = 1; j <= 40; ++j)
        classes[j] += classes[j - 1];
    if (total_weight == 0 || capacity == 0)
        return std::nullopt;
    const auto p = static_cast<float>(capacity * 100 / total_weight);
    double s = 0;
    for (std::size_t k = 1; k <= 40; ++k)
        s += p < classes[k] ? p : classes[k];
    auto coefficient = static_cast<float>(static_cast<float>(total_weight) * s / (capacity * 40.0));
    if (p > classes[40])
        coefficient = -coefficient;
    return coefficient;
}

} // namespace qv
