// Services of later subsystems that the project procedures call: the
// symbology (Symbology_effe, the cosmetics of a Full log), the map window
// (view_set, view_effe, draw_effe, the import file's extent, the legend, the
// background bitmap), the selections (undo_subset_effe) and the main
// window's recent-project items. Each later subsystem registers its service
// once at static initialisation; a second registration is a programming
// error and stops the program. Until one is registered, each has a default
// that needs no window: a project is then applied without drawing.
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
ProjectHook& bnafile_mbr_hook();
ProjectHook& view_effe_hook();
ProjectHook& draw_effe_hook();
ProjectHook& backbitmap_set_hook();
ProjectHook& backbitmap_effe_hook();
ProjectHook& legend_clear_hook();
ProjectHook& map_picture_clear_hook();
ProjectHook& cosmetics_dump_hook();
ProjectHook& reference_repair_hook();

bool register_symbology_effe(ProjectService service);
bool register_view_set(ProjectService service);
bool register_undo_subset_effe(ProjectService service);
bool register_recent_menu(ProjectService service);
bool register_bnafile_mbr(ProjectService service);
bool register_view_effe(ProjectService service);
bool register_draw_effe(ProjectService service);
bool register_backbitmap_set(ProjectService service);
bool register_backbitmap_effe(ProjectService service);
bool register_legend_clear(ProjectService service);
bool register_map_picture_clear(ProjectService service);
bool register_cosmetics_dump(ProjectService service);
bool register_reference_repair(ProjectService service);

// Loads the symbology named by active_symbology_file (the built-in palettes
// for "[Default]") and takes the reference copy; the cosmetics library fills it.
void Symbology_effe();
// Applies view_extent to the map window.
void view_set();
// Undoes the selection named by current_command; without the selection
// subsystem it ends the subset of the matching live slot.
void undo_subset_effe();
// The recent-project items of the File menu changed (workspace.recent_menu).
void recent_menu_changed();
// The map window as the project procedures reach it (mapview fills these
// slots); each named after the procedure it runs.
namespace mapwindow {
// Records the extent of the import file (bna_file_path) in saved-view slot
// 0; without the map window only the slot's name.
void bnafile_mbr();
// Shows the project's saved view; without the map window the view is only
// stored (view_extent and project_view take the record's corners).
void view_effe();
// Draws the map window for current_command.
void draw_effe();
// Loads the bitmap of active_bitmap_file; draws it.
void backbitmap_set();
void backbitmap_effe();
void legend_clear();
// Clears and hides the map picture.
void map_picture_clear();
} // namespace mapwindow

// Writes the cosmetics of the map window as their sections at log_indent.
void Cosmetics_dump();
// Shows the reference repair window modally. Without it the open goes on as
// after its Apply: the references still invalid are dropped, each with its
// message, when the project is applied.
void reference_repair_show();

} // namespace qv
