// Selection by location: the analyst clicks on the map, and each click picks
// the nearest eligible origin or destination, or the polygon that holds it.
// The clicks reach the executor through the map window's pick-point state;
// the wait for one click is a hook, so that tests inject their clicks.
#pragma once

#include "platform/hook.h"

#include <functional>
#include <optional>

namespace qv {

struct PickedPoint {
    float x = 0, y = 0; // map units
};

// Waits for one click on the map picture, the mouse tool being in its
// pick-point state: the point, or none when the analyst pressed Escape or
// no window is left to click in.
using PickWait = std::function<std::optional<PickedPoint>()>;
Hook<PickWait>& pick_wait_hook();

// The wait on the map window: lets the window system run until the mouse
// tool has taken a click or Escape was pressed; the tool is back in its
// normal state afterwards.
std::optional<PickedPoint> pick_wait_window();

// Escape while a pick is awaited.
void pick_escape();

} // namespace qv
