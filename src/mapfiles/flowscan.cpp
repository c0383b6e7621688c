// flow_calc_stat: one pass over the active flow file, matching each flow to
// the loaded origins and destinations, for the statistics that flow
// selection, drawing, labels and symbols scale by.
#include "mapfiles/loaders.h"

#include "mapfiles/activefiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/longop.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <cmath>

namespace qv {

namespace flowscan_detail {
namespace {

// Makes one pass over the flow table and leaves totals, extremes and the largest interzonal flow
// in the shared mapfiles state. A flow counts only when both its ends are found in rc_table and
// the selection options admit it. Each counted flow is added to the total of its origin row and
// its destination row; a last walk turns these sums into the two maxima and sets them back to 0.
// rc_table has a single current row, so each seek changes what the next row call reads or updates.
// A cancel sets shell.abort_flag to -1 and leaves the statistics as far as they got.
void reset_flow_statistics()
{
    MapfilesState& m = mapfiles;
    m.flow_total = 0;
    m.flow_size_max = 0;
    m.flow_size_min = 0;
    // Marks that no intrazonal flow has been met; the scan tests for this value to recognise the
    // first one.
    m.intrazonal_flow_total = -1;
    m.intrazonal_flow_min = 0;
    m.intrazonal_flow_max = 0;
    m.origin_total_max = 0;
    m.destination_total_max = 0;
    m.flow_width_reference = 0;
    m.reference_flow_points = {};
    // The scan stores the end points of the reference flow but not its length, so this stays at -1
    // here.
    m.reference_flow_length = -1;
}

bool is_location(const RcRow& row)
{
    return row.RCcode == rc_code::origin || row.RCcode == rc_code::destination;
}

// Sets `total` of every origin and destination row to 0; false on cancel.
bool clear_totals()
{
    const std::int32_t rows = rc_table.record_count();
    std::int32_t walked = 0;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        if (is_location(rc_table.row())) {
            // The change is made on a copy and reaches the table only through update.
            RcRow row = rc_table.row();
            row.total = 0.0;
            rc_table.update(row);
        }
        // Counts every row, also those passed over, so that the progress arrives at the full
        // number.
        if (loader_display::progress(++walked, rows))
            return false;
    }
    return true;
}

// Sums are taken in double of the numbers the table holds (held_value), so
// that 0.01 ten times is 0.1, as the table's figures add up.
void add_to_total(double s)
{
    // Works on the current row, so the caller must have sought the right one just before. A total
    // that holds no value counts as 0.
    RcRow row = rc_table.row();
    row.total = row.total.value_or(0.0) + s;
    rc_table.update(row);
}

// Whether the failure to open a flow file means it holds no table: it is
// missing, empty or damaged.
bool holds_no_table(const RunError& error)
{
    return error.number() == err::none || error.number() == err::file_not_found || is_malformed(error);
}

// Looks the name up once, so that the scan can read by index for each record. A name the table
// lacks ends in an error that gives both the field and the file.
int flow_field(const dbase::Recordset& file, const std::string& field, const std::string& name)
{
    const int index = file.table().field_index(trim_blanks(field));
    if (index < 0)
        data_file_error("Field " + trim_blanks(field) + " does not exist in flow file " + name);
    return index;
}

} // namespace
} // namespace flowscan_detail

void flow_calc_stat()
{
    guarded("flow_calc_stat", [] {
        MapfilesState& m = mapfiles;
        statusbar_change(prompt::wait);
        // Chosen before the scan, whose seeks look rows up by code and location.
        rc_table.set_index(RcIndex::ldex);
        flowscan_detail::reset_flow_statistics();

        loader_display::begin("Initializing internal origin/destination table...");
        // Needed before any adding, since a scan that was cancelled leaves its partial sums in the
        // rows.
        if (!flowscan_detail::clear_totals()) {
            shell.abort_flag = -1;
            return;
        }
        loader_display::end();

        trace_at(200);
        const std::string name = to_upper(path_filename(m.flow_file_path));
        // Declared outside the try block because the table must outlive it; it stays empty when
        // the open fails in a way that is handled here.
        std::optional<dbase::Recordset> opened;
        {
            // Opening may change the context, so it is put back for the errors that follow. A
            // rethrown error skips this and is reported under the context it was raised in.
            const std::int16_t saved_context = shell.error_context;
            try {
                opened = data_table_open(m.flow_file_path);
            } catch (const RunError& error) {
                // A disk or permission error is reported as it is.
                if (!flowscan_detail::holds_no_table(error))
                    throw;
                opened.reset();
            }
            shell.error_context = saved_context;
        }
        // The empty case is tested first, as there is no table to ask for a count. A file that
        // could not be read as a table and one without records end the same way.
        if (!opened || opened->record_count() == 0) {
            message_wait("Flow File contains no valid records:" + std::string(crlf) + trim_right(m.flow_file_path) +
                             crlf + crlf + "File will be removed from project",
                         kind::regret);
            statusbar_change(prompt::idle);
            shell.abort_flag = -1;
            return;
        }
        dbase::Recordset& file = *opened;
        const int origin_field = flowscan_detail::flow_field(file, m.flow_origin_field, name);
        const int destination_field = flowscan_detail::flow_field(file, m.flow_destination_field, name);
        const int size_field = flowscan_detail::flow_field(file, m.flow_size_field, name);

        trace_at(300);
        loader_display::begin("Scanning " + name + "...");
        const auto& options = m.flow_selection_options_edit;
        const std::int32_t records = file.record_count();
        std::int32_t read = 0;
        bool min_seen = false;
        // The running sums stay in double and the float statistics are copied from them after each
        // flow, so rounding to float does not pile up over many records.
        double total = 0;
        double intrazonal_total = 0;
        for (file.move_first(); !file.eof(); file.move_next()) {
            trace_at(310);
            const std::string o = value_text(file.value(origin_field));
            trace_at(320);
            const std::string d = value_text(file.value(destination_field));
            trace_at(330);
            const float s = field_value_single(file, size_field);
            // One infinite or undefined size would spoil every sum and comparison after it, so the
            // whole scan stops with the record's number.
            if (!std::isfinite(s))
                data_file_error("Record" + std::to_string(file.stored_record() + 1) + " of " + name +
                                " holds a flow beyond the storage limits");
            ++read;

            trace_at(350);
            // A lambda called on the spot: return skips just this flow and still reaches the
            // progress call below, where a cancel is noticed. A continue would pass that by.
            [&] {
                if (!rc_table.seek(SeekCompare::equal, rc_code::origin, o))
                    return;
                trace_at(3510);
                // Copied now, because the seek for the destination moves the current row away from
                // the origin.
                const bool origin_selected = rc_table.row().selectcode;
                const float ox = static_cast<float>(rc_table.row().xmin);
                const float oy = static_cast<float>(rc_table.row().ymin);
                trace_at(3520);
                if (!rc_table.seek(SeekCompare::equal, rc_code::destination, d))
                    return;
                const bool destination_selected = rc_table.row().selectcode;
                // Option 0 admits every flow, option 1 those with at least one selected end,
                // option 2 those with both. With only the origin selected, option 1 admits the
                // flow and option 2 does not. Option 4 then drops flows whose two ends are the
                // same.
                const bool by_tripend = options[0] || (options[1] && (origin_selected || destination_selected)) ||
                                        (options[2] && origin_selected && destination_selected);
                if (!by_tripend || (options[4] && o == d))
                    return;

                trace_at(35200);
                const float dx = static_cast<float>(rc_table.row().xmin);
                const float dy = static_cast<float>(rc_table.row().ymin);
                const double held = held_value(s);
                // The destination is still the current row, so it gets the first addition; the
                // origin has to be sought again for the second. That seek needs no test, as it
                // found the row earlier in this record.
                flowscan_detail::add_to_total(held);
                trace_at(35210);
                rc_table.seek(SeekCompare::equal, rc_code::origin, o);
                trace_at(35220);
                flowscan_detail::add_to_total(held);
                total += held;
                m.flow_total = static_cast<float>(total);

                trace_at(35230);
                if (s > m.flow_size_max)
                    m.flow_size_max = s;
                // The smallest considered size, kept with a flag of its own: a
                // flow of 0 must not make the next positive flow the minimum.
                if (!min_seen || s < m.flow_size_min) {
                    m.flow_size_min = s;
                    min_seen = true;
                }
                // Only flows between different places compete for the reference width. The
                // comparison is strict, so among equal flows the first keeps its end points.
                if (trim_blanks(o) != trim_blanks(d)) {
                    if (s > m.flow_width_reference) {
                        m.flow_width_reference = s;
                        m.reference_flow_points = {ox, oy, dx, dy};
                    }
                } else if (m.intrazonal_flow_total == -1) {
                    // The first intrazonal flow sets all three figures. Against the 0 from the
                    // reset, a positive flow could never become the minimum.
                    m.intrazonal_flow_total = m.intrazonal_flow_min = m.intrazonal_flow_max = s;
                    intrazonal_total = held;
                } else {
                    if (s > m.intrazonal_flow_max)
                        m.intrazonal_flow_max = s;
                    if (s < m.intrazonal_flow_min)
                        m.intrazonal_flow_min = s;
                    intrazonal_total += held;
                    m.intrazonal_flow_total = static_cast<float>(intrazonal_total);
                }
            }();
            trace_at(370);
            // Leaves only the lambda given to guarded; the display is closed by the last line of
            // the method.
            if (loader_display::progress(read, records)) {
                shell.abort_flag = -1;
                return;
            }
            trace_at(360);
        }
        loader_display::end();

        trace_at(400);
        // The maximum is still 0 when no flow was counted, and also when none of the counted flows
        // was above 0. Both cases go to the message below.
        if (m.flow_size_max > 0) {
            loader_display::begin("Determining row and column maxima...");
            const std::int32_t rows = rc_table.record_count();
            std::int32_t walked = 0;
            for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
                const RcRow& row = rc_table.row();
                if (flowscan_detail::is_location(row)) {
                    const float total = static_cast<float>(row.total.value_or(0.0));
                    // A reference, so the assignment below goes straight to the statistic that
                    // belongs to this row's code.
                    float& max = row.RCcode == rc_code::origin ? m.origin_total_max : m.destination_total_max;
                    // Only selected rows can set a maximum, but every origin and destination row
                    // is cleared afterwards. Unselected rows can hold sums too, since options 0
                    // and 1 admit their flows.
                    if (total > max && row.selectcode)
                        max = total;
                    RcRow cleared = row;
                    cleared.total = 0.0;
                    rc_table.update(cleared);
                }
                if (loader_display::progress(++walked, rows)) {
                    shell.abort_flag = -1;
                    return;
                }
            }
            loader_display::end();
        } else {
            trace_at(500);
            statusbar_change(prompt::ok_to_continue);
            message_wait("Flow file " + name + " does not match" + crlf + "either Origin or Destination File." + crlf +
                             crlf + "File will be removed from project",
                         kind::ok);
            m.file_kind_code = "XYZ";
            closefile_effe();
            // Set after closefile_effe, so the caller finds -1 whatever that call did to the flag.
            shell.abort_flag = -1;
        }
        statusbar_change(prompt::idle);
        trace_at(600);
    });
    // Also reached after a cancel or a reported failure, which is why the early returns above do
    // not close the display themselves. After a full scan it repeats a call already made.
    loader_display::end();
}

} // namespace qv
