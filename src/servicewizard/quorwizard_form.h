// The Model Wizard's widgets over QuorWizardForm (quorwizard.h), each named
// as its control: "fraFieldSpec", "optUse_1", "cboFieldSpec", "cmdNext" ...
#pragma once

#include "servicewizard/quorwizard.h"

#include <QDialog>

#include <memory>

namespace qv {

std::unique_ptr<QDialog> quorwizard_dialog(QuorWizardForm& form);

} // namespace qv
