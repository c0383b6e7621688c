// The map picture slot.
#include "shell/mappicture.h"

namespace qv {

Hook<MapPictureSource>& map_picture_hook()
{
    static Hook<MapPictureSource> hook("map picture");
    return hook;
}

} // namespace qv
