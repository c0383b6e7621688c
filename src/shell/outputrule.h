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
#include "platform/outputpass.h"
#include "platform/plainfile.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// The roles in which the project and the run hold files, in one table:
// each with the words a refusal names it by and the one writer, if any,
// that may write its file anew (platform/outputpass.h). The held files are
// named by these roles; a role the table lacks is held with no writer.
struct HeldRole {
    const char* name;               // "Origin File"
    const char* words;              // "the project's open Origin File"
    std::optional<Rewriter> writer; // the one that may write its file anew
};
const std::vector<HeldRole>& held_roles();
// The role of that name, or nullptr.
const HeldRole* held_role(const std::string& name);

// The files held now, each with its role (held_roles): the project's (its
// active files, the project file, its symbology, bitmap and export files,
// the workspace's list of projects) and the run's (the log replayed or
// recorded, the run's report), filled by the subsystem that keeps them;
// without one, none. No output replaces one of them or a member of its set
// (file_family), wherever its bytes go: the shell fills the write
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
// The command is `writer`, which builds anew the project's held file of its
// role (a distance table builder, the Distance Table) and offers it to the
// project, reading nothing of the old one: its output may replace that file,
// never another.
void command_rebuilds_held(Rewriter writer);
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
