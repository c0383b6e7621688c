// The one look of every window: CheckForm gives buttons, frames and input
// controls 8-point regular type and the system colours that follow each
// control's enabled state, help texts (tag "HLP") the tooltip colours, and
// the keys: Enter presses the window's accepting button (OK or Done; beside
// a Cancel also Apply, Save or a wizard's Next; a window's only button) and
// no other, Escape its Cancel (or Back) button. Controls carry their tag as the property "Tag". Installed
// once, the look is given to every window when it is shown (a window then
// also grows to what its title and contents need, and stands below the main
// window's menu bar, frame and all) and again when a control is switched on
// or off.
#pragma once

class QAbstractButton;
class QPushButton;
class QString;
class QWidget;

namespace qv {

void CheckForm(QWidget* form);
// The window's usable accepting button and its cancelling one, if any.
QPushButton* default_button_of(QWidget* window);
QPushButton* cancel_button_of(QWidget* window);
// A button's caption as a person reads it: without its mnemonic mark and the
// marks around the word ("Next >>", "Select..."), in lower case. The keys
// find the accepting and cancelling buttons by it.
QString plain_caption(const QAbstractButton* button);
// Gives every window of the application the look from now on.
void dialog_look_install();

} // namespace qv
