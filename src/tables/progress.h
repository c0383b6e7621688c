// Wait text and progress of the table services' long loops: the wait text
// goes to the status bar, progress yields to the window system once per 5 %
// so that an Abort button can set abort_flag. Private to tables/.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

void table_wait_begin(const std::string& text);
void table_progress(std::int32_t done, std::int32_t total);
void table_wait_end();

// Called at every progress step; tests use it to press Abort at a chosen step.
extern std::function<void(std::int32_t done, std::int32_t total)> table_progress_observer;

}  // namespace qv
