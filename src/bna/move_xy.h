// The point nudge: moves a point a little towards a line, so that a point
// that coincides with (or lies on) another object's line prints apart from
// it in a written file.
#pragma once

namespace qv {

// A = (ax, ay) and B = (bx, by) define the line; P = (px, py) is moved in
// place, by 0.1 % of its distance to a target point on the line, or by the
// first of 1 %, 10 %, 100 %, ... that makes a coordinate print differently.
// A point on the line moves along it towards A. A move past the single range
// is an overflow (error 6) and leaves P as it was.
void move_xy(float ax, float ay, float& px, float& py, float bx, float by);

} // namespace qv
