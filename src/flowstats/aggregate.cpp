/*
 * Replaces the origin and destination of each flow by the region it belongs to and hands the
 * resulting list on to be fused and written as a table. Two in-memory lookups from label to
 * region, one for origins and one for destinations, are filled first; the flow file is then walked
 * once against them. The choices reach the executor through shared state (flow_fields, flowstats,
 * tables, shell), filled either by the dialogs or by a section of a batch file. The executor
 * therefore depends on one of these two having run before it. Cancelling is passed around in
 * shell.abort_flag, which the dialog steps clear again before they return.
 */
#include "flowstats/aggregate.h"

#include "convert/state.h"
#include "flowstats/flowfile.h"
#include "flowstats/fuselist.h"
#include "flowstats/quordiss.h"
#include "geometry/quorgeneral.h"
#include "flowstats/state.h"
#include "mapfiles/activefiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/longops.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/quorparam.h"
#include "workspace/state.h"

#include <unordered_map>

namespace qv {

namespace aggregate_detail {
namespace {

constexpr const char* caption = "&Aggregate Flow File";

// Region by upper-cased label; the first location of a label decides.
using RegionLookup = std::unordered_map<std::string, std::string>;

// The regions of a location table. With "[None]" every location is a
// region of its own, named by its label; a Null region is "[Null]".
RegionLookup load_regions(const std::string& table_path, const std::string& field)
{
    const std::string name = trim_blanks(field);
    // `table` refers into this recordset, so the recordset has to stay alive until the loop below
    // is done.
    const dbase::Recordset file = data_table_open(trim_blanks(table_path));
    const dbase::Table& table = file.table();
    const bool own = name.empty() || name == "[None]";
    // In the "[None]" case column 0 is only a stand-by index that keeps the check below from
    // raising; the value read from it is not used as the region.
    const int f = own ? 0 : table.field_index(name);
    if (f < 0)
        dbase::raise_field_missing(name, trim_blanks(table_path));
    const LongOperation wait("Loading field " + padded(to_upper(own ? std::string("[None]") : name), 25) + " from " +
                             trim_blanks(table_path) + "...");
    RegionLookup lookup;
    const std::int32_t n = table.record_count();
    for (std::int32_t r = 0; r < n; ++r) {
        // Column 0 is taken as the location label, whatever its field name is.
        const std::string label = trim_blanks(value_text(table.value(r, 0)));
        const dbase::Value region = table.value(r, f);
        // emplace leaves an existing entry alone: after "a01" with region North, a later "A01"
        // with region South changes nothing, since both have the key "A01". Only the key is
        // upper-cased; the region keeps the letter case of the table.
        lookup.emplace(to_upper(label), own                      ? label
                                        : dbase::is_null(region) ? std::string("[Null]")
                                                                 : trim_blanks(value_text(region)));
        std::int32_t shown = r + 1;
        progress_count(shown, n);
    }
    return lookup;
}

} // namespace
} // namespace aggregate_detail

void CreaFlowAggr_Go()
{
    menubutton_dump(aggregate_detail::caption);
    if (trim_blanks(mapfiles.flow_file_path).empty()) {
        message_wait("In order to 'Aggregate Flow File' you must activate a Flow File in your project", kind::at);
        return;
    }
    Aggregateflows_set();
}

void Aggregateflows_set()
{
    // Cleared first, so that a nonzero flag after quordiss_init can only come from that call.
    shell.abort_flag = 0;
    statusbar_change(18);
    QuorDissForm form;
    quordiss_init(form);
    if (shell.abort_flag == 0) {
        // The flag is set before the form is shown, so a form that is closed without clearing it
        // counts as cancelled. Accepting therefore means setting abort_flag back to 0.
        shell.abort_flag = -1;
        ui_driver().show_form(form);
    }
    if (shell.abort_flag != 0) {
        // A cancelled dialog ends the command here, and the flag is reset so that it does not
        // reach the next one.
        shell.abort_flag = 0;
        statusbar_change(prompt::idle);
        return;
    }
    savefile_set();
    if (shell.abort_flag != 0) {
        shell.abort_flag = 0;
        statusbar_change(prompt::idle);
        return;
    }
    Aggregateflows_effe();
}

LogSection Aggregateflows_dump()
{
    // The key texts have to stay in step with those compared in Aggregateflows_load, which expects
    // each of them with "# " in front.
    LogSection section("AGGREGATE FLOWS");
    if (log_writing()) {
        log_key("NAME FLOWSIZE FIELD:");
        log_text_value(padded(flow_fields.flowsize_field, 10));
        log_key("NAME ORIGIN REFERENCE FIELD:");
        log_text_value(padded(flow_fields.origin_ref_field, 10));
        log_key("NAME DESTINATION REFERENCE FIELD:");
        log_text_value(padded(flow_fields.destination_ref_field, 10));
        log_key("AGGREGATE FLOW ORIGIN FILE:");
        log_text_value(mapfiles.origin_file_path);
        log_key("AGGREGATE FLOW ORIGIN FIELD:");
        log_text_value(trim_blanks(flowstats.attribute_field));
        log_key("AGGREGATE FLOW DESTINATION FILE:");
        log_text_value(mapfiles.destination_file_path);
        log_key("AGGREGATE FLOW DESTINATION FIELD:");
        log_text_value(trim_blanks(flowstats.aggregation_field));
        log_key("OUTPUT FOLDER:");
        log_text_value(path_directory(shell.result_file_path));
        log_key("OUTPUT FILE:");
        log_text_value(path_filename(shell.result_file_path));
    }
    return section;
}

void Aggregateflows_load()
{
    std::string folder;
    // Optional, so that a section without the output file key can be told from one where the key
    // is there with a blank value.
    std::optional<std::string> name;
    guarded("Aggregateflows_load", [&] {
        section_read("AGGREGATE FLOWS", [&](const std::string& key) {
            if (key == "# NAME FLOWSIZE FIELD:")
                flow_fields.flowsize_field = batch_value().substr(0, 10);
            else if (key == "# NAME ORIGIN REFERENCE FIELD:")
                flow_fields.origin_ref_field = batch_value().substr(0, 10);
            else if (key == "# NAME DESTINATION REFERENCE FIELD:")
                flow_fields.destination_ref_field = batch_value().substr(0, 10);
            else if (key == "# AGGREGATE FLOW ORIGIN FILE:")
                tables.field_source_file = batch_value();
            else if (key == "# AGGREGATE FLOW ORIGIN FIELD:")
                flowstats.attribute_field = batch_value().substr(0, 25);
            else if (key == "# AGGREGATE FLOW DESTINATION FILE:")
                shell.target_table_path = batch_value();
            else if (key == "# AGGREGATE FLOW DESTINATION FIELD:")
                flowstats.aggregation_field = batch_value().substr(0, 25);
            else if (key == "# OUTPUT FOLDER:")
                folder = batch_value();
            else if (key == "# OUTPUT FILE:")
                name = batch_value();
            else
                return false;
            // True tells that the key was one of this section's; an unknown key gives false, and
            // batch_value is not called for it.
            return true;
        });
    });
    menubutton_dump(aggregate_detail::caption);
    // An empty path leaves the earlier result_file_path in place.
    if (const std::string path = batch_output_path("# OUTPUT FILE:", name, folder); !path.empty())
        shell.result_file_path = path;
}

void Aggregateflows_effe()
{
    if (!active_files_required({ActiveFile::flow}))
        return;
    guarded("Aggregateflows_effe", [] {
        // Both lookups are built before the parameter dialog, because that dialog needs
        // tables.field_source_file for the flow table. A missing region field also shows up here,
        // before anything is asked or logged.
        const aggregate_detail::RegionLookup origins =
            aggregate_detail::load_regions(tables.field_source_file, flowstats.attribute_field);
        const aggregate_detail::RegionLookup destinations =
            aggregate_detail::load_regions(shell.target_table_path, flowstats.aggregation_field);
        // Only an interactive run takes the project's field names and asks about them. In a batch
        // run the names loaded from the section must stand.
        if (project.batch_file_number == 0) {
            flow_fields.flowsize_field = mapfiles.flow_size_field;
            flow_fields.origin_ref_field = mapfiles.flow_origin_field;
            flow_fields.destination_ref_field = mapfiles.flow_destination_field;
            // The dialog reads the flow table where the region table stands.
            const std::string regions = tables.field_source_file;
            tables.field_source_file = mapfiles.flow_file_path;
            quorparam_set();
            tables.field_source_file = regions;
            // A Cancel there goes on with the fields as they stand.
            shell.abort_flag = 0;
        }
        // Logged after the dialog, so that the field names written are the ones used below.
        LogSection section = Aggregateflows_dump();
        const std::string flow_path = trim_blanks(mapfiles.flow_file_path);
        std::vector<InteractionItem> items;
        {
            const LongOperation wait("Aggregating flow data from " + flow_path + "...");
            for_each_flow(mapfiles.flow_file_path, flow_fields.flowsize_field, flow_fields.origin_ref_field,
                          flow_fields.destination_ref_field,
                          [&](std::int32_t i, std::int32_t n, const FlowRecord& flow) {
                              // Zero and negative sizes add no item, and neither does NaN, for
                              // which the comparison is false.
                              if (flow.size > 0) {
                                  // The label is trimmed and upper-cased just as the keys were in
                                  // load_regions; a change on one side only would lose matches. A
                                  // flow whose origin or destination is not found is left out
                                  // without a message.
                                  const auto o = origins.find(to_upper(trim_blanks(flow.origin)));
                                  if (o != origins.end()) {
                                      const auto d = destinations.find(to_upper(trim_blanks(flow.destination)));
                                      if (d != destinations.end())
                                          items.push_back({o->second, d->second, flow.size});
                                  }
                              }
                              std::int32_t shown = i;
                              progress_count(shown, n);
                              return true;
                          });
        }
        // The list holds one item per kept flow and may repeat a pair: flows of 5 and 3 from two
        // origins in North to one destination in South arrive as two North/South items. The list
        // is moved, so it must not be used afterwards.
        fuselist_effe(path_expand(trim_blanks(shell.result_file_path)), std::move(items));
    });
    statusbar_change(prompt::idle);
}

namespace aggregate_detail {
namespace {

// These constants exist for their initialisers, which register the batch section and the menu
// command before they can be looked up.
const bool aggregate_row = connect_section("AGGREGATE FLOWS", &Aggregateflows_load, &Aggregateflows_effe);
const bool aggregate_item = connect_menu_command("CreaFlowAggr", [](int) { CreaFlowAggr_Go(); });

} // namespace
} // namespace aggregate_detail

} // namespace qv
