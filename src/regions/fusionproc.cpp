// Process Zirodezi Fusion Report: the report read by its columns, the region
// labels after n steps, the label field written through the table rebuild,
// the flows aggregated between regions, and the FUSION REPORT PROCESSING
// section.
#include "regions/fusionproc.h"
#include "platform/plainfile.h"

#include "convert/state.h"
#include "flowstats/fuselist.h"
#include "mapfiles/datatable.h"
#include "platform/dbase.h"
#include "platform/file_lookup.h"
#include "platform/index.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/errors.h"
#include "shell/filedialogs.h"
#include "shell/longops.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/quorsave.h"
#include "tables/rebuild.h"
#include "tables/resultfield.h"
#include "tables/state.h"
#include "workspace/quorparam.h"
#include "workspace/state.h"

#include <cmath>
#include <fstream>
#include <optional>
#include <unordered_map>

namespace qv {

namespace fusionproc_detail {
namespace {

// The same name heads the logged section and registers the batch handlers at the end, so a logged
// section can be found again by fusionproc_load.
constexpr const char* section_name = "FUSION REPORT PROCESSING";
// Both the column width of a label in the report and the length of the character field written to
// the table.
constexpr std::size_t label_width = 32;

// The value after `key` in a header line, trimmed; false when the line
// does not hold the key.
bool header_value(const std::string& line, const std::string& key, std::string& value)
{
    // The key may stand anywhere in the line. An empty value still counts as found, so the caller
    // learns that the header was there.
    const std::size_t found = line.find(key);
    if (found == std::string::npos)
        return false;
    value = trim_blanks(line.substr(found + key.size()));
    return true;
}

// A step line: its number, then one blank, the dissolved label in 32
// columns, " -> " and the enlarged label in 32 columns.
bool step_line(const std::string& line, FusionStep& step)
{
    std::size_t k = line.find_first_not_of(' ');
    if (k == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[k])))
        return false;
    // Summed in 64 bits and checked after each digit, so a long run of digits is refused before it
    // can overflow and the cast below always fits.
    std::int64_t number = 0;
    for (; k < line.size() && std::isdigit(static_cast<unsigned char>(line[k])); ++k) {
        number = number * 10 + (line[k] - '0');
        if (number > 2147483647)
            return false;
    }
    // The columns count from the end of the number, so its width does not matter. For a line that
    // starts with "12 ", k is 2, the dissolved label starts at 3, the arrow at 35 and the enlarged
    // label at 39.
    const std::size_t dissolved = k + 1;
    const std::size_t arrow = dissolved + label_width;
    // The length is tested before the arrow is compared and the labels are cut. The enlarged label
    // may be shorter than 32 columns, for a line whose trailing blanks are gone.
    if (k >= line.size() || line[k] != ' ' || line.size() < arrow + 4 || line.compare(arrow, 4, " -> ") != 0)
        return false;
    step.step = static_cast<std::int32_t>(number);
    step.dissolved = trim_blanks(line.substr(dissolved, label_width));
    step.enlarged = trim_blanks(line.substr(arrow + 4, label_width));
    return true;
}

// Text is trimmed and raised to upper case, because fusion_regions compares with upper-case step
// labels. A number becomes its text in single precision, and other types give an empty label. The
// record counts from 0 here.
std::string first_field_text(const dbase::Table& table, std::int32_t record)
{
    const dbase::Value value = table.value(record, 0);
    if (const std::string* s = std::get_if<std::string>(&value))
        return to_upper(trim_blanks(*s));
    if (const double* d = std::get_if<double>(&value))
        return trim_blanks(single2text(static_cast<float>(*d)));
    return {};
}

// The region label field of slot 0, written into the destination table.
void write_regions(const std::string& table_path, const std::vector<std::string>& regions)
{
    series_begin(0);
    const std::string path = dbtable_file(table_path);
    // The table is opened afresh, separately from the reading of the labels in fusionproc_effe.
    const dbase::Table old(path);
    const std::string name = result_field_name(0);
    tables.written_field_name = name;
    // regions has an unused entry 0, so 50 records need 51 entries. A different count would put
    // labels on the wrong records or index past the end, so this is checked before the rewrite
    // starts.
    if (static_cast<std::size_t>(old.record_count()) + 1 != regions.size())
        raise_condition("The table " + path_filename(path) + " changed while the fusion report was processed");
    LongOperation wait("Writing field " + name + " to file " + path + "...");
    const bool complete = series_rewrite(path, [&] {
        return rebuild_with_field(old, dbase::character_field(name, label_width),
                                  [&](std::int32_t v) -> dbase::Value { return regions[at(v)]; });
    });
    wait.close();
    // A rewrite that did not complete leaves the slot unmarked and out of the report.
    if (!complete)
        return;
    tables.slot_written[0] = true;
    add_dbf_report(0);
}

// The flows of the flow table between the regions, for slot 1's table; none
// when the choice of the flow fields is cancelled or the reading stopped
// (abort_flag set).
std::optional<std::vector<InteractionItem>> flow_items(const std::string& flow_path,
                                                       const std::vector<std::string>& labels,
                                                       const std::vector<std::string>& regions)
{
    // In a batch run the field names come from the section read by fusionproc_load; otherwise the
    // user is asked for them here.
    if (project.batch_file_number <= 0) {
        tables.field_source_file = flow_path;
        quorparam_set();
        // A cancelled field choice ends the aggregation: nothing is written.
        if (shell.abort_flag != 0)
            return std::nullopt;
    }
    const std::string path = dbtable_file(flow_path);
    const dbase::Table flows(path);
    // The three fields are looked up before the first record is read, so a missing one ends the
    // run at once and not halfway.
    auto field = [&](const std::string& name) {
        const int index = flows.field_index(trim_blanks(name));
        if (index < 0)
            raise_condition("The flow table " + path_filename(path) + " holds no field " + trim_blanks(name));
        return index;
    };
    const int origin = field(flow_fields.origin_ref_field);
    const int destination = field(flow_fields.destination_ref_field);
    const int size = field(flow_fields.flowsize_field);
    std::unordered_map<std::string, std::int32_t> record_of; // first record of each label
    // Runs from the last record down to 1, so that the lowest record wins when a label occurs
    // twice: with one label in records 3 and 7, 7 is stored first and then replaced by 3.
    for (std::int32_t r = static_cast<std::int32_t>(labels.size()) - 1; r >= 1; --r)
        record_of[labels[at(r)]] = r;
    LongOperation wait("Aggregating flow data from " + path + "...");
    std::vector<InteractionItem> items;
    const std::int32_t count = flows.record_count();
    for (std::int32_t r = 0; r < count; ++r) {
        const float flow = value_single(flows, r, size);
        // Zero and negative flows are left out.
        if (flow > 0) {
            // Looks up the area by the same trimmed upper-case text as the labels and returns its
            // region after the fusion steps. A field that is not text, or a label the area table
            // does not hold, gives an empty string.
            auto label = [&](int f) {
                const dbase::Value v = flows.value(r, f);
                const std::string* s = std::get_if<std::string>(&v);
                const auto found = s ? record_of.find(to_upper(trim_blanks(*s))) : record_of.end();
                return found == record_of.end() ? std::string() : regions[at(found->second)];
            };
            const std::string from = label(origin), to = label(destination);
            // A flow needs a region at both ends. One whose ends fall in the same region is kept,
            // and flows between the same pair are not summed here but handed on one by one.
            if (!from.empty() && !to.empty())
                items.push_back({from, to, flow});
        }
        std::int32_t done = r + 1;
        progress_count(done, count);
        // A stop discards what was gathered, so totals of half a table are never passed on.
        if (shell.abort_flag != 0) {
            wait.close();
            return std::nullopt;
        }
    }
    wait.close();
    return items;
}

// Shows the message with the report's path and sets abort_flag, which tells callers further up
// that the run failed; the caller here must still return by itself.
void refuse(const std::string& text)
{
    message_wait(text + trim_blanks(shell.input_file_path), kind::ok);
    shell.abort_flag = -1;
}

} // namespace
} // namespace fusionproc_detail

FusionReport fusion_report_read(const std::string& path)
{
    PlainFileInput in(file_lookup_nocase(path));
    if (!in)
        raise_error(err::file_not_found, path);
    FusionReport report;
    std::string line;
    while (std::getline(in, line)) {
        // getline drops the line feed but keeps the carriage return of a CR LF file, which would
        // otherwise end up in the values.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string value;
        if (fusionproc_detail::header_value(line, "Destination data from:", value)) {
            report.destination_seen = true;
            report.destination_table = value;
        } else if (fusionproc_detail::header_value(line, "Flow data from:", value)) {
            report.flow_table = value;
        } else if (line.find("Step Area") != std::string::npos) {
            // Steps are accepted after this heading alone, so a numbered line in the header part
            // cannot be taken for one.
            report.step_header_seen = true;
        } else if (FusionStep step; report.step_header_seen && fusionproc_detail::step_line(line, step)) {
            // Lines that fit none of the patterns, such as rules and blank lines, are passed over
            // without an error.
            report.steps.push_back(step);
        }
    }
    return report;
}

// Replays the steps in order on a copy of the labels, so chains are followed. With A, B, C and the
// steps B into A, then A into C, one step gives A, A, C and two give C, C, C. The labels must
// already be in upper case, as first_field_text delivers them for text fields.
std::vector<std::string> fusion_regions(const std::vector<std::string>& labels, const FusionReport& report,
                                        std::int32_t steps)
{
    std::vector<std::string> regions = labels;
    // The loop ends at the first number above the limit, which relies on the report listing its
    // steps in ascending order.
    for (const FusionStep& step : report.steps) {
        if (step.step > steps)
            break;
        const std::string dissolved = to_upper(step.dissolved), enlarged = to_upper(step.enlarged);
        // Entry 0 belongs to no record and is skipped. There is no early exit, because after a few
        // steps many records share the dissolved label.
        for (std::size_t r = 1; r < regions.size(); ++r)
            if (regions[r] == dissolved)
                regions[r] = enlarged;
    }
    return regions;
}

// The interactive way in: it picks the report, asks for the number of steps and the outputs, and
// then hands over to fusionproc_effe through the shared shell and tables state. Leaving any of the
// dialogs without a choice ends it with nothing written.
void fusionproc_set()
{
    TraceFrame frame("fusionproc_set");
    CmDlg& dialog = shell.cmdlg;
    dialog.dialog_title = "Select Zirodezi Fusion Report to Process";
    dialog.filter = "Fusion Report (*.txt)|*.txt|";
    dialog.default_ext = "txt";
    const std::string start = trim_blanks(shell.input_dataset_name);
    // The dialog opens beside the current input dataset. An empty name or one holding a null
    // character falls back to the workspace folder.
    dialog.init_dir =
        !start.empty() && start.find('\0') == std::string::npos ? path_directory(start) : shell.workspace_folder;
    // A file name left from another kind of dialog is not proposed as a report.
    if (to_upper(dialog.file_name).ends_with("TXT") == false)
        dialog.file_name.clear();
    fileshow_open();
    if (shell.abort_flag != 0)
        return;
    const FusionReport report = fusion_report_read(path_expand(trim_blanks(shell.input_file_path)));
    // Without the step heading no step was collected, so there is no range to offer in the next
    // form.
    if (!report.step_header_seen) {
        fusionproc_detail::refuse("Incorrect Fusionreport: ");
        return;
    }
    FusionStepsForm steps;
    steps.Title = "Processing fusion report " + path_filename(trim_blanks(shell.input_file_path));
    steps.Prompt =
        "Please enter the number of zirodezi fusion steps to process (max " + std::to_string(report.last_step()) + ")";
    ui_driver().show_form(steps);
    // An unconfirmed form counts as 0, which the range test below turns into a quiet return.
    tables.fusion_step_count = steps.confirmed ? text2single(steps.Text) : 0;
    // Written as a negated range so that a value that is not a number is refused as well.
    if (!(tables.fusion_step_count > 0 && tables.fusion_step_count <= static_cast<float>(report.last_step())))
        return;
    // The Store dialog proposes its names from the report's tables.
    shell.target_table_path = report.destination_table;
    // Must be set before quorsave_ask, which takes its proposals from these two paths.
    tables.field_source_file = report.flow_table;
    if (!quorsave_ask())
        return;
    fusionproc_effe();
}

// The menu command's entry point. The guard encloses the dialogs too, since reading the report can
// raise an error before fusionproc_effe sets up its own guard.
void AnalSpatProc_Go()
{
    TraceFrame frame("QUORGO:AnalSpatProc_Go");
    menubutton_dump(fusionproc_caption);
    guarded("AnalSpatProc_Go", [] { fusionproc_set(); });
    statusbar_change(prompt::idle);
}

// Writes the choices known before the run and returns the section still open, so that
// fusionproc_effe can add the flow fields before closing it. The key texts are the ones
// fusionproc_load compares after "# " and must be changed in both places together.
LogSection fusionproc_dump()
{
    LogSection section(fusionproc_detail::section_name);
    if (!log_writing())
        return section;
    log_key("FILE NAME FUSION REPORT:");
    log_text_value(trim_blanks(shell.input_file_path));
    log_key("NUMBER OF FUSION STEPS TO PROCESS:");
    // Rounded in the same way as in fusionproc_effe, so the log shows the number of steps really
    // asked for.
    log_number_value(std::nearbyint(tables.fusion_step_count));
    // Slot 0 stands for the region field in the area table and slot 1 for the file of aggregated
    // flows; each is logged when it was chosen.
    if (tables.result_field_flags[0] != 0) {
        log_key("FIELD NAME ENLARGED AREAS:");
        log_text_value(trim_blanks(tables.result_field_names[0]));
    }
    if (tables.result_field_flags[1] != 0) {
        log_key("FILE NAME AGGREGATED FLOW DATA:");
        log_text_value(trim_blanks(tables.result_field_names[1]));
    }
    return section;
}

// Does the work for both the dialogs and a batch section. It reads the report, loads the area
// labels, applies the steps, gathers the flows, writes the region field and lastly aggregates the
// flows.
void fusionproc_effe()
{
    TraceFrame frame("fusionproc_effe");
    LogSection section = fusionproc_dump();
    LongOperation wait;
    guarded("fusionproc_effe", [&] {
        const std::string report_path = path_expand(trim_blanks(shell.input_file_path));
        // Read again even after the dialogs, because a batch run arrives here without passing
        // through fusionproc_set. The two paths below are set again for the same reason.
        const FusionReport report = fusion_report_read(report_path);
        if (!report.destination_seen) {
            fusionproc_detail::refuse("Incorrect Fusion Report: ");
            return;
        }
        shell.target_table_path = report.destination_table;
        tables.field_source_file = report.flow_table;
        // Halves go to the even number by default, so 2.5 steps become 2. The range is tested
        // after rounding, which also covers a batch value that no form has checked.
        const auto steps = static_cast<std::int32_t>(std::nearbyint(tables.fusion_step_count));
        if (steps < 1 || steps > report.last_step())
            raise_condition("The fusion report " + path_filename(report_path) + " holds " +
                            std::to_string(report.last_step()) + " steps; " + std::to_string(steps) +
                            " cannot be processed");

        const std::string table = dbtable_file(report.destination_table);
        const dbase::Table areas(table);
        wait.open("Loading field " + to_upper(areas.field_count() > 0 ? areas.fields()[0].name : "") + " from " +
                  table + "...");
        // Entry 0 stays empty, so that an index equals the record number counted from 1; the table
        // itself counts from 0, hence r - 1 below.
        std::vector<std::string> labels(at(areas.record_count()) + 1);
        for (std::int32_t r = 1; r <= areas.record_count(); ++r) {
            labels[at(r)] = fusionproc_detail::first_field_text(areas, r - 1);
            std::int32_t done = r;
            progress_count(done, areas.record_count());
        }
        wait.close();
        wait.open("Processing fusion report " + report_path + "...");
        const std::vector<std::string> regions = fusion_regions(labels, report, steps);
        wait.close();
        // A stop during the label loading ends the run here, before any flow is read or any table
        // written.
        if (shell.abort_flag != 0)
            return;
        // Every flow is read before anything is written: one refused leaves
        // the areas' table as it was. A cancelled or stopped reading still
        // lets the regions be written.
        std::optional<std::vector<InteractionItem>> items;
        if (tables.result_field_flags[1] != 0)
            items = fusionproc_detail::flow_items(report.flow_table, labels, regions);
        // The state of the flow reading is put aside and the flag cleared, so that the test after
        // write_regions sees a stop of the writing itself and not the earlier one.
        const std::int16_t flows_ended = shell.abort_flag;
        shell.abort_flag = 0;
        if (tables.result_field_flags[0] != 0) {
            fusionproc_detail::write_regions(report.destination_table, regions);
            if (shell.abort_flag != 0)
                return;
        }
        // Restored for the callers: a cancelled flow reading still shows as aborted although the
        // regions were written.
        shell.abort_flag = flows_ended;
        // items is empty when no flow file was wanted or the reading was broken off, and no
        // aggregate is then made.
        if (items)
            fuselist_effe(path_expand(trim_blanks(tables.result_field_names[1])), std::move(*items));
    });
    // Logged after the run because outside a batch the field names are chosen in flow_items, after
    // fusionproc_dump has written its part.
    if (log_writing() && tables.result_field_flags[1] != 0) {
        log_key("FLOW DATA ORGIN FIELD:");
        log_text_value(trim_blanks(flow_fields.origin_ref_field));
        log_key("FLOW DATA DESTINATION FIELD:");
        log_text_value(trim_blanks(flow_fields.destination_ref_field));
        log_key("FLOW DATA FLOWSIZE FIELD:");
        log_text_value(trim_blanks(flow_fields.flowsize_field));
    }
    section.close();
    statusbar_change(prompt::idle);
}

// Fills the same state the dialogs would, and leaves the processing to fusionproc_effe, which is
// registered beside it.
void fusionproc_load()
{
    // Cleared first, so an output is made when this section names it and not because an earlier
    // run did.
    tables.result_field_flags = {};
    const bool read = section_read(fusionproc_detail::section_name, [](const std::string& key) {
        if (key == "# FILE NAME FUSION REPORT:" || key == "# FILE NAME FUSION REPORT")
            shell.input_file_path = batch_value();
        else if (key == "# NUMBER OF FUSION STEPS TO PROCESS:")
            tables.fusion_step_count = batch_number();
        else if (key == "# FIELD NAME ENLARGED AREAS:") {
            batch_result_field(0);
        } else if (key == "# FILE NAME AGGREGATED FLOW DATA:") {
            tables.result_field_names[1] = batch_value();
            tables.result_field_flags[1] = -1;
            batch_output_name_check(key, tables.result_field_names[1]);
        } else if (key == "# FLOW DATA ORGIN FIELD:")
            flow_fields.origin_ref_field = batch_value().substr(0, 10);
        else if (key == "# FLOW DATA DESTINATION FIELD:")
            flow_fields.destination_ref_field = batch_value().substr(0, 10);
        else if (key == "# FLOW DATA FLOWSIZE FIELD:")
            flow_fields.flowsize_field = batch_value().substr(0, 10);
        else
            return false;
        // True tells section_read that the key was recognised; the final else above answers false
        // for any other.
        return true;
    });
    if (!read)
        return;
    menubutton_dump(fusionproc_caption);
}

namespace fusionproc_detail {
namespace {

// Both rows connect during static initialisation, so the batch section and the menu command are
// reachable without a call from elsewhere. The constants exist to run these calls and their values
// are not used here.
const bool fusionproc_row = connect_section(section_name, &fusionproc_load, &fusionproc_effe);
const bool fusionproc_menu = connect_menu_command("AnalSpatProc", [](int) { AnalSpatProc_Go(); });

} // namespace
} // namespace fusionproc_detail

} // namespace qv
