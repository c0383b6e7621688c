// The label settings dialog's widgets over QuorLBLsForm (quorlbls.h), named
// as its controls: "List1", "TBred", "HSBred", "Xoff", "OK", "Command1" ...
#pragma once

#include "mapview/quorlbls.h"

#include <QDialog>

#include <memory>

namespace qv {

std::unique_ptr<QDialog> quorlbls_dialog(QuorLBLsForm& form);

} // namespace qv
