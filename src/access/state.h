// Program-wide state of the accessibility commands beside the model
// parameter block (`model`, which holds their fields, arrays and counts).
// One instance, `accessibility`; reset_program_state() restores it.
//
// Who moves what:
//   previous_access_command   access_init, when it shows the dialog
//   total_capacity            the capacity slot of QuorAccAnalysis, the
//                             model section's field loader
//   list_reads                the executors' centre lists (for the benchmarks)
//   mode_*, total_supply_field the multi-modal dialog's OK, the model section
//                             reader of "multi modal"
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qv {

struct AccessState {
    std::string previous_access_command; // at most 40 characters
    double total_capacity = 0;
    std::int64_t list_reads = 0;

    // Multi Modal: modes 0 (the base mode) to mode_last_index (1 to 3).
    std::int16_t mode_last_index = 1;
    std::array<std::string, 4> mode_distance_table{}; // file names beside the active table
    std::array<std::int16_t, 4> mode_decay_exponential{-1, -1, -1, -1};
    std::array<float, 4> mode_decay_parameter{};
    std::array<std::string, 4> mode_demand_field{}; // of the origin file
    std::string total_supply_field;                 // of the destination file
};

extern AccessState accessibility;

} // namespace qv
