// The one look of every window: CheckForm gives buttons, frames and input
// controls 8-point regular type and the system colours that follow each
// control's enabled state, help texts (tag "HLP") the tooltip colours.
// Controls carry their tag as the property "Tag". Installed once, the look
// is given to every window when it is shown and again when a control is
// switched on or off.
#pragma once

class QWidget;

namespace qv {

void CheckForm(QWidget* form);
// Gives every window of the application the look from now on.
void dialog_look_install();

} // namespace qv
