// The display command: one BNA file, map file set or location table drawn
// without making it a project file; without a view, a preview in the view of
// the file's own extent. Replayed from its DISPLAY SECTION.
#pragma once

namespace qv {

// The front end: the legend's room (or, without a view, the question
// whether to preview), the open dialog, the version of a map file set, the
// class, then display_effe.
void display_set();
// Draws the file named in the common dialog and records the section.
void display_effe();
// Key lines of the DISPLAY SECTION; the executor's LogSection closes it.
void display_dump();
void display_load();

} // namespace qv
