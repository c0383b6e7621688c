// The model command family: the commands that run through one parameter
// dialog, the "Store Model Results" dialog and one executor, chosen by the
// caption of their menu item.
#pragma once

#include "project/logwriter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace qv {

inline constexpr std::size_t model_command_count = 32;

// What happens to the exploration byte of model_flags before the dialog.
enum class ExplorationFlag { keep, fixed_run, exploration };

struct ModelCommand {
    const char* caption; // as on the menu item, accelerator included
    ExplorationFlag exploration;
    bool stores_results; // shows the "Store Model Results" dialog
    // Filled by the library that owns the command: the parameter dialog
    // (sets abort_flag when cancelled) and the executor.
    std::function<void()> dialog;
    std::function<void()> executor;
    // The refusal of parameters the executor cannot run with, or "";
    // asked before the model section is written.
    std::function<std::string()> refusal;
};

// The commands in the order in which a command is matched.
std::array<ModelCommand, model_command_count>& model_commands();
// The row of a caption; a programming error when there is none.
ModelCommand& model_command(const std::string& caption);
// The row of current_command, or nullptr.
ModelCommand* current_model_command();

// The model section of the log around a run: the writer writes the head
// (begin line and keys) and returns the open section, which models_effe
// keeps open while the executor runs; filled by the section writer.
using ModelSectionHead = std::function<LogSection()>;
ModelSectionHead& model_section_writer();

// The model type a gravity, potential or Garin-Lowry command sets, with its
// exploration flag and report text; nullptr for the other commands. The
// command is compared in command form and, for the four gravity models,
// also with their fixed texts.
struct ModelKind {
    const char* caption;
    const char* fixed_text;
    std::int16_t type;
    std::uint8_t exploration;
    const char* type_text;
};
const ModelKind* model_kind(const std::string& command);
// Sets model_type, the exploration flag and model_type_text of a command;
// false when the command has no model type.
bool model_kind_apply(const std::string& command);

// Resets the model parameter block, the balancing arrays and the location
// value arrays (five values per location).
void models_defaults();
// The same without the location value arrays, for the commands that do not
// use them: at a million locations those arrays take 200 MB.
void model_parameter_defaults();
// The command's model type, where the kernel and the Store Model Results
// dialog both read it.
void set_model_type(std::int16_t type);
// The Models menu's Garin-Lowry item (recorded by the menu): requires a
// distance table, then models_set.
void MainModel_Go();
// Parameter dialog, "Store Model Results" dialog, then models_effe.
void models_set();
// Writes the model section around the command's executor.
void models_effe();

} // namespace qv
