// The one way the program lets the window system work while a command is
// at work or waits: repainting, resizing and timers go on, and the user's
// input (keys, clicks, the wheel, shortcuts, context menus, close requests)
// reaches only the controls opened to it: the Abort control of a run's
// window, what a waiting command waits for, the Help menu, and windows
// opened during the yield. Input aimed anywhere else is dropped, as a busy
// program ignores typing: no other menu, list, button or key runs a handler
// inside the command and nothing is recorded in its log, so no handler can
// be re-entered. A click whose press came before the yield is no input of
// it: its release is held and delivered once the yield is over.
#pragma once

#include <QEventLoop>

#include <functional>

class QEvent;
class QObject;

namespace qv {

// Lets the window system work under the rule above. Every yield of the
// program, the ui driver's included, goes through here.
void busy_yield(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

// `control` (a widget with the widgets inside it, or a shortcut) takes the
// user's input while the program yields, whenever `when` says so (always
// when it is empty), for as long as the control lives.
void busy_input_open(QObject* control, std::function<bool()> when = {});
// The same, with `takes` judging each event aimed at the control or a widget
// inside it (`receiver`); asked for the control's window, before the widget
// is known, both are null.
void busy_input_open(QObject* control, std::function<bool(QObject* receiver, const QEvent* event)> takes);

// Whether the program is inside such a yield now.
bool busy_yielding();

} // namespace qv
