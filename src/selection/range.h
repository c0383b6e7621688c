// The colour ramp of the shading and gradient drawing commands.
#pragma once

#include <cstdint>

namespace qv {

// Position 0..1 on the ramp of a value v in [lo, hi]: mode 0 gradient
// shading, 1 interval shading with intervals of `width`, 2 gradient drawing.
double ramp_position(int mode, float v, float lo, float hi, float width);
// The colour at position t between the ends of gradient_rgb, as r + 256 g + 65536 b.
std::int32_t ramp_color(double t);

} // namespace qv
