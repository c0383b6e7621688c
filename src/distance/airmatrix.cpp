// The airline distance table command and its CREATE AIRLINE DISTANCE TABLE
// section.
#include "distance/airmatrix.h"

#include "distance/disttable.h"
#include "distance/quortabl.h"
#include "distance/sortindex.h"
#include "distance/state.h"
#include "mapfiles/activefiles.h"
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
#include "shell/outputrule.h"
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
#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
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

// Whether every cell between these points is one a reader of the matrix
// accepts: coordinates this small give no distance near the cell limit.
bool cells_accepted(const LocationPoints& origins, const LocationPoints& destinations, float shortest)
{
    constexpr float reach = 1e28f;
    const auto within = [&](const std::vector<float>& values) {
        return std::all_of(values.begin(), values.end(), [&](float v) { return std::fabs(v) <= reach; });
    };
    return std::fabs(shortest) < distfile::cell_limit && within(origins.x) && within(origins.y) &&
           within(destinations.x) && within(destinations.y);
}

// Locations within this reach of the origin lie less than 1E+30 apart.
constexpr double far_out = 3e29;

bool far(const LocationPoints& l, std::size_t k)
{
    return !(std::fabs(l.x[k]) < far_out && std::fabs(l.y[k]) < far_out);
}

// The distance between origin o and destination t (both from 0) as the
// build works it out, before it is stored as a single.
double airline_distance(const LocationPoints& origins, const LocationPoints& destinations, std::size_t o, std::size_t t)
{
    const double dx = static_cast<double>(origins.x[o]) - destinations.x[t];
    const double dy = static_cast<double>(origins.y[o]) - destinations.y[t];
    return std::sqrt(dx * dx + dy * dy);
}

bool held(double distance)
{
    return distance < 1e31 && static_cast<float>(distance) < distfile::cell_limit;
}

// Refuses the first pair, in row order, whose cell no table holds, naming
// the location of the pair that lies far out and its coordinate. Only a
// location beyond far_out makes such a pair, so only their rows and
// columns are worked out.
void refuse_far_pairs(const LocationPoints& origins, const LocationPoints& destinations, bool square)
{
    std::vector<std::size_t> far_columns;
    for (std::size_t t = 0; t < destinations.x.size(); ++t)
        if (far(destinations, t))
            far_columns.push_back(t);
    const auto refuse = [&](std::size_t o, std::size_t t, double distance) {
        const auto reach = [](const LocationPoints& l, std::size_t k) {
            return std::max(std::fabs(l.x[k]), std::fabs(l.y[k]));
        };
        const bool origin_out = !(reach(origins, o) < reach(destinations, t));
        const LocationPoints& out = origin_out ? origins : destinations;
        const std::size_t k = origin_out ? o : t;
        const LocationEntry place =
            location_entry(origin_out ? mapfiles.origin_file_path : mapfiles.destination_file_path, k);
        const LocationEntry other =
            location_entry(origin_out ? mapfiles.destination_file_path : mapfiles.origin_file_path, origin_out ? t : o);
        const bool x = !(std::fabs(out.x[k]) < std::fabs(out.y[k]));
        std::string text = place.name + " has the " + (x ? "X" : "Y") + " coordinate " +
                           refusal_number(x ? out.x[k] : out.y[k]) + " (field " + (x ? place.x_field : place.y_field) +
                           "): its distance from " + other.name + " is " + refusal_number(distance) + ", but " +
                           table_reach_text;
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        data_file_error(text);
    };
    for (std::size_t o = 0; o < origins.x.size(); ++o) {
        const auto check = [&](std::size_t t) {
            if (square && o == t)
                return;
            const double distance = airline_distance(origins, destinations, o, t);
            if (!held(distance))
                refuse(o, t, distance);
        };
        if (far(origins, o)) {
            for (std::size_t t = 0; t < destinations.x.size(); ++t)
                check(t);
        } else {
            for (const std::size_t t : far_columns)
                check(t);
        }
    }
}

// Works out the distance of every origin to every destination and writes
// it row by row into `matrix`, each row's order into the row index (and the
// column index of a symmetric table) when given; the smallest and largest
// distances go to the table's extremes. False when the person stopped it.
bool rows_write(const LocationPoints& origins, const LocationPoints& destinations, bool square, float shortest,
                distfile::MatrixFile& matrix, distfile::IndexFile* row_file, distfile::IndexFile* column_file)
{
    DistanceState& d = distance;
    const auto rows = static_cast<std::int32_t>(origins.x.size());
    const auto cols = static_cast<std::int32_t>(destinations.x.size());
    const bool sorted_here = row_file != nullptr;
    // Rows are shared out among the kept threads one at a time, with
    // no wait between batches, where one thread the system put aside
    // would hold up all the others. Each thread writes the rows it
    // works out at once, while they are still in its cache: written
    // from memory they cost the system more than all the rest. The
    // calling thread reports the rows done, one by one, between its
    // own rows and when all are done.
    const long parts = core_count();
    struct Part {
        std::vector<float> cells;
        std::vector<std::int32_t> ids;
        RunSorter sorter;
    };
    std::vector<Part> kept(static_cast<std::size_t>(parts));
    // Each part keeps its own smallest and largest distance; no cell
    // is ever not a number, so the order they are met in is no matter.
    std::vector<float> lows(static_cast<std::size_t>(parts), d.disttable_offmin);
    std::vector<float> highs(lows.size(), d.disttable_offmax);
    std::atomic<std::int32_t> next{0};
    std::atomic<std::int32_t> finished{0};
    std::atomic<bool> stop{false};
    std::int32_t reported = 0;
    const std::thread::id caller = std::this_thread::get_id();
    // False once the person stopped the build.
    const auto report = [&] {
        for (const std::int32_t done = finished.load(); reported < done;) {
            std::int32_t shown = ++reported;
            progress_count(shown, rows);
            if (shell.abort_flag != 0)
                return false;
        }
        return true;
    };
    run_parts(std::min<long>(parts, rows), [&](long part) {
        Part& own = kept[static_cast<std::size_t>(part)];
        own.cells.resize(static_cast<std::size_t>(cols));
        float* row = own.cells.data();
        float low = lows[static_cast<std::size_t>(part)];
        float high = highs[static_cast<std::size_t>(part)];
        const bool reporting = std::this_thread::get_id() == caller;
        try {
            for (std::int32_t a = next++; a < rows && !stop.load(); a = next++) {
                const std::int32_t i = a + 1;
                const double xo = origins.x[i - 1];
                const double yo = origins.y[i - 1];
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
                const std::int64_t at = distfile::cell_record(i, 1, cols);
                matrix.put(at, row, cols);
                if (sorted_here) {
                    own.ids.resize(static_cast<std::size_t>(cols));
                    own.sorter.order(row, cols, own.ids.data());
                    row_file->put(at, own.ids.data(), cols);
                    if (column_file)
                        column_file->put(at, own.ids.data(), cols);
                }
                ++finished;
                if (reporting && !report())
                    stop = true;
            }
        } catch (...) {
            // The other threads end with the row they are on.
            stop = true;
            throw;
        }
        lows[static_cast<std::size_t>(part)] = low;
        highs[static_cast<std::size_t>(part)] = high;
    });
    if (shell.abort_flag != 0 || !report())
        return false;
    for (std::size_t part = 0; part < lows.size(); ++part) {
        d.disttable_offmin = std::min(d.disttable_offmin, lows[part]);
        d.disttable_offmax = std::max(d.disttable_offmax, highs[part]);
    }
    return true;
}

// The row and column indexes: those sorted while the rows were worked out
// are closed with their head, the others are made from the matrix. False
// when the person stopped it.
bool indexes_write(FamilyBuild& build, std::int32_t rows, std::int32_t cols, distfile::MatrixFile& matrix,
                   bool sorted_here, bool symmetric, std::optional<distfile::IndexFile>& row_file,
                   std::optional<distfile::IndexFile>& column_file)
{
    if (sorted_here) {
        // The report still names each index as the indexing from the
        // matrix does.
        message_init("Indexing rows...");
        const std::int32_t head[2] = {distfile::index_mark, 0};
        row_file->put(1, head, 2);
        message_remove();
        if (symmetric) {
            message_init("Indexing columns...");
            column_file->put(1, head, 2);
            message_remove();
        } else {
            column_file.emplace(build.member("014"), distfile::RecordFile::create);
            if (!column_index(rows, cols, matrix, *column_file)) {
                message_remove();
                return false;
            }
        }
        column_file->close();
        row_file->close();
    } else if (!table_indexes(build, rows, cols, matrix, symmetric)) {
        message_remove();
        return false;
    }
    return true;
}

// The header of an airline table between the active origins and
// destinations.
void airline_header_write(FamilyBuild& build, std::int32_t rows, std::int32_t cols, bool square)
{
    const MapfilesState& m = mapfiles;
    const DistanceState& d = distance;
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
    for (distfile::HeaderPair& p : table_records(build))
        header.push_back(std::move(p));
    distfile::header_write(build.member("010"), header);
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
    // A new table may replace the project's, which it is then offered as.
    command_rebuilds_held(Rewriter::distance_build);
    table_output_path(folder, name);
}

void airmatrix_effe()
{
    LogSection section = airmatrix_dump();
    MapfilesState& m = mapfiles;
    DistanceState& d = distance;
    if (!active_files_required({ActiveFile::origin, ActiveFile::destination}))
        return;
    if (!shortest_distance_held(d.network_shortest_distance))
        return;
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
            LocationPoints origins = location_points(m.origin_file_path);
            LocationPoints destinations = location_points(m.destination_file_path);
            // The table holds distances in its impedance unit: coordinates in
            // map units are measured in it first.
            const double factor =
                airline_unit_factor(record_value(workspace.project_record.map_unit), d.disttable_impunit);
            if (factor != 1)
                for (LocationPoints* points : {&origins, &destinations})
                    for (std::vector<float>* axis : {&points->x, &points->y})
                        for (float& v : *axis)
                            v = static_cast<float>(v * factor);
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
            const bool square = names_one_file(m.origin_file_path, m.destination_file_path);
            const float shortest = d.network_shortest_distance;
            // Coordinates this small give no distance near the cell limit;
            // larger ones are checked pair by pair before anything is written.
            const bool accepted = airmatrix_detail::cells_accepted(origins, destinations, shortest);
            if (!accepted)
                airmatrix_detail::refuse_far_pairs(origins, destinations, square);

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
            // One set of points both ways gives a table equal to its own
            // transpose, whose columns are sorted as its rows are.
            const bool symmetric = square || (airmatrix_detail::same_bits(origins.x, destinations.x) &&
                                              airmatrix_detail::same_bits(origins.y, destinations.y));
            // Rows whose every cell a reader accepts are sorted while they
            // are in memory, rather than read back from the matrix.
            const bool sorted_here = static_cast<std::int64_t>(rows) * cols > 0 && accepted;
            std::optional<distfile::IndexFile> row_file;
            std::optional<distfile::IndexFile> column_file;
            if (sorted_here) {
                row_file.emplace(build.member("015"), distfile::RecordFile::create);
                if (symmetric)
                    column_file.emplace(build.member("014"), distfile::RecordFile::create);
            }
            if (!airmatrix_detail::rows_write(origins, destinations, square, shortest, matrix,
                                              row_file ? &*row_file : nullptr, column_file ? &*column_file : nullptr)) {
                table_restore(remembered);
                return;
            }
            trace_at(300);
            table_extremes(square);
            long_operation.close();

            trace_at(400);
            if (!airmatrix_detail::indexes_write(build, rows, cols, matrix, sorted_here, symmetric, row_file,
                                                 column_file)) {
                table_restore(remembered);
                return;
            }
            matrix.close();

            trace_at(500);
            airmatrix_detail::airline_header_write(build, rows, cols, square);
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
