// The SUBSET and UNDO SUBSET log sections: the five writers, the two readers
// and subset_effe, which starts the executor of a replayed selection.
// Each writer writes the opening of its section into `section`; the caller
// keeps it open while its executor runs, so the messages of the selection
// fall inside, and closing it writes the end line.
#pragma once

#include "project/logwriter.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qv {

void subset_list_dump(std::optional<LogSection>& section);
void subset_randomrange_dump(std::optional<LogSection>& section);
void subset_location_dump(std::optional<LogSection>& section);
void subset_flow_dump(std::optional<LogSection>& section);
void undo_subset_dump(std::optional<LogSection>& section);

void subset_load();
void undo_subset_load();
// Starts the executor of the trimmed select_method.
void subset_effe();

// k of n numbers drawn with the running generator: marks[1..n], 1 drawn.
std::vector<int> random_marks(std::int32_t n, float k);

// Executors of this library (selection/range.cpp, random.cpp, listsel.cpp,
// location.cpp, undo.cpp).
void subset_range_effe();
void subset_random_effe();
void subset_list_effe();
void subset_location_effe();
// Undoes the selections named by current_command (reached through the
// workspace's undo_subset_effe).
void undo_subset_run();

// The batch preparation and the interactive command (selection/subset1.cpp).
void subset1_set();

// The flow option frames and their captions, as the flow criteria dialog
// shows them.
struct FlowOptionFrame {
    const char* caption;
    int first, last;
};
extern const FlowOptionFrame flow_option_frames[4];
extern const char* const flow_option_captions[11];

} // namespace qv
