// dbf1file_load: a location file (label, X, Y in its first three fields)
// becomes the "R" or "C" rows of "RC data", in file order.
#include "mapfiles/loaders.h"

#include "mapfiles/activefiles.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/longop.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <optional>

namespace qv {

void dbf1file_load(std::string_view kind, std::string& path, std::int32_t& count)
{
    // A blank path leaves before anything is unloaded, so the rows, the slot and count stay as
    // they were.
    if (trim_blanks(path).empty())
        return;
    const bool origins = kind == rc_code::origin;
    const std::string code = origins ? rc_code::origin : rc_code::destination;
    const std::string kind_word = origins ? "origin" : "destination";
    guarded("dbf1file_load", [&] {
        statusbar_change(prompt::wait);
        trace_at(120);
        mapfiles.selection_menu_checked[origins ? selection_menu::origin : selection_menu::destination] = false;
        // An abort already pending is used up here: the flag goes back to 0 and the emptied path
        // tells the caller that nothing was loaded. The rows of the previous file stay.
        if (shell.abort_flag != 0) {
            shell.abort_flag = 0;
            path.clear();
            return;
        }

        trace_at(130);
        // count serves as the counter of walked rows here, so after a cancelled unload it is not a
        // number of records. The old rows go before the new file is opened; a later failure does
        // not bring them back.
        if (!rc_unload_kind(
                code, "Unloading " + kind_word + " location data from previous " + data_file_extension() + "file...",
                count)) {
            shell.abort_flag = -1;
            return;
        }

        trace_at(190);
        const std::string shown = to_upper(path_filename(path));
        loader_display::begin("Loading " + kind_word + " location data from " + shown + "...");
        trace_at(200);
        dbase::Recordset file = data_table_open(path);
        const std::string name = to_upper(path_filename(file.table().path()));
        shell.error_detail_text = file.table().path();
        if (file.field_count() < 3)
            data_file_error(name + " needs a label, an X and a Y field; it has" + number_text(file.field_count()) +
                            " field(s)");
        if (file.record_count() == 0)
            data_file_error(name + " is likely to be corrupt; records are missing");

        // Drops the walk count left by the unloading; from here count is both the number of
        // records loaded and the Iorder of the newest row.
        count = 0;
        trace_at(220);
        rc_table.set_index(RcIndex::Iorder);
        trace_at(221);
        file.move_first();
        WorkExtent extent;
        const std::int32_t records = file.record_count();
        rc_table.reserve(static_cast<std::size_t>(records));
        for (; !file.eof(); file.move_next()) {
            trace_at(222);
            const float x = location_coordinate(file, 1, name);
            const float y = location_coordinate(file, 2, name);
            ++count;
            RcRow row;
            row.RCcode = code;
            row.size = 0;
            row.selectcode = true;
            row.nxy = 1;
            row.color = -1;
            row.Label = value_text(file.value(0)).substr(0, rc_label_width);
            // A location is a single point, so its box has no width or height.
            row.xmin = row.xmax = x;
            row.ymin = row.ymax = y;
            row.Iorder = count;
            trace_at(223);
            rc_table.add(std::move(row));
            // The first record seeds both bounds of each axis, which is why else-if is enough
            // afterwards: no value can lie below the minimum and above the maximum at once. The
            // points (3, 5) and (1, 9) give x 1 to 3 and y 5 to 9.
            if (count == 1) {
                extent = {x, y, x, y};
            } else {
                if (x < extent.xmin)
                    extent.xmin = x;
                else if (x > extent.xmax)
                    extent.xmax = x;
                if (y < extent.ymin)
                    extent.ymin = y;
                else if (y > extent.ymax)
                    extent.ymax = y;
            }
            // This overwrites the shared box, including any grid frame set in it, so a frame must
            // be set again after a load.
            mapfiles.work_extent = extent;
            trace_at(224);
            file.table().pass_over(file.stored_record());
            // A cancel keeps the rows added so far, with count giving their number, but skips the
            // slot below.
            if (loader_display::progress(count, records)) {
                shell.abort_flag = -1;
                return;
            }
            trace_at(225);
        }

        trace_at(230);
        active_file_slot& slot = mapfiles.active_file_slots[origins ? slot::origin_file : slot::destination_file];
        slot.file_name = slot_file_name(path);
        slot.object_mode = 0;
        // The subset starts as the whole file: same bounds, same count, flag 0.
        slot.xmin = slot.subset_xmin = extent.xmin;
        slot.xmax = slot.subset_xmax = extent.xmax;
        slot.ymin = slot.subset_ymin = extent.ymin;
        slot.ymax = slot.subset_ymax = extent.ymax;
        slot.object_count = slot.subset_count = count;
        slot.subset_flag = 0;
        trace_at(300);
    });
    // The returns inside the body leave only the lambda, so they pass here too.
    loader_display::end();
}

} // namespace qv
