// The main window shown as on an 800 by 600 screen: ScaleDown shrinks the
// window's controls in proportion to the screen and sets the window to
// 12000 x 9000 twips, centred; ScaleUp gives every control and the window
// back what the first ScaleDown of the run recorded. The window is reached
// through ScalableWindow, so that the records are tested without widgets.
#pragma once

#include "platform/control_kind.h"
#include "platform/hook.h"

#include <functional>

#include <string>

namespace qv {

// One control, in twips. A line keeps X1 in left, X2 in width, Y1 in top
// and Y2 in height: horizontal values scale with the width, vertical ones
// with the height.
struct ScaleControl {
    ControlKind kind = ControlKind::other;
    std::string name;
    double left = 0, top = 0, width = 0, height = 0;
    double font_size = 0;
    bool docked = false; // a picture box aligned to an edge of the window
};

// The window's place in twips and its state: 0 normal, 1 minimised,
// 2 maximised.
struct WindowPlace {
    double left = 0, top = 0, width = 0, height = 0;
    int state = 0;
};

class ScalableWindow {
public:
    virtual ~ScalableWindow() = default;
    // The window's controls in one flat sequence.
    virtual int control_count() const = 0;
    virtual ScaleControl control(int index) const = 0;
    virtual void control_set(int index, const ScaleControl& values) = 0;
    virtual WindowPlace place() const = 0;
    // State 2 maximises; otherwise the window is normal at the place given.
    virtual void place_set(const WindowPlace& place) = 0;
    // The Maximize button of the frame.
    virtual void maximise_button(bool enabled) = 0;
};

// The factors from the screen size in twips: w, h and the font factor
// (w + h) / 2.25.
struct ScaleFactors {
    float w = 1, h = 1, f = 1;
};
ScaleFactors scale_factors(double screen_width, double screen_height);

// The main window while it is shown, else nullptr; the main window fills it.
using MainWindowScaling = std::function<ScalableWindow*()>;
Hook<MainWindowScaling>& main_window_scaling_hook();

void ScaleDown(ScalableWindow& window, double screen_width, double screen_height);
void ScaleUp(ScalableWindow& window);

} // namespace qv
