// Overwrite intrazonal distances and raise the minimum distance.
#include "distance/overintraz.h"

#include "distance/disttable.h"
#include "distance/sortindex.h"
#include "distance/state.h"
#include "mapfiles/activefiles.h"
#include "mapfiles/datatable.h"
#include "mapfiles/state.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/outputpass.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/state.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace qv {

namespace overintraz_detail {
namespace {

// Rewrites the active distance table either by replacing its diagonal, from a location field or a
// constant, or by lifting cells below a new minimum up to it. A menu command or a batch section
// leaves the choice in the distance state (intrazonal_field, intrazonal_value), and
// overintraz_effe carries it out: it checks the table, writes a new matrix, indexes it, appends
// the new extremes to a copied header and commits the set. Which of the two jobs runs depends on
// shell.current_command, so the command must be in place before the dialog, the loader or the
// executor asks. shell.abort_flag carries refusals and stops between the steps.
constexpr const char* overintraz_section_name = "OVERWRITE INTRAZONAL/MINIMUM DISTANCE";
constexpr const char* overwrite_caption = "Overwrite &Intrazonal Distance";
constexpr const char* raise_caption = "&Raise Minimum Distance";

// Compares the running command with the overwrite caption turned into a command. Dialog, loader
// and executor all ask here, so they agree as long as current_command does not change between
// them.
bool overwriting()
{
    return to_lower(trim_blanks(shell.current_command)) == caption2command(std::string_view(overwrite_caption));
}

// The table's file name in capitals, for messages.
std::string table_name()
{
    return to_upper(path_filename(mapfiles.distance_table_path));
}

// The value of each location for its intrazonal cell.
std::vector<float> field_values(const std::string& field)
{
    std::vector<float> values;
    // A blank field means the constant was chosen, so each of the origin_count locations gets the
    // same value and the location file is not opened.
    if (trim_blanks(field).empty()) {
        values.assign(static_cast<std::size_t>(mapfiles.origin_count), distance.intrazonal_value);
        return values;
    }
    dbase::Recordset file = data_table_open(mapfiles.origin_file_path);
    // Record order is the result's order: the first record ends up in row 1, the second in row 2.
    // The number of values is therefore the number of records read, which overintraz_effe compares
    // with the table's size.
    for (file.move_first(); !file.eof(); file.move_next()) {
        const float v = value_single(file, trim_blanks(field));
        // A negative field value stands for no path: -3 becomes no_path_distance, while 0 stays a
        // real distance of 0.
        values.push_back(v < 0 ? no_path_distance : v);
    }
    return values;
}

// A field the distances can come from is a number field; another is refused
// by its type before the table is touched.
bool field_of_numbers(const std::string& field)
{
    // The constant needs no field, so there is nothing to check.
    if (trim_blanks(field).empty())
        return true;
    const dbase::Recordset file = data_table_open(mapfiles.origin_file_path);
    const int f = file.table().field_index(trim_blanks(field));
    // A name the file lacks passes here too. What is refused is a field that exists with a type
    // outside the numeric ones.
    if (f < 0 || numeric_field_listed(file.fields()[static_cast<std::size_t>(f)]))
        return true;
    message_wait(
        "Field " + trim_blanks(field) + " of " + path_filename(mapfiles.origin_file_path) + " is of type " +
            dao_type_name(static_cast<std::int16_t>(dbase::dao_type(file.fields()[static_cast<std::size_t>(f)]))) +
            " and holds no numbers",
        kind::regret);
    // The caller returns on false without setting the flag itself, so the refusal has to be marked
    // here.
    shell.abort_flag = -1;
    return false;
}

} // namespace
} // namespace overintraz_detail

// Menu command for the overwrite. Intrazonal cells lie on the diagonal, where row and column are
// the same location, so origin and destination must be one file.
void CreaTablIntr_Go()
{
    menubutton_dump(overintraz_detail::overwrite_caption);
    if (names_one_file(mapfiles.origin_file_path, mapfiles.destination_file_path) &&
        !trim_blanks(mapfiles.distance_table_path).empty()) {
        overintraz_set();
        return;
    }
    message_wait("In order to 'Overwrite Intrazonal Distances' you must activate in your project a Distance Table "
                 "based on identical Origin and Destination Files!",
                 kind::at);
}

// Menu command for the raise. It needs an active table but not identical files, because it
// compares cells by value and not by position.
void CreaTablMini_Go()
{
    menubutton_dump(overintraz_detail::raise_caption);
    if (!trim_blanks(mapfiles.distance_table_path).empty()) {
        overintraz_set();
        return;
    }
    message_wait("In order to 'Raise Minimum Distances' you must activate a Distance Table in your project!", kind::at);
}

// Runs the dialog and then the executor, with abort_flag as the link between them: cleared first,
// set by a failed preparation or by Cancel, and set to 0 by an accepted OK.
void overintraz_set()
{
    shell.abort_flag = 0;
    QuorintrForm form;
    quorintr_init(form);
    // A preparation that raised the flag skips the dialog, and the next test then skips the
    // executor as well.
    if (shell.abort_flag == 0)
        ui_driver().show_form(form);
    // A cancelled dialog is finished here, so the flag goes back to 0 and does not linger into the
    // next command.
    if (shell.abort_flag != 0)
        shell.abort_flag = 0;
    else
        overintraz_effe();
    statusbar_change(prompt::idle);
}

// Prepares the dialog for whichever command is running. The field list keeps the order of the
// location file's fields, because OK_Click turns field_index back into a name by position.
void quorintr_init(QuorintrForm& f)
{
    guarded("quorintr_init", [&] {
        f["lblDBFile"].text = trim_blanks(tables.db_extension) + " File: ";
        f["DBFile"].text = path_filename(mapfiles.origin_file_path);
        f["Disttab"].text = path_filename(mapfiles.distance_table_path);
        FormControl& list = f["fieldlist"];
        list.items.clear();
        const dbase::Recordset file = data_table_open(mapfiles.origin_file_path);
        for (const dbase::Field& field : file.fields())
            list.items.push_back(to_upper(field.name));
        // A placeholder to be typed over. Where it reads as 0, the overwrite branch of OK_Click
        // refuses it, since it neither begins nor ends with the digit 0.
        f["TbxConstant"].text = "?";
        if (overintraz_detail::overwriting()) {
            f.caption = "Overwriting Intrazonal Distances";
            f["HelpText"].text = "Intrazonal Distances can be overwritten with either any field from current "
                                 "Origin/Destination File or with a constant value";
            // An overwrite starts on the field choice and leaves the constant open as the other
            // option.
            f.Option1_Click();
        } else {
            f.caption = "Raising Minimum Distances";
            f["HelpText"].text = "Minimum Distances can (only) be raised to a constant value. Any lesser intrazonal "
                                 "or interzonal distance will be raised to the new minimum";
            f.Option2_Click();
            // Option2_Click disables the field list but not the option button, so without this
            // line a raise could be switched back to a field.
            f["Option1"].enabled = false;
        }
        // Must follow the branches, which each assign HelpText anew.
        f["HelpText"].text += ". All index files will be adjusted accordingly";
        statusbar_change(11);
    });
}

// Selects the field source: sets the option pair so that one is on and the other off, and enables
// the inputs that belong to the choice.
void QuorintrForm::Option1_Click()
{
    controls["Option1"].value = true;
    controls["Option2"].value = false;
    controls["fieldlist"].enabled = true;
    controls["Select Field Box"].enabled = true;
    controls["TbxConstant"].enabled = false;
    controls["Constant Entry Box"].enabled = false;
}

// The counterpart of Option1_Click: selects the constant and disables the field list.
void QuorintrForm::Option2_Click()
{
    controls["Option1"].value = false;
    controls["Option2"].value = true;
    controls["fieldlist"].enabled = false;
    controls["Select Field Box"].enabled = false;
    controls["TbxConstant"].enabled = true;
    controls["Constant Entry Box"].enabled = true;
}

// Turns the controls into intrazonal_field and intrazonal_value, one of which is the source. A
// refused entry returns before close, so the dialog stays open and the state keeps its earlier
// values.
void QuorintrForm::OK_Click()
{
    DistanceState& d = distance;
    const std::string constant = trim_blanks(controls["TbxConstant"].text);
    if (overintraz_detail::overwriting() && controls["Option1"].value) {
        const std::vector<std::string>& items = controls["fieldlist"].items;
        // No selection is -1, and a list of 10 fields accepts 0 to 9.
        if (field_index < 0 || field_index >= static_cast<int>(items.size())) {
            message_wait("Please try again: A Field from " + trim_blanks(tables.db_extension) + "file " +
                             mapfiles.origin_file_path + crlf + "must be selected to determine the impedance",
                         kind::done);
            return;
        }
        // The cut to network_field_width matches the width at which overintraz_dump logs the name
        // and overintraz_load reads it.
        d.intrazonal_field = items[static_cast<std::size_t>(field_index)].substr(0, network_field_width);
        // With a field chosen the constant is not used for the diagonal; -1 marks it as unset.
        d.intrazonal_value = -1;
    } else if (overintraz_detail::overwriting()) {
        // A result of 0 may mean a typed zero or a text that is no number, so a zero must begin
        // and end with the digit 0. "0" and "0.00" pass, while a text such as ".0" that reads as 0
        // is refused because of its first character.
        if (constant.empty() || (text2single(constant) == 0 && (constant.front() != '0' || constant.back() != '0'))) {
            message_wait(std::string("Please try again: A numeric nalue must be entered") + crlf +
                             "to determine the intrazonal impedance",
                         kind::done);
            return;
        }
        // Clearing the field is what makes field_values take the constant; a name left from an
        // earlier run would win over it.
        d.intrazonal_field.clear();
        d.intrazonal_value = text2single(constant);
    } else {
        const float value = text2single(constant);
        // The new minimum must lie strictly above the old one: with a table minimum of 5, entering
        // 5 is refused and 5.5 passes. Written as a negation, the test also refuses a value that
        // is not a number.
        if (!(value > d.disttable_minimum)) {
            message_wait("Please try again: A Numeric Value exceeding" +
                             print_form(shown_distance(d.disttable_minimum)) + crlf +
                             "must be entered to raise the minimum impedance",
                         kind::done);
            return;
        }
        d.intrazonal_value = value;
        d.intrazonal_field.clear();
    }
    // Reached by accepted entries alone; overintraz_set reads the 0 as leave to run the executor.
    shell.abort_flag = 0;
    close();
}

// The flag is what overintraz_set looks at once the form is gone; closing alone would look like an
// accepted dialog.
void QuorintrForm::Cancel_Click()
{
    shell.abort_flag = -1;
    close();
}

// Logs the choice under the keys that overintraz_load reads back. The open section is returned to
// the caller, and overintraz_effe holds it for its whole run.
LogSection overintraz_dump()
{
    LogSection section(overintraz_detail::overintraz_section_name);
    if (log_writing()) {
        log_key("REPLACE OPTION:");
        log_text_value(trim_blanks(shell.current_command));
        // Either the field or the value is written, in the same order of preference as
        // field_values: a field that is not blank wins.
        if (!trim_blanks(distance.intrazonal_field).empty()) {
            log_key("OVERWRITE FIELD:");
            std::string field = distance.intrazonal_field.substr(0, network_field_width);
            // Pads the name with blanks to a fixed width; the code that uses it trims them again.
            field.resize(network_field_width, ' ');
            log_text_value(field);
        } else {
            log_key("OVERWRITE VALUE:");
            log_text_value(print_form(distance.intrazonal_value));
        }
    }
    return section;
}

// Reads the section back into the state the dialog would have left. The bounds are tested after
// the whole section is read, because the minimum applies to a raise alone and the option must be
// known by then.
void overintraz_load()
{
    bool option_read = false;
    std::string value_text;
    section_read(overintraz_detail::overintraz_section_name, [&](const std::string& key) {
        if (key == "# REPLACE OPTION:") {
            // Another word would run as the raise and rewrite the table.
            const std::string option = batch_value();
            const std::string command = caption2command(std::string_view(option));
            // The option is judged only while abort_flag is 0, so a value that already failed does
            // not draw a second complaint.
            if (shell.abort_flag == 0 &&
                command != caption2command(std::string_view(overintraz_detail::overwrite_caption)) &&
                command != caption2command(std::string_view(overintraz_detail::raise_caption))) {
                batch_value_invalid(key, option,
                                    "the option is overwrite intrazonal distance or raise minimum distance");
                return true;
            }
            menubutton_dump(option);
            option_read = true;
        } else if (key == "# OVERWRITE FIELD:") {
            distance.intrazonal_field = batch_value().substr(0, network_field_width);
            // Field and value exclude each other: each key resets what the other one set, so the
            // later of the two decides.
            distance.intrazonal_value = -1;
        } else if (key == "# OVERWRITE VALUE:") {
            distance.intrazonal_field.clear();
            // The text is kept for the messages below, and being non-empty it also shows that a
            // value was given. With a field it stays empty and both bounds are skipped.
            value_text = batch_value();
            distance.intrazonal_value = batch_single_of(key, value_text);
        } else {
            // Keys not handled here are reported back as such.
            return false;
        }
        return true;
    });
    // Older sections always overwrite.
    if (!option_read && shell.abort_flag == 0)
        menubutton_dump(overintraz_detail::overwrite_caption);
    // The dialog's bounds: a new minimum above the table's, and a distance
    // the table can hold; another value would raise nothing, or no cell.
    const float value = distance.intrazonal_value;
    // This limit holds for both commands, the table minimum below for a raise alone. The negated
    // comparisons also refuse a value that is not a number.
    if (shell.abort_flag == 0 && !value_text.empty() && !(value < distfile::cell_limit))
        batch_value_refused("# OVERWRITE VALUE:", value_text, table_reach_text);
    else if (shell.abort_flag == 0 && !value_text.empty() && !overintraz_detail::overwriting() &&
             !(value > distance.disttable_minimum))
        batch_value_refused("# OVERWRITE VALUE:", value_text,
                            "a new minimum distance exceeds the table's minimum " +
                                trim_blanks(single2text(distance.disttable_minimum)));
}

namespace overintraz_detail {
namespace {

// What raising the minimum did: the cells raised and those left without a
// path.
struct Outcome {
    // Counts of cells need 64 bits: a table of 50,000 by 50,000 locations has 2,500,000,000 of
    // them, beyond a 32-bit signed integer.
    std::int64_t raised = 0;
    std::int64_t no_path = 0;
};

// Copies the matrix row by row with its diagonal replaced (`overwrite`) or
// its cells below the new minimum raised to it, and sets the table's
// extremes. False when the person stopped it.
bool rows_rewrite(const distfile::MatrixFile& old_matrix, distfile::MatrixFile& matrix, std::int32_t rows,
                  std::int32_t cols, bool overwrite, const std::vector<float>& diagonal, Outcome& outcome)
{
    const MapfilesState& m = mapfiles;
    DistanceState& d = distance;
    // One buffer of cols cells is reused for each row, so memory grows with the columns and not
    // with the whole matrix.
    std::vector<float> row(static_cast<std::size_t>(cols));
    bool intrazonal_seen = false;
    // Starts at the new minimum, below which no raised cell can lie. It is used by the raise
    // alone.
    float largest = d.intrazonal_value;
    for (std::int32_t r = 1; r <= rows; ++r) {
        old_matrix.get(distfile::cell_record(r, 1, cols), row.data(), cols);
        if (overwrite) {
            const float value = diagonal[static_cast<std::size_t>(r - 1)];
            // Rows count from 1 and the vectors from 0: for r = 3 the value diagonal[2] goes into
            // row[2], the third column. This needs a diagonal of at least rows values and a square
            // table, both checked by the caller.
            row[static_cast<std::size_t>(r - 1)] = value;
            if (value >= 0) {
                // The first value of 0 or more starts both extremes afresh, so the old table's
                // figures do not leak in. The values 4, 2, 7 give 4 and 4, then 2 and 4, then 2
                // and 7. With no such value the old extremes stay.
                d.disttable_diamin = intrazonal_seen ? std::min(d.disttable_diamin, value) : value;
                d.disttable_diamax = intrazonal_seen ? std::max(d.disttable_diamax, value) : value;
                intrazonal_seen = true;
            }
        } else {
            for (float& cell : row) {
                // Tested before the comparison, so that a pair without a path is counted and not
                // turned into a reachable one. With a new minimum of 5, a cell of 3 becomes 5,
                // while 5 and 8 stay as they are.
                if (cell == no_path_distance) {
                    ++outcome.no_path;
                } else if (cell < d.intrazonal_value) {
                    cell = d.intrazonal_value;
                    ++outcome.raised;
                }
                largest = std::max(largest, cell);
            }
        }
        matrix.put(distfile::cell_record(r, 1, cols), row.data(), cols);
        // A copy is handed over, which keeps the loop counter out of reach of the progress call.
        std::int32_t done = r;
        progress_count(done, rows);
        // A stop leaves the new matrix incomplete; the caller must not index or commit it.
        if (shell.abort_flag != 0)
            return false;
    }
    // An overwrite touches the diagonal alone, so the off-diagonal extremes stay valid and this
    // block is skipped.
    if (!overwrite) {
        if (names_one_file(m.origin_file_path, m.destination_file_path)) {
            // Raising moves an extreme only if it lay below the new minimum: with diagonal
            // extremes 2 and 9 and a new minimum of 5 they become 5 and 9.
            d.disttable_diamin = std::max(d.disttable_diamin, d.intrazonal_value);
            d.disttable_diamax = std::max(d.disttable_diamax, d.intrazonal_value);
        } else {
            // No diagonal: the statistics of the interzonal cells.
            d.disttable_diamin = d.intrazonal_value;
            d.disttable_diamax = d.intrazonal_value;
            d.disttable_offmax = largest;
        }
        d.disttable_minimum = d.intrazonal_value;
        d.disttable_offmin = d.intrazonal_value;
    }
    return true;
}

// The row and column indexes of the rewritten matrix (the row index copied
// for a table of one location file both ways). False when the person
// stopped it.
bool indexes_rebuild(FamilyBuild& build, std::int32_t rows, std::int32_t cols, distfile::MatrixFile& matrix)
{
    const MapfilesState& m = mapfiles;
    distfile::IndexFile row_index(build.member("015"), distfile::RecordFile::create);
    // Reads the new matrix, so its rows must be complete by now.
    bool indexed = rowindex(rows, cols, matrix, row_index);
    if (indexed) {
        distfile::IndexFile column_file(build.member("014"), distfile::RecordFile::create);
        // The copy reads from row_index, which is why that file is still open here and closed
        // further down.
        indexed = names_one_file(m.origin_file_path, m.destination_file_path)
                      ? index_copy(rows, cols, row_index, column_file)
                      : column_index(rows, cols, matrix, column_file);
        column_file.close();
    }
    if (!indexed)
        return false;
    // Both are closed before the caller goes on to record the members in the header and commit
    // them.
    row_index.close();
    matrix.close();
    return true;
}

// The old header with the table's new extremes (and the field the
// diagonal came from) appended.
void header_rewrite(FamilyBuild& build, const std::string& table, bool overwrite)
{
    DistanceState& d = distance;
    // The table's overall extremes follow from the two parts: off-diagonal 5 to 40 with diagonal 2
    // to 9 gives a minimum of 2 and a diameter of 40.
    d.disttable_minimum = d.disttable_offmin <= d.disttable_diamin ? d.disttable_offmin : d.disttable_diamin;
    d.disttable_diameter = std::max(d.disttable_diamax, d.disttable_offmax);
    const std::string header = build.member("010");
    // The additions go to a copy inside the build, so the header in use is not changed before the
    // commit.
    work_file_copy(extension_strip(table) + ".010", header, extension_strip(table) + ".010");
    std::vector<distfile::HeaderPair> appended;
    // A constant is recorded as "[None]", and a raise leaves the field entry as it was.
    if (overwrite)
        appended.push_back(
            {"infield$", trim_blanks(d.intrazonal_field).empty() ? "[None]" : trim_blanks(d.intrazonal_field)});
    appended.push_back({"offmin", print_form(d.disttable_offmin)});
    appended.push_back({"minimum", print_form(d.disttable_minimum)});
    appended.push_back({"diameter", print_form(d.disttable_diameter)});
    appended.push_back({"diamin", print_form(d.disttable_diamin)});
    appended.push_back({"diamax", print_form(d.disttable_diamax)});
    // The rewritten members, recorded anew.
    for (distfile::HeaderPair& p : member_records(build))
        appended.push_back(std::move(p));
    distfile::header_append(header, appended);
}

// Tells how the command went.
void outcome_tell(bool overwrite, const Outcome& outcome)
{
    const DistanceState& d = distance;
    statusbar_change(prompt::ok_when_done);
    if (overwrite) {
        message_wait(std::string("Intrazonal distances replaced successfully") + crlf +
                         "Minimum intrazonal distance: " + single2text(d.disttable_diamin) + crlf +
                         "Maximum intrazonal distance: " + single2text(d.disttable_diamax),
                     kind::ok);
    } else {
        std::string text = "New minimum distance:" + print_form(d.intrazonal_value) + crlf +
                           "Number of distances raised successfully to new minimum: " + std::to_string(outcome.raised);
        // The line on pairs without a distance appears only if there were some.
        if (outcome.no_path > 0)
            text +=
                std::string(crlf) + "Pairs without a distance left as they were: " + std::to_string(outcome.no_path);
        message_wait(text, kind::ok);
    }
}

} // namespace
} // namespace overintraz_detail

// Carries out the choice held in the distance state. Refusals found before the build starts return
// at once; a stop or failure later goes through restore and never reaches the commit.
void overintraz_effe()
{
    // Held in a local so that the log section stays open until the function ends.
    LogSection section = overintraz_dump();
    shell.abort_flag = 0;
    if (!active_files_required({ActiveFile::distance_table}))
        return;
    // The open table's cells are changed by design: it is written anew.
    const HeldRewrite rewritten(Rewriter::distance_build);
    MapfilesState& m = mapfiles;
    DistanceState& d = distance;
    const std::string table = path_expand(m.distance_table_path);
    LongOperation long_operation;
    // Whatever stops the command, the table stays as it was and its header
    // is read again.
    const auto restore = [&] {
        long_operation.close();
        // Saved first because the flag is written again after variable_init, whatever that call
        // leaves in it. A stop keeps its own value, and a flag of 0 becomes -1 so that the caller
        // still sees a failure.
        const int abort = shell.abort_flag;
        variable_init(m.distance_table_path);
        shell.abort_flag = static_cast<std::int16_t>(abort ? abort : -1);
    };
    guarded(
        "overintraz_effe",
        [&] {
            const std::int32_t rows = m.origin_count;
            const std::int32_t cols = m.destination_count;
            const bool overwrite = overintraz_detail::overwriting();
            // The new matrix keeps the extension of the old one, taken from the last three
            // characters of its path; a path of three characters or fewer falls back to "011".
            const std::string extension = table.size() > 3 ? table.substr(table.size() - 3) : std::string("011");
            // Must come before matrix_is_single is read, as the size check and both matrix files
            // depend on the cell width.
            matrix_cellsize(rows, cols);
            const bool single = d.matrix_is_single != 0;
            const std::int64_t cells = matrix_cells(rows, cols);
            // The header's counts are checked against the matrix before they
            // drive any loop; one that cannot be looked at is refused by its reader.
            std::error_code ec;
            // The file must hold the cells and two leading values: 10,000 cells need 40,008 bytes
            // at 4 bytes each or 80,016 at 8. On an error file_size returns the largest possible
            // number, so the comparison is false and the reader meets the problem.
            if (rows < 1 || cols < 1 ||
                fs::file_size(table, ec) < static_cast<std::uintmax_t>((cells + 2) * (single ? 4 : 8))) {
                message_wait("Distance table " + overintraz_detail::table_name() + " is damaged: its header gives " +
                                 std::to_string(rows) + " rows and " + std::to_string(cols) +
                                 " columns, more than its matrix holds",
                             kind::regret);
                shell.abort_flag = -1;
                return;
            }
            std::vector<float> diagonal;
            if (overwrite) {
                trace_at(100);
                // The flag was already set along with the message.
                if (!overintraz_detail::field_of_numbers(d.intrazonal_field))
                    return;
                diagonal = overintraz_detail::field_values(d.intrazonal_field);
                // Each row needs exactly one diagonal value and the table must be square. Without
                // this test a location file that lost records would make rows_rewrite read past
                // the end of the vector.
                if (static_cast<std::int64_t>(diagonal.size()) != cols || rows != cols) {
                    message_wait("Location file " + to_upper(path_filename(m.origin_file_path)) + " holds " +
                                     std::to_string(diagonal.size()) + " records, but distance table " +
                                     overintraz_detail::table_name() + " has " + std::to_string(rows) + " rows and " +
                                     std::to_string(cols) + " columns",
                                 kind::regret);
                    shell.abort_flag = -1;
                    return;
                }
                long_operation.open(trim_blanks(d.intrazonal_field).empty()
                                        ? "Replacing intrazonal distances with value" + print_form(d.intrazonal_value) +
                                              crlf + "in distance table " + overintraz_detail::table_name() + "..."
                                        : "Loading intrazonal distances from " +
                                              to_upper(path_filename(m.origin_file_path)) + crlf + "Field " +
                                              to_upper(trim_blanks(d.intrazonal_field)) + " into distance table " +
                                              overintraz_detail::table_name() + "...");
            } else {
                long_operation.open("Replacing minimum distances with value" + print_form(d.intrazonal_value) + crlf +
                                    "in distance table " + overintraz_detail::table_name() + "...");
            }

            // The rewritten table is recorded as whole again: it must be the
            // table its header describes, each location's value going to its
            // own row and column.
            if (!distance_table_fits()) {
                // Nothing has been built yet, so closing the progress display is enough and
                // restore is not needed.
                long_operation.close();
                return;
            }
            trace_at(200);
            FamilyBuild build(extension_strip(table));
            const distfile::MatrixFile old_matrix(table, distfile::RecordFile::read_only, single);
            // Created with the same cell width as the old matrix, so the record positions agree in
            // both.
            distfile::MatrixFile matrix(build.member(extension), distfile::RecordFile::create, single);
            float first_two[2];
            // The two values ahead of the cells are carried over unchanged; they are the 2 added
            // in the size check.
            old_matrix.get(1, first_two, 2);
            matrix.put(1, first_two, 2);
            overintraz_detail::Outcome outcome;
            // Leaves before the commit, with the old header read again because rows_rewrite may
            // already have changed the extremes in memory.
            if (!overintraz_detail::rows_rewrite(old_matrix, matrix, rows, cols, overwrite, diagonal, outcome))
                return restore();
            long_operation.close();

            trace_at(300);
            long_operation.open("Indexing updated matrix " + std::string(crlf) + overintraz_detail::table_name() +
                                "...");
            if (!overintraz_detail::indexes_rebuild(build, rows, cols, matrix))
                return restore();

            trace_at(400);
            // The header is the last member written, and the commit follows once the matrix, both
            // indexes and the header are ready.
            overintraz_detail::header_rewrite(build, table, overwrite);
            build.commit(false);
            long_operation.close();
            // Loads the state from the committed table, so what is in memory matches the files
            // before the result is told.
            variable_init(m.distance_table_path);

            overintraz_detail::outcome_tell(overwrite, outcome);
        },
        restore);
    statusbar_change(prompt::idle);
}

namespace overintraz_detail {
namespace {
// Initialising this constant ties the section name to its loader and its executor; the value
// itself is not read here.
const bool overintraz_row = connect_section(overintraz_section_name, &overintraz_load, &overintraz_effe);
} // namespace
} // namespace overintraz_detail

} // namespace qv
