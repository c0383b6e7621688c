// The project file: reading and checking it into the project record
// (environment_open), re-reading, patching and writing it back after view
// and file changes (environment_save), and the resets of the record and of
// the live project state. The file is one record of 4667 bytes
// (workspace/projectrecord.h); its name is project.project_file_name.
#pragma once

#include "workspace/projectrecord.h"

#include <string>
#include <string_view>

namespace qv {

// Reads the project file into the record. abort_flag 0 on success, -1 on
// failure: a missing or short file is reported and removed from the recent
// list (the record unchanged); a declined or refused version clears the
// record and the live files. With keep_open the file stays open for the
// caller's write-back.
void environment_open(bool keep_open);
// The one road of a change to the project's files or view. The record in
// memory is patched by `code` ("WND": the view after a view command; a file
// kind code: nothing) and names every file held open. The project file
// keeps the project as saved: its record is read again, patched by the same
// code and written back, so that a view is stored at once and a file opened
// only when the project is saved. Without a project file the record in
// memory changes alone.
void environment_save(const std::string& code);
void environment_defaults();
// environment_defaults and the live files; writes the reset record when
// abort_flag is 0 and a project file is named.
void environment_clear();
// The live project state outside the record, for a new or closed project.
void project_defaults();

// An unattended run that fails leaves the project files it wrote as it found
// them: the bytes of `path` before the run's first write to it (or that it
// was not there) are put back at the program's end when the exit status is
// not 0. Outside an unattended run it does nothing.
void project_file_hold_for_run(const std::string& path);

// Writes the record as record 1 of the project file. Throws RunError.
void project_record_write();
// Writes `record` as record 1 of the project file `path` (full path).
void project_record_write(ProjectRecord& record, const std::string& path);

// A record text as readers take it: zero bytes and the blanks at both ends
// removed, so that a field never stored reads blank.
std::string record_field(std::string_view field);
// Stores `value` into a record text of the same width, blank-padded.
void record_store(std::string& field, std::string_view value);

// The version numbers the program accepts: 7.0 to 7.6, and its own.
bool version_accepted(long long file_number);

} // namespace qv
