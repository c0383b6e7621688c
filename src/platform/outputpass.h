// The rule at the place where an output's bytes go: every write primitive
// (file_replace, file_put_in_place and so OutputBeside, file_copy_over, the
// table writer and its copies, the map set and distance table builders, a
// file opened for output) asks output_pass for its target before it writes
// or renames anything, so that no writer, however new, replaces what the
// project holds. The rule itself (the held files and their sets) belongs to
// the shell, which fills the hook.
#pragma once

#include "platform/hook.h"

#include <string>
#include <vector>

namespace qv {

// Why no output may replace `target` (a full path), "" when it may.
using OutputRule = std::string (*)(const std::string& target);
extern constinit Hook<OutputRule> output_rule_hook;

// Raises error 75 naming `target` and the refusal when the rule refuses it,
// and refuses a target that may not be written (refuse_unwritable), but
// for the one writer that replaces a read-only file and makes the new one
// read-only again (a picture, whose attributes are put back).
enum class ReadOnlyTarget { refused, replaced };
void output_pass(const std::string& target, ReadOnlyTarget read_only = ReadOnlyTarget::refused);

// Whether the plain file at `path` may be replaced by this user: its mode
// bits let someone write it and this user may (true where nothing stands,
// or what stands is no plain file, which the writers refuse for that cause).
// The mode bits, not only access(): a rename replaces a read-only file for
// anyone who may write the folder, root included.
bool target_writable(const std::string& path);
// Refuses (error 70) a file at `path` that target_writable does not let be
// replaced, naming it by its full path and its cause: marked unchangeable,
// another user's in a shared folder or of a mode that lets this user not
// write it, or read-only (the write-protected message names it then).
void refuse_unwritable(const std::string& path);

// The writers that write a held file anew by design, each its own role's
// file only (the table of roles is held_roles, shell/outputrule.h): what a
// writer is grants it, never the name it is given.
enum class Rewriter {
    project_save,      // the Project File
    project_list_save, // the Project List
    symbology_save,    // the Symbology File
    drawing_export,    // the Export File: display file, desire lines, topology
    label_relocation,  // the Map File's label points
    distance_build,    // the Distance Table: a builder, or the intrazonal cells
    conversion_to_bna, // the Import File
    table_rebuild,     // one table in its own place, with its set (.BAK)
};

// A command whose work is to write a held file anew keeps doing so: while a
// HeldRewrite lives, the held file of the writer's role may be replaced; or,
// for a table rebuilt in its own place, the file `path` and the members of
// its set within the roles that hold that file. No other held file may: a
// member of the set that the project holds in a role of its own stays held.
class HeldRewrite {
public:
    explicit HeldRewrite(Rewriter writer);
    // Rewriter::table_rebuild of `path`.
    explicit HeldRewrite(const std::string& path);
    ~HeldRewrite();
    HeldRewrite(const HeldRewrite&) = delete;
    HeldRewrite& operator=(const HeldRewrite&) = delete;

    struct Grant {
        Rewriter writer;
        std::string path; // the table rebuilt; "" for a writer of a role
        bool operator==(const Grant&) const = default;
    };

private:
    Grant grant_;
};

// Whether the save dialog's caller refuses `chosen`, a full path: a dialog
// asks before its own question whether to replace a file that stands, so
// that a name the program refuses is never first offered for replacing.
using SaveChoiceCheck = bool (*)(const std::string& chosen);
extern constinit Hook<SaveChoiceCheck> save_choice_refused_hook;

// The HeldRewrites that live now, oldest first. The rule
// (held_file_refusal) decides what they let through.
std::vector<HeldRewrite::Grant> held_rewrites();

} // namespace qv
