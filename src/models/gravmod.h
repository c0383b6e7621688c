// The gravity model run: model iterations of balancing and beta update
// until the estimate meets the target, then the final interaction.
#pragma once

#include "models/kernel.h"

#include <string>

namespace qv {

inline constexpr const char* msg_calibration_impossible =
    "Calibration impossible; check network connectivity/change parameters or data";
inline constexpr const char* msg_exploration_impossible = "Further exploration impossible";
inline constexpr const char* msg_user_aborted = "User aborted calibration processing";

// The refusal of a model that cannot run with these parameters, or "".
std::string model_refusal();

// Runs the gravity model on `model`; true when it completed and its results
// (the factors and predicted totals) may be exported. The calibration
// report goes through OCLM_add; the caller ends it with OCLMhalt.
bool gravmod_effe();

// The predicted interaction of cell (i, j) after a run.
float predicted_flow(std::int64_t i, std::int64_t j);

} // namespace qv
