/*
 * Adds up the flows between selected origins and destinations for each location, puts the sums
 * into "RC data", and passes them on as result fields for the origin and destination files. The
 * menu command opens the models dialog, while a project section is read by summatrix_load;
 * summatrix_effe does the run. They share the result field slots in tables: 0 and 1 are the origin
 * and destination sums, 2 and 3 their intrazonal parts. shell.abort_flag brings an abort in and
 * carries a refusal out.
 */
#include "flowstats/flowsum.h"

#include "flowstats/flowfile.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "models/models.h"
#include "project/batchfile.h"
#include "project/questions.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/longops.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qv {

namespace flowsum_detail {
namespace {

// Also a key: menubutton_dump records the command under it and model_command finds the executor's
// entry by it, so the uses must keep sharing this constant.
constexpr const char* flowsum_caption = "&Sum Selected Row/Column Totals";
constexpr const char* wait_text = "Processing Row / Column Totals...";

struct SlotKeys {
    const char* name;
    const char* decimals;
};
// The position here is the slot number in the result_field arrays and in the add_dbf_field calls
// of summatrix_effe. Reordering the rows would attach the log keys to the wrong fields.
constexpr std::array<SlotKeys, 4> slot_keys = {{
    {"SUM ORIGIN FIELD NAME:", "SUM ORIGIN FIELD DECIMALS:"},
    {"SUM DESTINATION FIELD NAME:", "SUM DESTINATION FIELD DECIMALS:"},
    {"INTRAZONAL ORIGIN FIELD NAME:", "INTRAZONAL ORIGIN FIELD DECIMALS:"},
    {"INTRAZONAL DESTINATION FIELD NAME:", "INTRAZONAL DESTINATION FIELD DECIMALS:"},
}};

// The sums of one kind of location, by location number.
struct Sums {
    LocationIndex where;
    std::vector<double> total;
    std::vector<double> intra;
    explicit Sums(const char* code) : where(location_index(code))
    {
        // Sized like the labels, with the unused entry 0 included, so a location number indexes
        // the sums directly.
        total.assign(where.labels.size(), 0.0);
        intra.assign(where.labels.size(), 0.0);
    }
    std::vector<dbase::Value> column(const std::vector<double>& values) const
    {
        // Entry 0 is kept, so position k in the column still belongs to location k.
        return std::vector<dbase::Value>(values.begin(), values.end());
    }
};

// "total" and "intra" of every row of "RC data": the sums of the origins
// and destinations, 0 for every other row.
void store_in_rc_data(const Sums& origins, const Sums& destinations)
{
    rc_table.set_index(RcIndex::ldex);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        RcRow row = rc_table.row();
        const Sums* sums = row.RCcode == rc_code::origin        ? &origins
                           : row.RCcode == rc_code::destination ? &destinations
                                                                : nullptr;
        // Clearing first means that sums from an earlier run do not survive in rows of another
        // kind or without a location number.
        row.total = 0.0;
        row.intra = 0.0;
        if (sums && row.Iorder && *row.Iorder >= 1 && *row.Iorder < static_cast<std::int32_t>(sums->total.size())) {
            row.total = sums->total[static_cast<std::size_t>(*row.Iorder)];
            row.intra = sums->intra[static_cast<std::size_t>(*row.Iorder)];
        }
        rc_table.update(row);
    }
}

// Asks whether to go on after an unmatched label; false for No.
bool go_on_without(const std::string& what, const std::string& file)
{
    // The waiting message comes down before the question goes up.
    message_remove();
    const int reply =
        question_ask(what + file + crlf + crlf + "Continue processing Row/Column Totals?", 4, "Row / Column Totals");
    // 7 is the reply for No; any other reply lets the run go on.
    return reply != 7;
}

// The flows left out because a label is not among the locations.
struct LeftOut {
    std::int32_t origins = 0, destinations = 0;
    // What the closing message adds ("" when none was left out).
    std::string text() const
    {
        const MapfilesState& m = mapfiles;
        std::string t;
        // Each line opens with a line break so that the text can follow another message directly.
        // When it has to stand alone, summatrix_effe cuts off those first two characters.
        const auto line = [&](std::int32_t n, const char* end, const std::string& file) {
            if (n > 0)
                t += std::string(crlf) + "Left out:" + number_text(n) + (n == 1 ? " flow whose " : " flows whose ") +
                     end + " label is not in " + to_upper(path_filename(file));
        };
        line(origins, "origin", m.origin_file_path);
        line(destinations, "destination", m.destination_file_path);
        return t;
    }
};

// Counts the flows; false when the run ended early (No or Abort).
bool count_flows(Sums& origins, Sums& destinations, float& grand_total, LeftOut& left_out)
{
    const MapfilesState& m = mapfiles;
    // Each question is put at most once in a run; after a Yes, further unmatched labels are only
    // counted.
    bool origin_asked = false;
    bool destination_asked = false;
    bool completed = true;
    for_each_flow(
        m.flow_file_path, m.flow_size_field, m.flow_origin_field, m.flow_destination_field,
        [&](std::int32_t i, std::int32_t n, const FlowRecord& flow) {
            // The origin is settled first. A flow with both labels unknown therefore counts only
            // among the left out origins, and one from an unselected origin is passed over without
            // looking up its destination.
            const std::int32_t o = origins.where.find(flow.origin);
            if (o == 0) {
                ++left_out.origins;
                if (!origin_asked) {
                    if (!go_on_without("At least one label is not found in ", m.origin_file_path)) {
                        completed = false;
                        return false;
                    }
                    origin_asked = true;
                    // When one file serves both ends, the Yes just given also covers unknown
                    // destinations.
                    if (names_one_file(m.origin_file_path, m.destination_file_path))
                        destination_asked = true;
                    message_init(wait_text);
                }
            } else if (origins.where.selected[static_cast<std::size_t>(o)]) {
                const std::int32_t d = destinations.where.find(flow.destination);
                // A destination that is known but not selected is skipped without a word; only a
                // number of 0, an unknown label, counts as left out.
                if (d > 0 && destinations.where.selected[static_cast<std::size_t>(d)]) {
                    // Compares the label texts as read, not the location numbers.
                    const bool intrazonal = flow.origin == flow.destination;
                    // Each counted flow goes to both ends: 5 from A to B adds 5 to destination B
                    // and 5 to origin A, and 5 from A to A also adds 5 to both intrazonal sums.
                    // The origin totals and destination totals thus describe the same flows, which
                    // is why one grand total does for both.
                    for (auto [sums, k] : {std::pair{&destinations, d}, std::pair{&origins, o}}) {
                        sums->total[static_cast<std::size_t>(k)] += flow.size;
                        if (intrazonal)
                            sums->intra[static_cast<std::size_t>(k)] += flow.size;
                    }
                    grand_total += flow.size;
                } else if (d == 0) {
                    ++left_out.destinations;
                    // The flag is tested first, so the question is skipped once it has been
                    // answered.
                    if (!destination_asked &&
                        !go_on_without("At least one Destination label is not found in ", m.destination_file_path)) {
                        completed = false;
                        return false;
                    }
                    destination_asked = true;
                }
            }
            std::int32_t shown = i;
            progress_count(shown, n);
            // The abort is used up here: the flag is cleared and the result tells the caller that
            // the walk ended early.
            if (shell.abort_flag != 0) {
                shell.abort_flag = 0;
                completed = false;
                return false;
            }
            return true;
        });
    return completed;
}

} // namespace
} // namespace flowsum_detail

void CreaFlowSum_Go()
{
    // Comes before the check, so the command is recorded even when no flow file is active.
    menubutton_dump(flowsum_detail::flowsum_caption);
    if (trim_blanks(mapfiles.flow_file_path).empty()) {
        message_wait("In order to 'Sum Flow Data' you must at least activate a Flow File in your project", kind::at);
        return;
    }
    models_set();
}

LogSection summatrix_dump()
{
    LogSection section("SUM INTERACTION");
    if (log_writing()) {
        for (std::size_t k = 0; k < flowsum_detail::slot_keys.size(); ++k) {
            // A slot that is switched off writes neither key, so on reading back it stays as
            // models_defaults left it.
            if (tables.result_field_flags[k] == 0)
                continue;
            log_key(flowsum_detail::slot_keys[k].name);
            log_text_value(trim_blanks(tables.result_field_names[k]));
            log_key(flowsum_detail::slot_keys[k].decimals);
            log_text_value(std::to_string(tables.result_field_decimals[k]));
        }
    }
    return section;
}

void summatrix_load()
{
    // Must come before the section is read, or the defaults would overwrite the values just
    // loaded.
    models_defaults();
    guarded("summatrix_load", [] {
        section_read("SUM INTERACTION", [](const std::string& key) {
            for (std::size_t k = 0; k < flowsum_detail::slot_keys.size(); ++k) {
                // Keys arrive with a leading "# ", which slot_keys leaves out. One that matches no
                // slot gives false.
                if (key == std::string("# ") + flowsum_detail::slot_keys[k].name) {
                    batch_result_field(k);
                    return true;
                }
                if (key == std::string("# ") + flowsum_detail::slot_keys[k].decimals) {
                    batch_decimals(tables.result_field_decimals[k]);
                    return true;
                }
            }
            return false;
        });
    });
    // Recording the command clears the flag; a refused key still halts.
    const std::int16_t refused = shell.abort_flag;
    menubutton_dump(flowsum_detail::flowsum_caption);
    if (refused)
        shell.abort_flag = refused;
}

void summatrix_effe()
{
    // Logged ahead of the checks below, so a run that is refused or aborted has its section
    // written as well.
    LogSection section = summatrix_dump();
    guarded("summatrix_effe", [] {
        const MapfilesState& m = mapfiles;
        message_init(flowsum_detail::wait_text);
        // An abort already pending ends the run before any table is read, and is used up in doing
        // so.
        if (shell.abort_flag != 0) {
            shell.abort_flag = 0;
            message_remove();
            return;
        }
        // A replay may come here with no flow file open: say so, rather
        // than fail on a file with no name.
        if (trim_blanks(m.flow_file_path).empty()) {
            message_remove();
            message_wait("No Flow File is open: there is no interaction to sum", kind::ok);
            // Unlike the abort above, this leaves the flag set, so the caller can see that the
            // step was refused.
            shell.abort_flag = -1;
            return;
        }
        flowsum_detail::Sums origins(rc_code::origin);
        flowsum_detail::Sums destinations(rc_code::destination);
        float grand_total = 0;
        flowsum_detail::LeftOut left_out;
        const bool completed = flowsum_detail::count_flows(origins, destinations, grand_total, left_out);
        const std::string left_text = left_out.text();
        // Runs before the completion test: after a No or an abort, "RC data" holds the sums of the
        // flows counted so far, while the result fields further down are not reached.
        flowsum_detail::store_in_rc_data(origins, destinations);
        message_remove();
        if (!completed)
            return;
        // Written as a negation so that a total that is not a number is refused along with zero
        // and negative ones. With no size field named every size is 0, so such a run ends here.
        if (!(grand_total > 0)) {
            message_wait(m.origin_file_path + " and " + m.destination_file_path + " do not agree with " +
                             m.flow_file_path + crlf + crlf + "Totals will not be stored in " + database_kind() +
                             " files" + left_text,
                         kind::ok);
            shell.abort_flag = -1;
            return;
        }
        // The decimal point is fixed here, whatever separator the shell uses.
        const std::string total = general_text(grand_total, 7, '.');
        // With both sums switched on the message mentions the doubly constrained model; with any
        // other slot on it gives just the amount. With none on, a message appears only if flows
        // were left out.
        if (tables.result_field_flags[0] != 0 && tables.result_field_flags[1] != 0)
            message_wait("Origin total equals Destination total : " + total + crlf +
                             "Totals can be used for doubly constrained gravity model." + left_text,
                         kind::ok);
        else if (tables.result_field_flags[0] != 0 || tables.result_field_flags[1] != 0 ||
                 tables.result_field_flags[2] != 0 || tables.result_field_flags[3] != 0)
            message_wait("Total amount of stored interaction: " + total + crlf + left_text, kind::ok);
        else if (!left_text.empty())
            message_wait(left_text.substr(2), kind::ok);

        // Origin columns go to slots 0 and 2, destination columns to 1 and 3, each into the file
        // of its own kind. The flags are not tested here: all four calls are made whichever slots
        // are on.
        result_fields_together({m.origin_file_path, m.destination_file_path}, [&] {
            message_init("Summing rows in Flow File....");
            auto column = origins.column(origins.total);
            add_dbf_field(m.origin_file_path, "Summed interaction", 0, column, 2);
            column = origins.column(origins.intra);
            add_dbf_field(m.origin_file_path, "Intrazonal interaction", 2, column, 2);
            message_init("Summing columns in Flow File....");
            column = destinations.column(destinations.total);
            add_dbf_field(m.destination_file_path, "Summed interaction", 1, column, 2);
            column = destinations.column(destinations.intra);
            add_dbf_field(m.destination_file_path, "Intrazonal interaction", 3, column, 2);
            message_remove();
        });
        add_dbf_report(3);
    });
}

namespace flowsum_detail {
namespace {

// Initialising these constants does the registering at program start; their values are not read
// here. The executor is entered twice, under the menu caption and under the section name, so that
// both ways in lead to summatrix_effe.
const bool sum_row = [] {
    model_command(flowsum_caption).executor = &summatrix_effe;
    return connect_section("SUM INTERACTION", &summatrix_load, &summatrix_effe);
}();
const bool sum_item = connect_menu_command("CreaFlowSum", [](int) { CreaFlowSum_Go(); });

} // namespace
} // namespace flowsum_detail

} // namespace qv
