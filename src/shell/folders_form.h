// Helpers for the controls of the program's dialogs.
#pragma once

class QComboBox;

namespace qv {

// The user cannot type more than `maximum` characters into the combo box.
void combo_limit_text(QComboBox* combo, int maximum);

} // namespace qv
