// File references of a project as the project window shows them: a full
// path, or a bare file name for a file directly in the workspace folder.
// A reference is full when it starts with a folder separator ("/", or "\"
// of a file written on another system, "\\server" included) or with a
// drive letter and ":"; any other text is relative to the workspace.
#pragma once

#include <string>
#include <string_view>

namespace qv {

bool reference_is_full(std::string_view reference);

// The reference shown for `file_name` (the file dialog's choice): with
// full_paths the full path; otherwise the bare name when the file lies
// directly in the workspace folder `workspace_label` (the window's label;
// when blank, workspace_folder), else the name unchanged. Only files
// directly in the folder become bare names; no "..\" forms are made.
std::string fullpath_yesno(std::string_view file_name, std::string_view workspace_label, bool full_paths);
// The full path of a reference as shown: a relative reference's file name
// placed in the workspace folder; a full path or "" unchanged.
std::string reference_fullpath(std::string& reference, std::string_view workspace_label);

} // namespace qv
