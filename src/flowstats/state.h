// Program-wide state of the flow preparation commands: the region fields
// of Aggregate Flows, kept between runs as the dialog and the log leave
// them, and the trip-length classes and chart options of the flow charts,
// valid right after the computation that filled them. One instance,
// `flowstats`.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qv {

inline constexpr int tld_class_count = 40;

struct FlowstatsState {
    std::string attribute_field;   // origin region field, at most 25 characters
    std::string aggregation_field; // destination region field, at most 25 characters

    // Trip-length charts: 1 linear, 2 logarithmic impedance; 0 observed,
    // 1 predicted; the difference chart's observed values as 0 line, 1 bars.
    std::uint8_t tld_scale = 1;
    std::int16_t tld_chart_kind = 0;
    std::uint8_t difftrip_chart_style = 0;
    // The 40-class scheme: class k = Int((d - low) * factor) + 1.
    float tld_class_low = 0;
    float tld_class_factor = 0;
    // Flow per class 1 to 40 (0 unused); observed (0) and expected (1).
    std::array<float, tld_class_count + 1> tld_classes{};
    std::array<std::array<float, 2>, tld_class_count + 1> trip_difference_classes{};
    float tld_flow_total = 0;
};

extern FlowstatsState flowstats;

} // namespace qv
