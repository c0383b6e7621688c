// The gravity model run: model iterations of balancing and beta update
// until the estimate meets the target, then the final interaction.
#pragma once

#include "models/kernel.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace qv {

inline constexpr const char* msg_calibration_impossible =
    "Calibration impossible; check network connectivity/change parameters or data";
inline constexpr const char* msg_exploration_impossible = "Further exploration impossible";
inline constexpr const char* msg_user_aborted = "User aborted calibration processing";

// The refusal of a model that cannot run with these parameters, or "".
std::string model_refusal();
// The refusal of a power or exponential decay parameter whose decay is no
// number at the table's shortest or longest distance, or vanishes at the
// shortest (then every cell's does), or "".
std::string decay_parameter_refusal(float beta, float shortest, float longest);
// The decay parameters the model dialog takes without asking, from the first
// to the second, for a power or exponential decay over a table whose
// distances run from `shortest` to `longest`; {0, 0} for any other decay and
// for a power decay over a shortest distance of 1 or less, which the dialog
// does not offer.
std::pair<double, double> decay_parameter_range(char decay, float shortest, float longest);
// The refusal of the gravity surface's decay parameter whose decay no Single
// holds at the shortest or longest distance of either of its two tables
// (distance.gravsurf_table_minimum and _diameter), or "".
std::string gravsurf_beta_refusal(char decay, float beta);

// Runs the gravity model on `model`; true when it completed and its results
// (the factors and predicted totals) may be exported. The calibration
// report goes through OCLM_add; the caller ends it with OCLMhalt.
bool gravmod_effe();

// The predicted interaction of cell (i, j) after a run.
float predicted_flow(std::int64_t i, std::int64_t j);
// predicted_flow of every cell of row i, into row[0, cols).
void predicted_flow_row(std::int64_t i, float* row);
// predicted_flow of every cell, worked out a band of rows at a time on the
// machine's cores. Each row goes to made(i, row) on the core that made it,
// as it is made, then to take(i, row), row by row in order, on one core
// while the others make the next band.
using FlowRow = std::function<void(std::int64_t, const float*)>;
void predicted_flow_rows(const FlowRow& take, const FlowRow& made = {});

} // namespace qv
