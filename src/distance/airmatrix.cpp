// The airline distance table command and its CREATE AIRLINE DISTANCE TABLE
// section.
#include "distance/airmatrix.h"

#include "distance/disttable.h"
#include "distance/quortabl.h"
#include "distance/sortindex.h"
#include "distance/state.h"
#include "mapfiles/datatable.h"
#include "mapfiles/state.h"
#include "platform/workers.h"
#include "project/batchfile.h"
#include "project/questions.h"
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
#include "tables/state.h"
#include "workspace/projectrecord.h"
#include "workspace/state.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace qv {

namespace airmatrix_detail {
namespace {

constexpr const char* section_name = "CREATE AIRLINE DISTANCE TABLE";
constexpr const char* menu_caption = "&Airline Distance";

bool same_bits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Coordinates so far apart (or so large) that their distance is no number a
// table holds are refused here, naming the two records, before the new
// table's own indexing would meet them as damage in its work files.
bool distance_refused(const std::vector<float>& cells, std::int32_t height, std::int32_t first, std::int32_t cols)
{
    const auto end = cells.begin() + static_cast<std::ptrdiff_t>(height) * cols;
    const auto bad = std::find_if(cells.begin(), end, [](float c) { return !(c < distfile::cell_limit); });
    if (bad == end)
        return false;
    const std::ptrdiff_t at = bad - cells.begin();
    const std::int32_t i = first + static_cast<std::int32_t>(at / cols);
    const std::int32_t j = static_cast<std::int32_t>(at % cols) + 1;
    const std::string value = std::isnan(*bad)   ? "not a number"
                              : std::isinf(*bad) ? "infinite"
                                                 : general_text(*bad, 7, '.');
    message_wait("The distance from origin " + std::to_string(i) + " to destination " + std::to_string(j) + " is " +
                     value + ", beyond any distance a table can hold (1E+30)." + crlf +
                     "Please check the coordinates of record " + std::to_string(i) + " in " +
                     to_upper(path_filename(trim_blanks(mapfiles.origin_file_path))) + " and of record " +
                     std::to_string(j) + " in " +
                     to_upper(path_filename(trim_blanks(mapfiles.destination_file_path))) + ".",
                 kind::regret);
    project.batch_error_code = halt::reported;
    shell.abort_flag = -1;
    return true;
}

} // namespace
} // namespace airmatrix_detail

std::string table_limit_text(std::int64_t rows, std::int64_t cols)
{
    if (matrix_cells(rows, cols) + 2 < distfile::record_limit)
        return {};
    return std::string("Exceeding system limit:") + crlf +
           "The maximum number of cells a distance table can contain is 536870909, you are attempting to build a " +
           std::to_string(rows) + "x" + std::to_string(cols) + " table";
}

void CreaTablAirl_Go()
{
    menubutton_dump(airmatrix_detail::menu_caption);
    if (trim_blanks(mapfiles.destination_file_path).empty() || trim_blanks(mapfiles.origin_file_path).empty()) {
        message_wait("In order to 'Create an Airline based Distance Table' you must activate in your project both an "
                     "Origin File AND a Destination File!",
                     kind::at);
        return;
    }
    guarded("CreaTablAirl_Go", [] {
        const std::string refusal = table_limit_text(mapfiles.origin_count, mapfiles.destination_count);
        if (!refusal.empty()) {
            message_wait(refusal, kind::regret);
            return;
        }
        airmatrix_set();
    });
}

void airmatrix_set()
{
    shell.abort_flag = 0;
    quortabl_show();
    if (shell.abort_flag == 0)
        airmatrix_effe();
    statusbar_change(prompt::idle);
}

LogSection airmatrix_dump()
{
    LogSection section(airmatrix_detail::section_name);
    if (log_writing()) {
        table_output_dump();
    }
    return section;
}

void airmatrix_load()
{
    menubutton_dump(airmatrix_detail::menu_caption);
    distance.network_shortest_distance = 0;
    std::string folder;
    std::string name;
    section_read(airmatrix_detail::section_name,
                 [&](const std::string& key) { return table_output_key(key, folder, name); });
    table_output_path(folder, name);
}

void airmatrix_effe()
{
    LogSection section = airmatrix_dump();
    MapfilesState& m = mapfiles;
    DistanceState& d = distance;
    if (trim_blanks(m.origin_file_path).empty() || trim_blanks(m.destination_file_path).empty()) {
        project.batch_error_code = trim_blanks(m.origin_file_path).empty() ? 14 : 15;
        shell.abort_flag = -1;
        return;
    }
    const std::string remembered = m.distance_table_path;
    const std::string folder = path_directory(path_expand(shell.result_file_path));
    const std::string base = extension_strip(path_filename(shell.result_file_path));
    LongOperation long_operation;
    guarded(
        "airmatrix_effe",
        [&] {
            trace_at(100);
            m.distance_table_path = base;
            statusbar_change(prompt::wait);
            const LocationPoints origins = location_points(m.origin_file_path);
            const LocationPoints destinations = location_points(m.destination_file_path);
            m.origin_count = static_cast<std::int32_t>(origins.x.size());
            m.destination_count = static_cast<std::int32_t>(destinations.x.size());
            const std::int32_t rows = m.origin_count;
            const std::int32_t cols = m.destination_count;
            if (const std::string refusal = table_limit_text(rows, cols); !refusal.empty()) {
                message_wait(refusal, kind::regret);
                shell.abort_flag = -1;
                table_restore(remembered);
                return;
            }
            const bool square = same_file(path_expand(m.origin_file_path), path_expand(m.destination_file_path));
            const float shortest = d.network_shortest_distance;

            trace_at(200);
            long_operation.open("Creating distance matrix " + to_upper(base) + "...");
            FamilyBuild build(folder + base);
            matrix_cellsize(rows, cols);
            distfile::MatrixFile matrix(build.member("011"), distfile::RecordFile::create, d.matrix_is_single != 0);
            matrix.put(1, static_cast<float>(rows));
            matrix.put(2, static_cast<float>(cols));
            d.disttable_diamin = shortest;
            d.disttable_diamax = shortest;
            d.disttable_offmax = shortest;
            d.disttable_offmin = 1.0e35f;
            matrix.put(static_cast<std::int64_t>(rows) * cols + 2, static_cast<float>(rows));
            // Rows are worked out a batch of about a million cells at a time
            // on the kept threads, then written and reported row by row.
            const std::int32_t batch = static_cast<std::int32_t>(
                std::clamp<std::int64_t>((std::int64_t{1} << 20) / std::max(cols, 1), 1, std::max(rows, 1)));
            std::vector<float> cells(static_cast<std::size_t>(batch) * static_cast<std::size_t>(cols));
            const long parts = std::max(1u, std::thread::hardware_concurrency());
            // Each part keeps its own smallest and largest distance; no cell
            // is ever not a number, so the order they are met in is no matter.
            std::vector<float> lows(static_cast<std::size_t>(parts)), highs(lows.size());
            for (std::int32_t first = 1; first <= rows; first += batch) {
                const std::int32_t height = std::min(batch, rows - first + 1);
                std::atomic<std::int32_t> next{0};
                run_parts(std::min<long>(parts, height), [&](long part) {
                    float low = d.disttable_offmin;
                    float high = d.disttable_offmax;
                    for (std::int32_t a = next++; a < height; a = next++) {
                        const std::int32_t i = first + a;
                        const double xo = origins.x[i - 1];
                        const double yo = origins.y[i - 1];
                        float* row = cells.data() + static_cast<std::ptrdiff_t>(a) * cols;
                        for (std::int32_t j = 1; j <= cols; ++j) {
                            float cell = shortest;
                            if (!(square && i == j)) {
                                const double dx = xo - destinations.x[j - 1];
                                const double dy = yo - destinations.y[j - 1];
                                cell = static_cast<float>(std::sqrt(dx * dx + dy * dy));
                                if (cell < shortest)
                                    cell = shortest;
                                low = std::min(low, cell);
                                high = std::max(high, cell);
                            }
                            row[j - 1] = cell;
                        }
                    }
                    lows[static_cast<std::size_t>(part)] = low;
                    highs[static_cast<std::size_t>(part)] = high;
                });
                for (long part = 0; part < std::min<long>(parts, height); ++part) {
                    d.disttable_offmin = std::min(d.disttable_offmin, lows[static_cast<std::size_t>(part)]);
                    d.disttable_offmax = std::max(d.disttable_offmax, highs[static_cast<std::size_t>(part)]);
                }
                if (airmatrix_detail::distance_refused(cells, height, first, cols)) {
                    table_restore(remembered);
                    return;
                }
                for (std::int32_t a = 0; a < height; ++a) {
                    std::int32_t done = first + a;
                    matrix.put(distfile::cell_record(done, 1, cols),
                               cells.data() + static_cast<std::ptrdiff_t>(a) * cols, cols);
                    progress_count(done, rows);
                    if (shell.abort_flag != 0) {
                        table_restore(remembered);
                        return;
                    }
                }
            }
            trace_at(300);
            table_extremes(square);
            long_operation.close();

            trace_at(400);
            // One set of points both ways gives a table equal to its own
            // transpose, whose columns are sorted as its rows are.
            const bool symmetric = square || (airmatrix_detail::same_bits(origins.x, destinations.x) &&
                                              airmatrix_detail::same_bits(origins.y, destinations.y));
            if (!table_indexes(build, rows, cols, matrix, symmetric)) {
                message_remove();
                table_restore(remembered);
                return;
            }
            matrix.close();

            trace_at(500);
            const auto whole = whole_text;
            std::vector<distfile::HeaderPair> header = {
                {"version", shell.version_text},
                {"type", whole(table_type::airline)},
                {"mapfile$", "none"},
                {"attfile$", "none"},
                {"attfield$", "none"},
                {"impunit$", fixed_width(d.disttable_impunit, impunit_width)},
                {"destinationfile$", path_expand(m.destination_file_path)},
                {"originfile$", path_expand(m.origin_file_path)},
                {"rowfile$", path_filename(m.origin_file_path)},
                {"rowrec", whole(rows)},
                {"colfile$", path_filename(m.destination_file_path)},
                {"colrec", whole(cols)},
            };
            header_closing(header, rows, cols, square);
            distfile::header_write(build.member("010"), header);
            build.commit(true);

            trace_at(600);
            table_offer("Airline distance matrix " + to_upper(base), build.final_name("011"), remembered);
        },
        [&] {
            long_operation.close();
            table_restore(remembered);
        });
    statusbar_change(prompt::idle);
}

namespace airmatrix_detail {
namespace {
const bool airmatrix_row = connect_section(section_name, &airmatrix_load, &airmatrix_effe);
} // namespace
} // namespace airmatrix_detail

} // namespace qv
