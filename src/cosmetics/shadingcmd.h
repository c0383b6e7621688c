// The front ends of the drawing commands that take a field of the map's
// attribute table: gradient, interval and discrete shading, gradient and
// discrete drawing, and the attribute-based hull. Each shows the field
// dialog (and for the gradient kinds the range dialog) and hands the
// command to its executor; a replay reaches the executors without them.
#pragma once

namespace qv {

void gradshade_set();
void Inteshade_set();
void GradientDraw_set();
// Started from the symbology picker once a class was chosen.
void attributehull_set();
void DiscreteDraw_set();

} // namespace qv
