// The overall catchment profile: the demand of every location spread over
// 40 classes of its allocation distance, cumulated for the chart, and the
// "View Data" report of cumulative demand by distance with its
// accessibility measures and the Gini coefficient of distance travelled.
#pragma once

#include "platform/ui_driver.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace qv {

inline constexpr const char* count_weight_field = "[Count]";
inline constexpr const char* unknown_unit = "[Unknown]";

// One counted location: a distance of 0 or more and a weight above 0.
struct CatProfRow {
    float distance = 0;
    float weight = 0;
};

struct CatchmentProfile {
    std::vector<CatProfRow> rows; // table order
    float total = 0;              // positive weights, also without a distance
    // Cumulative percentage up to and including class k (1..40); class 0 is 0.
    std::array<float, 41> cumulative{};
    int median_class = 40;
    std::string weight_label;   // "Weighed by ... (100% =...)"
    std::string distance_label; // "Distance in/from ..."
    std::string axis_title;     // the cumulative axis, in capitals
};

// The profile of records given as (distance, weight), Null as nullopt;
// weights are ignored when `weight_field` is "[Count]". A largest
// distance of 0 puts every counted record into class 1. With a total of 0
// the classes stay 0 (the caller refuses such a profile).
CatchmentProfile catprof_compute(const std::vector<std::optional<float>>& distances,
                                 const std::vector<std::optional<float>>& weights, float largest,
                                 const std::string& distance_field, const std::string& weight_field,
                                 const std::string& unit);

// The "View Data" lines over rows sorted by distance in place. `total`
// is the figure of the weight label; without rows one line says so.
std::vector<std::string> catprof_report(std::vector<CatProfRow>& rows, float total, const std::string& unit,
                                        const std::string& weight_field);

// The Gini coefficient of distance travelled over rows sorted by
// distance; 0 when nobody travels.
double catprof_gini(const std::vector<CatProfRow>& rows);

// The profile window's logic: the chart's data and "&View Data".
class QuorCatProfForm : public ModalForm {
public:
    std::string form_name() const override { return "QuorCatProf"; }
    void close_box() override { CbOK_Click(); }
    void Command1_Click();
    void CBprint_Click();
    void CBsave_Click();
    void CbOK_Click() { close(); }

    std::string caption = "Catchment Profile Display";
    CatchmentProfile profile;
    std::string unit = unknown_unit;
    std::string weight_field = count_weight_field;
    std::vector<std::string> report; // the last "View Data" lines
    int capture_index = -1;          // the shown window among the capturable ones
};

// Print and Save of the chart windows: the button's caption becomes the
// command, and the window at `capture_index` goes to `run` (the picture
// routines' print or save).
void chart_window_capture(int capture_index, const std::string& caption, void (*run)());

// The executor: reads the table of `path` with the fields and largest
// distance the field dialog left, and shows the profile window.
void catprof_effe(const std::string& path);

} // namespace qv
