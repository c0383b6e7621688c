// Active-file slots, saved-view slots and the batch view.
#include "workspace/viewslots.h"

#include <algorithm>

#include "bna/bnascan.h"
#include "bna/state.h"
#include "mapfiles/activefiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/records.h"
#include "mapfiles/state.h"
#include "mapfiles/versions.h"
#include "platform/file_lookup.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "project/state.h"
#include "shell/iomode.h"
#include "shell/longops.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/hooks.h"
#include "workspace/projectfile.h"
#include "workspace/state.h"

namespace qv {

// Manages the slots of active files and saved views, and works out the map view that a project's
// extent reference describes. The slot functions clear a slot or copy it between
// mapfiles.active_file_slots and mapfiles.view_file_slots. BatchView_effe reads the reference line
// by line, lets line_extent find the extent of each one, and joins them in workspace.view_extent.
// If the result differs from the project's stored corners, or a reset is pending in a batch run,
// it updates the record, sets the view and saves it. The helpers report failures through
// shell.abort_flag, which they clear before they start.
void activeclear(int n)
{
    guarded("activeclear", [&] { slot_clear(slot_at(mapfiles.active_file_slots, n)); });
}

void MBRs_init()
{
    for (int n = 0; n < 4; ++n)
        activeclear(n);
}

void activefile_unselect(int n)
{
    guarded("activefile_unselect", [&] {
        active_file_slot& s = slot_at(mapfiles.active_file_slots, n);
        // The source is a temporary copy, so slot_copy does not read from the slot it is writing.
        slot_copy(s, active_file_slot(s), true);
    });
}

void active2view_copy(int v, int a, bool full)
{
    guarded("active2view_copy", [&] {
        const active_file_slot live = slot_at(mapfiles.active_file_slots, a);
        slot_copy(slot_at(mapfiles.view_file_slots, v), live, full);
    });
}

void view2active_copy(int n)
{
    guarded("view2active_copy", [&] {
        active_file_slot& saved = slot_at(mapfiles.view_file_slots, n);
        active_file_slot& live = slot_at(mapfiles.active_file_slots, n);
        static const char* const selections[4] = {nullptr, "Select objects &Map File", "Select objects &Origin File",
                                                  "Select objects &Destination File"};
        // Applies when the view brings another file while the live slot has a selection. That
        // selection belongs to the file about to be replaced, so it is undone before the saved
        // slot is copied over it.
        if (!names_one_file(saved.file_name, live.file_name) && live.subset_flag != 0) {
            saved.subset_flag = 0;
            // Slot 0 has no selection command, so nothing is undone for it. For slot 2, the Origin
            // File command is made current during the undo and the former command is then put
            // back.
            if (selections[n]) {
                const std::string remembered = shell.current_command;
                shell.current_command = caption2command(std::string_view(selections[n]));
                undo_subset_effe();
                shell.current_command = remembered;
            }
        }
        slot_copy(live, saved, false);
    });
}

namespace viewslots_detail {
namespace {
constexpr int input_past_end = 62;

// The extent of a map file set from records 1 and 2 of its ".006" member.
bool map_set_extent(const std::string& name, WorkExtent& extent)
{
    shell.abort_flag = 0;
    quorvanfile_check_version("006", name);
    if (shell.abort_flag)
        return false;
    const std::string path = file_lookup_nocase(path_expand(extension_change(name, "006")));
    const int number = file_free();
    file_open(number, path, OpenMode::input);
    char bytes[2 * vertex_record_length];
    const bool whole = file_read_at(number, 0, bytes, sizeof bytes);
    // Closed before the result is tested, so that the error raised for a short file does not leave
    // the file open.
    file_close(number);
    if (!whole)
        raise_error(input_past_end, "The extent records of " + path + " are missing");
    // Four singles in the order xmin, ymin, xmax, ymax: the first pair is the lower left corner,
    // the second the upper right.
    extent = {get_single(&bytes[0]), get_single(&bytes[4]), get_single(&bytes[8]), get_single(&bytes[12])};
    return true;
}

// The extent of a location table's points (fields 1 and 2 as x and y).
bool location_extent(const std::string& name, WorkExtent& extent)
{
    shell.abort_flag = 0;
    const LongOperation wait("Scanning " + to_upper(name) + "...");
    dbase::Recordset table = data_table_open(path_expand(name));
    const std::int32_t records = table.record_count();
    std::int32_t count = 0;
    for (table.move_first(); !table.eof(); table.move_next()) {
        const float x = value_single(table, 1);
        const float y = value_single(table, 2);
        // The first point sets all four sides, so the initial values of extent play no part.
        // Points (3, 7) and (1, 9) give 3, 7, 3, 7 and then 1, 7, 3, 9.
        if (count == 0) {
            extent = {x, y, x, y};
        } else {
            extent.xmin = std::min(extent.xmin, x);
            extent.xmax = std::max(extent.xmax, x);
            extent.ymin = std::min(extent.ymin, y);
            extent.ymax = std::max(extent.ymax, y);
        }
        ++count;
        progress_count(count, records);
        if (shell.abort_flag)
            return false;
    }
    // A table without records yields no extent, and extent is left untouched.
    return count > 0;
}

void widen(WorkExtent& view, const WorkExtent& found, bool first)
{
    // The first extent replaces the view, so the bounds of an earlier view do not leak into the
    // new one. After that the view only grows: 0, 0, 10, 10 widened by 5, -2, 12, 8 becomes 0, -2,
    // 12, 10.
    if (first) {
        view = found;
        return;
    }
    view.xmin = std::min(view.xmin, found.xmin);
    view.ymin = std::min(view.ymin, found.ymin);
    view.xmax = std::max(view.xmax, found.xmax);
    view.ymax = std::max(view.ymax, found.ymax);
}

// The extent one line of the reference names; false when the line adds
// nothing, `stop` when the view must not change any further.
bool line_extent(const std::string& line, WorkExtent& found, bool& stop)
{
    // Saved slots come first, which spares a scan of the file. The name may stand anywhere in the
    // line, and the first slot that matches wins; a "[" in the line asks for the extent of the
    // slot's subset instead of the whole file.
    for (const active_file_slot& saved : mapfiles.view_file_slots) {
        const std::string name = trim_blanks(saved.file_name);
        if (name.empty() || line.find(name) == std::string::npos)
            continue;
        if (line.find('[') != std::string::npos)
            found = {saved.subset_xmin, saved.subset_ymin, saved.subset_xmax, saved.subset_ymax};
        else
            found = {saved.xmin, saved.ymin, saved.xmax, saved.ymax};
        return true;
    }
    const std::string kind = to_upper(line.size() >= 3 ? line.substr(line.size() - 3) : line);
    if (kind == "006") {
        // A map set that fails its version check stops the whole view, whereas an aborted BNA scan
        // below only skips its line.
        stop = !map_set_extent(line, found);
        return !stop;
    }
    if (kind == "BNA") {
        std::string path = path_expand(line);
        BnaScanStats stats;
        shell.abort_flag = 0;
        bnafile_scan(path, stats);
        if (shell.abort_flag)
            return false;
        // The scan's extent is picked up from mapfiles.work_extent, so it has to be read before
        // anything else changes that.
        found = mapfiles.work_extent;
        return true;
    }
    if (kind == to_upper(trim_blanks(tables.db_extension))) {
        const bool scanned = location_extent(line, found);
        // Tells an aborted scan from an empty table: both return false, but only the abort ends
        // the view.
        stop = shell.abort_flag != 0;
        return scanned;
    }
    return false;
}
} // namespace
} // namespace viewslots_detail

void BatchView_effe()
{
    // Stays false when an error ends the guarded block early; the busy pointer is then switched
    // off at the end. Each regular way out therefore has to set it to true first.
    bool finished = false;
    guarded("BatchView_effe", [&] {
        ProjectRecord& record = workspace.project_record;
        const std::string reference = record_field(record.map_extent_reference);
        // A reference that begins with "[" is not a list of files, so the stored view is left
        // alone.
        if (!reference.empty() && reference[0] == '[') {
            finished = true;
            return;
        }
        trace_at(200);
        workspace.project_view_changed = 0;
        bool first = true;
        std::string rest = reference;
        // A line counts only when a line break follows it, and an empty line ends the list. The
        // text "a.006", break, "b.bna", break gives two lines; the 2 added to end skips the two
        // characters of the break.
        for (auto end = rest.find(crlf); end != std::string::npos && end > 0; end = rest.find(crlf)) {
            const std::string line = trim_blanks(rest.substr(0, end));
            rest = trim_blanks(rest.substr(end + 2));
            WorkExtent found;
            bool stop = false;
            const bool named = viewslots_detail::line_extent(line, found, stop);
            // Extents joined from earlier lines stay in view_extent, but the record and the
            // project file are not touched.
            if (stop) {
                finished = true;
                return;
            }
            if (!named)
                continue;
            mapfiles.work_extent = found;
            viewslots_detail::widen(workspace.view_extent, found, first);
            first = false;
        }

        trace_at(300);
        const WorkExtent& view = workspace.view_extent;
        // In batch runs a pending reset forces the view to be applied once, even if the corners
        // are equal. Otherwise the corners decide. The record's values are narrowed to float
        // first, because a stored 0.1 in double precision would never equal the same value held as
        // a float.
        if (workspace.view_reset_pending != 0 &&
            (shell.io_mode == io::batch_menu || shell.io_mode == io::batch_windowless)) {
            workspace.project_view_changed = -1;
            workspace.view_reset_pending = 0;
        } else if (view.xmin != static_cast<float>(record.x_lower_left) ||
                   view.ymin != static_cast<float>(record.y_lower_left) ||
                   view.xmax != static_cast<float>(record.x_upper_right) ||
                   view.ymax != static_cast<float>(record.y_upper_right)) {
            workspace.project_view_changed = -1;
        }
        workspace.project_view.map_unit = record.map_unit;
        workspace.project_view.map_extent_reference = record.map_extent_reference;

        trace_at(400);
        if (workspace.project_view_changed != 0) {
            // The corners go into the record and into project_view together, so that both agree
            // before view_set and the save.
            record.x_lower_left = workspace.project_view.x_lower_left = view.xmin;
            record.y_lower_left = workspace.project_view.y_lower_left = view.ymin;
            record.x_upper_right = workspace.project_view.x_upper_right = view.xmax;
            record.y_upper_right = workspace.project_view.y_upper_right = view.ymax;
            view_set();
            // Without a named project there is no file to save to, and the view changes only in
            // memory.
            if (!trim_blanks(project.project_file_name).empty()) {
                // The view goes to the project file; the record in memory, which
                // names the files held open, is not read back from it.
                environment_save("WND");
                environment_change();
            }
        }
        finished = true;
    });
    if (!finished)
        shell.quormain.busy_pointer = false;
}

} // namespace qv
