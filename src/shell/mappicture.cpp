// The map picture slot.
#include "shell/mappicture.h"

namespace qv {

// Each hook here is a static inside its accessor, built on the first call, so code in another
// source file can fill the slot during static initialisation without depending on the order of the
// files.
Hook<MapPictureSource>& map_picture_hook()
{
    static Hook<MapPictureSource> hook("map picture");
    return hook;
}

Hook<MapPageResize>& map_page_resize_hook()
{
    static Hook<MapPageResize> hook("map page resize");
    return hook;
}

Hook<MainWindowGrab>& main_window_grab_hook()
{
    static Hook<MainWindowGrab> hook("main_window_grab");
    return hook;
}

Hook<MapMouseHandler>& map_mouse_hook()
{
    static Hook<MapMouseHandler> hook("map mouse");
    return hook;
}

Hook<MapEscapeHandler>& map_escape_hook()
{
    static Hook<MapEscapeHandler> hook("map escape");
    return hook;
}

namespace mappicture_detail {
namespace {
// A count and not a flag, because waits may nest: with two MapPictureWait objects alive it is 2,
// and the end of the inner one leaves map_picture_waits() true.
int& waits()
{
    static int map_waits = 0;
    return map_waits;
}
} // namespace
} // namespace mappicture_detail

MapPictureWait::MapPictureWait()
{
    ++mappicture_detail::waits();
}

MapPictureWait::~MapPictureWait()
{
    --mappicture_detail::waits();
}

bool map_picture_waits()
{
    return mappicture_detail::waits() > 0;
}

} // namespace qv
