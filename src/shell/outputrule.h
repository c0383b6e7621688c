// The one rule for a file a command will write: what stands under its name
// is a plain file or nothing, its folder is there, and no file it writes is
// a file the command reads or the project holds open. Files are compared by
// identity (device and inode) where they exist and by the case-blind full
// name where they do not, a file together with the members written or read
// with it. Log readers meet the rule where they join an output's folder and
// name (batch_output_path), the window in its save dialog (fileshow_save),
// and every write primitive where the bytes go (held_file_refusal).
#pragma once

#include "platform/filefamily.h"
#include "platform/hook.h"

#include <string>
#include <utility>
#include <vector>

namespace qv {

// What stands at `path` when it is there and no plain file ("a FIFO", "a
// device", "a folder", "a socket", "a link loop"); "" for a plain file or
// nothing. Opens nothing, so a FIFO never blocks the asker.
std::string not_plain_file(const std::string& path);

// The files the project holds, each with what it is to the project ("Map
// File", "Project File", "Project List", ...), filled by the subsystem that
// keeps them; without one, none. No output replaces one of them or a member
// of its set (file_family), wherever its bytes go: the shell fills the write
// primitives' rule (platform/outputpass.h) with held_file_refusal.
using HeldFiles = std::vector<std::pair<std::string, std::string>>;
using HeldFilesSource = HeldFiles (*)();
extern constinit Hook<HeldFilesSource> held_files_hook;

// The files the command being read or run reads, named by its section or
// its dialogs: a log reader notes them before it names its outputs; the
// next section starts afresh.
void command_inputs_clear();
void command_input_note(const std::string& path);
const std::vector<std::string>& command_inputs();
// Where the command's log names an output ("OUTPUT FILE: roads.bna in
// CONVERSION SECTION"), noted by the log reader once the name has passed:
// a write the rule refuses then says which named output it was made for.
void command_output_note(const std::string& named_at);
// The command builds anew the project's held file of `role` ("Distance
// Table") and offers it to the project, reading nothing of the old one: its
// output may replace that file, never another.
void command_rebuilds_held(const std::string& role);
// Forgets what was noted when it ends: a section, or a save dialog, never
// leaves its inputs to the next command.
struct CommandInputsForget {
    CommandInputsForget() = default;
    CommandInputsForget(const CommandInputsForget&) = delete;
    CommandInputsForget& operator=(const CommandInputsForget&) = delete;
    ~CommandInputsForget() { command_inputs_clear(); }
};

// Why the command cannot write `path` (a full path), or "" when it can: no
// plain file under its name, no such folder, or a file of its family that
// is one of the command's inputs (command_inputs and `source`, when given)
// or one of the project's held files, named with what it is.
std::string output_refusal(const std::string& path, const std::string& source = {});
// Why a write may not replace `target` itself, or "": no plain file stands
// there, or it is a held file or a member of a held file's set that no
// HeldRewrite of the command lets it replace. The rule of every write.
std::string held_file_refusal(const std::string& target);

} // namespace qv
