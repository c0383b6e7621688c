// The model code of a model command (`model_type`, in the tables' state for
// the Store Model Results dialog and in the models' parameter block).
#pragma once

#include <cstdint>

namespace qv {

// An exploration run has the code of its model.
namespace model_type_code {
inline constexpr std::int16_t none = 0;
inline constexpr std::int16_t unconstrained = 1;
inline constexpr std::int16_t origin_constrained = 2;
inline constexpr std::int16_t origin_potential = 3;
inline constexpr std::int16_t destination_constrained = 4;
inline constexpr std::int16_t destination_potential = 5;
inline constexpr std::int16_t doubly_constrained = 6;
inline constexpr std::int16_t garin_lowry = 7;
} // namespace model_type_code

} // namespace qv
