// The program's one uniform random generator on [0, 1). Every command that
// draws resets it first: with "/FIX n" (n not 0) to the seed n, so that runs
// repeat draw for draw, otherwise to a seed the command takes from the clock.
#pragma once

#include <cstdint>

namespace qv {

// Resets the generator to its fixed initial state seeded with `seed`.
void random_reset(std::uint32_t seed);
// The number of "/FIX n" rounded to a whole number, 0 when absent or not a
// number.
std::int32_t random_fixed_seed();
// Resets with the fixed seed when there is one, otherwise with `clock_seed`.
void random_start(std::uint32_t clock_seed);
// The next draw, in [0, 1) with 24 bits.
float random_unit();

} // namespace qv
