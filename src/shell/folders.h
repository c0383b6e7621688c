// Folder checks and the folder picker: that a folder and its drive are
// there, that the program may write into it (by creating and deleting
// a fresh work file named after "test.tyd"), changing the current folder, and letting the user pick a
// folder. Beside them a few small helpers of the same family.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Checks `folder` (and, when write_test is non-zero, that a probe file can
// be created and deleted in it). A missing folder or drive sets abort_flag to
// -1; a failed write test sets write_test to 0, and folder_not_writable to
// -1 when the disk is full.
void directory_check(std::string& folder, std::int16_t& write_test);
// 0 when a file can be made and removed in `folder`, else the errno of the
// failure. The probe makes a name of its own and never opens one that is
// there, so a link in the folder cannot lead the write to another file.
int folder_write_probe(const std::string& folder);
// A path on a drive that is not there: in a batch abort_flag is set, else
// the user is asked to retry or give up (abort_flag set).
void drive_check(const std::string& path);
// Makes the path the current folder; abort_flag -1 when that fails.
void dir_change(const std::string& path);
// The folder the user picks, or "" (browse_cancelled -1 after a cancel,
// 0 when the choice has no file-system path).
std::string browse_for_folder(const std::string& start_folder, const std::string& title);
// Trims `name` in place and returns it with the first letter and every
// letter after a blank or "." in capitals.
std::string name_capitalize(std::string& name);
// Whether the named file or folder exists, its name found in any letter case.
bool file_exists(const std::string& path);
// The root of the system's file tree.
std::string system_drive();

// The workspace of a start without "/DIR": the folder the program was started
// in when the user can write there and a project file can hold its path,
// else the user's data folder (made when missing). An installed program's
// own folder is no place for work files.
std::string workspace_default();
// Where the files that the program makes for itself outside a project go
// ("Quorvan.shl", "trace.txt", "Quordump.txt"): the workspace folder, or
// before that is settled the folder it will be; never the program's own
// folder, which an installed program may not write and a user does not look
// in.
std::string program_files_folder();

} // namespace qv
