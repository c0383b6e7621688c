// The editable field box of the dialogs: a combo box that lists a table's
// fields and takes a typed name too. The list, the entry it marks and the
// text it shows are one: the entry moved to with Up, Down, the Page keys,
// Home or End is the one shown and the one its handler is given.
#pragma once

#include <QComboBox>

#include <string>
#include <vector>

namespace qv {

// Makes `box` an editable field box: a typed name that is no entry is not
// added to the list, and Home and End choose the first and last entry as
// the arrow keys choose the next one (the box's `activated` and
// `textActivated` signals follow, as for a choice from the open list).
void field_box_make(QComboBox& box);

// Shows `entries` with `text` in `box`: the entry whose name is `text`
// (blanks at the ends aside) is the current one, so that the keys move on
// from it and the open list marks it; a text that names no entry marks none.
// Emits no signal.
void field_box_show(QComboBox& box, const std::vector<std::string>& entries, const std::string& text);

} // namespace qv
