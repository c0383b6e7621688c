// Reversed greedy reduction (types 8 to 13): from the start set, the supply
// location whose closure hurts least by the type's measure is closed, one
// round at a time, until the stop criterion says one more closure would go
// too far. The result field ends with the round of each closure and -1 for
// the locations that stay open.
#include "distance/state.h"
#include "mapfiles/state.h"
#include "mapview/state.h"
#include "models/kernel.h"
#include "project/batchfile.h"
#include "project/report.h"
#include "project/state.h"
#include "selection/state.h"
#include "servicemodels/driverframe.h"
#include "servicemodels/locationmodels.h"
#include "servicemodels/modelsteps.h"
#include "servicewizard/servicemodel.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"

#include <cmath>

namespace qv {

namespace reduction_detail {
namespace {

// The pattern multiplies by 100 and copies its leading blank, so 0.4567 becomes " 45.67%" and can
// follow a colon directly.
std::string fraction_form(double fraction)
{
    return pattern_form(fraction, " 0.00%");
}

// One run of the reduction. prepare builds the working fields, one_round repeats until it returns
// false, and final_stage writes the ranking and removes the working fields. The steps pass data
// through fields of the tables and through the current selection, so their order matters: a step
// usually works on the records that the step before it left selected. Of the working fields,
// ZYXWVUSUPP holds the capacity in use, 0 once closed, and ZYXWVUCAPA the capacity to go back to.
class Reduction {
public:
    void run();

private:
    DriverParameters p;
    ReportSection section;
    // n is the power of ten that demand is divided by, R the number of locations with demand, S
    // the supply locations at the start with the fixed ones included, and F the fixed ones.
    std::int32_t n = 0, R = 0, S = 0, F = 0, removable = 0;
    // T is the total demand in its own units and Tp the same total divided by 10^n. The working
    // fields hold scaled demand, so shares are taken against Tp.
    double T = 0, Tp = 0;
    float Cp = 0, v = 0;
    // stop is 0 while the model goes on or has failed, and -1 once the criterion is met. removed
    // counts closed locations and arbitrary the ties settled by list order or chance.
    int round = 0, removed = 0, arbitrary = 0, stop = 0;
    // reactivate says whether a stop may undo the last closures. first_check stays true while
    // locations without allocated demand are being closed. deficit tells that the last scoring
    // ranked locations by missing capacity.
    bool reactivate = false, first_check = true, deficit = false;
    bool reopened = false; // a stop that keeps its closures reopens nothing
    double coverage = 0, previous = 0, worst = 0;

    double scale() const { return std::pow(10.0, n); }
    bool failed()
    {
        if (shell.abort_flag != 0 || project.model_abort_flag != 0) {
            // Clearing stop keeps a broken-off run from being ranked: final_stage ranks only when
            // stop is -1. This also covers a stop by the user, which final_stage doesn't see in
            // shell.abort_flag.
            stop = 0;
            return true;
        }
        return false;
    }
    void say(const std::string& line) { report_add(line); }
    bool prepare();
    // One round's steps; each false ends the rounds.
    bool one_round();
    bool demand_in_reach();
    bool select_idle_locations();
    bool choose_closures(const std::string& field);
    bool close_candidates(std::string& field);
    bool reopen_last();
    bool stop_tests();
    bool score(std::string& field);
    void picture(const std::string& score_field);
    void final_stage();
};

bool Reduction::prepare()
{
    section.begin();
    say("Count all relevant demand locations");
    // The lower limit just above zero leaves out locations without demand. The range is set before
    // each range selection because a selection overwrites it with the limits it found.
    tables.range_min = 5E-08f;
    tables.range_max = largest_single;
    runsubset_model("O", "RNG", p.weight);
    section.end();
    if (failed())
        return false;
    if (client_subset_active()) {
        say("");
        say("Relevant demand locations:" + number_text(client_chosen_count()));
        R = client_chosen_count();
    } else {
        // With no subset active after the selection, all clients count as having demand.
        R = client_count();
    }
    T = selection.selection_total;
    // A capacity that is not positive or exceeds the total demand becomes the total demand.
    if (model.threshold_capacity <= 0 || model.threshold_capacity > T)
        model.threshold_capacity = static_cast<float>(T);
    n = demand_scale(T);
    Tp = T / scale();
    Cp = static_cast<float>(model.threshold_capacity / scale());
    section.begin();
    say("Undo selections if any");
    runundo_model("all");
    trace_at(200);
    say("Initialize result variable ...");
    if (!failed())
        runcalc_model(2, p.result, "0", "[NULL]");
    say("");
    say("Initialize demand variable ...");
    // The formula is built as text. With n = 3 the weight is followed by "/ 10 ^ 3", the blank
    // coming from signed_form, which puts "-" there for a negative power.
    if (!failed())
        runcalc_model(2, "ZYXWVUCLIE", p.weight + "/ 10 ^" + signed_form(static_cast<float>(n)), "[NULL]");
    section.end();
    if (failed())
        return false;
    // The capacity given to start locations marked with a negative value: the scaled threshold
    // capacity for types from reversed_threshold on, the total demand for the others.
    const float K = p.type >= model_type::reversed_threshold ? Cp : static_cast<float>(T);
    say(std::string(40, '-'));
    say("Situation at start of model");
    say("Total Demand:" + signed_form(scale() * Tp));
    say("");
    section.begin();
    const LocationSet initial = runstartlocations_activate(section.mark(), p.result, p.start, "initial", K, n);
    project.model_quiet = 0;
    if (failed())
        return false;
    if (!p.fixed.empty()) {
        section.begin();
        const LocationSet fixed = runstartlocations_activate(section.mark(), p.result, p.fixed, "fixed", Cp, n);
        project.model_quiet = -1;
        say("");
        say("Select fixed service centers");
        tables.range_min = -0.00001f;
        tables.range_max = 0.00001f;
        // Both sets were activated into the same field. Selecting what is not zero counts a
        // location once even if it is in both sets, which adding the two inventories would not do.
        if (!failed())
            runsubset_model("O", "NOT", p.result);
        project.model_quiet = 0;
        if (failed())
            return false;
        F = fixed.limited + fixed.unlimited;
        S = client_chosen_count();
        removable = S - F;
    } else {
        F = 0;
        S = removable = initial.limited + initial.unlimited;
    }
    say("Relevant supply locations:" + number_text(S));
    if (F > 0)
        say("Fixed supply locations:" + number_text(F) + " /" + number_text(S));
    say("");
    // Asking for 5 closures among 5 locations is refused, as one must remain. run tests this same
    // condition afterwards to tell the refusal from other failures.
    if (p.code == "TOP" && v >= static_cast<float>(S)) {
        message_wait("No model run possible: Actual number of supply locations (" + trim_blanks(number_text(S)) + ")" +
                         crlf + "equals or is smaller then amount to be rationalised (" + trim_blanks(plain_form(v)) +
                         ").",
                     kind::ok);
        shell.abort_flag = -1;
        return false;
    }
    section.begin();
    say("Undo selections if any");
    runundo_model("all");
    say("Initialize start variable...");
    say("");
    // The closing keeps each location's own capacity for a reopening.
    if (!failed())
        runcalc_model(3, "ZYXWVUSUPP", p.result, "[NULL]");
    if (!failed())
        runcalc_model(3, "ZYXWVUCAPA", p.result, "[NULL]");
    trace_at(300);
    stop = round = removed = arbitrary = 0;
    first_check = true;
    section.end();
    trace_at(400);
    return !failed();
}

// Judges the situation that the closures of the earlier rounds have left, before this round closes
// anything. It sets stop to -1 when the criterion is met and returns false only when a step
// failed.
bool Reduction::stop_tests()
{
    section.begin();
    // A test on a field every open location passes: no closure is needed.
    const auto all_open_meet = [&](const std::string& title, const std::string& field, float lo, float hi) {
        say("");
        say(title);
        tables.range_min = lo;
        tables.range_max = hi;
        runsubset_model("O", "RNG", field);
        if (failed())
            return false;
        // The count must reach the number of locations evaluated in this round. With S = 10 in
        // round 4 that is 7, so more than 6 must lie in the range. Since they all meet the
        // requirement, the last closure is kept and nothing reopens.
        if (client_chosen_count() > S - round) {
            stop = -1;
            reactivate = false;
        }
        return true;
    };
    const std::string& code = p.code;
    const bool threshold_code =
        code == "THR" || code == "USL" || code == "TVL" || (code == "MXD" && p.type == model_type::reversed_threshold);
    const bool coefficient_code = code == "PXC" || (code == "MPC" && p.type == model_type::reversed_profile);
    if (coefficient_code) {
        if (!all_open_meet("Select supply locations with proximity coefficient below requirement", "ZYXWVUSTAT", v,
                           largest_single))
            return false;
    } else if (threshold_code && p.type >= model_type::reversed_threshold) {
        // ZYXWVUSTAT holds a threshold distance here, so a location passes when its value is at
        // most v.
        if (!all_open_meet("Select supply locations above threshold", "ZYXWVUSTAT", distance.disttable_minimum, v))
            return false;
    } else if (threshold_code) {
        // The other types compare allocated demand. The field is in scaled units, so v is divided
        // by 10^n as well.
        if (!all_open_meet("Select supply locations above threshold", "ZYXWVUSIZE", static_cast<float>(v / scale()),
                           largest_single))
            return false;
    } else if (code == "TOP") {
        // With v = 3 the test holds at the start of round 4, after three closing rounds. round is
        // then set back to 3, so that final_stage selects the ranks 1 to 3.
        if (static_cast<double>(v) == static_cast<double>(round - 1)) {
            stop = -1;
            round = static_cast<int>(std::lround(v));
        }
    } else if (code == "PER") {
        project.model_quiet = 0;
        // v is a percentage and coverage a fraction. With v = 90 and coverage 0.88 the last
        // closure went too far; reactivate is still true, so one_round reopens it.
        if (v / 100.0f > coverage) {
            stop = -1;
            say("Previous percentage demand still in reach:" + fraction_form(previous));
        } else if (removable == round && F == 0) {
            stop = -1;
            reactivate = false;
            say("One service must remain");
        }
        project.model_quiet = -1;
        return true;
    }
    section.end();
    return true;
}

// Scores the open locations by the type's measure and leaves the worst ones selected, with the
// name of the score field in field. It also returns false without a failure, when closing the
// worst one would break a percentage limit; stop is then -1.
bool Reduction::score(std::string& field)
{
    const int t = p.type;
    section.begin();
    say("");
    say("Select supply locations with allocated demand");
    if (t == model_type::reversed_coverage) {
        say("Calculate second best customer coverage");
        runsecond_model(p.reach, "ZYXWVUCLIE", "ZYXWVUSUPP");
    } else if (t == model_type::reversed_average) {
        say("Calculate second best average distance");
        runsecond_model(p.reach, "ZYXWVUCLIE", "ZYXWVUSUPP");
    } else if (t == model_type::reversed_worst_case) {
        say("Calculate second best worst case distance");
        runsecond_model(p.reach, "ZYXWVUCLIE", "ZYXWVUSUPP");
    } else if (t >= model_type::reversed_threshold) {
        tables.range_min = 1E-07f;
        tables.range_max = largest_single;
        runsubset_model("O", "RNG", "ZYXWVUSIZE");
        // The score becomes Tp plus the surplus over the location's capacity. With Tp = 250, 30
        // allocated and a capacity of 40 it is 240, and anything below Tp is a deficit. Adding Tp
        // keeps such scores above zero, so the range selection below can still find them.
        if (!failed())
            runcalc_model(2, "ZYXWVUSIZE", signed_form(static_cast<float>(Tp)) + "+ ZYXWVUSIZE - " + p.result,
                          "RETAIN");
    }
    if (failed())
        return false;
    field = t == model_type::reversed_coverage                                            ? "ZYXWVUCCOV"
            : (t == model_type::reversed_average || t == model_type::reversed_worst_case) ? "ZYXWVULDST"
                                                                                          : "ZYXWVUSIZE";
    // A unique share of exactly 0 is a valid score for the coverage type, so its range starts at
    // 0. The other measures need a value above zero.
    const float lower = t == model_type::reversed_coverage ? 0.0f : 5E-08f;
    if (!p.fixed.empty()) {
        say("");
        say("Select fixed service centers");
        tables.range_min = -0.00001f;
        tables.range_max = 0.00001f;
        runsubset_model("D", "NOT", p.fixed);
        say("");
        say("Ignore fixed service centers");
        if (!failed())
            runcalc_model(3, t >= model_type::reversed_threshold ? "ZYXWVUSTAT" : field,
                          t >= model_type::reversed_threshold ? "0" : plain_form(lower - 1), "RETAIN");
        if (failed())
            return false;
    }
    tables.range_min = lower;
    tables.range_max = largest_single;
    runsubset_model("O", "RNG", field);
    trace_at(4020);
    if (failed())
        return false;
    // With no candidate left the run counts as failed, not as finished, so no ranking is written.
    if (client_chosen_count() == 0) {
        section.end();
        say("!!! No supply location can be closed !!!");
        shell.abort_flag = -1;
        stop = 0;
        return false;
    }
    // After the selection the range holds the smallest and largest score among the chosen records,
    // not the limits set above. They are copied at once, before another selection replaces them.
    const float b = tables.range_max, w = tables.range_min;
    section.end();
    worst = w;
    const bool per = p.code == "PER";
    const double s = scale();
    if (t == model_type::reversed_coverage || t == model_type::reversed_market) {
        const std::string best =
            t == model_type::reversed_coverage ? "Best unique market share:" : "Best market share:";
        const std::string worst_text =
            t == model_type::reversed_coverage ? "Worst unique market share:" : "Worst market share:";
        if (per) {
            say(best + fraction_form(b / Tp));
            say(worst_text + fraction_form(w / Tp));
            // Looks ahead, so nothing has to be reopened. With v = 90, coverage 0.92 and a worst
            // unique share of 0.03, the closure would leave 0.89, so the rounds end with this
            // location still open.
            if (t == model_type::reversed_coverage && v / 100.0f > coverage - w / Tp) {
                stop = -1;
                say("Worst market share too large for closure");
                say("");
                return false;
            }
        } else if (Tp >= R) {
            say(best + (t == model_type::reversed_coverage ? " " + plain_form(static_cast<float>(std::round(s * b)))
                                                           : signed_form(static_cast<float>(std::round(s * b)))));
            say(worst_text + (t == model_type::reversed_coverage
                                  ? " " + plain_form(static_cast<float>(std::round(s * w)))
                                  : signed_form(static_cast<float>(std::round(s * w)))));
        } else {
            say(best + " " + plain_form(static_cast<float>(s * b)));
            say(worst_text + " " + plain_form(static_cast<float>(s * w)));
        }
    } else if (t == model_type::reversed_average) {
        say("Highest overall average distance after removal of single location: " + plain_form(b));
        say("Least overall average distance after removal of single location: " + plain_form(w));
    } else if (t == model_type::reversed_worst_case) {
        say("Highest overall worst case distance after removal of single location: " + plain_form(b));
        say("Least overall worst case distance after removal of single location: " + plain_form(w));
    } else {
        // Both sides pass through the seven-digit text form before they are compared. A total of
        // 250.00001 and a score of 250 both read 250, so a mere rounding difference doesn't count
        // as a deficit.
        const float tp_text = text2single(signed_form(static_cast<float>(Tp)));
        const float w_text = text2single(signed_form(w));
        const bool in_deficit = t == model_type::reversed_threshold ? tp_text > w_text : !(w >= Tp);
        if (in_deficit) {
            deficit = true;
            say("Locations that do not reach the required capacity will be");
            say("eliminated first by order of the size of the deficit");
            say("Largest deficit in this round:" + signed_form(s * (Tp - w)));
        } else {
            deficit = false;
            // Once no location falls short, the ranking changes from missing capacity to the
            // threshold distance or proximity coefficient in ZYXWVUSTAT.
            field = "ZYXWVUSTAT";
            section.begin();
            if (t == model_type::reversed_threshold) {
                tables.range_min = distance.disttable_minimum;
                tables.range_max = distance.disttable_diameter;
            } else {
                tables.range_min = 0.000001f;
                tables.range_max = 100;
            }
            runsubset_model("O", "RNG", field);
            section.end();
            if (failed())
                return false;
            if (t == model_type::reversed_threshold) {
                say("Best threshold distance:" + signed_form(tables.range_min));
                say("Worst threshold distance:" + signed_form(tables.range_max));
                // For distances the largest value is the worst, while the shared step below
                // narrows the range to its minimum. Moving the maximum there makes that step
                // select the largest distance.
                tables.range_min = tables.range_max;
            } else {
                say("Best proximity coefficient:" + signed_form(tables.range_max) + "%");
                say("Worst proximity coefficient:" + signed_form(tables.range_min) + "%");
            }
        }
    }
    // The worst candidates: every one with the extreme score.
    section.begin();
    // Lower and upper limit become the same score, so ties stay selected together and
    // choose_closures has to settle them.
    tables.range_max = tables.range_min;
    runsubset_model("O", "RNG", field);
    say("");
    say("");
    trace_at(4020);
    section.end();
    return !failed();
}

// The situation after a round: the reach before and after the closures, the
// catchment areas, the original, remaining, closed and fixed locations.
void Reduction::picture(const std::string& score_field)
{
    const auto legend = [&](const char* text) {
        if (!failed())
            run_change_text_legend(text);
    };
    const auto range = [](float lo, float hi) {
        tables.range_min = lo;
        tables.range_max = hi;
    };
    // What the client view holds: the location(s) closed in this round.
    const std::string closed = selection.subset_flag_list;
    const std::int32_t closed_count = client_chosen_count();
    run_draw_erase();
    runundo_model("map");
    run_draw_map(MapDrawing::uniform_shading, 7);
    legend("Originally out of Reach");
    range(0, p.reach);
    runsubset_model("P", "RNG", "ZYXWVUDORG");
    run_draw_map(MapDrawing::uniform_shading, 2);
    legend("Originally in Reach");
    range(0, p.reach);
    runsubset_model("P", "RNG", "ZYXWVUDIST");
    run_draw_map(MapDrawing::uniform_shading, 1);
    legend("Currently in reach and unaffected");
    if (round >= 2 && !first_check) {
        runundo_model("dest");
        // Distance now minus distance at the start: positive where clients have to travel farther
        // since the closures, and those are the areas shaded as affected.
        runcalc_model(3, "ZYXWVUDIFF", "ZYXWVUDIST-ZYXWVUDORG", "[NULL]");
        range(0.000001f, p.reach);
        runsubset_model("P", "RNG", "ZYXWVUDIFF");
        run_draw_map(MapDrawing::uniform_shading, 0);
        legend("Currently in reach but affected");
    }
    runundo_model("map");
    run_draw_map(MapDrawing::uniform_drawing, 29);
    legend("Boundaries");
    range(0, p.reach);
    runsubset_model("P", "RNG", "ZYXWVUDIST");
    run_draw_map(MapDrawing::attribute_hull, 30, "ZYXWVUCENT");
    legend("Catchment Areas");
    if (R < client_count()) {
        range(-largest_single, 0);
        runsubset_model("P", "RNG", p.weight);
        run_draw_map(MapDrawing::uniform_shading, 25);
        legend("No demand");
    }
    if (round >= 2 || first_check) {
        range(-0.000001f, 0.000001f);
        runsubset_model("D", "NOT", p.start);
        run_draw_Destinations(14);
        legend("Original locations");
    }
    if (!first_check && !score_field.empty()) {
        range(1, largest_single);
        runsubset_model("D", "RNG", score_field);
    }
    if (stop == 0 && round < S && !first_check) {
        range(1, largest_single);
        runsubset_model("D", "RNG", "ZYXWVUSUPP");
        run_draw_Destinations(22);
        legend("Remaining Locations");
    }
    if (stop == 0 && round < S && !failed()) {
        // Puts the saved flags back and makes the client view follow them, so that the closed
        // locations can be drawn after the other layers have changed the selection.
        selection.subset_flag_list = closed;
        std::string view = "O";
        run_subset_onoff(view);
        run_draw_origins(14);
        run_draw_origins(6);
        legend(closed_count < 2 ? "Latest candidate for closure" : "Latest candidates for closure");
    }
    if (!p.fixed.empty()) {
        range(-0.00001f, 0.00001f);
        runsubset_model("D", "NOT", p.fixed);
        run_draw_Destinations(-14);
        run_draw_Destinations(17);
        legend("Fixed locations");
    }
}

// The round's start: the reach of the open locations and the share of the
// demand it holds.
bool Reduction::demand_in_reach()
{
    ++round;
    project.model_quiet = 0;
    say(std::string(40, '-'));
    say("Reduction model: round" + number_text(round));
    trace_at(4004);
    section.begin();
    say("");
    say("Calculate accessibility supply location set");
    runcatch_model(p.reach, "ZYXWVUCLIE", "ZYXWVUSUPP");
    // Kept from the first round, before anything is closed, as the reference for the areas
    // originally in reach.
    if (round == 1 && !failed()) {
        say("Copy original catchment area");
        runcalc_model(2, "ZYXWVUDORG", "ZYXWVUDIST", "[NULL]");
    }
    say("");
    stop = 0;
    say("Calculate demand in reach");
    tables.range_min = 0;
    tables.range_max = p.reach;
    if (!failed())
        runsubset_model("O", "RNG", "ZYXWVUDIST");
    tables.range_min = 0;
    tables.range_max = largest_single;
    // The second selection narrows the clients in reach to their scaled demand, and its total is
    // what coverage is worked out from. Selecting by distance last would leave a total of
    // distances.
    if (!failed())
        runsubset_model("O", "AND", "ZYXWVUCLIE");
    section.end();
    if (failed())
        return false;
    // The old share has to be saved before it is overwritten; the percentage test reports it when
    // it stops.
    previous = coverage;
    coverage = selection.selection_total / Tp;
    say("");
    say("Number of supply locations evaluated:" + number_text(S - round + 1));
    say("Percentage demand (still) in reach:" + fraction_form(coverage));
    // Reopening is the default for a stop. The tests that find nothing went too far switch it off.
    reactivate = true;
    return true;
}

// Until none is left, the locations without any allocated demand close
// first, without a score.
bool Reduction::select_idle_locations()
{
    say("");
    say("First check for supply locations with no allocated demand");
    // Each selection leaves its own range behind.
    const auto near_zero = [] {
        tables.range_min = -0.00001f;
        tables.range_max = 0.00001f;
    };
    near_zero();
    // Three conditions in turn: still open, no demand allocated, and not fixed. The AND steps work
    // on the selection before them, so the order starts with the open locations.
    runsubset_model("O", "NOT", "ZYXWVUSUPP");
    near_zero();
    if (!failed())
        runsubset_model("O", "AND", "ZYXWVUSIZE");
    near_zero();
    if (!failed() && !p.fixed.empty())
        runsubset_model("O", "AND", p.fixed);
    section.end();
    if (failed())
        return false;
    if (client_chosen_count() == 0)
        first_check = false;
    return true;
}

// Of several worst candidates, the one(s) the tie rule picks.
bool Reduction::choose_closures(const std::string& field)
{
    const int t = p.type;
    section.begin();
    const std::int32_t N = client_chosen_count();
    if (N == 0) {
        section.end();
        shell.abort_flag = -1;
        return false;
    }
    if (N == 1) {
        ++removed;
        return true;
    }
    say("");
    if (worst > 0 && !first_check && (t == model_type::reversed_coverage || t >= model_type::reversed_threshold)) {
        // Tied candidates are compared again by allocated demand, and LOW keeps the smallest. The
        // score field is overwritten for this, so its earlier scores are gone afterwards.
        runcalc_model(2, field, "ZYXWVUSIZE", "[NULL]");
        if (!failed())
            runsubset_model("O", "LOW", field);
        if (failed())
            return false;
    }
    const std::int32_t N2 = client_chosen_count();
    if (N2 <= 1) {
        ++removed;
    } else if (first_check) {
        say("Pick all supply locations with no allocated demand");
        removed += N2;
    } else if (p.tie_rule == 3) {
        say("Pick all supply locations with minimum allocated demand");
        removed += N2;
    } else if (p.tie_rule == 2) {
        say("Pick first supply location in list with minimum allocated demand");
        runsubset_model("O", "LST1", "LABEL");
        ++removed;
        // Counted because the pick depends on list order, not on the measure; the final report
        // mentions such picks.
        ++arbitrary;
    } else if (p.tie_rule == 1) {
        say("Pick randomly selected supply location with minimum allocated demand");
        runsubset_model("O", "RND1", "LABEL");
        ++removed;
        ++arbitrary;
    }
    return !failed();
}

// The closing of a round: the candidates found, scored, chosen and closed.
// `field` ends as the score field.
bool Reduction::close_candidates(std::string& field)
{
    const int t = p.type;
    trace_at(4010);
    if (first_check) {
        if (!select_idle_locations())
            return false;
    } else {
        section.end();
    }
    // first_check is tested again because select_idle_locations may just have cleared it. In that
    // case this round closes a scored location instead of an idle one.
    if (!first_check && !score(field))
        return false;
    project.model_quiet = 0;
    static const char* lines[] = {"Supply location with least effect on customer coverage will be removed",
                                  "Supply location with least effect on average distance will be removed",
                                  "Supply location with least effect on worst case distance will be removed",
                                  "Supply location with worst market share will be removed",
                                  "Supply location with worst threshold distance will be removed",
                                  "Supply location with worst proximity coefficient will be removed"};
    if (!(t >= model_type::reversed_threshold && deficit && !first_check))
        say(lines[t - 8]);
    if (!choose_closures(field))
        return false;
    section.end();
    say("Label of removed supply location: " + selection.subset_label_list);
    section.begin();
    // The two calculations work on the selected candidates only. RETAIN matters here: the ranks
    // and capacities of the other locations must survive from round to round.
    if (S > round) {
        say("");
        say("Deactivate supply location set");
        runcalc_model(2, p.result, signed_form(static_cast<float>(round)), "RETAIN");
        if (!failed())
            runcalc_model(2, "ZYXWVUSUPP", "0", "RETAIN");
        if (failed())
            return false;
    }
    return true;
}

// The closing went too far: the last closed reopen with their own
// capacity.
bool Reduction::reopen_last()
{
    say("");
    say("Reactivate last candidate");
    --removed;
    reopened = true;
    // The tests at the start of a round judge the closures of the round before, so in round 5 the
    // locations with rank 4 are the ones to reopen.
    const float last = static_cast<float>(round - 1);
    tables.range_min = last;
    tables.range_max = last;
    runsubset_model("O", "RNG", p.result);
    if (!failed()) {
        tables.range_min = -0.00001f;
        tables.range_max = 0.00001f;
        // The result field still holds capacities for open locations, and one of those could equal
        // the round number. Requiring a current capacity of zero leaves only closed locations.
        runsubset_model("O", "AND", "ZYXWVUSUPP");
    }
    if (!failed())
        runcalc_model(2, p.result, "0", "RETAIN");
    // Copies each location's own capacity back, after which the reach is calculated again so that
    // distances and catchments fit the reopened state.
    if (!failed())
        runcalc_model(2, "ZYXWVUSUPP", "ZYXWVUCAPA", "RETAIN");
    say("");
    say("Re-calculate accessibility supply location set");
    if (!failed())
        runcatch_model(p.reach, "ZYXWVUCLIE", "ZYXWVUSUPP");
    return !failed();
}

bool Reduction::one_round()
{
    // The criterion is tested before a new closure is made, so each round first judges what the
    // earlier ones did.
    if (!demand_in_reach() || !stop_tests())
        return false;
    section.begin();
    say("");
    std::string field;
    if (stop != -1 && !close_candidates(field))
        return false;
    const std::string& code = p.code;
    // These criteria can show only after a closure that it went too far. TOP isn't listed because
    // it stops after the requested number of closing rounds, with nothing to undo.
    if (stop == -1 && reactivate && (code == "USL" || code == "TVL" || code == "PER" || code == "THR") &&
        !reopen_last())
        return false;
    trace_at(4200);
    if (pictures() && !failed())
        picture(field);
    section.end();
    if (failed())
        return false;
    if (stop != -1 && stepwise_mode()) {
        say("");
        Break_BF_effe("results model step" + number_text(round));
        if (failed())
            return false;
    }
    // False ends the loop in run for a normal stop as well as for a failure; final_stage tells
    // them apart by stop and the saved abort flag.
    return stop != -1;
}

void Reduction::final_stage()
{
    const auto failure = shell.abort_flag;
    // The flag is saved and cleared so that the clean-up steps can run after a failure. It is set
    // again at the end if anything went wrong.
    shell.abort_flag = 0;
    section.begin();
    if (report_window_mode()) {
        if (p.code == "PER")
            section.end_from(1);
        else if (p.code == "THR" || p.code == "USL" || p.code == "TVL")
            section.end_from(2);
    }
    trace_at(500);
    section.begin();
    say("");
    say("Cleanup database");
    bool ranked = false;
    if (!failure && stop == -1) {
        // The open locations, fixed ones included, get -1.
        say("Activate supply location set");
        tables.range_min = -0.00001f;
        tables.range_max = 0.00001f;
        runsubset_model("O", "NOT", "ZYXWVUSUPP");
        if (!shell.abort_flag)
            runcalc_model(2, p.result, "-1", "RETAIN");
        if (pictures() && !shell.abort_flag) {
            // run_change_text_legend renames the newest entry. Lowering the count for a moment
            // makes the entry before it the newest, and the count is restored right after.
            mapview.legend_count = static_cast<std::int16_t>(mapview.legend_count - 1);
            run_change_text_legend("Remaining Locations");
            mapview.legend_count = static_cast<std::int16_t>(mapview.legend_count + 1);
            tables.range_min = 1;
            tables.range_max = static_cast<float>(round);
            runsubset_model("O", "RNG", p.result);
            run_draw_origins(26);
            run_draw_origins(6);
            if (!shell.abort_flag)
                run_change_text_legend("Removed Locations");
            run_label_model(2, p.result);
            if (!shell.abort_flag)
                run_change_text_legend(std::string(" Supply Locations") + crlf + "  Ranking");
        }
        ranked = shell.abort_flag == 0;
    }
    const auto ranking_failure = shell.abort_flag;
    // Cleared a second time so that a failed ranking doesn't keep the working fields from being
    // removed.
    shell.abort_flag = 0;
    runremovefields_model();
    trace_at(600);
    if (failure || ranking_failure || shell.abort_flag) {
        shell.abort_flag = -1;
        trace_at(700);
        return;
    }
    // Reached when the run ended without meeting its criterion and without an error flag, for
    // example after a stop by the user. No summary is written then.
    if (!ranked) {
        trace_at(700);
        return;
    }
    section.end();
    say(std::string(40, '-'));
    say("");
    if (reopened)
        say("1 supply location reactivated");
    say(std::to_string(removed) + " supply location(s) removed");
    say(arbitrary > 0 ? "Note:" + number_text(arbitrary) + " arbitrary selection(s) involved"
                      : "No arbitrary selections involved");
    say("Ranking removed supply locations is stored in ");
    say("File: " + mapfiles.destination_file_path);
    say("Field: " + p.result + " (rank number)");
    say("");
    if (S < round) {
        say("Note: all possible service locations have been removed, fixed locations meet requirements");
        say("");
    }
    project.model_quiet = -1;
    trace_at(700);
}

void Reduction::run()
{
    p = driver_parameters();
    v = p.v;
    if (!driver_table_acceptable(p))
        return;
    if (p.start.empty()) {
        model_say("No model run possible: no start locations given");
        shell.abort_flag = -1;
        return;
    }
    // A request to close every supply location is refused before anything
    // is written.
    const std::int32_t supply = marked_count(p.start, p.fixed, false);
    if (p.code == "TOP" && v >= static_cast<float>(supply)) {
        project.model_quiet = 0;
        message_wait("No model run possible: Actual number of supply locations (" + std::to_string(supply) + ")" +
                         crlf + "equals or is smaller then amount to be rationalised (" + trim_blanks(plain_form(v)) +
                         ").",
                     kind::ok);
        shell.abort_flag = -1;
        return;
    }
    project.model_quiet = -1;
    // final_stage is called even here, for the clean-up. stop is still 0, so it writes no ranking.
    if (!unit_weights(p)) {
        final_stage();
        return;
    }
    if (prepare()) {
        while (one_round()) {
        }
    } else if (shell.abort_flag && p.code == "TOP" && S > 0 && v >= static_cast<float>(S)) {
        // The refusal removes what the preparation made and nothing else.
        shell.abort_flag = 0;
        trace_at(150);
        say("");
        say("Cleanup database");
        runremovefields_model();
        shell.abort_flag = -1;
        section.end();
        return;
    }
    final_stage();
}

} // namespace
} // namespace reduction_detail

void reversedgreedy_model()
{
    TraceFrame frame("reversedgreedy_model");
    // A new object for each call, so that no counters or flags carry over from an earlier run.
    reduction_detail::Reduction().run();
}

} // namespace qv
