// Applying the project record to the running program (environment_effe):
// the database settings, the workspace folder, every file reference against
// the file now active (loaded when it changed, dropped with a message when
// its file has gone), the saved-view slots and the view; and the save-and-
// apply step of every road that establishes a project (projectchange_effe),
// which also logs the project and names it in the main window's caption.
#pragma once

#include <string>

namespace qv {

// abort_flag -1 when a failed step stopped the application: the workspace,
// or a missing distance table.
void environment_effe();
// Writes the PROJECT SECTION while a log is written, applies the record,
// recomputes the view in batch runs when asked, names the project in the
// caption and writes the record.
void projectchange_effe();

// The export step, shared with the PROJECT SECTION reader: a newly named
// export file is emptied and announced; the same name keeps its content.
void export_file_apply();

// Blanks the record's fields of a closed file kind (closefile_effe).
void project_record_close(const std::string& code);
// A file opened is in the project until it is closed: the record in memory
// names every active file, so that a later application of the record (a
// symbology save, a project save) keeps them. environment_save calls it
// before every write of the record.
void project_record_hold_open_files();

} // namespace qv
