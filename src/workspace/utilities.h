// Small services of the project procedures and of dialogs elsewhere: the
// workspace files of one pattern for a combo box, the refusal of an output
// file that the project uses, and the choice of a writable folder.
#pragma once

#include "tables/state.h"

#include <string>

namespace qv {

// Makes the workspace folder the current folder (it stays so) and fills the
// combo box with the names of its plain files that match `pattern` ("*" any
// run, "?" one character, letter case ignored), sorted by name.
void LoadFileCombo(ListControl& combo, const std::string& pattern);
// Refuses result_file_path (message, abort_flag -1) when it is one of the
// project's active files; otherwise deletes it unless output is appended.
void check_outputfile();
// A folder the program can write into, chosen in the folder browser from
// `start_folder`; "" when the user cancelled (references_update_cancelled -1).
std::string writable_folder_select(const std::string& start_folder);

} // namespace qv
