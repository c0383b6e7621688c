// Best and worst location identification: inside every catchment area, the
// location where its centre would serve the area's demand best and the one
// where it would serve it worst.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// The inputs per location, elements 1 to n (element 0 unused).
struct AlternateInput {
    std::vector<double> weight;
    std::vector<std::int32_t> centre; // the area's centre location, 0 none
    std::vector<double> capacity;     // by centre location: above 0 movable, 0 present site only, below 0 fixed
    std::vector<double> excluded;     // above 0: never best or worst
    std::function<float(std::int32_t client, std::int32_t site)> trip;
    bool worst_variant = false;
};

struct AlternateResult {
    bool stopped = false;      // no location lies in the area of its own centre
    std::vector<double> total; // slot 0
    std::vector<double> all;   // slot 1: mean or highest trip cost
    std::vector<double> best;  // slot 2: the present centre's capacity at the best location
    std::vector<double> worst; // slot 3: the same at the worst location
    double demand = 0, trip_total = 0, worst_case = 0;
    std::int32_t worst_location = 0, service_points = 0, relocations = 0;
    double worst_total = 0, proposed_total = 0;
};

// An allocation that is no location number is a run-time error.
AlternateResult alternate_locations(const AlternateInput& in);
// The report of a finished run; `label` names a location.
std::string alternate_report(const AlternateResult& r, bool worst_variant,
                             const std::function<std::string(std::int32_t)>& label);
void catchIdent_effe();

} // namespace qv
