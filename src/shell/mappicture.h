// The picture of the map window's drawing surface: the page with the map
// picture, the legend and the map cosmetics. The map view fills the slot;
// until then, and while it gives an empty picture, the surface is a white
// area. (Kept apart from the other shell headers: Qt's GUI headers define
// words that they use as names.)
#pragma once

#include "platform/hook.h"

#include <QImage>

#include <functional>

namespace qv {

using MapPictureSource = std::function<QImage()>;
Hook<MapPictureSource>& map_picture_hook();

// The drawing surface (DisplayWindow) was given a size, in pixels: the main
// window's layout does so when the window is maximised. The map view lays its
// page out on it; without a window the page keeps its fixed size.
using MapPageResize = std::function<void(int width, int height)>;
Hook<MapPageResize>& map_page_resize_hook();

// The main window as it stands on the screen: an empty picture while it is
// not shown (unattended runs, before it exists). The main window fills it.
struct WindowShot {
    QImage picture;        // the whole window
    bool maximised = false;
    QImage inner;          // its map area, the page as shown
};
using MainWindowGrab = std::function<WindowShot()>;
Hook<MainWindowGrab>& main_window_grab_hook();

// The mouse on the surface, in pixels of the page; `buttons` is the mask of
// the buttons held. The map view fills it.
enum class MapMouse { down, move, up };
using MapMouseHandler = std::function<void(MapMouse event, int buttons, float x, float y)>;
Hook<MapMouseHandler>& map_mouse_hook();

// Escape pressed in the main window; whoever waits for a picked map point
// fills it.
using MapEscapeHandler = std::function<void()>;
Hook<MapEscapeHandler>& map_escape_hook();

// While one lives, a command waits for the person to act on the map picture
// (a point to pick, control points to register): its clicks and Escape
// reach the program while it yields, as at no other time of a command.
class MapPictureWait {
public:
    MapPictureWait();
    ~MapPictureWait();
    MapPictureWait(const MapPictureWait&) = delete;
    MapPictureWait& operator=(const MapPictureWait&) = delete;
};
bool map_picture_waits();

} // namespace qv
