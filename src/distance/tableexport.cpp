// The distance table exports to dBASE and text and their walk over the
// selected pairs.
#include "distance/tableexport.h"

#include "convert/convert.h"
#include "convert/state.h"
#include "distance/disttable.h"
#include "distance/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "platform/tablerows.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace qv {

namespace tableexport_detail {
namespace {

constexpr int conversion_context = 249;

struct Location {
    std::int32_t number; // matrix row or column, from 1
    std::string label;
};

// The project's origins and destinations as "RC data" holds them, in the
// order of their files: the counts, and the selected ones with their row or
// column. The destinations are listed once for all origins.
struct ProjectLocations {
    std::int32_t rows = 0;
    std::int32_t cols = 0;
    std::vector<Location> origins;
    std::vector<Location> destinations;
};

ProjectLocations project_locations()
{
    ProjectLocations p;
    rc_table.set_index(RcIndex::none);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        const RcRow& row = rc_table.row();
        const std::string code = trim_blanks(row.RCcode);
        if (code == rc_code::origin) {
            ++p.rows;
            if (row.selectcode)
                p.origins.push_back({p.rows, trim_right(row.Label)});
        } else if (code == rc_code::destination) {
            ++p.cols;
            if (row.selectcode)
                p.destinations.push_back({p.cols, trim_right(row.Label)});
        }
    }
    return p;
}

// A table addresses its cells by its own rows and columns: one built for
// other files or counts would give the pairs of other locations. The file
// names count, not their folders; the files as they are now, read by the
// same rule as the locations the pairs are labelled with.
bool table_fits(const std::string& matrix, const ProjectLocations& p)
{
    const TableFit f = table_fit(matrix);
    if (f.fits() && f.rows == p.rows && f.cols == p.cols)
        return true;
    const std::string project_origins = path_filename(trim_blanks(mapfiles.origin_file_path));
    const std::string project_destinations = path_filename(trim_blanks(mapfiles.destination_file_path));
    const std::int32_t origins = f.origin_records >= 0 ? f.origin_records : p.rows;
    const std::int32_t destinations = f.destination_records >= 0 ? f.destination_records : p.cols;
    std::string changed;
    for (const std::string& line : f.changed)
        changed += crlf + line;
    // The names come from the header: one of any length is shown cut.
    const auto shown = [](const std::string& name) {
        return to_upper(name.substr(0, 40)) + (name.size() > 40 ? "..." : "");
    };
    const std::string header = to_upper(path_filename(extension_strip(matrix) + ".010"));
    message_wait(std::string(product_name) + " regrets: Can't convert " + to_upper(path_filename(matrix)) + crlf +
                     "The table holds" + number_text(f.rows) + " by" + number_text(f.cols) + " distances from " +
                     shown(f.origin_file) + " to " + shown(f.destination_file) + ", as its header " + header +
                     " says" + crlf + "The project holds" +
                     number_text(origins) + " origins in " + to_upper(project_origins) + " and" +
                     number_text(destinations) + " destinations in " + to_upper(project_destinations) + changed,
                 kind::regret);
    shell.abort_flag = -1;
    return false;
}

double printed_value(float value)
{
    const std::string text = trim_blanks(print_form(value));
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// Calls `write(distance, origin, destination)` for every selected pair
// within the cut-offs, origin by origin; false when Abort stopped it.
template <class Write> bool pair_walk(const distfile::MatrixFile& matrix, const ProjectLocations& p, Write&& write)
{
    std::vector<float> row(static_cast<std::size_t>(p.cols));
    for (const Location& origin : p.origins) {
        if (!p.destinations.empty()) {
            matrix.get(distfile::cell_record(origin.number, 1, p.cols), row.data(), p.cols);
            for (const Location& destination : p.destinations) {
                const float d = row[static_cast<std::size_t>(destination.number - 1)];
                if (within_cutoffs(d, convert.cutoff_min, convert.cutoff_max))
                    write(d, origin.label, destination.label);
            }
        }
        std::int32_t done = origin.number;
        progress_count(done, p.rows);
        if (shell.abort_flag != 0)
            return false;
    }
    return true;
}

// A matrix shorter than its header's counts is damaged.
void check_length(const distfile::MatrixFile& matrix, const std::string& input, const ProjectLocations& p)
{
    if (matrix.records() < matrix_cells(p.rows, p.cols) + 2)
        raise_error(err::input_past_end, "Distance table " + to_upper(path_filename(input)) + " is shorter than its" +
                                             number_text(p.rows) + " by" + number_text(p.cols) + " cells");
}

// A read-only file at `path` is refused before anything is written.
std::string replaceable(std::string path)
{
    dbase::check_replaceable(path);
    return path;
}

// A text file written beside its name and put in its place when complete.
class TextBuild {
public:
    explicit TextBuild(std::string path) : path_(replaceable(std::move(path))), work_(work_file_beside(path_, ".tyd"))
    {
    }

    // A failure names the output, not its work file.
    void write(const std::string& bytes)
    {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_handle(work_.number())) != bytes.size())
            raise_io_error(errno, path_);
    }
    void commit() { work_.commit(path_); }

private:
    std::string path_;
    OutputBeside work_;
};

// The shared body of both exports: the check, the matrix, the progress
// bracket and the error way out under the conversion context.
template <class Body> void export_run(const char* name, Body&& body)
{
    LongOperation long_operation;
    guarded(
        name,
        [&] {
            const std::string input = path_expand(trim_blanks(shell.input_dataset_name));
            const ProjectLocations p = project_locations();
            if (!table_fits(input, p))
                return;
            matrix_cellsize(p.rows, p.cols);
            distfile::MatrixFile matrix(input, distfile::RecordFile::read_only, distance.matrix_is_single != 0);
            // The distance members hold distances only; a flow table may hold
            // any value.
            const std::string member = to_upper(input.size() >= 4 ? input.substr(input.size() - 4) : input);
            if (member == ".011" || member == ".012")
                matrix.refuse_negative_cells();
            check_length(matrix, input, p);
            body(input, p, matrix, [&](const std::string& text) { long_operation.open(text); });
            long_operation.close();
        },
        [&] { long_operation.close(); }, FailureReport{conversion_context});
    statusbar_change(prompt::idle);
}

const bool dbase_row = connect_conversion("Quorvan Distance Table -> &dBASE", &conv_QV2DBF_effe);
const bool text_row = connect_conversion("Quorvan Distance Table -> &text file", &conv_QV2txt_effe);

} // namespace
} // namespace tableexport_detail

namespace {
// The distances the dBASE table writes with a pattern, the rest in print form.
constexpr std::string_view distance_pattern = "#######.#######";
bool patterned_distance(float value)
{
    return value >= 0.0001f && value <= 1e10f;
}
} // namespace

std::string distance_text(float value)
{
    if (patterned_distance(value))
        return format_pattern(value, distance_pattern, '.');
    return print_form(value);
}

std::string distance_line_text(float value)
{
    return trim_blanks(print_form(value));
}

bool within_cutoffs(float distance, float cutoff_min, float cutoff_max)
{
    if (!(distance >= cutoff_min))
        return false;
    // Rounding to seven digits keeps the order: only a distance above the
    // maximum can print as it.
    return cutoff_max < 0 || distance <= cutoff_max ||
           tableexport_detail::printed_value(cutoff_max) >= tableexport_detail::printed_value(distance);
}

void conv_QV2DBF_effe()
{
    tableexport_detail::export_run("conv_QV2DBF_effe", [](const std::string& input,
                                                          const tableexport_detail::ProjectLocations& p,
                                                          const distfile::MatrixFile& matrix, const auto& progress) {
        const std::string result = path_expand(trim_blanks(shell.result_file_path));
        std::string extension = trim_blanks(tables.db_extension);
        if (extension.empty())
            extension = "DBF";
        const std::string name = to_upper(extension_strip(path_filename(result))) + "." + extension;
        dbase::TableWriter table(path_directory(result) + name,
                                 {dbase::character_field("DISTANCE", 16), dbase::character_field("ORIGIN", 32),
                                  dbase::character_field("DESTIN", 32)});
        progress("Converting " + to_upper(path_filename(input)) + " to " + name + "...");
        // The records of the pairs as pair_walk walks them, a band of origins
        // made on the machine's cores.
        const auto origins = static_cast<std::int64_t>(p.origins.size());
        // Each record is made in place: the labels' bytes made once, the
        // distance written straight into its field.
        std::vector<std::string> labels;
        for (const tableexport_detail::Location& origin : p.origins)
            labels.push_back(origin.label);
        const dbase::FieldTexts origin_bytes(table.fields(), 1, labels);
        labels.clear();
        for (const tableexport_detail::Location& destination : p.destinations)
            labels.push_back(destination.label);
        const dbase::FieldTexts destination_bytes(table.fields(), 2, labels);
        const NumberPattern pattern(distance_pattern, '.');
        const auto length = static_cast<std::size_t>(table.record_length());
        constexpr std::size_t distance_at = 1, distance_width = 16;
        const bool complete = dbase::append_rows(
            table, origins, static_cast<std::int64_t>(p.destinations.size()),
            [&](std::int64_t k, std::string& out) {
                if (p.destinations.empty())
                    return;
                const tableexport_detail::Location& origin = p.origins[static_cast<std::size_t>(k)];
                std::vector<float> row(static_cast<std::size_t>(p.cols));
                matrix.get(distfile::cell_record(origin.number, 1, p.cols), row.data(), p.cols);
                std::string record(length, ' ');
                origin_bytes.put(static_cast<std::size_t>(k), record.data());
                for (std::size_t m = 0; m < p.destinations.size(); ++m) {
                    const float d = row[static_cast<std::size_t>(p.destinations[m].number - 1)];
                    if (!within_cutoffs(d, convert.cutoff_min, convert.cutoff_max))
                        continue;
                    char* field = record.data() + distance_at;
                    const std::size_t n =
                        patterned_distance(d) ? pattern.write(d, field, distance_width) : distance_width + 1;
                    if (n > distance_width)
                        dbase::put_character(table.fields(), 0, distance_at, distance_text(d), record.data());
                    else
                        std::memset(field + n, ' ', distance_width - n);
                    destination_bytes.put(m, record.data());
                    out.append(record);
                }
            },
            [&](std::int64_t k) {
                std::int32_t done = p.origins[static_cast<std::size_t>(k)].number;
                progress_count(done, p.rows);
                return shell.abort_flag == 0;
            });
        if (!complete)
            return;
        table.commit();
        message_wait(number_text(table.record_count()) + " records copied to " + name, kind::ok);
    });
}

void conv_QV2txt_effe()
{
    tableexport_detail::export_run("conv_QV2txt_effe", [](const std::string& input,
                                                          const tableexport_detail::ProjectLocations& p,
                                                          const distfile::MatrixFile& matrix, const auto& progress) {
        const std::string output = path_expand(trim_blanks(shell.result_file_path));
        const std::string name = to_upper(path_filename(output));
        tableexport_detail::TextBuild text(output);
        progress("Converting " + to_upper(path_filename(input)) + " to " + name + "...");
        std::int32_t lines = 0;
        std::string buffer;
        const bool complete =
            tableexport_detail::pair_walk(matrix, p, [&](float d, const std::string& origin, const std::string& to) {
                buffer += distance_line_text(d) + ",\"" + trim_blanks(origin) + "\",\"" + trim_blanks(to) + "\"\r\n";
                ++lines;
                if (buffer.size() >= 1 << 16) {
                    text.write(buffer);
                    buffer.clear();
                }
            });
        if (!complete)
            return;
        text.write(buffer);
        text.commit();
        message_wait(number_text(lines) + " records copied to " + name, kind::ok);
    });
}

} // namespace qv
