/*
 * Runs cycles of two gravity models that feed each other: employment is spread over the origins as
 * population, then population over the destinations as service employment, until a cycle's service
 * employment no longer exceeds the stop value. lowry_run reads the fields and begins the report;
 * lowry_effe drives the cycles. The halves pass data through the balancing records of the shared
 * `model`, so the order is fixed: preset, Lowrymodel_run, then cycle_totals, which turns predicted
 * totals into the other half's input. Cycle 1 settles both betas and later cycles reuse them.
 */
#include "models/lowry.h"

#include "mapfiles/state.h"
#include "models/oclm.h"
#include "platform/state_registry.h"
#include "project/state.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/fieldload.h"
#include "tables/state.h"

#include <cmath>
#include <vector>

namespace qv {

LowryParameters lowry;
std::function<void(int, int)> lowryhalt;

namespace lowry_detail {
namespace {
// Registered at start-up. A state reset also drops an installed lowryhalt hook, so pauses go back
// to the window.
const bool lowry_registered = register_state_reset([] {
    lowry = LowryParameters{};
    lowryhalt = nullptr;
});
} // namespace
} // namespace lowry_detail

namespace lowry_detail {
namespace {

// Drops the zero before the point and puts a blank where a minus sign would stand: 0.5 gives " .5"
// and -0.5 gives "-.5". Callers therefore join it to a label without a blank of their own.
std::string str(double value)
{
    std::string t = general_text(value, 7, '.');
    if (t.rfind("0.", 0) == 0)
        t.erase(0, 1);
    else if (t.rfind("-0.", 0) == 0)
        t.erase(1, 1);
    return value < 0 ? t : " " + t;
}

std::string f10(double value)
{
    return significant2text(value, -10);
}

// Sets value and factor but leaves accumulated_total alone, so the sums of earlier cycles survive
// each preset. The side takes the length of the field.
void load(std::vector<balancing_record>& records, const std::vector<float>& values)
{
    records.resize(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        records[k].value = values[k];
        records[k].factor = 1;
    }
}

// Reloads the origins only. The destinations keep what this half distributes: basic employment in
// cycle 1, the previous cycle's service employment afterwards.
void basmod_preset(const LowryFields& fields)
{
    model.model_type = model_type_code::destination_constrained;
    model.convergence_criterion = lowry.lowry_base_criterion;
    model.beta = lowry.lowry_base_beta;
    model.target_mtl = model.target_ln_mtl = lowry.lowry_base_mtl;
    load(model.origin_balancing, fields.residential);
}

// The mirror of basmod_preset: the origins keep the population that cycle_totals has just stored
// as their value, while the destinations' employment, already used by the residential half, gives
// way to the service attraction.
void srvmod_preset(const LowryFields& fields)
{
    model.model_type = model_type_code::origin_constrained;
    model.convergence_criterion = lowry.lowry_service_criterion;
    model.beta = lowry.lowry_service_beta;
    model.target_mtl = model.target_ln_mtl = lowry.lowry_service_mtl;
    load(model.destination_balancing, fields.service);
}

// Population (residential) or service employment of a cycle from the
// predicted totals of one side.
void cycle_totals(std::vector<balancing_record>& records, float ratio, float& this_cycle, float& total)
{
    // With ratio 2, predicted totals 10 and 30 and 5 accumulated in each record, the values become
    // 20 and 60, this_cycle 80 and total 90.
    this_cycle = 0;
    total = 0;
    for (auto& r : records) {
        r.value = ratio * r.predicted_total;
        r.accumulated_total += r.value;
        this_cycle += r.value;
        total += r.accumulated_total;
    }
}

// `first` true asks for one balancing pass with the beta the preset supplied, false for a
// calibration; lowry_effe passes false in cycle 1 and true later. On success the predicted totals
// of both sides are filled; on failure model.abort_flag is set.
bool Lowrymodel_run(bool first)
{
    switch (model.decay_function) {
    case 'P': OCLM_add("Distance Decay Function: Power"); break;
    case 'E': OCLM_add("Distance Decay Function: Exponential"); break;
    case 'N': OCLM_add("No Distance Decay Function"); break;
    default: break;
    }
    OCLM_add(" ");
    if (!first) {
        OCLM_add("Calibration report");
        OCLM_add("          Target      Model   Absolute   Relative      Decay");
        OCLM_add(" Step   Distance   Distance  Deviation  Deviation  Parameter");
    }
    // The values are not reset: they hold the input that the preset and the previous half left
    // here.
    for (auto* side : {&model.origin_balancing, &model.destination_balancing})
        for (auto& r : *side) {
            r.factor = 1;
            r.predicted_total = 0;
        }
    // Starts outside the criterion so that the loop is entered: a criterion of 5 gives 10.1, and
    // ten times that is above 5. An iteration_beta of 0 also keeps the loop from counting as
    // converged.
    model.mtl_deviation_pct = 2 * model.convergence_criterion + 0.1f;
    model.interaction_scale = 1;
    model.calibration_iteration = 0;
    model.graph_done_flag = false;
    model.iteration_beta = 0;
    model.estimated_mtl = model.previous_mtl = 0;
    // Without decay there is no beta to find; clearing the flag ends the loop after one pass.
    if (model.decay_function == 'N')
        model.model_flags[0] = 0;
    // 0 calibrates, 1 makes a single pass, 2 ends the loop.
    int mode = first ? 1 : 0;
    double sum_m = 0, sum_m2 = 0;
    while (!(std::fabs(model.mtl_deviation_pct * 10) <= model.convergence_criterion && model.iteration_beta != 0) &&
           model.calibration_iteration >= 0 && mode < 2) {
        model.calibration_iteration += 1;
        converge_balance(sum_m, model.total_interaction, sum_m2);
        if (model.abort_flag)
            return false;
        // A total this near 0 gives nothing to calibrate against. The stop code is negative, so it
        // ends the loop and is reported below; a negative code already there is kept.
        if (model.calibration_iteration >= 0 && model.total_interaction <= 1e-37f)
            model.calibration_iteration = stop_impossible;
        if (mode != 0) {
            mode = 2;
        } else {
            // converge_mtl runs under the garin_lowry type; the preset's constraint type comes
            // back before the next converge_balance.
            const std::int16_t type = model.model_type;
            model.model_type = model_type_code::garin_lowry;
            converge_mtl(sum_m, model.total_interaction, sum_m2);
            model.model_type = type;
        }
        if (model.model_flags[0] != 255)
            mode = 2;
    }
    // A negative count is a stop code and ends as an abort. Only stop_impossible also sets
    // shell.abort_flag, on which lowry_run marks the window as ended.
    if (model.calibration_iteration < 0) {
        if (model.calibration_iteration == stop_sweeps)
            OCLM_add("Calibration processing aborted after " + std::to_string(run_sweep_limit) +
                     " convergence attempts");
        else if (model.calibration_iteration == stop_impossible) {
            message_wait("Calibration impossible; check network connectivity/change parameter settings or data",
                         kind::ok);
            shell.abort_flag = -1;
        }
        model.abort_flag = true;
        return false;
    }
    OCLM_add("Model calibration done");
    // The totals are added up in double precision and kept as singles.
    std::vector<double> column_totals(model.destination_balancing.size(), 0.0);
    float m = 0, f = 0, m2 = 0;
    // Rows and columns index the records directly, so the sides need at least matrix.rows and
    // matrix.cols records; the fields passed to load() decide their lengths.
    for (std::int64_t i = 0; i < model.matrix.rows; ++i) {
        auto& o = model.origin_balancing[static_cast<std::size_t>(i)];
        double row_total = 0;
        for (std::int64_t j = 0; j < model.matrix.cols; ++j) {
            auto& d = model.destination_balancing[static_cast<std::size_t>(j)];
            distance_decay(i, j, m, f, m2);
            // With scale 1, origin factor 0.5 and value 10, destination factor 2 and value 30, and
            // decay 0.1, t is 30. It goes into its row's and its column's total, so one sweep
            // serves both sides.
            const float t = model.interaction_scale * o.factor * o.value * d.factor * d.value * f;
            row_total += t;
            column_totals[static_cast<std::size_t>(j)] += t;
        }
        o.predicted_total = static_cast<float>(row_total);
    }
    for (std::size_t j = 0; j < column_totals.size(); ++j)
        model.destination_balancing[j].predicted_total = static_cast<float>(column_totals[j]);
    return true;
}

// The calibration window's pause between cycles: OK, Next cycle and Start
// set the OK caption to "OK", Finish runs on without pauses, Abort stops.
void window_pause(int phase, int cycle)
{
    QuorOCLMForm* w = oclm_window();
    if (!w)
        return;
    w->progress_value = phase == 1 ? std::min(cycle, 100) : 0;
    if (phase > 0)
        for (int k = 0; k < 20; ++k)
            model.report.emplace_back(" ");
    // The end is the window's own wait for OK.
    if (phase == 2 || !lowry.lowry_halt_flag)
        return;
    w->progress_visible = false;
    w->ok_caption = phase == 0 ? "&Start" : "&Next cycle";
    w->finish_visible = phase == 1;
    w->ok_visible = true;
    w->shown_state();
    statusbar_change(25);
    // A closed window or a yield() of 0 ends the wait too; the controls are then put back just as
    // after a click.
    while (w->ok_caption != "OK" && w->is_open())
        if (ui_driver().yield() == 0)
            break;
    w->finish_visible = false;
    w->ok_visible = false;
    w->progress_visible = true;
    w->shown_state();
    statusbar_change(prompt::wait);
    // Carries a stop made during the wait over to the flag that pause() answers from.
    if (shell.abort_flag)
        model.abort_flag = true;
}

// An installed lowryhalt takes the place of the window's pause; either one stops the run by
// setting model.abort_flag.
bool pause(int phase, int cycle)
{
    if (lowryhalt)
        lowryhalt(phase, cycle);
    else
        window_pause(phase, cycle);
    return !model.abort_flag;
}

} // namespace
} // namespace lowry_detail

std::string lowry_refusal()
{
    if (model.decay_function != 'N' && model.decay_function != 'P' && model.decay_function != 'E')
        return "Please select type of Distance Decay Function";
    // Each cycle multiplies the employment by r, so at 1 or more it would not shrink to the stop
    // value. Ratios 0.25 and 2 give 0.5 and pass; 0.5 and 2 give 1 and are refused. The negated
    // comparisons refuse NaN as well.
    const float r = lowry.lowry_service_ratio * lowry.lowry_population_ratio;
    if (!(r < 1) || !(r >= 0))
        return "The service ratio times the population ratio must be below 1";
    if (!(lowry.lowry_stop_value > 0))
        return "The stop value must be greater than 0";
    return "";
}

bool lowry_effe(const LowryFields& fields)
{
    model.report.clear();
    model.interaction_scale = 1;
    model.abort_flag = false;
    const std::string refusal = lowry_refusal();
    if (!refusal.empty()) {
        OCLM_add(refusal);
        model.abort_flag = true;
        return false;
    }
    lowry_detail::load(model.destination_balancing, fields.basic);
    double E = 0;
    for (float v : fields.basic)
        E += v;
    // Turns the percentage into an amount once: 5 with a basic total of 2000 becomes 100. Clearing
    // the flag keeps a second run from converting that amount again.
    if (lowry.lowry_stop_is_percentage) {
        lowry.lowry_stop_value = static_cast<float>(lowry.lowry_stop_value * E / 100);
        lowry.lowry_stop_is_percentage = false;
        // Checked again because a basic total of 0 makes the converted stop value 0.
        if (!(lowry.lowry_stop_value > 0)) {
            OCLM_add("The stop value must be greater than 0");
            model.abort_flag = true;
            return false;
        }
    }
    // Foretells the cycle count for the report. With a basic total of 1000, r 0.5 and stop value
    // 100, the products 500, 250 and 125 are above 100 and 62.5 is not, so the count is 4. The
    // bound is the largest std::int16_t, the type of the count. The cycles themselves end on S,
    // not on this number.
    lowry.lowry_cycle_count = 1;
    const float r = lowry.lowry_service_ratio * lowry.lowry_population_ratio;
    float x = static_cast<float>(E);
    while (static_cast<float>(r * x) > lowry.lowry_stop_value && lowry.lowry_cycle_count < 32767) {
        x = r * x;
        lowry.lowry_cycle_count += 1;
    }
    const std::string count = trim_blanks(lowry_detail::str(lowry.lowry_cycle_count));
    OCLM_add("Lowry Model: Total number of convergence cycles:" + lowry_detail::str(lowry.lowry_cycle_count));
    if (!lowry_detail::pause(0, 0))
        return false;
    OCLM_add(" ");
    OCLM_add("Lowry Model Cycle 1/" + count);
    // Zeroed once per run and not between cycles, as cycle_totals keeps adding to them.
    for (auto* side : {&model.origin_balancing, &model.destination_balancing})
        for (auto& rec : *side)
            rec.accumulated_total = 0;
    OCLM_add("Residential model cycle 1");
    lowry_detail::basmod_preset(fields);
    model.abort_flag = false;
    if (!lowry_detail::Lowrymodel_run(false))
        return false;
    // Kept for basmod_preset, which loads it again in each later cycle.
    lowry.lowry_base_beta = model.beta;
    float P = 0, Ptot = 0, S = 0, Stot = 0;
    lowry_detail::cycle_totals(model.origin_balancing, lowry.lowry_population_ratio, P, Ptot);
    OCLM_add("Allocated Population:" + lowry_detail::f10(P));
    OCLM_add(" ");
    OCLM_add("Service model cycle 1");
    lowry_detail::srvmod_preset(fields);
    if (!lowry_detail::Lowrymodel_run(false))
        return false;
    lowry.lowry_service_beta = model.beta;
    lowry_detail::cycle_totals(model.destination_balancing, lowry.lowry_service_ratio, S, Stot);
    OCLM_add("Allocated Employment:" + lowry_detail::f10(S));
    int i = 1;
    if (!lowry_detail::pause(1, 1))
        return false;
    while (S > lowry.lowry_stop_value) {
        ++i;
        OCLM_add(std::string(60, '-'));
        OCLM_add("Lowry Model Cycle" + lowry_detail::str(i) + "/" + count);
        OCLM_add("Residential model cycle" + lowry_detail::str(i));
        // The destinations now hold the service employment to distribute.
        lowry_detail::basmod_preset(fields);
        if (!lowry_detail::Lowrymodel_run(true))
            return false;
        lowry_detail::cycle_totals(model.origin_balancing, lowry.lowry_population_ratio, P, Ptot);
        OCLM_add("Allocated Population (this cycle): " + lowry_detail::f10(P));
        OCLM_add("Allocated Population (total):      " + lowry_detail::f10(Ptot));
        OCLM_add(" ");
        OCLM_add("Service model cycle" + lowry_detail::str(i));
        lowry_detail::srvmod_preset(fields);
        if (!lowry_detail::Lowrymodel_run(true))
            return false;
        lowry_detail::cycle_totals(model.destination_balancing, lowry.lowry_service_ratio, S, Stot);
        OCLM_add("Allocated Employment (this cycle): " + lowry_detail::f10(S));
        OCLM_add("Allocated Employment (total):      " + lowry_detail::f10(Stot));
        // No pause follows the last foretold cycle: with a count of 4 this loop pauses after
        // cycles 2 and 3.
        if (i < lowry.lowry_cycle_count && !lowry_detail::pause(1, i))
            return false;
    }
    OCLM_add("");
    OCLM_add("Lowry model successfully completed");
    OCLM_add("Distance Decay Parameters found:");
    OCLM_add("Residential model:" + lowry_detail::str(lowry.lowry_base_beta));
    OCLM_add("Service model:    " + lowry_detail::str(lowry.lowry_service_beta));
    OCLM_add("Total allocation results:");
    OCLM_add("Residential model:" + lowry_detail::str(Ptot));
    OCLM_add("Service model:    " + lowry_detail::str(Stot));
    lowry.lowry_halt_flag = true;
    if (!lowry_detail::pause(2, 0))
        return false;
    // The presets leave the type of the last half behind; this puts the Lowry type back.
    model.model_type = model_type_code::garin_lowry;
    return true;
}

} // namespace qv

namespace qv {

bool lowry_run()
{
    LowryFields fields;
    // Slot 0 holds no record, so record k lands in out[k - 1]. A value that is not a number
    // becomes 0 rather than being skipped, which keeps later records in position.
    auto field = [](const std::string& path, const std::string& name, std::vector<float>& out) {
        std::vector<dbase::Value> values;
        float total = 0;
        Dbase_Field2Mem(path, trim_blanks(name), values, total);
        for (std::size_t k = 1; k < values.size(); ++k)
            out.push_back(std::holds_alternative<double>(values[k]) ? static_cast<float>(std::get<double>(values[k]))
                                                                    : 0.f);
    };
    const std::string origins = path_expand(mapfiles.origin_file_path);
    const std::string destinations = path_expand(mapfiles.destination_file_path);
    const bool loaded = guarded("lowry_effe", [&] {
        field(origins, tables.model_origin_field, fields.residential);
        field(destinations, tables.model_destination_field, fields.basic);
        field(destinations, model.model_third_field, fields.service);
        return true;
    });
    if (!loaded)
        return false;
    calibration_report_begin();
    const bool done = lowry_effe(fields);
    // A run stopped ends with its window, which closes at once: it never
    // shows the ended run's Save and OK, nor prompts for an OK that nothing
    // waits for.
    if (QuorOCLMForm* w = oclm_window(); w && !done && shell.abort_flag)
        w->ended = true;
    // Reached by completed and stopped runs alike, after a stopped run's window has been marked.
    OCLMhalt();
    return done;
}

} // namespace qv
