// The open and save dialogs of every command. The caller prepares
// shell.cmdlg (title, filter, default extension, proposed name) and reads
// the result from the program-wide variables afterwards:
//   fileshow_open  -> input_dataset_name, input_file_path (abort_flag -1 on Cancel)
//   fileshow_save  -> result_file_path, output_file_path, append_output_flag
// The save dialog refuses the command's source file and the project's active
// files, and keeps the naming rule of the system's dBASE files.
#pragma once

#include "platform/hook.h"

#include <string>
#include <utility>
#include <vector>

namespace qv {

void fileshow_open();
void fileshow_save();

// The project's active files as (kind, full path) pairs in the order the
// save dialog compares them: "Import File", "Map File", "Origin File",
// "Destination File", "Flow File". The subsystem that keeps them registers
// where to read them; without one the list is empty.
using ActiveFileList = std::vector<std::pair<std::string, std::string>>;
using ActiveFilesSource = ActiveFileList (*)();
extern constinit Hook<ActiveFilesSource> active_files_hook;
bool register_active_files_source(ActiveFilesSource source);
ActiveFileList active_files();

} // namespace qv
