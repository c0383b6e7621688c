/*
 * Joins two sources of flows between the same origins and destinations, a file of flow records and
 * a matrix of cells, into one table with a score from each. The flow records are gathered in
 * memory under a cell number, while the matrix is read row by row, once for its total and once
 * more for the output. Nothing is written until the matrix has proved large enough and the two
 * totals lie close together. The menu route asks for the output file and whether to append; a
 * batch section supplies the file and writes afresh. Long loops watch shell.abort_flag, and a stop
 * before the final commit leaves the output file as it was.
 */
#include "flowstats/combine.h"

#include "platform/file_lookup.h"
#include "distance/disttable.h"
#include "flowstats/flowfile.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/ui_driver.h"
#include "project/batchfile.h"
#include "project/questions.h"
#include "project/sections.h"
#include "project/state.h"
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
#include "tables/state.h"

#include <cmath>
#include <filesystem>
#include <unordered_map>
#include <vector>

namespace qv {

namespace combine_detail {
namespace {

constexpr const char* combine_caption = "&Combine Flow File and Flow Table";

// The order here is the order in which combineflows_effe appends its values, and appendable
// expects the same one, so all three have to change together.
const std::vector<dbase::Field>& output_fields()
{
    static const std::vector<dbase::Field> fields = {
        dbase::character_field("LABEL1", 32), dbase::character_field("LABEL2", 32),
        dbase::field_for_dao("SCORE1", dbase::dao::double_, 8), dbase::field_for_dao("SCORE2", dbase::dao::double_, 8)};
    return fields;
}

// Whether an existing table can take the records: the four fields by name,
// two texts then two numbers.
bool appendable(const dbase::Table& table)
{
    // Count, order and names must all agree. Field widths are not compared, because the records
    // are later appended with the old table's own field definitions.
    const auto& f = table.fields();
    if (f.size() != 4)
        return false;
    const char* names[] = {"LABEL1", "LABEL2", "SCORE1", "SCORE2"};
    for (std::size_t k = 0; k < 4; ++k) {
        if (!dbase::same_name(f[k].name, names[k]))
            return false;
        const bool text = f[k].type == dbase::type::character;
        // Fields 0 and 1 must be character fields and fields 2 and 3 must not be; any type other
        // than character passes as a number.
        if (text != (k < 2))
            return false;
    }
    return true;
}

// Location numbers (Iorder) in ascending label order.
std::vector<std::int32_t> label_order(const char* code)
{
    std::vector<std::int32_t> order;
    // The index decides the order of the walk and has to be set before move_first.
    rc_table.set_index(RcIndex::ldex);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        const RcRow& row = rc_table.row();
        // The table holds origins and destinations together, told apart by RCcode. Rows with no
        // Iorder, or one below 1, are skipped because the number is used as a position counted
        // from 1.
        if (row.RCcode == code && row.Iorder && *row.Iorder >= 1)
            order.push_back(*row.Iorder);
    }
    return order;
}

bool stopped()
{
    return shell.abort_flag != 0;
}

} // namespace
} // namespace combine_detail

void CreaFlowComb_Go()
{
    menubutton_dump(combine_detail::combine_caption);
    if (trim_blanks(mapfiles.flow_table_path).empty() || trim_blanks(mapfiles.flow_file_path).empty()) {
        message_wait("In order to 'Combine Flow Data' you must activate a Flow File and a Flow Table in your project!",
                     kind::at);
        return;
    }
    combineflows_set();
}

void combineflows_set()
{
    shell.abort_flag = 0;
    guarded("combineflows_set", [] {
        CmDlg& dlg = shell.cmdlg;
        const std::string ext = tables.db_extension;
        dlg.filter = database_kind() + " (*." + ext + ")|???????1." + ext;
        dlg.file_name = "*." + ext;
        dlg.init_dir = shell.workspace_folder;
        dlg.default_ext = "." + ext;
        dlg.dialog_title = "Save Combined Flows";
        shell.input_dataset_name = mapfiles.flow_file_path;
        // Overwriting is the default; only a Yes to the question below turns on appending.
        shell.append_output_flag = 0;
        fileshow_save();
        if (shell.abort_flag != 0) {
            shell.abort_flag = 0;
            return;
        }
        const std::string chosen = trim_blanks(shell.result_file_path);
        // The question comes up only for a file that is there. Yes gives -1 (append), No gives 0
        // (overwrite), and Cancel leaves without running the executor.
        if (file_found_nocase(chosen)) {
            const int answer = question_ask("File " + chosen +
                                                " already exists, do you want to Append (=Yes) or Overwrite (=No) "
                                                "or Cancel",
                                            reply::style_yes_no_cancel, "Select Output Mode");
            if (answer == reply::cancel)
                return;
            shell.append_output_flag = static_cast<std::int16_t>(answer == reply::yes ? -1 : 0);
        }
        combineflows_effe();
    });
    // Placed after the guarded block, so the early returns inside it, which leave only the lambda,
    // still reset the status bar.
    statusbar_change(prompt::idle);
}

LogSection combineflows_dump()
{
    // combineflows_load looks for these keys with "# " in front, so the texts must be kept the
    // same in both places.
    LogSection section("COMBINE FLOWS");
    if (log_writing()) {
        log_key("FOLDER OUTPUT FILE:");
        log_text_value(path_directory(shell.result_file_path));
        log_key("NAME OUTPUT FILE:");
        log_text_value(path_filename(shell.result_file_path));
    }
    return section;
}

void combineflows_load()
{
    std::string folder;
    std::string name;
    guarded("combineflows_load", [&] {
        section_read("COMBINE FLOWS", [&](const std::string& key) {
            if (key == "# FOLDER OUTPUT FILE:")
                folder = batch_value();
            else if (key == "# NAME OUTPUT FILE:")
                name = batch_value();
            else
                return false;
            return true;
        });
    });
    menubutton_dump(combine_detail::combine_caption);
    // The menu's check, which a replay passes by.
    if (!shell.abort_flag &&
        (trim_blanks(mapfiles.flow_table_path).empty() || trim_blanks(mapfiles.flow_file_path).empty())) {
        // Reached only when no abort is pending, so a section that has already failed is not
        // reported a second time.
        batch_section_refused(halt::file_not_opened, "In order to 'Combine Flow Data' you must activate a Flow File "
                                                     "and a Flow Table in your project!");
        return;
    }
    // A replay writes its table afresh.
    shell.append_output_flag = 0;
    // Folder and name are collected first and joined only here, so their order in the section does
    // not matter.
    table_output_path(folder, name);
}

void combineflows_effe()
{
    // Declared outside the guarded block, so that the close at the end is reached after whichever
    // return ends the work.
    LongOperation wait;
    guarded("combineflows_effe", [&] {
        const MapfilesState& m = mapfiles;
        // The table's cells are put to the labels of the location files.
        if (!flow_table_fits(flow_table_matrix(m.flow_table_path)))
            return;
        wait.open("Preparing combined interaction data from " + m.flow_table_path + " and " + m.flow_file_path);
        const LocationIndex origins = location_index(rc_code::origin);
        const LocationIndex destinations = location_index(rc_code::destination);
        // Held as 64-bit values so that cell numbers and rows * cols are computed in 64 bits.
        const std::int64_t rows = origins.count(), cols = destinations.count();

        // The flow file by location numbers, held in memory in place of a
        // work file of every cell; the later of two records of one pair counts.
        wait.open("Initialize output file");
        // The key is the cell number counted from 0 by rows: with 4 columns, origin 2 and
        // destination 3 give (2 - 1) * 4 + (3 - 1) = 6. The lookup in the output loop must use the
        // same formula.
        std::unordered_map<std::int64_t, float> flows;
        wait.open("Making temporary copy of " + m.flow_file_path);
        const std::int32_t flow_records =
            for_each_flow(m.flow_file_path, m.flow_size_field, m.flow_origin_field, m.flow_destination_field,
                          [&](std::int32_t i, std::int32_t n, const FlowRecord& flow) {
                              // Only numbers above 0 are real locations; a record with an unknown
                              // label on either side is left out of the map and so out of the
                              // total.
                              const std::int32_t o = origins.find(flow.origin);
                              const std::int32_t d = destinations.find(flow.destination);
                              if (o > 0 && d > 0)
                                  flows[(o - 1) * cols + (d - 1)] = flow.size;
                              std::int32_t shown = i;
                              progress_count(shown, n);
                              // Returning false ends the walk through the flow file as soon as an
                              // abort is flagged.
                              return !combine_detail::stopped();
                          });
        if (combine_detail::stopped())
            return;

        const std::string table_file = flow_table_matrix(m.flow_table_path);
        const bool single = matrix_cellsize(rows, cols) == 4;
        distfile::MatrixFile matrix(table_file, distfile::RecordFile::read_only, single);
        // The matrix starts with two header records, so 3 x 4 locations need at least 14 records.
        // Testing this first keeps the row reads below inside the file.
        if (rows < 1 || cols < 1 || matrix.records() < rows * cols + 2) {
            wait.close();
            message_wait("The flow table " + to_upper(path_filename(table_file)) + " does not hold " +
                             std::to_string(rows) + " x " + std::to_string(cols) +
                             " cells for the origins and destinations of the project" + crlf +
                             "Interaction data can NOT be combined",
                         kind::ok);
            shell.abort_flag = -1;
            return;
        }
        // Cells count as whole numbers. Under the default rounding mode halves go to the even
        // side, so 2.5 becomes 2 and 3.5 becomes 4, while 0.4 becomes 0 and counts as no flow. The
        // rounded value has to fit in 32 bits. Totals and output both use this function, so the
        // summary agrees with what is written.
        const auto table_value = [](float cell) {
            return static_cast<float>(static_cast<std::int32_t>(std::nearbyint(static_cast<double>(cell))));
        };

        wait.open("Combining input files");
        float flow_file_total = 0;
        float flow_table_total = 0;
        std::int32_t flow_table_pairs = 0;
        // The sum runs over the map and not over the file, so a pair that occurs twice adds only
        // the size that was kept.
        for (const auto& [cell, size] : flows)
            flow_file_total += size;
        // One buffer for one row of the matrix, filled again for each origin in both passes.
        std::vector<float> row(static_cast<std::size_t>(cols));
        for (std::int32_t i = 1; i <= rows; ++i) {
            // Starts at the cell of destination 1 and reads the whole row at once, so row[0]
            // belongs to destination 1.
            matrix.get(distfile::cell_record(i, 1, cols), row.data(), cols);
            for (const float cell : row) {
                const float t = table_value(cell);
                flow_table_total += t;
                if (t > 0)
                    ++flow_table_pairs;
            }
            std::int32_t shown = i;
            progress_count(shown, static_cast<std::int32_t>(rows));
            if (combine_detail::stopped())
                return;
        }

        const std::string summary = padded(to_upper(path_filename(m.flow_file_path)), 17) + " : Total score " +
                                    general_text(flow_file_total, 7, '.') + " in " + std::to_string(flow_records) +
                                    " different flows" + crlf + padded(to_upper(path_filename(m.flow_table_path)), 17) +
                                    " : Total score " + general_text(flow_table_total, 7, '.') + " in " +
                                    std::to_string(flow_table_pairs) + " different flows";
        wait.close();
        // This also protects the division below from a zero total.
        if (flow_file_total == 0) {
            message_wait(summary + "\r" + crlf + m.flow_file_path + " does not contain valid information" + crlf +
                             "Interaction data can NOT be combined",
                         kind::ok);
            shell.abort_flag = -1;
            return;
        }
        // The gap is measured against the flow file's total: 1000 against 1080 gives 0.08 and
        // passes, 1000 against 1150 gives 0.15 and is refused.
        const float difference = std::fabs(flow_file_total - flow_table_total) / flow_file_total;
        if (difference > 0.1f) {
            message_wait(summary + crlf + crlf + "Total scores differ too much:" + crlf +
                             "Interaction data can NOT be combined",
                         kind::ok);
            shell.abort_flag = -1;
            return;
        }
        message_wait(summary, kind::ok);
        // The log section is opened only now, so a run refused by the checks above leaves no
        // section of its own.
        LogSection section = combineflows_dump();

        // The table is built beside its place and replaces it only
        // when complete; appending copies the old records first.
        // A table that is there, in any letter case, is the one appended to.
        const std::string path = file_lookup_nocase(path_expand(trim_blanks(shell.result_file_path)));
        std::error_code ec;
        std::optional<dbase::Table> old;
        // If appending was chosen but the file is no longer there, `old` stays empty and a new
        // table is made.
        if (shell.append_output_flag != 0 && std::filesystem::exists(path, ec)) {
            old.emplace(path);
            if (!combine_detail::appendable(*old)) {
                message_wait("File " + to_upper(path_filename(path)) +
                                 " can not be appended: it must hold the fields LABEL1, LABEL2, SCORE1 and SCORE2",
                             kind::regret);
                shell.abort_flag = -1;
                return;
            }
        }
        wait.open("Saving combined interaction data in " + extension_strip(path_filename(path)) + "." +
                  tables.db_extension);
        // When appending, the writer takes over the old table's own fields, so that the raw
        // records copied below match its layout.
        dbase::TableWriter out(path, old ? old->fields() : combine_detail::output_fields());
        if (old) {
            for (std::int32_t r = 0; r < old->record_count(); ++r)
                out.append_raw(old->record_bytes(r));
            // The old table is given up before commit() has to put the new file in its place.
            old.reset();
        }
        // Both lists hold location numbers sorted by label, so the new records come out by origin
        // label and, within it, by destination label, not in matrix order.
        const std::vector<std::int32_t> origin_order = combine_detail::label_order(rc_code::origin);
        const std::vector<std::int32_t> destination_order = combine_detail::label_order(rc_code::destination);
        std::int32_t done = 0;
        for (const std::int32_t i : origin_order) {
            matrix.get(distfile::cell_record(i, 1, cols), row.data(), cols);
            for (const std::int32_t j : destination_order) {
                const auto found = flows.find((i - 1) * cols + (j - 1));
                // A pair that the flow file does not have scores 0 instead of being skipped, since
                // the matrix may still have a flow for it.
                const float file_value = found == flows.end() ? 0.0f : found->second;
                // The buffer counts from 0, hence j - 1, whereas the label lists below are indexed
                // with the location number itself.
                const float t = table_value(row[static_cast<std::size_t>(j - 1)]);
                // One positive score is enough. A flow of 0.3 beside a cell of 0.4 is written as
                // 0.3 and 0, but a cell of 0.4 with no flow record is not written at all.
                if (file_value > 0 || t > 0)
                    out.append({origins.labels[static_cast<std::size_t>(i)],
                                destinations.labels[static_cast<std::size_t>(j)], static_cast<double>(file_value),
                                static_cast<double>(t)});
            }
            ++done;
            std::int32_t shown = done;
            progress_count(shown, static_cast<std::int32_t>(origin_order.size()));
            // Leaving here skips commit(), so the records appended so far do not reach the output
            // file.
            if (combine_detail::stopped())
                return;
        }
        out.commit();
        wait.close();
        message_wait("Flows successfully combined in file " + to_upper(path_filename(path)), kind::ok);
    });
    wait.close();
}

namespace combine_detail {
namespace {

// The initialisers do the work: they connect the section's loader and executor for batch runs and
// the menu command for interactive ones.
const bool combine_row = connect_section("COMBINE FLOWS", &combineflows_load, &combineflows_effe);
const bool combine_item = connect_menu_command("CreaFlowComb", [](int) { CreaFlowComb_Go(); });

} // namespace
} // namespace combine_detail

} // namespace qv
