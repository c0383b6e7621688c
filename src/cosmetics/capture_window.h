// The windows of Qt in the capture collection: a window adds itself when it
// opens and leaves when it is destroyed; its command buttons are found by
// control_type_code and hidden while it is captured.
#pragma once

class QObject;
class QWidget;

namespace qv {

// The one-letter kind of a window's control: "B" combo box, "C" command
// button, "L" label or list, "N" line, "M" menu item, "P" picture, "H" check
// box, "T" text box, "?" any other; a timer gives the zero character, which
// matches no letter.
char control_type_code(const QObject* control);

// Adds the window to the collection for as long as it lives; returns its
// place.
int add_capture_widget(QWidget* window);

} // namespace qv
