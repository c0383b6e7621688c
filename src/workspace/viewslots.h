// The live active-file slots (mapfiles.active_file_slots) against the copy
// saved with the project's view (mapfiles.view_file_slots): clearing, ending
// a subset, copying between the two, and BatchView_effe, which recomputes
// the project's view from the record's extent reference in batch runs.
// Slot numbers are 0 import, 1 map, 2 origin, 3 destination file; any other
// number is a range error reported by the central error handler.
#pragma once

namespace qv {

void activeclear(int n);
// All four live slots; at start-up, before project_defaults.
void MBRs_init();
// The subset of live slot n becomes the whole file.
void activefile_unselect(int n);
// Saved-view slot v from live slot a; with `full` the copy records the full
// extent as its subset.
void active2view_copy(int v, int a, bool full);
// Live slot n from saved-view slot n; a live selection of another file is
// undone first.
void view2active_copy(int n);
void BatchView_effe();

} // namespace qv
