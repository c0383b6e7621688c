// The one orderly end of the program, and the deletion of work files by
// pattern that every command and the end of the program use.
#pragma once

#include <string>

namespace qv {

// Closes all files and the work databases, deletes the "*.tyd" work files of
// the workspace and application folders (unless "NOKILL" is on the command
// line) and ends the program with shell.exit_status. Every step runs even
// when the one before it failed.
[[noreturn]] void finale();

// Deletes the files that match `pattern` ("*" and "?" in its name part,
// compared ignoring case). Only plain files are deleted, never a folder.
// Does nothing with "NOKILL" on the command line, for an empty pattern and
// for a bare folder. A ".tyd" pattern also removes the lock file (".ldb")
// beside each work database. A file that cannot be deleted is reported with
// error context 52 and the rest stay.
void filelist_kill(const std::string& pattern);

// A subsystem that keeps a work database open for the whole run registers
// here how to close it; finale closes them before it deletes work files.
using WorkDatabaseClose = void (*)();
bool register_work_database_close(WorkDatabaseClose close);

} // namespace qv
