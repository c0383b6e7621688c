// Loading and saving the whole symbology, and the commands that act on it:
// the load of what the project names (the built-in palettes, then the
// symbology file, as the workspace's Symbology_effe), the save to a file,
// the reset of one family or all to what was last loaded, and the return to
// the built-in palettes, each with its log section (SAVE SYMBOLOGY FILE,
// RESET SYMBOLOGY, DEFAULT SYMBOLOGY) that replays it.
//
// The reference copy (mapview.symbology_reference) is taken at every load,
// built-in or from a file, and at nothing else; within a project a save
// makes the saved file the project's symbology and so the reference.
#pragma once

namespace qv {

// Writes the working record to result_file_path (exactly 3840 bytes, through
// a temporary file); within a project the file becomes the project's
// symbology.
void SaveSymbology_effe();
void SaveSymbology_dump();
void SaveSymbology_load();

// "&Save All Symbology Settings to File": the save dialog, then the save.
void FilesaveSymb_Go();
// The four "Reset ... Symbology" items (0 Point .. 3 Area).
void SymbologyReset_Click(int index);
// "&Reset All Symbology Settings to Default".
void FileReseSymb_Go();

// Copies the family draw_kind (all four when negative) from the reference
// copy into the working record.
void SymbologyReset_effe();
void Symbologyreset_dump();
void Symbologyreset_load();
// The project back to "[Default]", the built-in palettes loaded and each
// family reset; draw_kind holds 4 afterwards.
void SymbologyDefault_effe();
void Symbologydefault_dump();
void Symbologydefault_load();

} // namespace qv
