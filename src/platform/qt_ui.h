// The ui driver that shows real Qt widgets.
#pragma once

#include "platform/ui_driver.h"

#include <memory>

namespace qv {

std::unique_ptr<UiDriver> make_qt_ui_driver();

} // namespace qv
