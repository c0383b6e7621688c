// The view commands: zoom in on a box, zoom out, back to the project's view,
// view to the selected objects, and the view of a project or a log. One
// executor picks the variant by the current command and records it as the
// VIEW SECTION; the batch runner replays that section through view_load.
#pragma once

namespace qv {

// Menu captions of the view commands.
namespace view_caption {
inline constexpr const char* zoom_erase = "&Zoom In and Erase";
inline constexpr const char* zoom_repaint = "Zoom In and &Repaint";
inline constexpr const char* zoom_out = "Zoom &Out (+100%)";
inline constexpr const char* undo_zoom = "&Undo Zoom";
inline constexpr const char* to_selection = "Set &View to Selected objects";
} // namespace view_caption

// Indexes of mapview.zoom_checked.
namespace zoom_check {
inline constexpr int out = 0;
inline constexpr int erase = 1;
inline constexpr int repaint = 2;
} // namespace zoom_check

void view_effe();
// The menu items "Zoom &Out (+100%)", "&Undo Zoom" and "Set &View to
// Selected objects": record the command and run it.
void view_menu(const char* caption);
// Writes the keys of the first half (the command) or of the second half
// (the corners and the extent reference) at the current log indent.
void view_dump(bool first_half);
void view_load();

} // namespace qv
