// Input as the X server delivers it: events sent through the display to the
// program's own window, which reach it by the window system's queue, at
// whatever moment the program next reads it, as a person's clicks do.
#pragma once

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>

namespace qv::test {

// Whether the program runs on an X display.
inline bool on_x()
{
    return QGuiApplication::platformName() == "xcb";
}

// A left click at `at` in `control`, sent through the X server: a press and
// a release `apart` ms later by the events' times. Returns at once.
inline void x_click(QWidget* control, QPoint at)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !control)
        return;
    xcb_connection_t* connection = x11->connection();
    QWidget* window = control->window();
    const QPoint in_window = control->mapTo(window, at);
    const QPoint global = control->mapToGlobal(at);
    static std::uint32_t time = 100000;
    for (const std::uint8_t type : {std::uint8_t(XCB_BUTTON_PRESS), std::uint8_t(XCB_BUTTON_RELEASE)}) {
        xcb_button_press_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = type;
        event.detail = 1;
        event.time = time += 50;
        event.root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        event.event = static_cast<xcb_window_t>(window->winId());
        event.root_x = static_cast<std::int16_t>(global.x());
        event.root_y = static_cast<std::int16_t>(global.y());
        event.event_x = static_cast<std::int16_t>(in_window.x());
        event.event_y = static_cast<std::int16_t>(in_window.y());
        event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
        event.same_screen = 1;
        xcb_send_event(connection, 0, event.event, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }
    time += 1000;
    xcb_flush(connection);
}

} // namespace qv::test
