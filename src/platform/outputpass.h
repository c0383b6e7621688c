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

// Raises error 75 naming `target` and the refusal when the rule refuses it.
void output_pass(const std::string& target);

// A command whose work is to write a held file anew keeps doing so: while a
// HeldRewrite lives, the held file of that role ("Project File"), or the
// file `path` with the members of its set, may be replaced. No other held
// file may.
class HeldRewrite {
public:
    struct Role {
        std::string name;
    };
    explicit HeldRewrite(Role role);
    explicit HeldRewrite(const std::string& path);
    ~HeldRewrite();
    HeldRewrite(const HeldRewrite&) = delete;
    HeldRewrite& operator=(const HeldRewrite&) = delete;

private:
    std::string entry_;
};

// Whether the save dialog's caller refuses `chosen`, a full path: a dialog
// asks before its own question whether to replace a file that stands, so
// that a name the program refuses is never first offered for replacing.
using SaveChoiceCheck = bool (*)(const std::string& chosen);
extern constinit Hook<SaveChoiceCheck> save_choice_refused_hook;

// The HeldRewrites that live now, oldest first: "role:<name>" or
// "file:<path>". The rule (held_file_refusal) decides what they let through.
std::vector<std::string> held_rewrites();

} // namespace qv
