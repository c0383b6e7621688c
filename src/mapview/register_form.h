// The Register panel of the bitmap registration over RegisterForm
// (backbitmap.h): the four headings, "OptReg(0)".."OptReg(3)",
// "TxtReg(0)".."TxtReg(3)", the instructions, "CBRegOk", "CBRegCancel".
// It does not block the main window: the map picture's clicks fill its boxes.
#pragma once

#include "mapview/backbitmap.h"

#include <QWidget>

#include <memory>

namespace qv {

std::unique_ptr<QWidget> register_panel(RegisterForm& form);
// Shows the panel and lets the window system work until the form closed.
void register_wait(RegisterForm& form);

} // namespace qv
