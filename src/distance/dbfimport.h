// The dBASE to distance table conversion (`conv_DBF2QV_effe`): a table of
// one record per origin-destination pair becomes a distance table family,
// each impedance at the row and column of its labels in the two reference
// files, with both indexes for airline and network tables, the header, and
// the offer to add the table to the project.
#pragma once

namespace qv {

void conv_DBF2QV_effe();

} // namespace qv
