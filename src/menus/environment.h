// Menu availability by project state: environment_change brings the live
// menu state (shell/menutree.h) into line with the project's files, view,
// legend, selections and log. The facts it reads are gathered first, so the
// rules run, and are tested, without a window.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qv {

struct MenuEnvironment {
    bool import_file = false; // a path is set, by kind
    bool map_file = false;
    bool origin_file = false;
    bool destination_file = false;
    std::int16_t map_kind = 0;
    // Subset flags of the map, origin and destination slots (1 to 3).
    std::array<bool, 4> subset{};
    // Their selected and object counts.
    std::array<std::int32_t, 4> subset_count{};
    std::array<std::int32_t, 4> object_count{};
    bool flow_selection = false; // "Select objects &Flow File" is checked
    bool view_is_set = false;
    int legend_count = 0;
    bool scalebar_shown = false;
    bool log_open = false;
    bool interactive_checked = true;
    bool continuous_checked = false;
    bool incremental_log_checked = false;
    bool full_log_checked = false;
    // x of the lower-left and upper-right corner: the current view and the
    // view saved in the project record.
    double view_x_lower_left = 0, view_x_upper_right = 0;
    double record_x_lower_left = 0, record_x_upper_right = 0;
};

// The facts as the program state has them now.
MenuEnvironment environment_read();
// The rules over the live menu state; a second pass over the same facts
// changes nothing.
void environment_apply(const MenuEnvironment& facts);
// What the status bar says of the selections on: "Subset on: " and each
// file with its selected and object counts; "" while none is.
std::string subset_panel_text(const MenuEnvironment& facts);
// Both, inside its trace frame: the pass that every state change calls
// through the shell's environment_change().
void environment_pass();

} // namespace qv
