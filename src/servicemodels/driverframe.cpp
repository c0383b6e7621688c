/*
 * Holds the groundwork the model drivers share: collecting the run's parameters from global state,
 * checking the location table against them, and bracketing the report lines of a run. The
 * parameters are gathered first and then handed to the table check and to unit_weights(). The
 * check belongs before unit_weights(), because it refuses fields with the prefix that
 * unit_weights() uses for its own field. Refusals are told to the user and set shell.abort_flag.
 */
#include "servicemodels/driverframe.h"

#include "distance/state.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "platform/dbase.h"
#include "project/report.h"
#include "project/state.h"
#include "servicemodels/modelsteps.h"
#include "servicewizard/servicemodel.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "tables/dbtable.h"
#include "workspace/state.h"

#include <cfenv>
#include <cmath>

namespace qv {

namespace driverframe_detail {
namespace {
// The special values are settled first, so general_text() receives finite numbers only.
std::string number_shown(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    return trim_blanks(general_text(value, 7, '.'));
}
} // namespace
} // namespace driverframe_detail

DriverParameters driver_parameters()
{
    DriverParameters p;
    p.type = service.model_selection[0];
    // A maximum distance of 0 or less means no limit was given, and the diameter of the distance
    // table takes its place.
    p.reach = model.maximum_distance > 0 ? model.maximum_distance : distance.disttable_diameter;
    p.weight = trim_blanks(service.model_weight_field);
    p.result = trim_blanks(service.model_result_field);
    p.start = trim_blanks(model.model_location_field);
    p.nogo = trim_blanks(model.model_excluded_field);
    p.fixed = trim_blanks(service.model_fixed_field);
    p.criterion = trim_blanks(service.stop_criterion);
    // The first three characters are the code and up to ten after them the number, so "abc25"
    // splits into "abc" and 25. Three characters or fewer give the value 0, and the length test
    // keeps substr() from throwing on shorter text.
    p.code = p.criterion.substr(0, std::min<std::size_t>(3, p.criterion.size()));
    p.v = p.criterion.size() > 3 ? text2single(p.criterion.substr(3, 10)) : 0;
    p.tie_rule = service.model_tie_rule;
    return p;
}

// The first failed test ends the check with its own message. The order matters: the weight tests
// use the field's index, which is valid only once the existence test has passed.
bool driver_table_acceptable(const DriverParameters& p)
{
    const auto refuse = [](const std::string& line) {
        model_say(line);
        shell.abort_flag = -1;
        return false;
    };
    if (p.result.empty())
        return refuse("No result field given for the model run");
    const dbase::Table t(path_expand(trim_blanks(mapfiles.origin_file_path)));
    for (const dbase::Field& f : t.fields())
        if (to_upper(f.name).rfind("ZYXWVU", 0) == 0)
            return refuse("The location table holds the field " + f.name +
                          "; fields beginning with ZYXWVU are the model's own, rename it first");
    for (const std::string& field : {p.weight, p.start, p.nogo, p.fixed})
        if (!field.empty() && t.field_index(field) < 0)
            return refuse("Field does not exist: " + field);
    // A weight no Single holds would leave its client out of the model
    // without a word, or end it in the demand scale's logarithm.
    if (const int f = p.weight.empty() ? -1 : t.field_index(p.weight); f >= 0)
        for (std::int32_t k = 0; k < t.record_count(); ++k) {
            double d = 0;
            // Written as a negated comparison so that NaN, which compares false with everything,
            // is refused along with values that are too large.
            if (field_number(t.fields()[static_cast<std::size_t>(f)], t.value(k, f), d) &&
                !(std::fabs(d) <= largest_single))
                return refuse("Processing halted - record " + std::to_string(k + 1) + " of " + t.path() +
                              " has the weight " + driverframe_detail::number_shown(d) + " (field " + p.weight +
                              "); a weight is a number between -3.402823E+38 and 3.402823E+38");
        }
    // The demand scale takes the logarithm of the total.
    bool positive = p.weight.empty() && t.record_count() > 0;
    // Without a weight field a single record is enough; with one, the search stops at the first
    // weight of at least 5E-08.
    if (!p.weight.empty()) {
        const int f = t.field_index(p.weight);
        for (std::int32_t k = 0; k < t.record_count() && !positive; ++k) {
            double d = 0;
            positive = field_number(t.fields()[static_cast<std::size_t>(f)], t.value(k, f), d) && d >= 5E-08;
        }
    }
    if (!positive)
        return refuse("Processing halted - weight field " + p.weight + " contains no positive values");
    return true;
}

// The field of ones is calculated only if the undo did not abort. p.weight is set even on failure,
// so callers must go by the return value.
bool unit_weights(DriverParameters& p)
{
    if (!p.weight.empty())
        return true;
    runundo_model("all");
    if (!shell.abort_flag)
        runcalc_model(2, "ZYXWVUONES", "1", "[NULL]");
    p.weight = "ZYXWVUONES";
    return shell.abort_flag == 0;
}

// Counts records marked in either field, or with `unmarked` those marked in neither. Of 10 records
// with 3 marked in a, 2 in b and 1 of these in both, the result is 4, or 6 unmarked. An empty or
// absent field marks nothing.
std::int32_t marked_count(const std::string& a, const std::string& b, bool unmarked)
{
    const dbase::Table t(path_expand(trim_blanks(mapfiles.origin_file_path)));
    const int fa = a.empty() ? -1 : t.field_index(a), fb = b.empty() ? -1 : t.field_index(b);
    const auto marked = [&](std::int32_t k, int f) {
        if (f < 0)
            return false;
        // Numbers held as text mark a place as numbers do.
        const std::optional<double> d =
            field_single(t.fields()[static_cast<std::size_t>(f)], t.value(k, f), k + 1, t.path(), true);
        // Negative numbers mark a place too; only empty values and those within 0.00001 of zero do
        // not.
        return d && std::fabs(*d) > 0.00001;
    };
    std::int32_t count = 0;
    for (std::int32_t k = 0; k < t.record_count(); ++k)
        if ((marked(k, fa) || marked(k, fb)) != unmarked)
            ++count;
    return count;
}

// Gives the powers of ten by which the total exceeds a million, rounded on the logarithm: 3E8 has
// 8.48, rounded to 8, and yields 2, while 4E8 has 8.60 and yields 3.
std::int32_t demand_scale(double total)
{
    // nearbyint() follows the thread's rounding mode, so it is fixed for this call and then
    // restored for the caller.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double k = std::nearbyint(std::log10(total));
    std::fesetround(saved);
    return k > 6 ? static_cast<std::int32_t>(k) - 6 : 0;
}

ReportSection::ReportSection() = default;

void ReportSection::begin()
{
    // The first section also takes in the line before it: at 12 lines the mark is 11, in later
    // sections 12. On an empty report it is -1, which end_from() raises to 0.
    mark_ = report_line_count() - (first_ ? 1 : 0);
    first_ = false;
    project.model_quiet = -1;
}

void ReportSection::end()
{
    end_from(0);
}

// Moves the cut `lines_before` lines above the mark, but not below 0. The quiet flag is lifted in
// every report mode, even when no lines are cleaned.
void ReportSection::end_from(int lines_before)
{
    if (report_window_mode()) {
        int count = report_line_count();
        clean_report_model(count, std::max(0, mark_ - lines_before));
    }
    project.model_quiet = 0;
}

bool visual_mode()
{
    const int m = shell.io_mode;
    return m == 5 || m == 8 || m == 10 || m == 12 || m == 14;
}

// A visual mode alone is not enough; a view must also be set.
bool pictures()
{
    return visual_mode() && workspace.view_is_set != 0;
}

// Mode 5 is both stepwise and visual, mode 3 stepwise only.
bool stepwise_mode()
{
    return shell.io_mode == 3 || shell.io_mode == 5;
}

} // namespace qv
