// The dBASE to distance table conversion.
#include "distance/dbfimport.h"

#include "convert/convert.h"
#include "convert/state.h"
#include "distance/airmatrix.h"
#include "distance/disttable.h"
#include "distance/quordbmt.h"
#include "distance/sortindex.h"
#include "distance/state.h"
#include "mapfiles/datatable.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/file_lookup.h"
#include "project/questions.h"
#include "project/state.h"
#include "shell/frame.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"
#include "workspace/projectrecord.h"
#include "workspace/quorparam.h"
#include "workspace/state.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

namespace qv {

namespace dbfimport_detail {
namespace {

// Prompt number given to statusbar_change just before the dialog opens; prompt::wait replaces it
// once the dialog is gone.
constexpr int prompt_dialog = 13;

// The one way a label is read, for reference files and flow records alike, so that both sides
// compare equal. Two labels that differ only beyond rc_label_width characters count as the same
// label.
std::string label_of(const dbase::Value& value)
{
    // Cutting comes before trimming, so a blank that ends up last at the cut is removed as well.
    return trim_right(value_text(value).substr(0, rc_label_width));
}

// A reference file: its labels in record order, each with its row or column.
struct Reference {
    std::string name; // upper-cased file name, for messages
    std::int32_t count = 0;
    // Label to 1-based record number, which is also the matrix row (origins) or column
    // (destinations). The lookup is exact, so labels that differ in case are different keys.
    std::unordered_map<std::string, std::int32_t> position;
};

// Shared head of the refusal messages. It ends with a line break, so callers append their detail
// directly and it starts on its own line.
std::string regrets(const std::string& input)
{
    return std::string(product_name) + " regrets: Can't convert" + crlf + to_upper(input) + crlf;
}

// The labels of a reference file; false after the message when a label
// stands twice, since its records could not be told apart.
bool reference_read(const std::string& folder, const std::string& file, const std::string& input, Reference& r)
{
    const std::string path = file_lookup_nocase(path_expand(folder + file));
    dbase::Recordset table = data_table_open(path);
    r.name = to_upper(file);
    r.count = table.record_count();
    for (table.move_first(); !table.eof(); table.move_next()) {
        const std::string label = label_of(table.value(0));
        // The first record becomes 1, the base that RowWriter and the cell arithmetic in
        // fill_cells subtract again.
        const std::int32_t at = table.position() + 1;
        // A failed emplace leaves the first entry in place, so the message can name both records:
        // a label at records 4 and 9 is reported with 4 from the map and 9 from `at`.
        if (!r.position.emplace(label, at).second) {
            message_wait(regrets(input) + "The label \"" + label + "\" stands twice in reference file " + r.name +
                             " (records" + number_text(r.position[label]) + " and" + number_text(at) + ")",
                         kind::regret);
            return false;
        }
    }
    return true;
}

// Running figures over the values read, with separate bounds for pairs of equal labels (dia...)
// and of different labels (off...). Bounds mean something only once their flag, intrazonal or
// off_diagonal, is set; until then they are a plain 0. For example A-A 0, A-B 5, B-A -1 and B-B 2
// give diamin 0, diamax 2, offmin and offmax 5, total 7 and one negative.
struct Statistics {
    std::int32_t negatives = 0;
    bool intrazonal = false;
    float diamin = 0;
    float diamax = 0;
    bool off_diagonal = false;
    float offmin = 0;
    float offmax = 0;
    // Summed in double, so that many small values are not lost against a large sum;
    // converted_header narrows it to single only when writing it.
    double total = 0;

    // Negative impedances stand for pairs without one: counted, never
    // taken into the bounds or the total.
    void add(float v, bool same_label)
    {
        if (v < 0) {
            ++negatives;
            return;
        }
        total += v;
        // The references pick one of the two sets of bounds, so the update below is written once
        // for both.
        bool& seen = same_label ? intrazonal : off_diagonal;
        float& low = same_label ? diamin : offmin;
        float& high = same_label ? diamax : offmax;
        // The first value sets both bounds. Starting from the initial 0 instead would keep the low
        // bound at 0 for any set of positive values.
        if (!seen) {
            seen = true;
            low = high = v;
            return;
        }
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

// The matrix written one origin row at a time; a row met again (labels
// that sort together ignoring case) is read back before it takes more.
class RowWriter {
public:
    // Keeps a reference to the matrix file, which must outlive the writer. One row of cols values
    // is held in memory, plus a flag per row telling whether the file already has it.
    RowWriter(distfile::MatrixFile& matrix, std::int32_t rows, std::int32_t cols)
        : matrix_(matrix), cols_(cols), row_(static_cast<std::size_t>(cols)), written_(static_cast<std::size_t>(rows))
    {
    }
    // Row and column are 1-based. The value only reaches the buffer; it goes to the file when a
    // value for another row arrives or flush() is called, so the last row needs an explicit flush.
    void put(std::int32_t row, std::int32_t col, float value)
    {
        if (row != current_) {
            // The old row must be stored before the buffer is refilled. This also sets its
            // written_ flag, which is what lets a later return to that row read it back instead of
            // starting from zeros.
            flush();
            current_ = row;
            if (written_[static_cast<std::size_t>(row - 1)])
                matrix_.get(distfile::cell_record(row, 1, cols_), row_.data(), cols_);
            else
                std::fill(row_.begin(), row_.end(), 0.0f);
        }
        row_[static_cast<std::size_t>(col - 1)] = value;
    }
    void flush()
    {
        // Row 0 means nothing is buffered, so a flush before the first put, or a second one in a
        // row, writes nothing.
        if (current_ == 0)
            return;
        matrix_.put(distfile::cell_record(current_, 1, cols_), row_.data(), cols_);
        written_[static_cast<std::size_t>(current_ - 1)] = true;
        // Marks the buffer as empty; the next put, even for the same row, then loads the row from
        // the file again.
        current_ = 0;
    }

private:
    distfile::MatrixFile& matrix_;
    std::int32_t cols_;
    std::vector<float> row_;
    std::vector<bool> written_;
    // The 1-based row now in row_, or 0 when there is none.
    std::int32_t current_ = 0;
};

std::string table_kind(int type)
{
    return type == table_type::airline   ? "airline distance matrix"
           : type == table_type::network ? "network distance matrix"
                                         : "functional distance matrix";
}

// The flow records sorted by origin and destination, one for each cell of
// the table; nothing (after its message) when the count does not match.
std::optional<dbase::Recordset> sorted_flow_records(const std::string& input, const std::string& engine,
                                                    std::int32_t rows, std::int32_t cols, int type)
{
    // The folder is opened as the database and the bare file name serves as the table name. The
    // brackets let names with blanks stand in the query. Sorting by origin first gives fill_cells
    // one unbroken run of records per origin, and RowWriter few changes of row.
    const std::string table = extension_strip(path_filename(input));
    dbase::Recordset records =
        dbase::open_select(path_directory(input), "SELECT [" + table + "].* FROM [" + table + "] ORDER BY [" +
                                                      trim_blanks(flow_fields.origin_ref_field) + "],[" +
                                                      trim_blanks(flow_fields.destination_ref_field) + "];");
    const std::int32_t n = records.record_count();
    // Widened before multiplying: 50,000 by 50,000 is 2,500,000,000, more than 32 bits hold with a
    // sign.
    const std::int64_t expected = static_cast<std::int64_t>(rows) * cols;
    if (static_cast<std::int64_t>(n) != expected) {
        // The usual ways to get here are said: the export of a distance
        // table leaves out the pairs it has no value for, and a model's
        // table of pairs the flows that round to 0 at its decimals.
        const std::string needed = "; a table to import needs a record for every pair.";
        const std::string cause =
            type == table_type::interaction
                ? "Flows that round to 0 at the decimals of a model's table of pairs are left out of it" + needed
                : "Pairs without a path, or beyond a cut-off, are left out of an exported table" + needed;
        // The cause explains left-out pairs, so it is added only when there are too few records.
        // With too many, the message gives just the two counts.
        const std::string why = n < expected ? std::string(crlf) + crlf + cause : std::string();
        message_wait(std::string(product_name) + " regrets: " + "Record counts " + engine + " files don't match!" +
                         crlf + "Expected: " + number_text(rows) + " *" + number_text(cols) + " =" +
                         number_text(expected) + " records" + crlf + "Found:    " + number_text(n) + " records" + why,
                     kind::ok);
        return std::nullopt;
    }
    // The field numbers come from outside this function, so each is checked against 0 to
    // field_count() - 1 before fill_cells uses it to read a value.
    for (const std::int32_t field : flow_fields.field_list_index) {
        if (field < 0 || field >= records.field_count())
            raise_error(err::field_not_found,
                        "Field" + number_text(field) + " not found in " + to_upper(path_filename(input)));
    }
    return records;
}

// Each record's value into its cell; false (after its message) at a label
// no reference file holds, a pair met twice, or a stop.
bool fill_cells(dbase::Recordset& records, const std::string& input, const Reference& origins,
                const Reference& destinations, RowWriter& writer, Statistics& stats)
{
    const std::int32_t cols = destinations.count;
    const std::int32_t n = records.record_count();
    // Field numbers in the order origin label, destination label, value.
    const std::array<std::int32_t, 3> at = flow_fields.field_list_index;
    // One flag per cell to catch a pair met twice. As sorted_flow_records has matched the record
    // count to rows times columns, a pass without repeats and without unknown labels fills every
    // cell exactly once.
    std::vector<bool> filled(static_cast<std::size_t>(matrix_cells(origins.count, cols)));
    std::int32_t read = 0;
    std::string previous;
    // An origin's run of records holds one record per destination.
    std::int32_t run = 0, previous_run = -1;
    // Checks a finished run against the number of destinations and picks the message. With 3
    // destinations, a first origin with 2 records points to a wrong reference file; if the first
    // origin had 3 and a later one has 2, the file matched so far and records are taken to be
    // missing.
    const auto run_fits = [&] {
        if (run == cols)
            return true;
        if (previous_run < 0 || run == previous_run)
            message_wait(regrets(input) + crlf + "Number of destinations does not match!" + crlf + destinations.name +
                             ":" + number_text(cols) + crlf + to_upper(input) + ":" + number_text(run) + crlf + crlf +
                             "Possible mixup in reference file selection",
                         kind::regret);
        else
            message_wait(regrets(input) + "1 or more records missing..", kind::regret);
        return false;
    };
    for (records.move_first(); !records.eof(); records.move_next()) {
        const std::string o = label_of(records.value(at[0]));
        const std::string d = label_of(records.value(at[1]));
        const float v = field_value_single(records, at[2]);
        // A change of origin label closes the run before it. The very first record has no run to
        // check, hence the test on read.
        if (read > 0 && o != previous) {
            if (!run_fits())
                return false;
            previous_run = run;
            run = 0;
        }
        ++run;
        // Progress and the stop flag are looked at once per origin rather than per record. The
        // test on read lets the first record through even if its label is empty and so equals the
        // initial `previous`.
        if (read == 0 || o != previous) {
            previous = o;
            progress_count(read, n);
            // A stop leaves without a message; the caller sees the flag already set and keeps it.
            if (shell.abort_flag != 0)
                return false;
        }
        const auto row = origins.position.find(o);
        const auto col = destinations.position.find(d);
        if (row == origins.position.end() || col == destinations.position.end()) {
            const bool origin_missing = row == origins.position.end();
            message_wait(regrets(input) + "The " + (origin_missing ? "origin" : "destination") + " label \"" +
                             (origin_missing ? o : d) + "\" is in no record of reference file " +
                             (origin_missing ? origins.name : destinations.name),
                         kind::regret);
            return false;
        }
        // Row-major and 0-based: with 4 columns, row 2 and column 3 give 1 * 4 + 2 = 6. The row is
        // widened first, so the product is not formed in 32 bits.
        const std::size_t cell = static_cast<std::size_t>(row->second - 1) * cols + (col->second - 1);
        if (filled[cell]) {
            message_wait(regrets(input) + "1 or more records missing..: the pair \"" + o + "\", \"" + d +
                             "\" stands twice",
                         kind::regret);
            return false;
        }
        filled[cell] = true;
        writer.put(row->second, col->second, v);
        // Equal labels, not equal row and column numbers, decide that a pair is intrazonal.
        stats.add(v, o == d);
        ++read;
    }
    // The last origin has no following label change to trigger its check, so it is made here; an
    // empty record set has no run at all.
    if (read > 0 && !run_fits())
        return false;
    // The last row is still only in the writer's buffer.
    writer.flush();
    return true;
}

// The header of the converted table: its files and sizes, and the bounds
// of its distances or interactions.
std::vector<distfile::HeaderPair> converted_header(int type, std::int32_t rows, std::int32_t cols, bool square,
                                                   const Statistics& stats)
{
    const ConvertState& c = convert;
    const std::string folder = path_directory(trim_blanks(shell.result_file_path));
    std::vector<distfile::HeaderPair> header = {
        {"version", shell.version_text},
        {"type", number_text(type)},
        {"arcfile", "none"},
        {"attfile$", "none"},
        {"attfield$", "none"},
        {"destinationfile$", folder + trim_blanks(c.destination_ref_file)},
        {"originfile$", folder + trim_blanks(c.origin_ref_file)},
        {"rowrec", number_text(rows)},
        {"colrec", number_text(cols)},
        {"rowslinked", number_text(rows)},
        {"colslinked", number_text(cols)},
    };
    const auto real = [](float value) { return print_form(value); };
    if (type != table_type::interaction) {
        // Without intrazonal records the bounds are the other pairs' alone.
        float minimum = stats.offmin;
        // The diagonal counts towards the minimum only when both sides use one reference file.
        // With offmin 5 and diamin 0 the minimum becomes 0; with offmin 2 and diamin 4 it stays 2.
        if (square && stats.intrazonal && !(stats.offmin < stats.diamin))
            minimum = stats.diamin;
        const float diameter = stats.intrazonal ? std::max(stats.offmax, stats.diamax) : stats.offmax;
        header.insert(header.end(), {{"minimum", real(minimum)},
                                     {"diameter", real(diameter)},
                                     {"diamin", real(stats.diamin)},
                                     {"diamax", real(stats.diamax)},
                                     {"offmin", real(stats.offmin)},
                                     {"offmax", real(stats.offmax)},
                                     {"infield$", "--------"},
                                     {"direction", c.dbf_bidirectional ? "Yes" : "No"},
                                     {"noxs", number_text(stats.negatives)}});
    } else {
        // The bounds cover pairs of different labels only, while the total also includes the
        // intrazonal values.
        header.insert(header.end(), {{"zmin", real(stats.offmin)},
                                     {"zmax", real(stats.offmax)},
                                     {"zobstot", real(static_cast<float>(stats.total))}});
    }
    return header;
}

// The new table offered to the project: a distance table as the project's
// table, an interaction table as its flow file.
void offer_converted(int type, std::int32_t rows, std::int32_t cols, const Statistics& stats, const std::string& input,
                     const std::string& table_path)
{
    const int reply =
        question_ask("Conversion completed successfully!" + std::string(crlf) + "From: " + shell.input_file_path +
                         crlf + "To: " + shell.output_file_path + crlf + "Size: " + number_text(rows) + " by" +
                         number_text(cols) + crlf + "Distance range: " + trim_blanks(single2text(stats.offmin)) +
                         " - " + trim_blanks(single2text(stats.offmax)) + crlf + crlf + "Do you wish to add the " +
                         table_kind(type) + " to the current project?",
                     reply::style_yes_no, "Distance Matrix Conversion");
    // The table is already committed when the question is asked, so declining only leaves the
    // project's references as they were.
    if (reply != reply::yes)
        return;
    if (type != table_type::interaction) {
        workspace.project_record.distance_table = record_text(table_path, project_reference_width);
        mapfiles.distance_table_path = table_path;
        variable_init(table_path);
        return;
    }
    // The project's flow file becomes the dBASE input itself, not the converted table at
    // table_path.
    workspace.project_record.flow_file = record_text(input, project_reference_width);
    tables.field_source_file = input;
    // A replay has the flow fields from the section: its origin,
    // destination and impedance fields.
    if (project.batch_file_number <= 0)
        quorparam_set();
}

// The conversion proper; false when it stopped (after its message, if any).
// `long_operation` tells the caller's clean-up whether progress is shown.
bool dbf_import(LongOperation& long_operation)
{
    ConvertState& c = convert;
    const int type = c.dbf_table_type;
    // A range test, which relies on airline being the lowest and interaction the highest of the
    // accepted table types.
    if (type < table_type::airline || type > table_type::interaction) {
        message_wait(regrets(shell.input_file_path) + "The table type is not given", kind::regret);
        return false;
    }
    const std::string input = path_expand(trim_blanks(shell.input_file_path));
    const std::string output = path_expand(trim_blanks(shell.output_file_path));
    const std::string workspace_folder = path_expand(trim_blanks(shell.workspace_folder)) + "/";
    Reference origins;
    Reference destinations;
    // The second file is not read when the first fails, so the user gets one message. The record
    // counts of the two files then set the size of the matrix.
    if (!reference_read(workspace_folder, trim_blanks(c.origin_ref_file), input, origins) ||
        !reference_read(workspace_folder, trim_blanks(c.destination_ref_file), input, destinations))
        return false;
    const std::int32_t rows = origins.count;
    const std::int32_t cols = destinations.count;
    // Tested before the records are queried and before any file is created, so an oversized table
    // costs nothing but the message.
    if (const std::string refusal = table_limit_text(rows, cols); !refusal.empty()) {
        message_wait(refusal, kind::regret);
        return false;
    }

    // The connect string doubles as the engine's name in messages; one closing semicolon is
    // dropped, so "X;" is shown as "X".
    std::string engine = trim_blanks(tables.dbase_connect_string);
    if (!engine.empty() && engine.back() == ';')
        engine.pop_back();
    std::optional<dbase::Recordset> records = sorted_flow_records(input, engine, rows, cols, type);
    if (!records)
        return false;

    const std::string base = extension_strip(output);
    // The table's files are created as members of this build and get their final names from it.
    // Each failure below returns before commit(), which is reached only when cells, indexes and
    // header are all written.
    FamilyBuild build(base);
    long_operation.open("Converting " + engine + " file to distance matrix " + crlf + path_filename(output) + "...");
    matrix_cellsize(rows, cols);
    // The extension follows from the type number: a type of 12 would give "012".
    const std::string matrix_extension = "01" + std::to_string(type - 10);
    distfile::MatrixFile matrix(build.member(matrix_extension), distfile::RecordFile::create,
                                distance.matrix_is_single != 0);
    RowWriter writer(matrix, rows, cols);
    Statistics stats;
    if (!fill_cells(*records, input, origins, destinations, writer, stats))
        return false;
    // The sizes go into records 1 and 2, after the cells. They are stored as single values, exact
    // for whole numbers up to 16,777,216.
    matrix.put(1, static_cast<float>(rows));
    matrix.put(2, static_cast<float>(cols));
    long_operation.close();

    // The table is square when origins and destinations name the same reference file; equal counts
    // from two different files do not make it so.
    const bool square = names_one_file(c.origin_ref_file, c.destination_ref_file);
    // The indexers show their own progress.
    if (type != table_type::interaction) {
        long_operation.open("Indexing imported matrix " + std::string(crlf) + to_upper(path_filename(output)) + "...");
        if (!table_indexes(build, rows, cols, matrix, square))
            return false;
        long_operation.close();
    }
    // The indexers still need the open matrix, so it is closed only now, ahead of the header and
    // the commit.
    matrix.close();
    std::vector<distfile::HeaderPair> header = converted_header(type, rows, cols, square, stats);
    const std::string folder = path_directory(trim_blanks(shell.result_file_path));
    // The location and member records follow the converted header's own pairs. The loop variable
    // is a copy, so its pairs can be moved out.
    for (std::vector<distfile::HeaderPair> records :
         {location_records(folder + trim_blanks(c.origin_ref_file), folder + trim_blanks(c.destination_ref_file)),
          member_records(build)})
        for (distfile::HeaderPair& p : records)
            header.push_back(std::move(p));
    distfile::header_write(build.member("010"), header);
    // Must precede the offer, which hands the project the final name of the matrix.
    build.commit(true);
    offer_converted(type, rows, cols, stats, input, build.final_name(matrix_extension));
    return true;
}

// Registers the conversion under its caption while the program's statics are initialised; the
// constant exists only to make that call happen.
const bool import_row = connect_conversion("&dBASE -> Quorvan Table", &conv_DBF2QV_effe);

} // namespace
} // namespace dbfimport_detail

// Entry point of the conversion, with two ways in. Interactively the dialog fills the choices in
// `convert`; in a batch replay (batch_file_number above 0) they must be there already, and the
// dialog is skipped. Both ways then run dbf_import under guarded().
void conv_DBF2QV_effe()
{
    // A section without the dialog's choices logged a cancelled dialog.
    if (project.batch_file_number > 0 && convert.dbf_table_type == 0)
        return;
    if (project.batch_file_number <= 0) {
        statusbar_change(prompt::wait);
        QuorDBmtForm form;
        quorDBmt_init(form);
        // The flag can be set while the form is prepared as well as while it is shown, so it is
        // tested after each step.
        if (shell.abort_flag != 0)
            return;
        statusbar_change(dbfimport_detail::prompt_dialog);
        ui_driver().show_form(form);
        frame_refresh();
        if (shell.abort_flag != 0)
            return;
    }
    frame_refresh();
    statusbar_change(prompt::wait);
    // Declared outside the guarded call so that both lambdas can close it, whichever step had
    // progress showing.
    LongOperation long_operation;
    guarded(
        "conv_DBF2QV_effe",
        [&] {
            // A refusal that only showed a message is turned into an abort for the caller; a flag
            // that is already set keeps its value.
            if (!dbfimport_detail::dbf_import(long_operation) && shell.abort_flag == 0)
                shell.abort_flag = -1;
            long_operation.close();
        },
        [&] { long_operation.close(); });
    statusbar_change(prompt::idle);
}

} // namespace qv
