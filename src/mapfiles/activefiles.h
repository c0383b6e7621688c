// The project's active files: the three-character codes of the file kinds
// and closefile_effe, which drops one kind (named by file_kind_code) with the
// files that depend on it. The variables and slots are in mapfiles/state.h.
#pragma once

#include "mapfiles/state.h"
#include "platform/hook.h"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qv {

// FileKindCode values.
namespace file_kind {
inline constexpr const char* workspace = "WRK";
inline constexpr const char* import_file = "BNA";
inline constexpr const char* map_file = "001";
inline constexpr const char* origin_file = "ORG";
inline constexpr const char* destination_file = "DST";
inline constexpr const char* flow_file = "XYZ";
inline constexpr const char* distance_table = "010";
inline constexpr const char* flow_table = "013";
inline constexpr const char* bitmap = "BMP";
inline constexpr const char* symbology = "SYM";
} // namespace file_kind

void closefile_effe();

// The active files an executor needs before it starts.
enum class ActiveFile { map, origin, destination, flow, flow_table, distance_table };
// Whether each of `files` is set; the first that is not halts the batch with
// its code (a flow table counts as the flow file) and stops the command.
bool active_files_required(std::initializer_list<ActiveFile> files);

// The project record follows a closed kind: the project library registers
// how its fields are blanked for the kind code.
using ProjectRecordClose = void (*)(const std::string& code);
extern constinit Hook<ProjectRecordClose> project_record_close_hook;
bool register_project_record_close(ProjectRecordClose close);

// Fills a slot's name as the loaders do: blank-padded to 256 characters.
std::string slot_file_name(std::string_view path);

// Slot n (0-3) of a slot array; any other number is run-time error 9.
active_file_slot& slot_at(std::array<active_file_slot, 4>& slots, int n);
// An empty slot: no name, no selection, no objects. Mode and extents stay.
void slot_clear(active_file_slot& slot);
// Takes the file, mode, full extent and count of `from`; with drop_subset
// the copy has no selection (its subset is the whole file), otherwise the
// selection is copied as it stands.
void slot_copy(active_file_slot& to, const active_file_slot& from, bool drop_subset);

// The saved-view slots (view_file_slots), which the extent readers fill.
void viewclear(int n);
void view2view_copy(int to, int from, int drop_subset);

} // namespace qv
