// What a person typed into a number box, checked before it is read: the
// dialogs refuse a text that is not a number instead of reading it as 0.
#pragma once

#include <string_view>

namespace qv {

// Whether a typed text is a number as a person writes one: an optional
// sign, digits with at most one decimal mark ("." or ","), an optional
// exponent; blanks around it are allowed.
bool text_is_numeric(std::string_view text);

} // namespace qv
