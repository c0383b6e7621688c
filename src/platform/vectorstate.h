// The wide vector registers' upper halves, cleared before numeric work.
//
// Some library routines (the raster engine's image fills among them) return
// with the upper halves of the wide vector registers still in use, and a
// thread started then inherits that state. Until it is cleared, some
// processors charge every switch between the program's own SSE code and the
// maths library's AVX routines (exp, log, pow, the trigonometric functions)
// hundreds of cycles: after the window had filled one image, a calibration's
// exp took 30 times as long. Clearing changes no value the program holds.
#pragma once

namespace qv {

// Clears the upper halves on the calling thread; nothing on a processor
// without AVX. A part of run_parts and every traced procedure begin with it.
void clear_upper_vector_state();

} // namespace qv
