// The menu front ends of the accessibility commands. Those of single menu
// items connect themselves; the two profile graphs are members of the
// Graphs menu's item array, whose dispatcher calls them.
#pragma once

namespace qv {

// "&Catchment Profile (Overall)": needs an origin file, then the field
// dialog of the profile.
void MainGrapCatc_Go();
// "&Location Profiles (Individual)": needs a distance table, then models_set.
void MainGrapLoca_Go();

} // namespace qv
