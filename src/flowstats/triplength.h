// Trip-length statistics over the active distance table: the 40-class
// impedance scheme, the distribution of the observed flows of the flow file
// and of the predicted flows of the flow table, the fit of the one to the
// other, and the flow-size histogram. Each computation returns its
// statistics list and leaves its classes in `flowstats`; the chart windows
// (graphs.h) show them. Locations are numbered by their place in their
// location file, as the distance table and the flow table number them.
#pragma once

#include "flowstats/flowchart.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// Sets tld_class_low and tld_class_factor for tld_scale from the active
// table's minimum and diameter. A table whose longest distance is not above
// its shortest gives a message and false.
bool tld_scheme_setup();
// The class (1 to 40) of impedance `d`, already on the scale: single
// operands, a double product, Int rounding down. A class above 40 (a
// distance beyond the table's diameter) is run-time error 9.
int tld_class_of(float d);

struct TripLengthStats {
    bool done = false; // false after a refusal, an abort or an error
    std::vector<std::string> lines;
    double total = 0, distance_sum = 0, log_sum = 0, intrazonal = 0, shortest = 0;
    double log_flow = 0; // the flow of length above 0, over which log_sum is taken
    float value_min = 0, value_max = 0;
    std::int32_t items = 0;   // matched records (observed) or non-zero cells (predicted)
    std::int32_t no_path = 0; // flows left out for want of a path
};
// The observed flows of the active flow file.
TripLengthStats compute_mtl_actu();
// The predicted flows of the active flow table, cell by cell.
TripLengthStats compute_mtl_pred();
// The chart of tld_classes, or nothing (with its message) when they hold
// no flow.
std::optional<ChartModel> freq_distribution();

struct TripFitStats {
    bool done = false;
    std::vector<std::string> lines;
    float total = 0, different = 0, sigma = 0, sigma_percent = 0, chi2 = 0, chi2_percent = 0;
    std::int32_t no_path = 0;       // observed flows left out for want of a path
    std::int32_t no_path_cells = 0; // expected cells left out likewise
};
// Observed flows against the expected cells of the flow table, classed into
// trip_difference_classes. Neither file is written.
TripFitStats compute_stat(const std::string& flow_file, const std::string& flow_table);
// The chart of trip_difference_classes in difftrip_chart_style, or nothing
// (with its message) when every class is 0.
std::optional<ChartModel> freq_differences();

struct FlowHistogram {
    std::array<std::int32_t, 41> classes{}; // 1 to 40
    float largest = 0;                      // times 1.001
    std::int32_t records = 0;               // flows classed
    std::int32_t negative = 0;              // flows left out for a negative size
    std::string label;                      // the window's Label1
    ChartModel chart;
};
// The flow-size histogram of the active flow file; nothing (with its
// message) when no size is above 0 or the user stopped it.
std::optional<FlowHistogram> flow_histogram_classes();

} // namespace qv
