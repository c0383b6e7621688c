// Helpers for the controls of the program's dialogs.
#include "shell/folders_form.h"

#include <QComboBox>
#include <QLineEdit>

namespace qv {

void combo_limit_text(QComboBox* combo, int maximum)
{
    if (combo && combo->lineEdit())
        combo->lineEdit()->setMaxLength(maximum);
}

} // namespace qv
