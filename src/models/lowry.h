// The Garin-Lowry model: cycles of a residential (destination constrained)
// and a service (origin constrained) gravity model that turn basic
// employment into population and service employment.
#pragma once

#include "models/kernel.h"

#include <functional>
#include <string>
#include <vector>

namespace qv {

struct LowryParameters {
    float lowry_base_beta = 0;
    float lowry_base_criterion = 0;
    float lowry_base_mtl = 0;
    float lowry_population_ratio = 0;
    float lowry_service_beta = 0;
    float lowry_service_criterion = 0;
    float lowry_service_mtl = 0;
    float lowry_service_ratio = 0;
    std::int16_t lowry_cycle_count = 0;
    bool lowry_halt_flag = false;
    float lowry_stop_value = 0;
    bool lowry_stop_is_percentage = false;
};

extern LowryParameters lowry;

// The attraction and employment fields of the run, one value per record.
struct LowryFields {
    std::vector<float> residential; // origins
    std::vector<float> basic;       // destinations
    std::vector<float> service;     // destinations
};

// The pause after a cycle (phase 0 before the first, 1 after a cycle, 2 at
// the end); a shown window may wait there and set abort_flag. Without a
// window nothing waits.
extern std::function<void(int phase, int cycle)> lowryhalt;

// The refusal of parameters whose cycles could never end, or "".
std::string lowry_refusal();

// Runs the cycles; true when they completed. The accumulated population is
// then in the origins' accumulated_total, the service employment in the
// destinations'.
bool lowry_effe(const LowryFields& fields);

// Loads the three fields of the model block from the origin and destination
// tables and runs the cycles inside the log's calibration report block;
// true when they completed.
bool lowry_run();

} // namespace qv
