// Minimum-sum spatial aggregation: the areas of the active polygon map
// merged pair by pair, across the edges they share, into regions whose
// merge criterion is smallest, until a stop criterion holds. The result is
// a label field of the map's attribute table. The merge itself
// (`minisum_aggregate`) knows nothing of files; `minisum_effe` reads the map
// into it and writes the labels. The dialog QuorMinisum is in quorminisum.h.
//
// Parameters live in their shared owners: the method in
// convert.field_choice_index (-2 shortest perimeter, -3 smallest minimum
// bounding rectangle, 0 or more the summed field, 3 the SIZE field) and
// convert.field_choice_name, the stop kind in convert.conversion_unit (0
// regions left, 1 percentage of the largest value, else none), the stop
// value in convert.command_real_value, the largest value in
// convert.centre_latitude, the field values in model.loc_array_a, the
// attribute table in tables.field_source_file and the label field in
// result slot 0.
#pragma once

#include "project/logwriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

inline constexpr const char* minisum_caption = "&Minimum Sum Method";

namespace aggregation {
inline constexpr std::int32_t shortest_perimeter = -2;
inline constexpr std::int32_t smallest_rectangle = -3;
inline constexpr std::int32_t size_field = 3; // the fourth field of a polygon attribute table
inline constexpr std::int16_t stop_regions_left = 0;
inline constexpr std::int16_t stop_percentage = 1;
} // namespace aggregation

// An area's or region's bounding box in whole map units.
struct MinisumBox {
    std::int64_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// What one aggregation works on; every array runs from 1 (element 0 unused).
struct MinisumProblem {
    std::int32_t method = 0;                                  // as field_choice_index
    std::vector<MinisumBox> boxes;                            // per area
    std::vector<std::pair<std::int32_t, std::int32_t>> sides; // per edge: first and second area, 0 none
    std::vector<std::int64_t> length;                         // per edge, shortest perimeter only
    std::vector<double> values;                               // per area
    double largest = 0;                                       // reference of the percentage stop
    std::int16_t stop_kind = aggregation::stop_regions_left;
    double stop_value = 0;
};

struct MinisumMerge {
    std::int32_t edge = 0;
    std::int32_t kept = 0;   // the first side's region, which keeps its number
    std::int32_t joined = 0; // the second side's region
    double criterion = 0;
};

struct MinisumOutcome {
    std::vector<std::int32_t> region; // per area: its region's representative area
    std::vector<MinisumMerge> merges;
    bool aborted = false;
};

// Merges, step by step, the two regions across the candidate edge of the
// smallest criterion (ties to the lower edge number) until the stop holds or
// no edge is a candidate. `step(s, n)` is called after each step and ends
// the run as aborted when it returns false. A percentage stop with a largest
// value of 0 is a condition raised to the caller. `criteria_set`, when
// given, is called once every edge has its first criterion.
MinisumOutcome minisum_aggregate(MinisumProblem problem, const std::function<bool(std::int32_t, std::int32_t)>& step,
                                 const std::function<void()>& criteria_set = {});

// The program-wide result of the last run.
struct MinisumState {
    std::vector<std::int32_t> loc_array_h; // per area: its region's representative
    std::vector<MinisumMerge> merges;
};
extern MinisumState minisum;

// The attribute table of the active map (folder, first seven characters of
// the name padded with "0", "1.", the table extension).
std::string minisum_source_file();

void AnalAggrMini_Go();
// The dialog, the Store dialog, then the run.
void minisum_set();
// Loads field_choice_name of the current table into loc_array_a, leaving the
// smallest value in command_real_value and the largest in centre_latitude.
void loading_demand();
void minisum_effe();

// The SPATIAL AGGREGATION section: begin line and keys; the returned scope
// writes the end line.
LogSection minisum_dump();
void minisum_load();

} // namespace qv
