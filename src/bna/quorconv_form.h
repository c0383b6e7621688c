// The Quorconv dialog: which kind of objects a BNA file of several kinds is
// converted into. Its logic is QuorconvForm (bnaconvert.h); the widgets only
// show bnaconv.quorconv and call its handlers. Controls: "objtyp0".."objtyp2",
// "Message", "OK", "Cancel".
#pragma once

#include "bna/bnaconvert.h"

#include <QDialog>

#include <memory>

namespace qv {

std::unique_ptr<QDialog> quorconv_dialog(QuorconvForm& form);

} // namespace qv
