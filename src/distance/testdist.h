// The check of the active distance table before a command reads it.
#pragma once

namespace qv {

// A table is active, its matrix member exists and holds the cells of the
// project's origin_count x destination_count; sets disttable_base_path and
// disttable_extension. Otherwise a message and abort_flag -1.
void testdist();

} // namespace qv
