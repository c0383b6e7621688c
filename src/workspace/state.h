// Program-wide state of the project: the project record in memory, the view
// stored with the project, the flags that tell the project's application to
// restore the view, and the recent-projects items of the File menu. One
// instance, `workspace`; reset_program_state() restores it. The project
// file's name is project.project_file_name (project/state.h), the active
// files and their slots are in mapfiles/state.h.
//
// Who moves what:
//   project_record        environment_open reads it, environment_defaults resets it;
//                         environment_save and the project writers store it
//   project_file_number   open only from environment_open(keep_open) to the write
//   project_view_changed  set when a view is to be applied anew; the save clears it
//   view_reset_pending    set by the view list and the PROJECT SECTION reader;
//                         BatchView_effe acts on it in batch runs
//   recent_menu           projects_init, from the recent-projects list
//   locations_changed     environment_effe sets it when the origins or
//                         destinations change, clears it after the flow step
//   export_file_number    open only inside the export step of an application
//   project_record_backup, project_record_repair, reference_table
//                         projects_restore, for one open
#pragma once

#include "mapfiles/state.h"
#include "workspace/projectrecord.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace qv {

// The view stored with the project.
struct ProjectView {
    double x_lower_left = 0;
    double y_lower_left = 0;
    double x_upper_right = 0;
    double y_upper_right = 0;
    std::string map_unit;
    std::string map_extent_reference;
};

// One recent-project item of the File menu (MainProjOld 1 to 4).
struct RecentMenuItem {
    std::string caption;
    bool visible = false;
    bool enabled = false;
};

struct RecentMenu {
    bool separator_visible = false; // FileSepMRU
    std::array<RecentMenuItem, 4> items{};
};

struct WorkspaceState {
    ProjectRecord project_record;
    std::int16_t project_file_number = 0;
    // The project file for which the newer-version question was asked last.
    std::string last_file_choice;

    std::int16_t project_view_changed = 0; // -1: the project's view is to be applied anew
    std::int16_t view_reset_pending = 0;   // -1: recompute the view from its extent reference
    std::int16_t references_update_cancelled = 0;
    std::int16_t references_applied = 0; // -1: the repair window wrote the repaired record

    // The copies of one open: the record as read, and the one repaired.
    ProjectRecord project_record_backup;
    ProjectRecord project_record_repair;
    // Per reference kind (ReferenceKind order): the valid text, the invalid text.
    std::array<std::pair<std::string, std::string>, 11> reference_table{};

    std::int16_t locations_changed = 0;   // -1: origins or destinations changed in this application
    std::int16_t export_file_number = 0;  // the export file while it is open
    std::int16_t network_option_flag = 0; // -1 while drawings are copied to the export file

    std::string active_export_file; // blank when none
    // Whether a drawing wrote to the export file since the project named it:
    // the first one empties it, so that naming a file in a project changes
    // no file.
    bool export_file_written = false;
    WorkExtent view_extent;         // the map window's current view
    ProjectView project_view;
    std::int16_t view_is_set = 0;     // -1 while the map window has a view
    bool bitmap_menu_checked = false; // "Register &Bitmap"

    RecentMenu recent_menu;

    // What the active distance table's description says (".010").
    std::string disttable_impunit = "[Unknown]";
    std::int16_t disttable_bidirectional = 0; // -1 directional
};

extern WorkspaceState workspace;

// The flow table's fields as the project window and the flow commands chose
// them: origin and destination reference and flow size (names padded to 10
// characters), and their positions in the window's field lists. One
// instance, `flow_fields`; reset_program_state() restores it.
struct FlowFields {
    std::string origin_ref_field = std::string(10, ' ');
    std::string destination_ref_field = std::string(10, ' ');
    std::string flowsize_field = std::string(10, ' ');
    std::array<std::int32_t, 3> field_list_index{};
};

extern FlowFields flow_fields;

} // namespace qv
