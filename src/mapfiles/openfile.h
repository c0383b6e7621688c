// Opening active files: the File Open executor, its FILE OPEN log section,
// the file choice that leads to it, and the preconditions that menu commands
// test before they run. The executor replaces the file of one kind, loads it
// and drops the active files that depended on the old one.
//
// Services of other subsystems that opening reaches (the project file, the
// flow-field dialog, conversions, View File) are plugged in through
// OpenFileServices; each has a default that works without a window.
#pragma once

#include "platform/hook.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// Carries out the command in current_command on the file in
// input_dataset_name. abort_flag is 0 on success, -1 on failure.
void openfile_effe();
// Writes the keys of the FILE OPEN section (the executor opens and closes
// the section around them).
void openfile_dump();
// Reads a FILE OPEN section of the running batch: the command into
// current_command, the file's full path into input_dataset_name.
void openfile_load();

// The file choice of every command that starts from an input file.
void openfile_set();

// Preconditions of menu commands: abort_flag -1 and a message of kind
// "Retry" when the project lacks the file. Mapfile_check(1) wants an area
// map, (2) a line map, any other kind any map.
void importfile_check();
void Mapfile_check(std::int16_t kind);
void Originfile_check();
void Destinationfile_check();
void Flowfile_check();

// The File Open titles as they stand in logs and current_command.
namespace open_title {
inline constexpr const char* bna = "Open BNA file";
inline constexpr const char* map = "Open Map file";
inline constexpr const char* origin = "Open Origin file";
inline constexpr const char* destination = "Open Destination file";
inline constexpr const char* flow = "Open Flow file";
inline constexpr const char* distance_table = "Open Distance Table";
inline constexpr const char* flow_table = "Open Flow Table";
} // namespace open_title

struct OpenFileServices {
    // Writes the change of one file kind into the project file.
    std::function<void(const std::string& code)> environment_save;
    // Opens the project named by project_file_name.
    std::function<void()> projects_restore;
    // Clears the project: project_defaults and environment_clear.
    std::function<void()> project_clear;
    // The flow-field dialog: sets the flow file's three fields; abort_flag
    // -1 when cancelled or the file has too few fields.
    std::function<void()> quorparam_set;
    // Reads a distance or flow table's header into the active location
    // files and counts.
    std::function<void(const std::string& table)> variable_init;
    // Hands a chosen file to the conversions.
    std::function<void()> convert_set;
    // Shows the file information of a file (View File, View Table).
    std::function<void(const std::string& path)> info_header;
    // Shows the Pareto dominance dialog.
    std::function<void()> pareto_dialog;
    // Unloads the dialogs set up from the old location files.
    std::function<void()> location_dialogs_unload;
};

// Sets the services that are given in `services`; the others keep theirs.
void set_open_file_services(const OpenFileServices& services);

// The services in use: each a slot that holds its default until a subsystem
// sets it (once: setting it again stops the program); tests put another in
// place with a HookOverride.
template <class Signature> using OpenFileService = Hook<std::function<Signature>>;
struct OpenFileServiceSlots {
    OpenFileService<void(const std::string& code)> environment_save;
    OpenFileService<void()> projects_restore;
    OpenFileService<void()> project_clear;
    OpenFileService<void()> quorparam_set;
    OpenFileService<void(const std::string& table)> variable_init;
    OpenFileService<void()> convert_set;
    OpenFileService<void(const std::string& path)> info_header;
    OpenFileService<void()> pareto_dialog;
    OpenFileService<void()> location_dialogs_unload;
};
OpenFileServiceSlots& open_file_services();

} // namespace qv
