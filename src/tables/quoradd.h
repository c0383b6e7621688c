// Calculate Field and the New Variable commands: quoradd_effe computes a
// formula over one table for the records that take part and writes the
// result as a numeric field through the result writer. The calculator's
// keypad dialog and its COMPUTE VARIABLE section belong to the flow
// preparation commands, which fill the hooks below.
#pragma once

#include "platform/hook.h"
#include "project/logwriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// Reads calc_target, target_table_path, option_text, result slot 0,
// select_method and the active files; abort_flag -1 when it stopped.
void quoradd_effe();

// What the calculator needs of the map-file subsystem for the targets 0 to
// 2: the active files and, for the loaded objects of a kind ("P", "L", "R",
// "C") in their order, whether each is selected.
struct CalcTargetSource {
    std::function<std::string(std::int16_t calc_target)> file_path; // "" when none is active
    std::function<char(std::int16_t calc_target)> kind_code;
    std::function<std::vector<bool>(char kind)> selected;
};
Hook<CalcTargetSource>& calc_target_source();

// The COMPUTE VARIABLE section's writer: its begin line and keys.
using CalcSectionDump = LogSection (*)();
Hook<CalcSectionDump>& quoradd_dump();

} // namespace qv
