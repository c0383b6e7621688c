// The recent-projects list "Quorvan.fpl" in the application folder: records
// of 1024 bytes, one project file path each, blank-padded, newest first, no
// header. Readers take at most the first four whole records; a rewrite
// writes at most five (the current project and four before it) through a
// temporary file that replaces the list only when complete.
#pragma once

#include <string>
#include <vector>

namespace qv {

inline constexpr std::size_t recent_record_length = 1024;
inline constexpr int recent_items = 4;

// The recent-project items of the File menu and project_file_name from the
// list: the most recent project becomes the current one.
void projects_init();
// project_file_name becomes entry 1; equal entries elsewhere are dropped.
void projects_update();
// project_file_name leaves the list; the most recent remaining entry becomes
// the current project.
void projects_remove();

std::string recent_list_path();
// The whole records of the list, at most `most`, with their padding.
std::vector<std::string> recent_records(int most = recent_items);

} // namespace qv
