// Whether anybody can answer a form: false while the default driver, which
// nobody watches, is in use, as in a run without a display.
#pragma once

namespace qv {

bool forms_can_show();

} // namespace qv
