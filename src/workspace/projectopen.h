// Opening a project (projects_restore): the project file from the open
// dialog, the recent list or a logged command, its references checked, a
// moved workspace rewritten in every reference after the user agrees, and
// the project applied. A cancelled or failed open leaves the loaded project
// as it was, and a rewrite that the user then cancels leaves the file as it
// was.
#pragma once

#include "workspace/projectrecord.h"

#include <array>
#include <string>

namespace qv {

// `which` < 0: ask in the open dialog; 1 to 4: the recent entry; 0: the file
// named by project_file_name. The outcome shows in abort_flag.
void projects_restore(int which);
// Fills reference_table from project_record_repair; true when no reference
// is invalid.
bool references_check();
// Replaces the missing workspace path by a chosen folder in every reference
// of project_record_repair and writes it to the project file `path`;
// references_update_cancelled -1 when no folder was chosen.
void references_rewrite(const std::string& path);
// True when a test file cannot be created and deleted in `folder` (a blank
// folder is the workspace folder).
bool folder_write_test(const std::string& folder);

// ReferenceKind: the references of a project record in table order.
inline constexpr int reference_kinds = 11;
extern const char* const reference_codes[reference_kinds];
extern const char* const reference_captions[reference_kinds];
// The record's reference fields in ReferenceKind order.
std::array<std::string*, reference_kinds> reference_fields(ProjectRecord& r);

} // namespace qv
