// The picture of the map window's drawing surface. The map view fills the
// slot; until then the surface is a white area. (Kept apart from the other
// shell headers: Qt's GUI headers define words that they use as names.)
#pragma once

#include "platform/hook.h"

#include <QImage>

#include <functional>

namespace qv {

using MapPictureSource = std::function<QImage()>;
Hook<MapPictureSource>& map_picture_hook();

} // namespace qv
