/*
 * Decides whether a gravity model can run, runs it, and works out the predicted flows from what
 * the run left behind. gravmod_effe asks model_refusal first, then alternates converge_balance,
 * which fits the balancing factors at the current beta, with converge_mtl, which picks the next
 * beta, and finally adds up the predicted totals. All of this shares the global `model`: the flow
 * functions read its factors, scale and beta, so they describe the finished run only while these
 * stay unchanged. The range and refusal functions for beta take their distances from the caller or
 * from `distance`, and gravmod_effe does not call them.
 */
#include "models/gravmod.h"

#include "models/oclm.h"
#include "distance/state.h"
#include "mapfiles/state.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/text.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace qv {

// The first refusal found wins, so the totals are compared only once the decay function is known
// to be usable. gravmod_effe writes the text into the report and stops.
std::string model_refusal()
{
    if (model.decay_function == 'T')
        return "The Tanner distance decay function is not available; choose Power, Exponential or Neutral";
    if (model.decay_function != 'N' && model.decay_function != 'P' && model.decay_function != 'E')
        return "Please select type of Distance Decay Function";
    if (model.model_type == model_type_code::doubly_constrained) {
        double o = 0, d = 0;
        for (const auto& r : model.origin_balancing)
            o += r.value;
        for (const auto& r : model.destination_balancing)
            d += r.value;
        // Totals that differ never balance; the criterion bounds how far apart
        // they may be.
        if (o != 0 && d != 0 && !model.origin_balancing.empty()) {
            // The criterion is in tenths of a percent, and the share allowed to the totals shrinks
            // with the number of origins. With a criterion of 5 and 100 origins, c is 0.5 and the
            // limit 0.005 percent: totals of 10000.4 and 10000 (0.004 percent) pass, 10001 and
            // 10000 (0.01 percent) are refused.
            const double c = model.convergence_criterion / 10.0;
            const double diff = std::fabs(o - d) * 100 / d;
            if (c / static_cast<double>(model.origin_balancing.size()) < diff)
                return "Doubly Constrained Model cannot be run.\r\nRow and Column Totals (Sum of Values) differ too "
                       "much.\r\n\r\n Please re-select variable(s) that produce more similar totals,\r\nor enlarge "
                       "the convergence criterion";
        }
    }
    return "";
}

// Tries the decay at both ends of the table in single precision, the precision the cells are kept
// in. For an exponential decay, beta 2 at a shortest distance of 100 gives e^-200, which becomes 0
// and is too large; beta -1 at a longest distance of 100 gives e^100, beyond a float, and is too
// small.
std::string decay_parameter_refusal(float beta, float shortest, float longest)
{
    const auto decay_at = [&](float d) {
        if (model.decay_function == 'P')
            return static_cast<float>(std::pow(static_cast<double>(d), -static_cast<double>(beta)));
        return static_cast<float>(std::exp(-static_cast<double>(beta) * d));
    };
    if (model.decay_function != 'P' && model.decay_function != 'E')
        return {};
    const float nearest = decay_at(shortest);
    if (!std::isfinite(nearest) || (beta > 0 && nearest == 0))
        return "Distance Decay Parameter too large; conflicts with shortest distance";
    if (!std::isfinite(decay_at(longest)))
        return "Distance Decay Parameter too small; conflicts with longest distance";
    return {};
}

std::pair<double, double> decay_parameter_range(char decay, float shortest, float longest)
{
    const double D = longest;
    const double m = shortest;
    if (decay == 'E' && D > 0)
        return {-51.0 / D, 100.0 / D};
    if (decay == 'P' && m > 1 && D > 1)
        return {std::max(-52 / std::log(D), -51 / std::log(m)), std::min(44 / std::log(D), 44 / std::log(m))};
    return {0, 0};
}

std::string gravsurf_beta_refusal(char decay, float beta)
{
    // Compares in double precision, before any narrowing. A decay too small for a float still
    // passes; only overflow and values that are not numbers fail.
    const auto single = [](double v) { return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max(); };
    // A table whose header records no such distance (0) is not held to it.
    const auto fits = [&](float d) {
        if (d <= 0)
            return true;
        if (decay == 'P')
            return single(std::pow(static_cast<double>(d), -static_cast<double>(beta))) &&
                   single(std::log(static_cast<double>(d)));
        if (decay == 'E')
            return single(std::exp(-static_cast<double>(beta) * d));
        return true;
    };
    for (const float d : distance.gravsurf_table_minimum)
        if (!fits(d))
            return "Initial Beta Value too large;\r\nconflicts with shortest distance";
    for (const float d : distance.gravsurf_table_diameter)
        if (!fits(d))
            return "Initial Beta Value too small;\r\nconflicts with longest distance";
    return {};
}

namespace gravmod_detail {
namespace {

// What a cell's flow is made of, taken from the model once: the parts of
// a parallel pass read these, not the model's globals.
struct FlowInputs {
    // A reference, like the pointers below: nothing may resize the matrix or the balancing records
    // while a pass is using them.
    const MatrixCells& matrix;
    DecayRule rule;
    // The cells of the last balancing at this beta, or null.
    const float* decay;
    const balancing_record* origins;
    const balancing_record* destinations;
    float scale;
};

// decay_at_beta gives null unless the decay cells match the model's current function and beta, so
// stale cells are not used after beta has changed.
FlowInputs model_flow_inputs()
{
    return {model.matrix, model_decay_rule(), decay_at_beta(), model.origin_balancing.data(),
            model.destination_balancing.data(), model.interaction_scale};
}

// The flow of cell (i, j), its decay taken from the decay cells when there
// are some.
float flow_of(const FlowInputs& in, std::int64_t i, std::int64_t j)
{
    const auto& O = in.origins[i];
    const auto& D = in.destinations[j];
    // An origin or destination without a value has no flow, and its decay is not looked up.
    if (O.value <= 1e-37f || D.value <= 1e-37f)
        return 0;
    // Both branches give the same decay; the cells, stored row by row, only save computing the
    // power or exponential again.
    const float f =
        in.decay ? in.decay[static_cast<std::size_t>(i * in.matrix.cols + j)] : cell_decay(in.matrix, in.rule, i, j);
    return in.scale * O.factor * O.value * D.factor * D.value * f;
}

} // namespace
} // namespace gravmod_detail

// Collects the inputs again on each call; loops over many cells do better with the row functions.
float predicted_flow(std::int64_t i, std::int64_t j)
{
    return gravmod_detail::flow_of(gravmod_detail::model_flow_inputs(), i, j);
}

// `row` must have room for a float per column of the matrix, and `i` is not checked.
void predicted_flow_row(std::int64_t i, float* row)
{
    const gravmod_detail::FlowInputs inputs = gravmod_detail::model_flow_inputs();
    for (std::int64_t j = 0; j < inputs.matrix.cols; ++j)
        row[j] = gravmod_detail::flow_of(inputs, i, j);
}

// Two buffers let one band be taken while the next is being made. `made` may run on several cores
// at once, so it must write only to what belongs to its own row; `take` gets the rows in order.
// The row pointer is into a reused buffer and must not be kept.
void predicted_flow_rows(const FlowRow& take, const FlowRow& made)
{
    const long rows = static_cast<long>(model.matrix.rows), cols = static_cast<long>(model.matrix.cols);
    const gravmod_detail::FlowInputs inputs = gravmod_detail::model_flow_inputs();
    // Every cell of a slot is made before it is taken.
    std::vector<float, UninitialisedAllocator<float>> flows[2];
    // A slot holds one band, or the whole matrix when that has fewer rows.
    for (auto& slot : flows)
        slot.resize(static_cast<std::size_t>(std::min(band_rows(cols), rows)) *
                    static_cast<std::size_t>(std::max(cols, 0L)));
    pipelined_bands(
        rows, cols,
        [&](int slot, long top, long first, long last) {
            // Rows are numbered over the whole matrix, while the slot begins at the band's first
            // row, hence i - top.
            for (long i = first; i < last; ++i) {
                float* row = flows[slot].data() + (i - top) * cols;
                for (long j = 0; j < cols; ++j)
                    row[j] = gravmod_detail::flow_of(inputs, i, j);
                if (made)
                    made(i, row);
            }
        },
        [&](int slot, long top, long bottom) {
            for (long i = top; i < bottom; ++i)
                take(i, flows[slot].data() + (i - top) * cols);
        },
        [](long, long) {});
}

namespace gravmod_detail {
namespace {

std::string criterion_text(float percent)
{
    std::string t = general_text(percent, 7, '.');
    // Drops the zero before the point: "0.5" becomes " .5%", while "10.5" stays as it is.
    if (t.rfind("0.", 0) == 0)
        t.erase(0, 1);
    return " " + t + "%";
}

void report_header()
{
    OCLM_add("Model parameters:");
    OCLM_add("   Model type: " + model.model_type_text);
    switch (model.decay_function) {
    case 'P': OCLM_add("   Distance decay: Power Function"); break;
    case 'E': OCLM_add("   Distance decay: Exponential Function"); break;
    case 'N': OCLM_add("   No Distance Decay Function"); break;
    default: break;
    }
    // Cuts longer field names to 10 characters as well as filling up shorter ones.
    auto pad = [](std::string s) {
        s.resize(10, ' ');
        return s;
    };
    OCLM_add("   Origin attractions/constraints:      " + pad(tables.model_origin_field));
    OCLM_add("   Destination attractions/constraints: " + pad(tables.model_destination_field));
    // The criterion is held in tenths of a percent, so 5 is reported as half a percent.
    OCLM_add("   Convergence criterion:" + criterion_text(model.convergence_criterion / 10));
    OCLM_add("");
}

// What the run stopped at, said after "Calibration impossible": the
// parameter, the trip lengths and the table's distances, so that the value
// at fault can be told from the network's connectivity.
std::string stopped_at(bool calibrate)
{
    const auto text = [](float v) { return trim_blanks(general_text(v, 7, '.')); };
    std::string line = "Stopped at Distance Decay Parameter " + text(model.beta);
    // gravmod_effe clears the estimate at the start, so a run that stops in its first balancing
    // has no trip length to report.
    if (calibrate && model.estimated_mtl > 0) {
        const bool power = model.decay_function == 'P';
        line += std::string(power ? ": estimated Log Mean Trip Length " : ": estimated Mean Trip Length ") +
                text(model.estimated_mtl) + ", target " + text(power ? model.target_ln_mtl : model.target_mtl);
    }
    const std::string table = trim_blanks(mapfiles.distance_table_path);
    line += "; the distances of " + (table.empty() ? std::string("the table") : to_upper(path_filename(table))) +
            " run from " + text(model.disttable_minimum) + " to " + text(model.disttable_diameter);
    return line;
}

} // namespace
} // namespace gravmod_detail

// Each call starts afresh from `model`'s settings and overwrites the results of the run before. On
// false, the report says why and the predicted totals are not filled in.
bool gravmod_effe()
{
    model.report.clear();
    model.interaction_scale = 1;
    model.abort_flag = false;
    model.estimated_mtl = model.previous_mtl = 0;
    // Without a decay function there is no beta to calibrate, so the run takes a single round.
    if (model.decay_function == 'N')
        model.model_flags[0] = 0;
    const std::string refusal = model_refusal();
    if (!refusal.empty()) {
        OCLM_add(refusal);
        return false;
    }
    calibration_report_begin();
    gravmod_detail::report_header();
    // A side that the model type leaves unconstrained is not touched by converge_balance and keeps
    // this factor of 1 to the end.
    for (auto& r : model.origin_balancing) {
        r.factor = 1;
        r.predicted_total = 0;
    }
    for (auto& r : model.destination_balancing) {
        r.factor = 1;
        r.predicted_total = 0;
    }
    // Starts the deviation above the limit so that the loop is entered: a criterion of 5 gives
    // 10.1 percent, and 101 is more than 5.
    model.mtl_deviation_pct = 2 * model.convergence_criterion + 0.1f;
    model.calibration_iteration = 0;
    model.graph_done_flag = false;
    model.iteration_beta = 0;
    const bool calibrate = model.model_flags[0] == 255;
    const bool explore = model.model_flags[1] != 0;
    if (model.range_on_command_line && explore)
        model.beta = static_cast<float>(model.range_beta_start);
    float converged_beta = model.beta;
    bool finished = false;
    double sum_m2 = 0;
    // Ends when the deviation is within the criterion, when a stop code has made the iteration
    // number negative, or after one round without calibration. A criterion of 5 is met at a
    // deviation of 0.5 percent.
    while (!(static_cast<float>(std::fabs(model.mtl_deviation_pct * 10)) <= model.convergence_criterion &&
             model.iteration_beta != 0) &&
           model.calibration_iteration >= 0 && !finished) {
        model.calibration_iteration += 1;
        // Kept because converge_mtl may already have moved model.beta on to the next round's value
        // when the loop ends.
        converged_beta = model.beta;
        OCLM_add("Model Iteration " + std::to_string(model.calibration_iteration) + ":");
        OCLM_add("   Beta value:                  " + significant2text(model.beta, -9));
        if (calibrate && !explore) {
            OCLM_add("   Target Mean Trip Length:     " + significant2text(model.target_mtl, -9));
            OCLM_add("   Target Log Mean Trip Length: " + significant2text(model.target_ln_mtl, -9));
        }
        converge_balance(model.interaction_distance_sum, model.total_interaction, sum_m2);
        if (model.abort_flag || model.calibration_iteration == stop_aborted) {
            OCLM_add("");
            OCLM_add(msg_user_aborted);
            OCLM_add("");
            return false;
        }
        // converge_mtl divides by the total; the stop code makes it return before doing so.
        if (model.calibration_iteration >= 0 && model.total_interaction <= 1e-37f)
            model.calibration_iteration = stop_impossible;
        converge_mtl(model.interaction_distance_sum, model.total_interaction, sum_m2);
        if (!calibrate)
            finished = true;
    }
    // From here the iteration number is a stop code. The aborted case has already returned above.
    if (model.calibration_iteration < 0) {
        OCLM_add("");
        switch (model.calibration_iteration) {
        case stop_sweeps:
            OCLM_add("Calibration processing aborted after " +
                     std::to_string(explore ? exploration_sweep_limit : run_sweep_limit) + " convergence attempts");
            break;
        default:
            OCLM_add(explore ? msg_exploration_impossible : msg_calibration_impossible);
            OCLM_add(gravmod_detail::stopped_at(calibrate && !explore));
            break;
        }
        OCLM_add("");
        return false;
    }
    // A converged exploration keeps the beta it converged with, not the next
    // one of its schedule.
    if (explore)
        model.beta = converged_beta;
    for (auto& r : model.destination_balancing)
        r.predicted_total = 0;
    // Uses the total of the last balancing, made with a scale of 1, and so must come before that
    // total is cleared. A scale value of 1000 over a total of 250 gives 4, and the flows then add
    // up to about 1000.
    const float K = (model.model_type == model_type_code::unconstrained && model.scale_value != 0)
                        ? model.scale_value / model.total_interaction
                        : 1;
    // Must be set before predicted_flow_rows, which reads the scale once at its start.
    model.interaction_scale = K;
    model.total_interaction = 0;
    // Totals of many flows are added up in double precision and kept as
    // singles once complete. A row's total is its own, added up on the core
    // that made the row; the column totals and the grand total are added in
    // row order.
    double total = 0;
    std::vector<double> column_totals(model.destination_balancing.size(), 0.0);
    std::vector<double> row_totals(model.origin_balancing.size(), 0.0);
    const std::int64_t cols = model.matrix.cols;
    predicted_flow_rows(
        [&](std::int64_t i, const float* row) {
            auto& O = model.origin_balancing[static_cast<std::size_t>(i)];
            // Such a row's flows are all 0, and its predicted total is still the 0 set at the
            // start.
            if (O.value <= 1e-37f)
                return;
            for (std::int64_t j = 0; j < cols; ++j)
                column_totals[static_cast<std::size_t>(j)] += row[j];
            O.predicted_total = static_cast<float>(row_totals[static_cast<std::size_t>(i)]);
            total += row_totals[static_cast<std::size_t>(i)];
        },
        [&](std::int64_t i, const float* row) {
            double row_total = 0;
            for (std::int64_t j = 0; j < cols; ++j)
                row_total += row[j];
            // Each row writes its own element, so the cores need no lock, and the value is in
            // place before the row is taken.
            row_totals[static_cast<std::size_t>(i)] = row_total;
        });
    model.total_interaction = static_cast<float>(total);
    for (std::size_t j = 0; j < column_totals.size(); ++j)
        model.destination_balancing[j].predicted_total = static_cast<float>(column_totals[j]);
    OCLM_add("Calibration completed successfully!");
    OCLM_add("");
    return true;
}

} // namespace qv
