// The menu road of the minimum spanning tree (its executor and section are
// the network's): the method in the generalise dialog, then the save
// dialog. Here because both dialogs belong to the geometric tools.
#pragma once

namespace qv {

void MainCreaSpan_Go();
void spantree_set();

} // namespace qv
