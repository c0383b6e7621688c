/*
 * Sorts flows by trip length into 40 classes and turns the result into report lines and charts.
 * compute_mtl_actu takes the observed flow records and compute_mtl_pred the cells of the expected
 * table; compute_stat sets one against the other. All three first call tld_scheme_setup, which
 * puts the class scale into flowstats, and their counts stay there for freq_distribution and
 * freq_differences to draw. A chart must therefore follow its own computation before another one
 * runs. flow_histogram_classes stands apart: it classes flow sizes and needs no distances. A
 * non-zero shell.abort_flag stops the scans of flow records.
 */
#include "flowstats/triplength.h"

#include "distance/disttable.h"
#include "distance/state.h"
#include "flowstats/flowfile.h"
#include "flowstats/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/run_error.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace qv {

namespace triplength_detail {
namespace {

// The value is narrowed to single precision first, so sums kept in double are shown with no more
// digits than a float carries.
std::string num(double value)
{
    return general_text(static_cast<float>(value), 7, shell.decimal_separator);
}

// A number followed by blanks up to 15 characters.
std::string padded_num(double value)
{
    return padded(num(value), 15);
}

// A whole of 0 gives "0.00%" and not a division by zero; a part of 25 in a whole of 200 gives
// 12.50%.
std::string share(double part, double whole)
{
    return format_pattern(whole != 0 ? part / whole * 100 : 0, "##0.00", shell.decimal_separator) + "%";
}

std::string percentage(double value)
{
    return format_pattern(value, "##0.0000", shell.decimal_separator);
}

// A file's name as it is on disk: in capitals it would name another file.
std::string name_of(const std::string& path)
{
    return path_filename(trim_blanks(path));
}

// Any non-zero value counts as a stop, whether the user or a failed check set it.
bool triplength_stopped()
{
    return shell.abort_flag != 0;
}

// The upper bound of the classes: the diameter on the current scale.
float scheme_upper()
{
    return flowstats.tld_scale == 2 ? std::log(distance.disttable_diameter) : distance.disttable_diameter;
}

// The file the intrazonal distances came from: the marker itself for a
// table whose intrazonal distances came from no field.
void intrazonal_source_set()
{
    distance.disttable_intrazonal_source = distance.disttable_infield.find("--") != std::string::npos
                                               ? distance.disttable_infield
                                               : mapfiles.origin_file_path;
}

// The matrix at `path`, refused with a message when it does not hold the
// cells of the project's origins and destinations.
std::unique_ptr<distfile::MatrixFile> matrix_open(const std::string& path, std::int64_t rows, std::int64_t cols)
{
    // Its rows and columns must still name the project's locations.
    const bool distance_table = names_one_file(path, mapfiles.distance_table_path);
    // The distance table and a flow table have different checks, so the path decides which one
    // applies. The progress message is taken down before returning null.
    if (!(distance_table ? distance_table_fits() : flow_table_fits(path))) {
        message_remove();
        return nullptr;
    }
    // The cell width follows from the project's dimensions and must be known before the file is
    // opened, since it is passed to the constructor.
    const bool single = matrix_cellsize(rows, cols) == 4;
    auto matrix =
        std::make_unique<distfile::MatrixFile>(path_expand(trim_blanks(path)), distfile::RecordFile::read_only, single);
    // Two records stand before the cells, so the first cell is record 3. With 3 origins and 4
    // destinations the file needs at least 14 records. Callers rely on this test for rows and
    // columns of at least 1.
    if (rows < 1 || cols < 1 || matrix->records() < rows * cols + 2) {
        message_remove();
        message_wait("Size of file " + to_upper(name_of(path)) + " does not fit matrix dimensions." + crlf +
                         "The project has " + std::to_string(rows) + " origins and " + std::to_string(cols) +
                         " destinations.",
                     kind::ok);
        shell.abort_flag = -1;
        return nullptr;
    }
    return matrix;
}

// The cells of a matrix for reading by (row, column): read whole when
// they fit in memory, else one at a time from the file.
class CellRows {
public:
    // Keeps a reference to the file, which must outlive this object because large tables are read
    // from it on each call of at().
    CellRows(distfile::MatrixFile& file, std::int64_t rows, std::int64_t cols) : file_(file), cols_(cols)
    {
        // 2^25 cells of 4 bytes take 128 MiB. A table of 5000 by 5000 (25 million cells) is read
        // whole, one of 6000 by 6000 (36 million) cell by cell.
        constexpr std::int64_t whole_limit = std::int64_t{1} << 25;
        if (rows * cols <= whole_limit) {
            cells_.resize(static_cast<std::size_t>(rows * cols));
            file.get(3, cells_.data(), rows * cols);
        }
    }
    float at(std::int64_t row, std::int64_t col) const
    {
        // An empty vector is the sign that the table was too large to hold; a table that was read
        // has at least one cell.
        if (cells_.empty())
            return file_.get(distfile::cell_record(row, col, cols_));
        // Rows and columns count from 1 and the cells lie row by row: with 10 columns, row 2 and
        // column 3 is element 12.
        return cells_[static_cast<std::size_t>((row - 1) * cols_ + col - 1)];
    }

private:
    distfile::MatrixFile& file_;
    std::int64_t cols_;
    std::vector<float> cells_;
};

std::string no_path_line(std::int32_t count)
{
    return padded("Without a Path:", 21) + std::to_string(count) + " flows left out";
}

// Counts items into the shared sums and classes.
class TripCounter {
public:
    // Create it only after tld_scheme_setup, because the starting range is taken from the scheme.
    // When origins and destinations are one file, equal row and column numbers mean the same
    // place, which is what makes a flow intrazonal.
    explicit TripCounter(TripLengthStats& stats)
        : s_(stats), same_file_(names_one_file(mapfiles.origin_file_path, mapfiles.destination_file_path)),
          minimum_(distance.disttable_minimum), log_(flowstats.tld_scale == 2)
    {
        // The range starts reversed, with the smallest value at the top of the scheme and the
        // largest at the bottom, so that the lengths counted can only pull the two inward to what
        // really occurs.
        s_.value_min = scheme_upper();
        s_.value_max = flowstats.tld_class_low;
    }
    // Adds a flow f from row r to column c over distance d. Callers leave out cells with a
    // negative distance, which mean that there is no path. The sums use d as a distance; range and
    // class use it on the current scale, so the logarithm is taken between the two.
    void add(float f, std::int64_t r, std::int64_t c, float d)
    {
        // Raising d to the table's minimum keeps the class number from falling below 1. Such flows
        // also count as shortest, because the test below compares with the raised value.
        if (d < minimum_)
            d = minimum_;
        s_.total += f;
        if (same_file_ && r == c)
            s_.intrazonal += f;
        if (d == minimum_)
            s_.shortest += f;
        // A length of 0 is held as 2^-100: it counts as 0, and has no
        // logarithm (its stand-in's would drag the mean far below every
        // length travelled).
        s_.distance_sum += static_cast<double>(f) * shown_distance(d);
        if (shown_distance(d) > 0) {
            s_.log_sum += static_cast<double>(f) * std::log(static_cast<double>(d));
            s_.log_flow += f;
        }
        if (log_)
            d = std::log(d);
        if (d < s_.value_min)
            s_.value_min = d;
        if (d > s_.value_max)
            s_.value_max = d;
        // d must be on the same scale as tld_class_low by now; a plain distance would land in the
        // wrong class on the logarithmic scheme.
        flowstats.tld_classes[static_cast<std::size_t>(tld_class_of(d))] += f;
    }

private:
    TripLengthStats& s_;
    bool same_file_;
    float minimum_;
    bool log_;
};

// The mean of Log(Length), taken over the flows of length above 0; when
// some flow has length 0 the line says over how much of the flow.
std::string log_mean(const TripLengthStats& s)
{
    // An exact comparison works here: if every length is above 0, both sums were built from the
    // same additions in the same order. With 70 of 100 flows above 0 the last line says 70.00%.
    if (s.log_flow == s.total)
        return num(s.log_sum / s.total);
    if (s.log_flow == 0)
        return "none: every Length is 0";
    return padded_num(s.log_sum / s.log_flow) + "(Length > 0: " + share(s.log_flow, s.total) + " of flows)";
}

// Writes the report list. Labels fill 21 characters and the first number 15, so the columns start
// at offsets 21 and 36; a new line must keep these widths. The total must not be 0, which
// tld_finish checks, because the mean is divided by it.
void tld_lines(TripLengthStats& s, std::int64_t cells)
{
    const DistanceState& t = distance;
    const bool log = flowstats.tld_scale == 2;
    // "Potential" is the range the distance table offers and "Actual" the range met while
    // counting. Both are logarithms on the logarithmic scale.
    const double a = log ? std::log(t.disttable_minimum) : shown_distance(t.disttable_minimum);
    const double b = log ? std::log(t.disttable_diameter) : t.disttable_diameter;
    s.lines = {
        "Source" + std::string(15, ' ') + "Filename (& Field)",
        "Distance Table:" + std::string(6, ' ') + name_of(mapfiles.distance_table_path) + " --> " +
            to_upper(trim_right(t.disttable_impedance_field)),
        "Intrazonal Distance: " + name_of(t.disttable_intrazonal_source) + " --> " + to_upper(t.disttable_infield),
        "Observed Flows:" + std::string(6, ' ') + name_of(mapfiles.flow_file_path),
        "Expected Flows:" + std::string(6, ' ') + name_of(mapfiles.flow_table_path),
        "",
        "Distance" + std::string(13, ' ') + "Potential" + std::string(6, ' ') + "Actual",
        "Minimum:" + std::string(13, ' ') + padded_num(a) + num(shown_distance(s.value_min)),
        "Maximum:" + std::string(13, ' ') + padded_num(b) + num(s.value_max),
        "",
        std::string(21, ' ') + "Length" + std::string(9, ' ') + "Log(Length)",
        "Mean" + std::string(17, ' ') + padded_num(s.distance_sum / s.total) + log_mean(s),
        "",
        "Total Flows:" + std::string(9, ' ') + padded_num(s.total) + share(1, 1),
        "Intrazonal Flows:" + std::string(4, ' ') + padded_num(s.intrazonal) + share(s.intrazonal, s.total),
        "Shortest Flows:" + std::string(6, ' ') + padded_num(s.shortest) + share(s.shortest, s.total),
        "Non-zero Cells:" + std::string(6, ' ') + std::to_string(s.items) + "/" + std::to_string(cells),
    };
    if (s.no_path > 0)
        s.lines.push_back(no_path_line(s.no_path));
}

// The end of both variants: the list, unless no flow was counted (the
// chart then says the flow file does not match).
void tld_finish(TripLengthStats& s, std::int64_t cells)
{
    // The total is stored even when it is 0, and done is set either way; only the lines stay empty
    // then.
    flowstats.tld_flow_total = static_cast<float>(s.total);
    if (s.total != 0)
        tld_lines(s, cells);
    s.done = true;
}

// What the two scans of a fit share and add up.
struct FitScan {
    FitScan(std::int64_t row_count, std::int64_t col_count)
        : rows(row_count), cols(col_count), minimum(distance.disttable_minimum), log(flowstats.tld_scale == 2),
          observed_min(scheme_upper()), observed_max(flowstats.tld_class_low), expected_min(observed_min),
          expected_max(flowstats.tld_class_low), visited(static_cast<std::size_t>(rows * cols), false)
    {
    }
    // A distance as it is classed: at least the table's minimum, on the
    // scheme's scale.
    float scaled(float d) const
    {
        d = std::max(d, minimum);
        if (log)
            d = std::log(d);
        return d;
    }

    // rows and cols must stay declared ahead of visited, and observed_min ahead of expected_min:
    // members are initialised in the order of declaration, and the later ones read the earlier
    // ones.
    const std::int64_t rows, cols;
    const float minimum;
    const bool log;
    float observed_min, observed_max, expected_min, expected_max;
    // The cells counted so far, kept here rather than in the table.
    std::vector<bool> visited;
    // S is the observed flow, Q the squared differences, X the chi-square sum and Xu its part from
    // cells where the expected value is too low. P adds the squares of both tables, and n counts
    // the observed records used.
    double S = 0, T = 0, Q = 0, X = 0, Xu = 0, P = 0;
    std::int32_t n = 0;
    std::string duplicate; // an origin/destination pair met twice
};

void widen_range(float d, float& lo, float& hi)
{
    if (d < lo)
        lo = d;
    else if (d > hi)
        hi = d;
}

// The observed flows against their cells; false when stopped.
bool scan_observed(const std::string& flow_file, distfile::MatrixFile& matrix, distfile::MatrixFile& expected,
                   FitScan& scan, TripFitStats& fit)
{
    const MapfilesState& m = mapfiles;
    const LocationIndex origins = location_index(rc_code::origin);
    const LocationIndex destinations = location_index(rc_code::destination);
    const CellRows distance_cells(matrix, scan.rows, scan.cols);
    const CellRows expected_cells(expected, scan.rows, scan.cols);
    for_each_flow(flow_file, m.flow_size_field, m.flow_origin_field, m.flow_destination_field,
                  [&](std::int32_t i, std::int32_t records, const FlowRecord& flow) {
                      const double O = flow.size;
                      const std::int64_t r = origins.find(flow.origin);
                      const std::int64_t c = destinations.find(flow.destination);
                      // Size 0 must stay out because the chi-square terms divide by O. A row or
                      // column of 0 means that the label was not found.
                      if (O != 0 && r > 0 && c > 0 && r <= scan.rows && c <= scan.cols) {
                          const std::int64_t record = distfile::cell_record(r, c, scan.cols);
                          float d = distance_cells.at(r, c);
                          // Record 3 is the first cell, so subtracting 3 gives an index from 0. It
                          // must be the same index that scan_expected works out as (r - 1) * cols
                          // + c - 1.
                          const auto cell = static_cast<std::size_t>(record - 3);
                          if (d < 0) {
                              ++fit.no_path;
                          } else {
                              // A pair may occur once only, since each record is compared with the
                              // whole expected cell. Two records of 5 against an expected 10 would
                              // each add 25 to Q although together they fit exactly. The scan goes
                              // on, and fit_refusal reports the last such pair.
                              if (scan.visited[cell])
                                  scan.duplicate = flow.origin + " - " + flow.destination;
                              scan.visited[cell] = true;
                              const double E = expected_cells.at(r, c);
                              scan.S += O;
                              scan.P += O * O;
                              ++scan.n;
                              scan.Q += (E - O) * (E - O);
                              scan.X += (E - O) * (E - O) / O;
                              // An observed 10 with an expected 6 adds 16 / 10 = 1.6 to both sums;
                              // an expected 14 adds it to X alone.
                              if (E < O)
                                  scan.Xu += (E - O) * (E - O) / O;
                              d = scan.scaled(d);
                              widen_range(d, scan.observed_min, scan.observed_max);
                              widen_range(d, scan.expected_min, scan.expected_max);
                              // Slot 0 holds the observed flow of a class, slot 1 the expected
                              // flow that scan_expected adds.
                              flowstats.trip_difference_classes[static_cast<std::size_t>(tld_class_of(d))][0] +=
                                  static_cast<float>(O);
                          }
                      }
                      std::int32_t shown = i;
                      progress_count(shown, records);
                      return !triplength_stopped();
                  });
    message_remove();
    return !triplength_stopped();
}

// Why the observed flows cannot be compared, or "".
std::string fit_refusal(const std::string& flow_file, const std::string& flow_table, const FitScan& scan)
{
    const std::string cannot = std::string(crlf) + "Requested graph can't be created";
    const float observed_total = distance.observed_total;
    if (!scan.duplicate.empty())
        return to_upper(name_of(flow_file)) + " contains duplicate Origin/Destination combination(s)" + crlf +
               "like: " + scan.duplicate + crlf + cannot;
    if (scan.S == 0 || scan.n == 0)
        return flow_file + " does not contain valid information" + cannot;
    // The two totals may differ by 1% of the observed one. With S = 1000 a stored total of 1005
    // gives 0.005 and passes, while 1011 gives 0.011 and is refused.
    if (std::fabs(scan.S - observed_total) / scan.S > 0.01)
        return "Total score in " + to_upper(flow_table) + " = " + single2text(observed_total) + crlf +
               "Total score in " + flow_file + " = " + single2text(static_cast<float>(scan.S)) + crlf +
               "Total scores differ too much (>1%):" + cannot;
    return {};
}

// The expected cells, a row at a time; false when stopped.
bool scan_expected(const std::string& flow_table, distfile::MatrixFile& matrix, distfile::MatrixFile& expected,
                   FitScan& scan, TripFitStats& fit)
{
    const std::int64_t rows = scan.rows, cols = scan.cols;
    message_init("Scanning " + name_of(flow_table) + "....");
    std::vector<float> distances(static_cast<std::size_t>(cols));
    std::vector<float> values(static_cast<std::size_t>(cols));
    for (std::int64_t r = 1; r <= rows; ++r) {
        // The cells of a row lie next to each other in the file, so one read from column 1 fetches
        // the whole row into a buffer that is used again for the next one.
        matrix.get(distfile::cell_record(r, 1, cols), distances.data(), cols);
        expected.get(distfile::cell_record(r, 1, cols), values.data(), cols);
        for (std::int64_t c = 1; c <= cols; ++c) {
            const auto at = static_cast<std::size_t>(c - 1);
            const double E = values[at];
            scan.P += E * E;
            // Written as a negation so that a value that is not a number is skipped along with
            // zero and negative ones.
            if (!(E > 0))
                continue;
            float d = distances[at];
            if (d < 0) {
                ++fit.no_path_cells;
                continue;
            }
            // For a visited cell (E - O)^2 is already in Q. For the others O is 0, which leaves
            // E^2, so no cell is counted twice.
            if (!scan.visited[static_cast<std::size_t>((r - 1) * cols + c - 1)])
                scan.Q += E * E;
            d = scan.scaled(d);
            scan.T += E;
            flowstats.trip_difference_classes[static_cast<std::size_t>(tld_class_of(d))][1] += static_cast<float>(E);
            widen_range(d, scan.expected_min, scan.expected_max);
        }
        std::int32_t shown = static_cast<std::int32_t>(r);
        progress_count(shown, static_cast<std::int32_t>(rows));
        if (triplength_stopped()) {
            message_remove();
            return false;
        }
    }
    message_remove();
    return true;
}

// The measures of fit and the lines that show them.
void fit_report(const std::string& flow_file, const std::string& flow_table, const FitScan& scan, TripFitStats& fit)
{
    const double S = scan.S;
    const double N = static_cast<double>(scan.rows * scan.cols);
    double D = 0;
    for (int k = 1; k <= tld_class_count; ++k) {
        const auto& c = flowstats.trip_difference_classes[static_cast<std::size_t>(k)];
        // Only the surplus of expected over observed is added. With equal totals the shortfall
        // elsewhere is just as large, so adding both would count each misplaced flow twice.
        // Observed 10 and 20 against expected 15 and 15 gives 5.
        if (c[1] > c[0])
            D += c[1] - c[0];
    }
    fit.total = static_cast<float>(S);
    fit.different = static_cast<float>(D);
    // The root of the mean squared difference over all cells, empty ones included. Differences of
    // 3, 4, 0 and 0 in four cells give Q = 25 and a sigma of 2.5.
    fit.sigma = static_cast<float>(std::sqrt(scan.Q / N));
    fit.sigma_percent = static_cast<float>(scan.P > 0 ? fit.sigma * 100 / std::sqrt(scan.P / N) : 0);
    fit.chi2 = static_cast<float>(scan.X);
    // Uses Xu and not X: where 0 <= E < O, the term (E - O)^2 / O is at most O, so for positive
    // flows the sum cannot pass S and the result stays within 100%.
    fit.chi2_percent = static_cast<float>(scan.Xu * 100 / S);
    const DistanceState& t = distance;
    fit.lines = {
        "Source" + std::string(10, ' ') + "Filename (& Field)",
        "Distance Table: " + name_of(mapfiles.distance_table_path) + " --> " +
            to_upper(trim_right(t.disttable_impedance_field)),
        "Intrazonal:" + std::string(5, ' ') + name_of(t.disttable_intrazonal_source) + " --> " +
            to_upper(t.disttable_infield),
        "Observed Flows: " + name_of(flow_file),
        "Expected Flows: " + name_of(flow_table),
        "",
        "Interaction" + std::string(5, ' ') + "Absolute" + std::string(7, ' ') + "Percentage",
        "Total:" + std::string(10, ' ') + padded_num(S) + percentage(100),
        "Different:" + std::string(6, ' ') + padded_num(D) + percentage(D * 100 / S),
        "",
        "Goodness of fit",
        "Sigma:" + std::string(10, ' ') + padded_num(fit.sigma) + percentage(fit.sigma_percent),
        "Chi^2:" + std::string(10, ' ') + padded_num(fit.chi2) + percentage(fit.chi2_percent),
        "",
        "Impedance" + std::string(7, ' ') + "Shortest" + std::string(7, ' ') + "Longest",
        "Observed:" + std::string(7, ' ') + padded_num(scan.observed_min) + num(scan.observed_max),
        "Expected:" + std::string(7, ' ') + padded_num(scan.expected_min) + num(scan.expected_max),
    };
    if (fit.no_path > 0 || fit.no_path_cells > 0)
        fit.lines.push_back(padded("Without a Path:", 16) + std::to_string(fit.no_path) + " flows and " +
                            std::to_string(fit.no_path_cells) + " expected cells left out");
    fit.done = true;
}

// The distance classes' bounds on the category axis, which the titles call
// distances: each class ends where the next begins; on the logarithmic
// scale as distances unless the title names their logarithm.
void distance_axis(ChartModel& chart, bool logarithm_titled = false)
{
    // Without a valid scheme the chart's own axis settings stay, and the division below is
    // avoided.
    if (!(flowstats.tld_class_factor > 0))
        return;
    chart.category_start = flowstats.tld_class_low;
    // The inverse of the class formula: with a factor of 0.5 and a low of 2, each class is 2 wide
    // and class 1 runs from 2 to 4.
    chart.category_width = 1.0 / flowstats.tld_class_factor;
    chart.category_exponential = flowstats.tld_scale == 2 && !logarithm_titled;
}

} // namespace
} // namespace triplength_detail

// Sets the scale that tld_class_of and the chart axes use, and empties the trip-length classes. It
// reads tld_scale and the distance table's minimum and diameter, so these must be set before.
// False means that the user has been told and abort_flag is -1.
bool tld_scheme_setup()
{
    const float minimum = distance.disttable_minimum;
    const float diameter = distance.disttable_diameter;
    const bool log = flowstats.tld_scale == 2;
    const float lower = log ? std::log(minimum) : minimum;
    const float upper = log ? std::log(diameter) : diameter;
    // Emptied before the check, so no counts of an earlier run are left behind when the table is
    // refused.
    flowstats.tld_classes.fill(0);
    // The minimum must be above 0 to have a logarithm, and equal bounds would divide by zero
    // below. The negated form also catches values that are not numbers.
    if (!(upper > lower) || !(minimum > 0)) {
        message_remove();
        message_wait("The distance table " + to_upper(triplength_detail::name_of(mapfiles.distance_table_path)) +
                         " has no range of " + "distances: its longest distance (" + triplength_detail::num(diameter) +
                         ") is not above its shortest (" + triplength_detail::num(shown_distance(minimum)) + ")",
                     kind::ok);
        shell.abort_flag = -1;
        return false;
    }
    // 39 steps for 40 classes, so that the longest distance falls in class 40 and not past the
    // end. From 2 to 80 the factor is 39 / 78 = 0.5: a distance of 2 gets class 1, 12 gets
    // floor(5) + 1 = 6, and 80 gets 40.
    flowstats.tld_class_factor = 39.0f / (upper - lower);
    flowstats.tld_class_low = lower;
    return true;
}

// Gives the class, 1 to 40, of a value that is already on the scheme's scale. The arrays are
// indexed with the result directly, so a value outside the range raises an error here.
int tld_class_of(float d)
{
    const float offset = d - flowstats.tld_class_low;
    const double product = static_cast<double>(offset) * static_cast<double>(flowstats.tld_class_factor);
    const double k = std::floor(product) + 1;
    // Tested while k is still a double: converting a huge value or one that is not a number to int
    // would be undefined.
    if (!(k >= 1 && k <= tld_class_count))
        raise_error(err::subscript_out_of_range,
                    "Distance " + triplength_detail::num(d) + " lies outside the distance table's range of distances");
    return static_cast<int>(k);
}

// Trip lengths of the observed flows. Each record's places are looked up as row and column, the
// distance is read from that cell and the flow is handed to TripCounter. The result has done set
// only when the whole file was read; after a refusal or a stop it stays unset.
TripLengthStats compute_mtl_actu()
{
    TripLengthStats s;
    guarded(
        "compute_mtl_actu",
        [&] {
            const MapfilesState& m = mapfiles;
            message_init("Scanning " + triplength_detail::name_of(m.flow_file_path) + "....");
            if (triplength_detail::triplength_stopped()) {
                shell.abort_flag = 0;
                message_remove();
                return;
            }
            triplength_detail::intrazonal_source_set();
            const std::int64_t rows = m.origin_count, cols = m.destination_count;
            std::unique_ptr<distfile::MatrixFile> matrix =
                triplength_detail::matrix_open(m.distance_table_path, rows, cols);
            // The table is accepted before the scheme is made from its range, and the counter
            // below needs that scheme.
            if (!matrix || !tld_scheme_setup())
                return;
            const LocationIndex origins = location_index(rc_code::origin);
            const LocationIndex destinations = location_index(rc_code::destination);
            triplength_detail::TripCounter counter(s);
            const triplength_detail::CellRows distances(*matrix, rows, cols);
            for_each_flow(m.flow_file_path, m.flow_size_field, m.flow_origin_field, m.flow_destination_field,
                          [&](std::int32_t i, std::int32_t n, const FlowRecord& flow) {
                              const std::int64_t r = origins.find(flow.origin);
                              const std::int64_t c = destinations.find(flow.destination);
                              // Places that are not in the project give no row or column and are
                              // left out without being counted.
                              if (r > 0 && c > 0 && r <= rows && c <= cols) {
                                  const float d = distances.at(r, c);
                                  // A negative distance marks a pair without a path. It must not
                                  // reach add(), which would raise it to the minimum and count it
                                  // as a shortest trip.
                                  if (d < 0) {
                                      ++s.no_path;
                                  } else {
                                      ++s.items;
                                      counter.add(flow.size, r, c, d);
                                  }
                              }
                              std::int32_t shown = i;
                              progress_count(shown, n);
                              return !triplength_detail::triplength_stopped();
                          });
            message_remove();
            if (triplength_detail::triplength_stopped())
                return;
            triplength_detail::tld_finish(s, rows * cols);
        },
        [] { message_remove(); });
    return s;
}

// Trip lengths of the expected flows. Every cell of the matrix takes the place of a flow record,
// so no labels are looked up; both tables are read row by row with the same record numbers. The
// counting and the report are shared with compute_mtl_actu.
TripLengthStats compute_mtl_pred()
{
    TripLengthStats s;
    guarded(
        "compute_mtl_pred",
        [&] {
            const MapfilesState& m = mapfiles;
            triplength_detail::intrazonal_source_set();
            const std::int64_t rows = m.origin_count, cols = m.destination_count;
            std::unique_ptr<distfile::MatrixFile> matrix =
                triplength_detail::matrix_open(m.distance_table_path, rows, cols);
            if (!matrix)
                return;
            // Both matrices must fit the same rows and columns, since one cell number is used for
            // both.
            std::unique_ptr<distfile::MatrixFile> flows =
                triplength_detail::matrix_open(flow_table_matrix(m.flow_table_path), rows, cols);
            if (!flows || !tld_scheme_setup())
                return;
            triplength_detail::TripCounter counter(s);
            std::vector<float> distances(static_cast<std::size_t>(cols));
            std::vector<float> values(static_cast<std::size_t>(cols));
            for (std::int64_t r = 1; r <= rows; ++r) {
                matrix->get(distfile::cell_record(r, 1, cols), distances.data(), cols);
                flows->get(distfile::cell_record(r, 1, cols), values.data(), cols);
                for (std::int64_t c = 1; c <= cols; ++c) {
                    const float d = distances[static_cast<std::size_t>(c - 1)];
                    const float f = values[static_cast<std::size_t>(c - 1)];
                    if (d < 0) {
                        // Only cells that hold a flow are reported as left out; an empty cell
                        // without a path loses nothing.
                        if (f != 0)
                            ++s.no_path;
                        continue;
                    }
                    if (f != 0)
                        ++s.items;
                    counter.add(f, r, c, d);
                }
            }
            triplength_detail::tld_finish(s, rows * cols);
        },
        [] { message_remove(); });
    return s;
}

// Draws the classes left by the last trip-length computation. It gives no chart, but a message,
// when they hold no flow at all.
std::optional<ChartModel> freq_distribution()
{
    double sum = 0;
    float peak = 0;
    for (int k = 1; k <= tld_class_count; ++k) {
        sum += flowstats.tld_classes[static_cast<std::size_t>(k)];
        peak = std::max(peak, flowstats.tld_classes[static_cast<std::size_t>(k)]);
    }
    float divisor = 1;
    // Brings the tallest bar down to at most 32000 by powers of ten: a peak of 250000 becomes
    // 25000 with a divisor of 10. The bars are divided by the same number below, so their
    // proportions stay.
    while (peak > 32000) {
        peak /= 10;
        divisor *= 10;
    }
    if (sum == 0) {
        message_wait(mapfiles.flow_file_path + " does not match distance table", kind::ok);
        return std::nullopt;
    }
    ChartModel chart;
    chart.title = "Trip Frequency Distribution";
    chart.category_title = "Min" + std::string(62, ' ') + "Distance" + std::string(61, ' ') + "Max";
    chart.secondary_title = flowstats.tld_chart_kind == 0 ? "OBSERVED" : "EXPECTED";
    chart.major_divisions = 4;
    chart.minor_divisions = 2;
    // The tallest bar stands inside the frame.
    chart.maximum = std::ceil(peak);
    chart.minimum = 0;
    triplength_detail::distance_axis(chart);
    ChartSeries bars;
    for (int k = 1; k <= tld_class_count; ++k)
        bars.values.push_back(flowstats.tld_classes[static_cast<std::size_t>(k)] / divisor);
    chart.series.push_back(std::move(bars));
    return chart;
}

// Compares an observed flow file with an expected flow table. The observed scan comes first, its
// totals are checked, and only then are the remaining expected cells added and the measures worked
// out. done is set by fit_report alone, so any earlier return leaves it unset.
TripFitStats compute_stat(const std::string& flow_file, const std::string& flow_table)
{
    TripFitStats fit;
    guarded(
        "compute_stat",
        [&] {
            const MapfilesState& m = mapfiles;
            message_init("Scanning " + triplength_detail::name_of(flow_file) + "....");
            if (triplength_detail::triplength_stopped()) {
                message_remove();
                shell.abort_flag = -1;
                return;
            }
            const std::int64_t rows = m.origin_count, cols = m.destination_count;
            std::unique_ptr<distfile::MatrixFile> matrix =
                triplength_detail::matrix_open(m.distance_table_path, rows, cols);
            if (!matrix || !tld_scheme_setup())
                return;
            // tld_scheme_setup empties only the trip-length classes, so the pairs of this
            // comparison are cleared here before the scans add to them.
            for (auto& k : flowstats.trip_difference_classes)
                k = {0, 0};
            std::unique_ptr<distfile::MatrixFile> expected =
                triplength_detail::matrix_open(flow_table_matrix(flow_table), rows, cols);
            if (!expected)
                return;
            // The scan takes its starting ranges and minimum from the scheme, so it has to follow
            // tld_scheme_setup.
            triplength_detail::FitScan scan(rows, cols);
            if (!triplength_detail::scan_observed(flow_file, *matrix, *expected, scan, fit))
                return;
            flowstats.tld_flow_total = static_cast<float>(scan.S);
            // Checked before the second scan, which saves reading the whole expected table for a
            // comparison that is refused anyway.
            if (const std::string refusal = triplength_detail::fit_refusal(flow_file, flow_table, scan);
                !refusal.empty()) {
                message_wait(refusal, kind::ok);
                shell.abort_flag = -1;
                return;
            }
            if (!triplength_detail::scan_expected(flow_table, *matrix, *expected, scan, fit))
                return;
            triplength_detail::fit_report(flow_file, flow_table, scan, fit);
        },
        [] { message_remove(); });
    return fit;
}

// Draws observed and expected flow per class from the pairs left by compute_stat.
std::optional<ChartModel> freq_differences()
{
    float peak = 0;
    for (int k = 1; k <= tld_class_count; ++k)
        for (const float v : flowstats.trip_difference_classes[static_cast<std::size_t>(k)])
            peak = std::max(peak, v);
    if (peak == 0) {
        message_wait("Perfect fit: no differences", kind::ok);
        return std::nullopt;
    }
    ChartModel chart;
    chart.title = "Trip Difference Statistics";
    chart.category_title = flowstats.tld_scale == 1 ? "Distance" : "Log(Distance)";
    chart.maximum = std::ceil(peak);
    chart.minimum = 0;
    // The title names the logarithm on the logarithmic scale, so the axis keeps logarithmic values
    // and does not turn them back into distances.
    triplength_detail::distance_axis(chart, true);
    const bool bars = flowstats.difftrip_chart_style == 1;
    ChartSeries observed{"Observed", {}};
    ChartSeries expected{"Expected", {}};
    for (int k = 1; k <= tld_class_count; ++k) {
        const auto& c = flowstats.trip_difference_classes[static_cast<std::size_t>(k)];
        observed.values.push_back(std::fabs(c[0]));
        expected.values.push_back(std::fabs(c[1]));
    }
    // The order of the series depends on the style: observed comes first as bars, expected first
    // otherwise. Tell them apart by name and not by position.
    chart.series.push_back(bars ? observed : expected);
    chart.series.push_back(bars ? expected : observed);
    return chart;
}

// Classes the flows by size and not by distance. The file is read twice, because the class width
// depends on the largest flow. The result is assigned as the last step, so a stop or a refusal
// returns nothing.
std::optional<FlowHistogram> flow_histogram_classes()
{
    std::optional<FlowHistogram> result;
    guarded(
        "flow_histogram",
        [&] {
            const MapfilesState& m = mapfiles;
            statusbar_change(prompt::wait);
            message_init("Scanning " + m.flow_file_path + " ...");
            FlowHistogram h;
            // Both passes go through this one walk, so they see the same records and stop in the
            // same way.
            const auto walk = [&](const std::function<void(float)>& visit) {
                for_each_flow(m.flow_file_path, m.flow_size_field, m.flow_origin_field, m.flow_destination_field,
                              [&](std::int32_t i, std::int32_t n, const FlowRecord& flow) {
                                  visit(flow.size);
                                  std::int32_t shown = i;
                                  progress_count(shown, n);
                                  return !triplength_detail::triplength_stopped();
                              });
            };
            walk([&](float v) { h.largest = std::max(h.largest, v); });
            // Every way out after the first pass has to take down the message and replace the wait
            // prompt, also the one that goes on to show a refusal.
            const auto finish = [] {
                message_remove();
                // The histogram window closes with its Done button.
                statusbar_change(prompt::done_to_continue);
            };
            if (triplength_detail::triplength_stopped()) {
                finish();
                return;
            }
            // A largest flow of 0 would give classes of no width and a division by zero below.
            if (!(h.largest > 0)) {
                finish();
                message_wait("Sorry: can't create histogram as origin/destination labels don't match with flow labels",
                             kind::ok);
                shell.abort_flag = -1;
                return;
            }
            // Slightly enlarged so that the largest flow stays inside class 40: for 1000 the bound
            // is 1001, and 1000 * 40 / 1001 = 39.96 gives 39 + 1 = 40. Without it the result would
            // be 41.
            h.largest *= 1.001f;
            message_init("Calculating histogram...");
            walk([&](float v) {
                // A negative size has no class. It is counted apart and named in the label, and it
                // is not part of the record count that sets the axis.
                if (v < 0) {
                    ++h.negative;
                    return;
                }
                const int k = static_cast<int>(std::floor(v * 40 / h.largest)) + 1;
                // A flow of size 0 goes into class 1. The clamp keeps a rounding error at either
                // end inside the array.
                ++h.classes[static_cast<std::size_t>(std::clamp(k, 1, tld_class_count))];
                ++h.records;
            });
            finish();
            if (triplength_detail::triplength_stopped())
                return;
            h.label = to_upper(triplength_detail::name_of(m.flow_file_path)) + " : " +
                      triplength_detail::num(m.flow_total) + " interactions selected in " + std::to_string(h.records) +
                      " different flows.";
            if (h.negative > 0)
                h.label += " " + std::to_string(h.negative) + " flows with a negative size left out.";
            ChartModel& chart = h.chart;
            chart.value_title = "FLOWS";
            // The value axis runs to the number of flows, so that a bar reads
            // as its share of them.
            chart.maximum = h.records;
            chart.minimum = 0;
            chart.category_width = h.largest / 40;
            chart.category_title = "0" + std::string(30, ' ') +
                                   "Interactions (Classwidth:" + single2text(h.largest / 40) + ")" +
                                   std::string(30, ' ') + triplength_detail::num(h.largest);
            ChartSeries bars;
            for (int k = 1; k <= tld_class_count; ++k)
                bars.values.push_back(h.classes[static_cast<std::size_t>(k)]);
            chart.series.push_back(std::move(bars));
            result = std::move(h);
        },
        [] { message_remove(); });
    return result;
}

} // namespace qv
