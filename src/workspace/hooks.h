// Services of later subsystems that the project procedures call: the
// symbology (Symbology_effe), the map window (view_set), the selections
// (undo_subset_effe), the main window's recent-project items and the
// application of an opened project to the running system. Each later
// subsystem registers its service once at static initialisation; a second
// registration is a programming error and stops the program. Until one is
// registered, each has a default that needs no window.
#pragma once

#include "platform/hook.h"

#include <functional>

namespace qv {

using ProjectService = std::function<void()>;

using ProjectHook = Hook<ProjectService>;

ProjectHook& symbology_hook();
ProjectHook& view_set_hook();
ProjectHook& undo_subset_hook();
ProjectHook& recent_menu_hook();
ProjectHook& projectchange_hook();

bool register_symbology_effe(ProjectService service);
bool register_view_set(ProjectService service);
bool register_undo_subset_effe(ProjectService service);
bool register_recent_menu(ProjectService service);
bool register_projectchange_effe(ProjectService service);

// Loads the symbology named by active_symbology_file; without the symbology
// subsystem the built-in one is all there is.
void Symbology_effe();
// Applies view_extent to the map window.
void view_set();
// Undoes the selection named by current_command; without the selection
// subsystem it ends the subset of the matching live slot.
void undo_subset_effe();
// The recent-project items of the File menu changed (workspace.recent_menu).
void recent_menu_changed();

} // namespace qv
