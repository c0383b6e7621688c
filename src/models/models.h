// The model command family: the commands that run through one parameter
// dialog, the "Store Model Results" dialog and one executor, chosen by the
// caption of their menu item.
#pragma once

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
};

// The commands in the order in which a command is matched.
std::array<ModelCommand, model_command_count>& model_commands();
// The row of a caption; a programming error when there is none.
ModelCommand& model_command(const std::string& caption);
// The row of current_command, or nullptr.
ModelCommand* current_model_command();

// The model section of the log around a run: its keys before and its end
// after; filled by the section writer.
struct ModelSectionWriter {
    std::function<void()> begin;
    std::function<void()> end;
};
ModelSectionWriter& model_section_writer();

// Resets the model parameter block and the balancing arrays.
void models_defaults();
// Parameter dialog, "Store Model Results" dialog, then models_effe.
void models_set();
// Writes the model section around the command's executor.
void models_effe();

} // namespace qv
