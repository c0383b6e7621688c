// The MODEL SECTION of the command log: the writer of its head (the command,
// its keys and result names), the reader that sets the model parameter
// block from it, and the input-field loader of the runs without a dialog.
// Branches and keys are tables, so that a command added to the family adds
// its rows and nothing else:
//   model_section_branches()  command -> keys in writing order
//   model_section_keys()      key -> value kind and setter
//   result_slot_keys()        slot -> name and decimals keys
#pragma once

#include "project/logwriter.h"

#include <functional>
#include <string>
#include <vector>

namespace qv {

enum class ValueKind {
    none,           // a key alone
    text,           // trimmed text, 3 blanks deeper than the key
    word,           // one of the key's fixed words
    number,         // print form, 2 blanks deeper
    trimmed_number, // print form without its sign blank, 3 blanks deeper
    decimals,       // an integer in plain digits
};

// One step of a branch: a key with its value, written when `when` allows,
// or a block written by `block`.
struct BranchStep {
    const char* key = nullptr; // without "# "
    ValueKind kind = ValueKind::none;
    std::function<std::string()> text;
    std::function<float()> number;
    std::function<bool()> when;
    std::function<void()> block;
};

struct ModelBranch {
    std::vector<std::string> commands; // command texts (caption2command)
    std::vector<BranchStep> steps;
};
std::vector<ModelBranch>& model_section_branches();

// A key the reader knows; `set` gets the trimmed value line (nothing for a
// key without value) and may refuse the section by setting abort_flag.
struct ModelKey {
    std::vector<std::string> keys; // whole trimmed key lines
    ValueKind kind = ValueKind::text;
    std::function<void(const std::string& value)> set;
};
std::vector<ModelKey>& model_section_keys();

struct ResultSlotKeys {
    int slot;
    std::vector<std::string> names;
    std::vector<std::string> decimals;
};
const std::vector<ResultSlotKeys>& result_slot_keys();

// The decay block and the result block of the gravity branches.
void dump_distdecay();
void dump_gravresults(const std::string& origin_suffix, const std::string& destination_suffix);
// The head of the section (begin line, command and keys); the returned
// section writes the end line when it closes.
LogSection models_dump();
// Reads the section of the batch file and sets the block; abort_flag with
// batch_error_code and batch_error_detail when it refuses.
void models_load();
// A result name of a log longer than its row of the results dialog takes (a
// dBASE field name 10 characters, a result file's name its own limit): said
// with the name it would be cut to, and the run stops (abort_flag -1). False
// for a name that fits.
bool result_name_refused(const std::string& name, std::size_t limit = 10, bool file = false);
// A result name of a log that no result can be written under: an empty name,
// a field's name that a table's rebuild would change, a file's name with a
// folder. Halts the run naming `key` and the value; false for a sound name.
// `slot` is the result's slot of current_command.
bool result_name_invalid(const std::string& key, const std::string& name, int slot);

// Checks and loads the input fields of a run without its dialog into the
// per-location arrays; refuses a missing field with batch error 2002.
void modelsfields_load();

} // namespace qv
