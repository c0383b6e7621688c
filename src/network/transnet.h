// Transport network analysis: the lines of the active line map divided
// among centres by one search from all of them at once; per line the cost
// to its nearest centre, that centre's label and whether the line lies on a
// client's path, as three fields of the line attribute table. And its
// TRANSPORT NETWORK ANALYSIS section.
#pragma once

#include "project/logwriter.h"

namespace qv {

void MainAnalTran_Go();
void transnet_set();
void transnet_effe();
LogSection transnet_dump();
void transnet_load();

} // namespace qv
