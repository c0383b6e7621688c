/*
 * Builds the catchment profile of a table: how much weight lies within each distance, as a
 * cumulative curve of 40 classes. catprof_effe reads a distance and a weight per record,
 * catprof_compute adds the weights up by class and keeps the usable rows, and the filled form is
 * shown. Its data button passes a copy of those rows to catprof_report, which sorts them and lists
 * levels, averages and the result of catprof_gini. Weight without a distance counts in the total
 * but not in the rows, so the curve may end below 100.
 */
#include "access/catprof.h"

#include "cosmetics/savewindow.h"
#include "distance/state.h"
#include "geometry/quorwfld.h"
#include "geometry/state.h"
#include "mapfiles/datatable.h"
#include "mapfiles/quorinfo.h"
#include "platform/dbase.h"
#include "project/logwriter.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace catprof_detail {
namespace {

std::string right(const std::string& text, std::size_t width)
{
    // Text longer than the width loses its start, not its end: at width 4, Weight becomes ight.
    const std::string padded = std::string(width, ' ') + text;
    return padded.substr(padded.size() - width);
}

std::string number(float value, std::int32_t width, std::int32_t whole = 0)
{
    std::int32_t w = -width;
    return significant2text(whole, value, w);
}

bool counts(const std::string& weight_field)
{
    return trim_blanks(weight_field) == count_weight_field;
}

} // namespace
} // namespace catprof_detail

CatchmentProfile catprof_compute(const std::vector<std::optional<float>>& distances,
                                 const std::vector<std::optional<float>>& weights, float largest,
                                 const std::string& distance_field, const std::string& weight_field,
                                 const std::string& unit)
{
    CatchmentProfile p;
    std::array<double, 41> classes{};
    const bool by_count = catprof_detail::counts(weight_field);
    double total = 0;
    for (std::size_t i = 0; i < distances.size(); ++i) {
        // Missing values turn negative so that the tests below refuse them; written as !(w > 0)
        // and !(d >= 0), these refuse NaN too.
        const float d = distances[i].value_or(-11.0F);
        const float w = by_count ? 1.0F : (i < weights.size() ? weights[i].value_or(-1.0F) : -1.0F);
        if (!(w > 0))
            continue;
        // The weight is counted before the distance is tested: 30 units with a distance and 10
        // without give a total of 40 and a curve that ends at 75.
        total += w;
        if (!(d >= 0))
            continue;
        // A largest distance of 0 leaves nothing to divide by: class 1.
        int k = largest > 0 ? static_cast<int>(std::floor(d * 40.00001 / largest)) + 1 : 1;
        // With a largest distance of 80, a distance of 10 gives just over 5 and so class 6; the
        // small surplus in 40.00001 keeps a value on a class border from falling below it by
        // rounding. 80 itself gives 41, which the clamp returns to 40, as it does for greater
        // distances.
        k = std::clamp(k, 1, 40);
        p.rows.push_back({d, w});
        classes[static_cast<std::size_t>(k)] += w;
    }
    p.total = static_cast<float>(total);
    const std::string field = trim_blanks(weight_field);
    p.weight_label = by_count ? "Based on frequency (100% =" + single2text(p.total) + ")"
                              : "Weighed by " + field + " (100% =" + single2text(p.total) + ")";
    p.axis_title = to_upper(by_count ? std::string("cumulative frequency") : "cumulative " + field);
    const std::string max_text = print_form(largest);
    const std::string dist = trim_blanks(distance_field);
    p.distance_label = trim_blanks(unit) != unknown_unit
                           ? "Distance in " + trim_blanks(unit) + " from " + dist + " (max =" + max_text + ")"
                           : "Distance from " + dist + " (max =" + max_text + ")";
    // Without weight there is nothing to divide by: the labels are filled, and the curve keeps its
    // initial values.
    if (total <= 0)
        return p;
    double running = 0;
    p.median_class = 0;
    for (std::size_t k = 1; k <= 40; ++k) {
        running += classes[k] * 100.0 / total;
        p.cumulative[k] = static_cast<float>(running);
        // The first class at which half the total is reached. If too much weight lacks a distance
        // for that, the median is set to class 40 below.
        if (p.median_class == 0 && p.cumulative[k] >= 50)
            p.median_class = static_cast<int>(k);
    }
    if (p.median_class == 0 || p.median_class > 39)
        p.median_class = 40;
    return p;
}

// The rows must be in ascending order of distance. g becomes twice the area under the unscaled
// Lorenz curve, one trapezium per distinct distance: s0 and s are the weighted distances before
// and after the group, v is its weight. Weights of 1 at distances 1 and 3 give g = 1 + 5 = 6, s =
// 4 and a = 2, so the result is 1 - 6 / 8 = 0.25.
double catprof_gini(const std::vector<CatProfRow>& rows)
{
    double g = 0, s = 0, s0 = 0, v = 0, a = 0;
    double previous = -1;
    bool first = true;
    for (const CatProfRow& row : rows) {
        if (row.distance != previous) {
            if (!first)
                g += (s + s0) * v;
            s0 = s;
            v = 0;
            previous = row.distance;
        }
        first = false;
        s += static_cast<double>(row.weight) * row.distance;
        a += row.weight;
        v += row.weight;
    }
    g += (s + s0) * v;
    // Nobody travels (or nobody is counted): no inequality.
    if (s <= 0 || a <= 0)
        return 0;
    return 1 - g / (s * a);
}

std::vector<std::string> catprof_report(std::vector<CatProfRow>& rows, float total, const std::string& unit,
                                        const std::string& weight_field)
{
    // Sorts the caller's rows in place; the levels, the worst case distance and catprof_gini
    // depend on this order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const CatProfRow& a, const CatProfRow& b) { return a.distance < b.distance; });
    const std::string unit_text = trim_blanks(unit);
    const bool by_count = catprof_detail::counts(weight_field);
    std::int32_t wide = 18;
    // A total of 1E16 has 17 digits and gets 16 + 4 = 20 places; small totals stay at 18.
    if (total > 0)
        wide = std::max<std::int32_t>(18, static_cast<std::int32_t>(std::floor(std::log10(total))) + 4);
    const auto w = static_cast<std::size_t>(wide);
    std::vector<std::string> lines;
    lines.push_back(catprof_detail::right(unit_text == unknown_unit ? "   Impedance" : unit_text, 18) +
                    catprof_detail::right(by_count ? "   Frequency" : "   Amount of", w) +
                    catprof_detail::right("  Cumulative", w) + catprof_detail::right("        Cumulative", 18) +
                    catprof_detail::right("        Cumulative", 18));
    lines.push_back(catprof_detail::right("", 18) +
                    catprof_detail::right(by_count ? "       Count" : trim_blanks(weight_field), w) +
                    catprof_detail::right("      Amount", w) + catprof_detail::right("        Percentage", 18) +
                    catprof_detail::right("  Average Distance", 18));
    if (rows.empty()) {
        lines.push_back("No location has both a distance and a weight: there is nothing to measure.");
        return lines;
    }
    double a = 0, a0 = 0, s = 0;
    std::string level = catprof_detail::number(rows.front().distance, 18);
    // Writes the level finished so far, if it added weight. With a = 30, a0 = 20 and a total of 40
    // the row shows an amount of 10, a cumulative 30 and 75 percent.
    const auto level_row = [&] {
        if (a <= a0)
            return;
        lines.push_back(level + catprof_detail::number(static_cast<float>(a - a0), wide) +
                        catprof_detail::number(static_cast<float>(a), wide) +
                        catprof_detail::number(static_cast<float>(a * 100 / total), 18, 2) +
                        catprof_detail::number(static_cast<float>(s / a), 18));
        a0 = a;
    };
    float last = 0;
    // Rows of one distance share its text: it is formatted once per distance.
    std::string text;
    double d = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const CatProfRow& row = rows[k];
        if (k == 0 || row.distance != rows[k - 1].distance) {
            text = catprof_detail::number(row.distance, 18);
            // The printed distance is read back, so the averages agree with the distances listed.
            // Distances that print alike fall into one level.
            d = text2single(std::string_view(text));
        }
        if (text != level) {
            // The old level must be written before this row's weight enters a and s.
            level_row();
            level = text;
        }
        a += row.weight;
        s += row.weight * d;
        last = static_cast<float>(d);
    }
    // The last level has no following row to trigger its output.
    level_row();
    const double gini = catprof_gini(rows);
    lines.push_back("");
    lines.push_back("Accessibility measures");
    // The total includes weight without a distance, a does not: 40 against 30 reports 10 units, or
    // 25 percent.
    if (total > a)
        lines.push_back("Unallocated demand:            " + catprof_detail::number(static_cast<float>(total - a), 20) +
                        " (" + format_pattern((total - a) * 100 / total, "##0.00", shell.decimal_separator) + "%)");
    lines.push_back("Maximum or worst case distance:" + catprof_detail::number(last, 20) + " " + unit_text);
    lines.push_back("Average distance:              " + catprof_detail::number(static_cast<float>(s / a), 20) + " " +
                    unit_text);
    lines.push_back("");
    lines.push_back("Spatial inequality measures");
    lines.push_back("Gini Coefficient:              " + catprof_detail::number(static_cast<float>(gini), 20));
    lines.push_back("Gini Index:                    " + catprof_detail::number(static_cast<float>(gini * 100), 20));
    return lines;
}

void QuorCatProfForm::Command1_Click()
{
    guarded("QuorCatProf:Command1_Click", [&] {
        // A copy, since catprof_report reorders what it is given and the form keeps its profile.
        std::vector<CatProfRow> rows = profile.rows;
        report = catprof_report(rows, profile.total, unit, weight_field);
        QuorinfoForm info = quorinfo_init();
        info.caption = "Catchment Profile Data";
        info.List1 = report;
        ui_driver().show_form(info);
    });
}

// Print and Save record their own caption as the command, as every chart
// window does, and hand the shown window to the picture routines.
void chart_window_capture(int capture_index, const std::string& caption, void (*run)())
{
    menubutton_dump(caption);
    // run takes no arguments, so the choice of window is passed through shared state that has to
    // be set beforehand.
    geometry.geom_option = 0;
    cosmetics.capture_form = capture_index;
    run();
}

void QuorCatProfForm::CBprint_Click()
{
    chart_window_capture(capture_index, "&Print", &Quor_PrintForm);
}

void QuorCatProfForm::CBsave_Click()
{
    chart_window_capture(capture_index, "&Save", &Quor_CaptureForm);
}

namespace catprof_detail {
namespace {

// A number or text value as a Single, by the rule of every table's value;
// none for Null and other types.
std::optional<float> field_number(const dbase::Table& table, std::int32_t record, int field)
{
    const dbase::Value value = table.value(record, field);
    if (!std::holds_alternative<double>(value) && !std::holds_alternative<std::string>(value))
        return std::nullopt;
    return value_single(table, record, field);
}

int field_of(const dbase::Table& table, const std::string& name)
{
    const int field = table.field_index(name);
    if (field < 0)
        raise_condition("Field " + name + " not found in " + path_filename(table.path()));
    return field;
}

} // namespace
} // namespace catprof_detail

void catprof_effe(const std::string& path)
{
    guarded("catprof_effe", [&] {
        LongOperation wait;
        const GeometryState& g = geometry;
        const std::string distance_field = trim_blanks(g.footprint_aggregation_field);
        const std::string weight_field = trim_blanks(g.footprint_weight_field);
        wait.open("Reading from " + to_upper(path_filename(path)) + "...");
        std::vector<std::optional<float>> distances, weights;
        {
            // The table lives only for this block, so it is released before the chart is shown.
            const dbase::Table table(path);
            const int d_field = catprof_detail::field_of(table, distance_field);
            const bool by_count = weight_field == count_weight_field;
            // The -1 is not used as an index, because counting gives each record the weight 1
            // without a look at the table.
            const int w_field = by_count ? -1 : catprof_detail::field_of(table, weight_field);
            std::int32_t n = table.record_count();
            distances.reserve(static_cast<std::size_t>(n));
            for (std::int32_t i = 0; i < n; ++i) {
                distances.push_back(catprof_detail::field_number(table, i, d_field));
                weights.push_back(by_count ? std::optional<float>(1.0F)
                                           : catprof_detail::field_number(table, i, w_field));
                std::int32_t done = i + 1;
                progress_count(done, n);
                if (shell.abort_flag != 0)
                    break;
            }
        }
        wait.close();
        if (shell.abort_flag != 0)
            return;
        QuorCatProfForm form;
        form.unit = g.catchment_profile_unit.empty() ? unknown_unit : g.catchment_profile_unit;
        form.weight_field = weight_field;
        // distance.intrazonal_value serves here as the largest distance, the upper end of the 40
        // classes.
        form.profile =
            catprof_compute(distances, weights, distance.intrazonal_value, distance_field, weight_field, form.unit);
        // Positive weights without any distance pass this test: the curve then stays at 0, and the
        // report says that there is nothing to measure.
        if (form.profile.total <= 0) {
            message_wait("The weights of " + to_upper(path_filename(path)) +
                             " add up to 0: there is no catchment profile to show",
                         kind::at);
            return;
        }
        ui_driver().show_form(form);
    });
}

namespace catprof_detail {
namespace {
// Registers the executor while the program loads, through a hook rather than a model command row.
const bool executor_registered = register_catprof_effe(&catprof_effe);
} // namespace
} // namespace catprof_detail

} // namespace qv
