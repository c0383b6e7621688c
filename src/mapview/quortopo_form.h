// The Show Topology dialog's widgets over QuorTopoForm (quortopo.h):
// "OptTopo(0)".."OptTopo(6)" in two columns, "CBok", "CBCancel".
#pragma once

#include "mapview/quortopo.h"

#include <QDialog>

#include <memory>

namespace qv {

std::unique_ptr<QDialog> quortopo_dialog(QuorTopoForm& form);

} // namespace qv
