// The loaders that turn the active files into rows of "RC data" and fill
// their active-file slots, and the scan that matches the active flow file
// against the loaded origins and destinations. Each leaves abort_flag -1
// when it was cancelled or failed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Loads the map file set of map_file_path: one "P" row per area or one "L"
// row per edge, replacing the rows of the previous map; fills slot 1.
void mapfile_load();

// Loads a location file as origins (kind "R") or destinations (any other
// kind): one row per record, replacing the rows of that kind; fills slot 2
// or 3 and sets `count` to the number of records loaded. Empties `path`
// only when abort_flag was already set on entry.
void dbf1file_load(std::string_view kind, std::string& path, std::int32_t& count);

// Scans the active flow file; sets the flow statistics of mapfiles/state.h.
void flow_calc_stat();

// Deletes the rows of one kind from "RC data", walking the whole table under
// the wait text; `walked` counts the rows walked. False when the user
// cancelled.
bool rc_unload_kind(const std::string& code, const std::string& wait_text, std::int32_t& walked);

} // namespace qv
