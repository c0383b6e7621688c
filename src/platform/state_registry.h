// Program-wide state lives in one struct per subsystem (its state.h). Each
// registers how to reset itself, so that one call brings the whole program
// back to its start state, as the tests need before every case.
#pragma once

namespace qv {

using StateReset = void (*)();

// Returns true so that a state.cpp can register from a static initialiser.
bool register_state_reset(StateReset reset);
void reset_program_state();

} // namespace qv
