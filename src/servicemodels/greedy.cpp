// Greedy expansion (types 14 to 19): from an optional start set, one supply
// location is added per round, the best by the type's score, until the stop
// criterion holds. The ranking (the round of each addition) ends in the
// result field.
#include "access/frame.h"
#include "distance/state.h"
#include "models/kernel.h"
#include "project/batchfile.h"
#include "project/report.h"
#include "project/state.h"
#include "selection/state.h"
#include "servicemodels/driverframe.h"
#include "servicemodels/locationmodels.h"
#include "servicemodels/modelsteps.h"
#include "servicewizard/servicemodel.h"
#include "shell/cmdline.h"
#include "shell/longops.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/state_registry.h"
#include "tables/dbtable.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace qv {

// Read once per run by held_rounds; when false, that function gives back nothing and the coverage
// type works its rounds through the commands like the other types.
bool greedy_rounds_in_memory = true;
// Counts runs, not rounds: held_rounds raises it once, after its last check has passed, so a run
// that fell back to the commands leaves it unchanged.
int greedy_rounds_held = 0;

namespace {
// The constant exists for its initializer, which registers the reset during static initialization.
// A new file-level variable that a run changes has to be put back here too, or its value carries
// over into the next state.
const bool rounds_reset = register_state_reset([] {
    greedy_rounds_in_memory = true;
    greedy_rounds_held = 0;
});
} // namespace

namespace greedy_detail {
namespace {

// Takes a fraction, such as 0.25 for a quarter of the demand. The member P is different: it is
// already multiplied by 100, and its percent sign is appended by hand.
std::string percent(double fraction)
{
    return trim_blanks(pattern_form(fraction, "##0.00%"));
}

// The rounds of the coverage type worked out in memory: each site's
// clients within the reach and, for each client, the sites that reach it,
// so that a round costs what its new sites reach instead of a dozen
// commands over the whole table. Held only where every step's values are
// whole numbers that each command holds exactly, and taken only when the
// first round's proximity counts are those of the command.
struct HeldRounds {
    std::int32_t count = 0;
    // Both arrays hold count + 1 offsets beginning with 0. With first = {0, 2, 5}, record 1 owns
    // entries 0 and 1 of `reached` and record 2 owns entries 2 to 4; a record that reaches nothing
    // repeats the offset before it.
    std::vector<std::int64_t> first, from_first;   // entries of record k: first[k - 1] to first[k] - 1
    std::vector<std::int32_t> reached, reaching;   // by site: its clients; by client: its sites
    // Index 0 is an unused placeholder in these arrays, so record numbers index them directly.
    // `weight` stays fixed, `score` falls as clients are served, and `rank` is -1 until the site
    // is chosen, then its round.
    std::vector<double> weight, score, rank;        // from 1
    // `covered` is indexed by client, `site` and `barred` by candidate location. A covered client
    // has already been taken out of the scores and must not be subtracted again.
    std::vector<char> covered, site, barred;
    std::vector<std::string> labels;                 // as the selections tell them
    std::vector<std::int32_t> best;                  // the round's selection, in record order
    // `top` belongs to the present round, while `in_reach` is the demand of the clients served in
    // all rounds so far, as is the count in `served`.
    double top = 0, in_reach = 0;
    std::int32_t served = 0;
};

// One object carries one run. The step methods answer false to end the rounds, and `stop` tells
// why: -1 when a stop line was reported, 0 when a step failed or the user stopped. A step that
// can't go on returns !broken(), which gives false in those two cases and also clears `stop`.
class Greedy {
public:
    void run();

private:
    DriverParameters p;
    // Shared by the methods, and opened and closed across them: begin_round opens it and
    // select_best closes it, one_round opens it again for the tie break and for the allocation.
    // Lines that must stay in the report have to be said after the matching end.
    ReportSection section;
    ProgressSpan progress;
    // Demand is worked in units of 10^n so that totals stay small; n = 1 turns a total of
    // 5,000,000 into 500,000. Values shown to the user or compared with a demand threshold are
    // multiplied back with scale().
    std::int32_t n = 0;
    // T is the total demand as the weight field gives it and Tp the same total divided by 10^n.
    // Site capacities written to the table use the scaled value.
    double T = 0, Tp = 0;
    float Cp = 0;
    std::int32_t R = 0;
    bool relevant_subset = false;
    // `round` is also the rank given to the round's sites, `candidates` is the number of equals
    // before the tie rule cut them, and `ties` counts the rounds that had more than one.
    // `short_count` is 1 when the last round was begun but added no site.
    int round = 0, stop = 0, ties = 0, short_count = 0, served = 0, candidates = 0;
    double covered = 0, smallest = 0, largest = 0, P = 0, highest = 0, pc_min = 0, pc_max = 0;
    // Needed by the types whose allocation looks at the newest sites alone: the demand reached in
    // earlier rounds has to be remembered to show a total.
    double reach_accumulated = 0;
    std::string why; // the reason a round ended the run without a stop line
    // Null while the commands do the work. The first round's scoring may fill it, and from then on
    // the methods test it to skip their table commands but still write their report lines.
    std::unique_ptr<HeldRounds> held;

    double scale() const { return std::pow(10.0, n); }
    bool failed() const { return shell.abort_flag != 0; }
    bool user_stop() const { return project.model_abort_flag != 0; }
    // A step failed or the user stopped: the rounds end without summary.
    bool broken()
    {
        // Setting `stop` back to 0 also withdraws a -1 reached earlier in the same round.
        // final_stage prints its summary for -1 only, so an interrupted run can't be reported as
        // complete.
        if (failed() || user_stop()) {
            stop = 0;
            return true;
        }
        return false;
    }
    void say(const std::string& line) { report_add(line); }
    void finish(const std::string& a, const std::string& b)
    {
        // Both lines go into the report as they are, so an open section must be ended before this
        // is called, or its end would remove them.
        say(a);
        say(b);
        stop = -1;
        // A criterion that is met is a regular end. A flag left standing here would be picked up
        // by final_stage as a failure and would suppress the summary.
        shell.abort_flag = 0;
    }
    const std::string& score_field() const
    {
        // The comparison in the return relies on the order of the type numbers: the two types from
        // greedy_customer_distance on score in the second field, the four before it in the first.
        static const std::string prox = "ZYXWVUPROX", stat = "ZYXWVUSTAT";
        return p.type >= model_type::greedy_customer_distance ? stat : prox;
    }

    // The score that keeps a location out of the round's choice: 0 below
    // every count and no distance; -1 no threshold distance; and below
    // every proximity coefficient, which lies between -100 (a catchment
    // that does not fill up is negative) and 100.
    const char* excluded_score() const
    {
        if (p.type == model_type::greedy_profile)
            return "-1000";
        return p.type == model_type::greedy_customer_distance ? "-1" : "0";
    }

    // The stop value of the criterion; none given counts as 100.
    float target() const { return p.v == 0 ? 100 : p.v; }
    // How far the rounds have come: by the sites found when a number of them
    // was asked, else by the demand in reach against the share asked.
    double rounds_done(int rounds) const
    {
        // With "TOP" and 10 sites asked, three rounds give 0.3. With "PER" and a target of 80, a P
        // of 40 gives 0.5. The other criteria measure P against full coverage.
        if (p.code == "TOP")
            return rounds / target();
        return P / (p.code == "PER" ? target() : 100.0);
    }
    // Criteria that compare a site's share of the demand.
    bool share_code() const { return p.code == "THR" || p.code == "USL" || p.code == "TVL"; }

    // The best score of a round's selection and, for the distance types,
    // the lowest.
    struct ScoreRange {
        // Filled by select_best for the two distance types alone; for the others both values stay
        // 0 and nothing reads them.
        double high = 0, low = 0;
    };
    static constexpr const char* no_demand =
        "!!!No further yet unserviced demand in reach of remaining potential supply locations!!!";

    bool prepare();
    bool start_evaluation();
    void picture(bool start);
    // One round's steps; each false ends the rounds.
    bool one_round();
    void begin_round();
    bool scoring();
    bool exclusion(const std::string& field, bool fallback);
    // The sites so far, the start set and the no-go set out of the choice.
    bool exclude_sites(bool fallback);
    // The same sites as marks of the location table's records, from 1.
    std::vector<bool> excluded_sites() const;
    // The demand of the best candidate of a count (the largest proximity
    // count), as the sum of the values the table holds: the Single the
    // selection reads back would show another number.
    double best_demand_share() const;
    bool select_best(ScoreRange& range);
    bool best_site_holds(const ScoreRange& range);
    bool coverage_share_holds();
    void report_distance_gain(const ScoreRange& range);
    bool market_share_holds();
    bool requirement_holds();
    bool market_share_fallback();
    bool market_tie_prebreak();
    bool apply_tie_rule();
    bool activate_new_sites();
    bool allocate_demand();
    bool count_served();
    void report_round();
    bool end_of_round_tests();
    bool coverage_in_reach();
    bool close_round();
    // Proximity counts of the candidates against the present supply set (or,
    // before any, as type 14); the type is restored afterwards.
    void proximity_against_supply(int type);
    void final_stage();
    // The rounds in memory from here on, or none (see HeldRounds).
    std::unique_ptr<HeldRounds> held_rounds() const;
    void held_best();
    void held_allocation();
    // The ranks and capacities of the sites the rounds in memory added, as
    // the activations would have left them for the final stage.
    void store_held_sites();
};

// The situation on the map: out of reach, in reach, excluded, boundaries,
// catchment areas, no demand, then the supply locations. The re-allocation
// it draws from is put back, so that the next round reads what it would
// read without pictures.
void Greedy::picture(bool start)
{
    const int t = p.type;
    const auto legend = [&](const char* text) {
        if (!failed())
            run_change_text_legend(text);
    };
    const auto in_reach = [&](bool first_use) {
        // The types from greedy_average to greedy_market have distances in the table to select by.
        // The others are drawn from what an allocation leaves of the demand.
        if (t >= model_type::greedy_average && t <= model_type::greedy_market) {
            tables.range_min = start ? 0.0f : shortest_distance();
            tables.range_max = p.reach;
            runsubset_model("P", "RNG", "ZYXWVUDIST");
        } else {
            // The allocation runs once per picture. The second call, made after the no-go
            // locations were drawn, selects from the values the first one left.
            if (!start && first_use)
                runcatch_model(p.reach, "ZYXWVUWEIG", p.result);
            runsubset_model("P", "MIN", "ZYXWVUCLIE");
        }
    };
    const bool reallocates = !start && (t == model_type::greedy_coverage || t >= model_type::greedy_customer_distance);
    if (reallocates) {
        // The selections are undone before copying so that the copy takes in the whole table.
        // Without it the allocation drawn below would overwrite the demand that the next round
        // scores from.
        runundo_model("all");
        runcalc_model(2, "ZYXWVUKEEP", "ZYXWVUCLIE", "[NULL]");
    }
    run_draw_erase();
    if (!start || !p.start.empty())
        runundo_model("map");
    run_draw_map(MapDrawing::uniform_shading, 2);
    legend("Out of Reach");
    if (!start || !p.start.empty())
        in_reach(true);
    run_draw_map(MapDrawing::uniform_shading, 1);
    legend("In Reach");
    if (!p.nogo.empty()) {
        // The selection "NOT" takes the records outside these bounds, so a field value of 0 means
        // unmarked and a value such as 1 or -1 means marked.
        tables.range_min = -0.00001f;
        tables.range_max = 0.00001f;
        runsubset_model("P", "NOT", p.nogo);
        run_draw_map(MapDrawing::uniform_shading, 30);
        legend("Excluded Locations");
        in_reach(false);
    }
    run_draw_map(MapDrawing::uniform_drawing, 29);
    legend("Boundaries");
    run_draw_map(MapDrawing::attribute_hull, 30, "ZYXWVUCENT");
    legend("Catchment Areas");
    if (relevant_subset) {
        // Takes in the records whose weight is zero or negative, the ones left out when the
        // relevant clients were counted.
        tables.range_min = -largest_single;
        tables.range_max = 0;
        runsubset_model("P", "RNG", "ZYXWVUWEIG");
        run_draw_map(MapDrawing::uniform_shading, 25);
        legend("No demand");
    }
    const auto scale_reference = static_cast<std::int32_t>(Tp);
    if (start) {
        tables.range_min = 5E-08f;
        tables.range_max = largest_single;
        runsubset_model("D", "RNG", p.result);
        if (t == model_type::greedy_market) {
            run_symbol_Destinations(25, scale_reference);
            legend("Start Locations (legend unit = 10%)");
        } else {
            run_draw_Destinations(13);
            legend("Start Locations");
        }
    } else {
        if (t != model_type::greedy_market) {
            // ZYXWVUROND holds -1 for locations not chosen and the round number for chosen ones,
            // so values from `round` upward belong to this round's sites. The upper bound only has
            // to lie above that.
            tables.range_min = static_cast<float>(round);
            tables.range_max = static_cast<float>(Tp + round);
            runsubset_model("D", "RNG", "ZYXWVUROND");
            run_draw_Destinations(22);
            legend("Latest Proposed Site");
        }
        tables.range_min = 5E-08f;
        tables.range_max = largest_single;
        runsubset_model("D", "RNG", p.result);
        if (t == model_type::greedy_market) {
            // With no start set, the site of round 1 is at the same time the latest one and is
            // drawn by the last layer below. A layer of earlier sites makes sense from round 2 on.
            if (p.start.empty() || round >= 2) {
                run_symbol_Destinations(13, scale_reference);
                legend("Proposed Sites (legend unit = 10%)");
            }
        } else {
            run_draw_Destinations(13);
            legend("Proposed Sites");
        }
        if (!p.start.empty()) {
            tables.range_min = -1E-07f;
            tables.range_max = 1E-07f;
            runsubset_model("D", "NOT", p.start);
            if (t == model_type::greedy_market) {
                run_symbol_Destinations(25, scale_reference);
                legend("Start Locations (legend unit = 10%)");
            } else {
                run_draw_Destinations(25);
                legend("Start Locations");
            }
        }
        if (t == model_type::greedy_market) {
            // Round numbers grow, so the largest value in the field marks the newest sites.
            runsubset_model("D", "MAX", "ZYXWVUROND");
            run_symbol_Destinations(22, scale_reference);
            legend("Latest Proposed Site (legend unit = 10%)");
        }
    }
    if (reallocates && !failed()) {
        // Puts back the demand copied at the top. It is skipped after a failure, when no further
        // round will read it.
        runundo_model("all");
        runcalc_model(2, "ZYXWVUCLIE", "ZYXWVUKEEP", "[NULL]");
    }
}

// Builds what the rounds rely on, in an order that matters: the total demand fixes the scale, the
// scale fixes the working fields and capacities, and the start sites are activated with those.
// False means a broken run, or a start set that already settles the criterion.
bool Greedy::prepare()
{
    // Relevant clients.
    section.begin();
    say("Count all relevant client locations");
    if (!user_stop()) {
        // The lower bound is a stand for "greater than zero" in single precision. The selection
        // leaves the sum of the weights it took, which becomes T below.
        tables.range_min = 5E-08f;
        tables.range_max = largest_single;
        runsubset_model("O", "RNG", p.weight);
    }
    section.end();
    if (broken())
        return false;
    if (client_subset_active()) {
        say("");
        say("Relevant client locations:" + number_text(client_chosen_count()));
        R = client_chosen_count();
        relevant_subset = true;
    } else {
        R = client_count();
    }
    // Capacity and scale.
    T = selection.selection_total;
    // A capacity that is not positive, or is larger than the total, is set to the total: with a
    // demand of 5000, both 0 and 8000 become 5000.
    if (model.threshold_capacity <= 0 || model.threshold_capacity > T)
        model.threshold_capacity = static_cast<float>(T);
    n = demand_scale(T);
    Tp = T / scale();
    Cp = static_cast<float>(model.threshold_capacity / scale());
    // Here the capacity stands for the whole demand, so the model's own value and Cp are both
    // taken from Tp and hold the same single.
    if (n > 0 && model.threshold_capacity == static_cast<float>(T)) {
        model.threshold_capacity = static_cast<float>(Tp);
        Cp = static_cast<float>(Tp);
    }
    // First set of start variables.
    section.begin();
    say("Undo selections if any");
    runundo_model("all");
    trace_at(200);
    say("");
    say("Initialize first set of start variables...");
    // The order counts: ZYXWVUWEIG is copied from ZYXWVUCLIE and must come after it. The -1 in
    // ZYXWVUROND stands for "not chosen" and can't be mistaken for a rank, since rounds count from
    // 1.
    for (const auto& [field, formula] :
         {std::pair<std::string, std::string>{"ZYXWVUCLIE", p.weight + "/ 10 ^" + signed_form(float(n))},
          {"ZYXWVUROND", "-1"},
          {"ZYXWVUWEIG", "ZYXWVUCLIE"}}) {
        if (broken())
            break;
        runcalc_model(2, field, formula, "[NULL]");
    }
    section.end();
    if (broken())
        return false;
    say("Total demand for service:" + signed_form(scale() * Tp));
    tables.range_min = 5E-08f;
    tables.range_max = largest_single;
    // Second set: the start locations' capacities.
    section.begin();
    say("");
    say("Initialize second set of start variables...");
    if (!p.start.empty()) {
        runstartlocations_activate(section.mark(), p.result, p.start, "start", Cp, n);
        project.model_quiet = 0;
    } else {
        // Zero capacity everywhere means that no supply site exists yet; the later selections of
        // sites look for values above zero.
        runcalc_model(3, p.result, "0", "[NULL]");
        section.end();
    }
    if (broken())
        return false;
    covered = 0;
    // These two types score a candidate by how it changes existing distances, so they need a
    // reference before round 1. With a start set it comes from an allocation to that set.
    if (p.type == model_type::greedy_average || p.type == model_type::greedy_worst_case) {
        say("");
        section.begin();
        say("Additional Model Preparations...");
        if (!p.start.empty()) {
            say("");
            say("Calculate accessibility supply location set");
            runcatch_model(distance.disttable_diameter, "ZYXWVUCLIE", p.result);
            if (!broken()) {
                say("Calculate catchment distance in competition");
                runproxcalc_model(distance.disttable_diameter, "ZYXWVUDIST", "ZYXWVUPROX");
            }
            if (!broken())
                runsubset_model("O", "MAX", "ZYXWVUPROX");
            section.end();
            if (broken())
                return false;
            say((p.type == model_type::greedy_average ? "Average distance to start location(s): "
                                                      : "Worst case distance to start location(s): ") +
                plain_form(tables.range_min));
        } else {
            say("");
            say("Initialize reference distance ");
            // With no site to measure from, each client starts at the largest distance of the
            // table, so that the first site is compared with the worst possible state.
            runcalc_model(2, "ZYXWVUDIST", plain_form(distance.disttable_diameter), "[NULL]");
            section.end();
            if (broken())
                return false;
        }
    } else if (!p.start.empty() && !start_evaluation()) {
        return false;
    }
    if (pictures()) {
        section.begin();
        picture(true);
        if (stepwise_mode()) {
            say("");
            section.end();
            Break_BF_effe("effects start locations");
        } else {
            section.end();
        }
    }
    return !broken();
}

// Measures the start set much as a round measures its new sites, reports the figures and tests
// them against the criterion. It answers false when the start set already fulfils or violates the
// criterion, because adding sites could then not lead to a valid result.
bool Greedy::start_evaluation()
{
    section.begin();
    say("Calculate accessibility supply location set");
    runcatch_model(p.reach, "ZYXWVUCLIE", p.result);
    if (p.type == model_type::greedy_profile && !broken()) {
        say("Select proximity coefficient range ");
        tables.range_min = -0.000001f;
        tables.range_max = 0.000001f;
        runsubset_model("D", "NOT", "ZYXWVUPROF");
        // A selection writes the bounds of the values it found back into tables.range_min and
        // tables.range_max. The drivers read their results there, so the bounds must be fetched
        // before the next selection and set afresh ahead of one that uses them.
        pc_min = tables.range_min;
        pc_max = tables.range_max;
        if (!broken())
            runundo_model("dest");
    }
    if (!broken()) {
        stop = 0;
        say("");
        say("Select demand locations in reach");
        tables.range_min = shortest_distance();
        tables.range_max = p.reach;
        runsubset_model("O", "RNG", "ZYXWVUDIST");
        // This is the largest distance actually found among the clients in reach, not the reach
        // set two lines before as the upper bound.
        highest = tables.range_max;
        R = client_chosen_count();
    }
    if (!broken()) {
        tables.range_min = 0.00001f;
        tables.range_max = largest_single;
        runsubset_model("D", "RNG", "ZYXWVUSIZE");
        smallest = scale() * tables.range_min;
        largest = scale() * tables.range_max;
        covered = scale() * selection.selection_total;
        // The selected total is still scaled, and so is Tp, so their quotient needs no factor but
        // the 100 for percent.
        P = selection.selection_total * 100 / Tp;
    }
    section.end();
    if (broken())
        return false;
    say("");
    say("Number of client locations covered:" + number_text(R) + " /" + number_text(client_count()));
    say("Market shares start locations:" + signed_form(static_cast<float>(smallest)) + " -" +
        signed_form(static_cast<float>(largest)));
    say("Threshold distance (= highest allocation distance) to start location(s):" +
        signed_form(static_cast<float>(highest)));
    if (p.type == model_type::greedy_profile)
        say("Proximity Coefficients start locations: " + strip_spaces(pattern_form(pc_min, "##0.00")) + " - " +
            strip_spaces(pattern_form(pc_max, "##0.00")));
    say("Total demand covered: " + shown_text(covered) + " / " + shown_text(scale() * Tp));
    say("Percentage total demand covered:" + pattern_form(P, " ##0.00") + "%");
    say("");
    const float v = target();
    std::string reason;
    // At most one branch applies, as each asks for its own criterion code. With a threshold
    // criterion of 500, for example, a smallest start site of 450 ends the run here, before any
    // round.
    if (p.code == "TOP" && p.type == model_type::greedy_coverage && P >= 100)
        reason = "Start location(s) already give full coverage";
    else if (p.code == "PER" && P >= v)
        reason = "Requested coverage is already achieved by start location(s)";
    else if (p.code == "MXD" && highest > v)
        reason = "At least one start location exceeds the maximum allocation distance";
    else if (share_code() && smallest < v)
        reason = "At least one start location is already below the threshold value";
    else if (p.code == "PXC" && (p.type == model_type::greedy_profile ? pc_min : 0) < v)
        reason = "At least one start location has a too low proximity coefficient";
    if (reason.empty())
        return true;
    // The rounds counter is still 0 at this point. final_stage therefore prints no summary
    // although `stop` is -1, and the two lines below are the whole explanation.
    stop = -1;
    say("!!! Model run aborted because:");
    say("!!! " + reason + " !!!");
    return false;
}

// Takes marked locations out of the choice by overwriting their score, not by deselecting them. It
// has to run after the scoring, which would write the scores anew, and before select_best reads
// them.
bool Greedy::exclusion(const std::string& field, bool fallback)
{
    tables.range_min = -0.00001f;
    tables.range_max = 0.00001f;
    say("");
    say(p.type == model_type::greedy_worst_case && field == p.nogo && !fallback ? "Exclude no go locations"
                                                                                : "Exclude locations");
    if (user_stop())
        return false;
    // Held sites are out of the choice in held_best.
    if (held)
        return true;
    runsubset_model("O", "NOT", field);
    if (failed())
        return false;
    const std::string target = fallback ? std::string("ZYXWVUPROX") : score_field();
    runcalc_model(2, target, fallback ? "0" : excluded_score(), "RETAIN");
    return !failed();
}

// The proximity calculation takes its manner of working from service.model_selection[0], so a type
// is lent to it for one call: 14 while there is no supply at all, 5 once there is. The caller
// names the type to put back.
void Greedy::proximity_against_supply(int type)
{
    if (p.start.empty() && round == 1) {
        service.model_selection[0] = 14;
    } else {
        service.model_selection[0] = 5;
        if (round == 1) {
            say("");
            say("Calculate accessibility start point set");
            // Only round 1 with a start set needs this. In later rounds the allocation that closed
            // the round before has already been made for the present supply set.
            runcatch_model(p.reach, "", p.result);
        }
    }
    if (!failed())
        runproxcalc_model(p.reach, "ZYXWVUCLIE", "ZYXWVUPROX");
    // Reached after a failed step as well, so the lent type can't leak into what runs afterwards.
    service.model_selection[0] = static_cast<std::int16_t>(type);
}

// Writes one score per location into the type's score field. What counts as best differs: the
// largest count or coefficient, but the smallest distance. select_best has to make the matching
// choice.
bool Greedy::scoring()
{
    const int t = p.type;
    say("");
    if (t == model_type::greedy_coverage) {
        say("Calculate proximity count potential supply locations");
        // Held scores are lowered as each round serves clients.
        if (held)
            return true;
        runproxcalc_model(p.reach, "ZYXWVUCLIE", "ZYXWVUPROX");
        // Tried in round 1 alone and only after the command has run, because held_rounds checks
        // its own sums against the counts the command just wrote.
        if (round == 1 && !failed())
            held = held_rounds();
    } else if (t == model_type::greedy_average || t == model_type::greedy_worst_case) {
        say("Calculate catchment distance in competition");
        runproxcalc_model(distance.disttable_diameter, "ZYXWVUDIST", "ZYXWVUPROX");
    } else if (t == model_type::greedy_market) {
        say("Calculate proximity count potential supply locations");
        proximity_against_supply(17);
    } else if (t == model_type::greedy_customer_distance) {
        say("Calculate threshold distance potential supply locations");
        // A location the round excludes afterwards must not cut the others'
        // search short.
        model.threshold_barred = excluded_sites();
        runthrescalc_model(switch_present(Switch::Hotel) ? ThresholdKind::competition : ThresholdKind::regular, Cp,
                           "ZYXWVUCLIE", "ZYXWVUSTAT");
        // The marks belong to this round's sites; they are dropped at once so that no later
        // threshold search works with them.
        model.threshold_barred.clear();
    } else {
        say("Calculate proximity coeffient potential supply locations");
        runprofile_model(p.reach, Cp, "ZYXWVUCLIE", "ZYXWVUSTAT");
    }
    return !failed();
}

void Greedy::begin_round()
{
    // Must come before the counter is raised. With "TOP" the gain of a round is known: round 3 of
    // 10 spans 0.2 to 0.3. For the other criteria it isn't known yet, so both ends are the same.
    progress.stretch(rounds_done(round), p.code == "TOP" ? rounds_done(round + 1) : rounds_done(round));
    ++round;
    say("");
    // Quiet mode has to be off for the header lines. The section opened at the end of the method
    // turns it on again for the inner steps.
    project.model_quiet = 0;
    say(std::string(40, '-'));
    say("Expansion model: round" + number_text(round));
    trace_at(4004);
    section.begin();
}

// The values of `field` in the location table as it holds them, from 1
// (0 for an empty cell); empty after a failure. `plain`, when given, tells
// whether every cell held a number.
std::vector<double> held_values(const std::string& field, bool* plain = nullptr)
{
    std::vector<double> out;
    guarded("held_values", [&] {
        const dbase::Table table(path_expand(trim_blanks(mapfiles.origin_file_path)));
        out.assign(static_cast<std::size_t>(table.record_count()) + 1, 0.0);
        const int f = table.field_index(field);
        // A field the table lacks gives zeros for the full record count, not an empty result, so
        // callers that compare sizes still see a match.
        if (f < 0)
            return;
        const auto numbers = table.numbers(f);
        const dbase::Field& at = table.fields()[static_cast<std::size_t>(f)];
        for (std::int32_t r = 0; r < table.record_count(); ++r) {
            const double held = (*numbers)[static_cast<std::size_t>(r)];
            // Lets a caller tell an empty cell from a real 0, which the returned values alone
            // can't show.
            if (plain && std::isnan(held))
                *plain = false;
            out[static_cast<std::size_t>(r) + 1] =
                std::isnan(held) ? field_single(at, table.value(r, f), r + 1, table.path(), true).value_or(0)
                                 : field_single(at, held, r + 1, table.path());
        }
    });
    return out;
}

std::vector<bool> Greedy::excluded_sites() const
{
    std::vector<std::string> fields;
    // Before round 2 the result field holds no added sites, only zeros or the start set, which is
    // covered by its own field below.
    if (round >= 2)
        fields.push_back(p.result);
    for (const std::string& f : {p.start, p.nogo})
        if (!f.empty())
            fields.push_back(f);
    std::vector<bool> out;
    for (const std::string& name : fields) {
        const std::vector<double> values = held_values(name);
        // The marks of the fields are joined: a location marked in one stays marked whatever the
        // next holds. A field that could not be read comes back empty and adds nothing.
        out.resize(std::max(out.size(), values.size()), false);
        for (std::size_t k = 1; k < values.size(); ++k)
            if (std::fabs(values[k]) > 0.00001)
                out[k] = true;
    }
    return out;
}

double Greedy::best_demand_share() const
{
    // `top` was summed in doubles from the table's values, so nothing has to be read again.
    if (held)
        return scale() * held->top;
    double best = 0;
    for (double v : held_values("ZYXWVUPROX"))
        best = std::max(best, v);
    // The selection's own bound when the table cannot be read again.
    return scale() * (best > 0 ? best : static_cast<double>(tables.range_max));
}

bool Greedy::exclude_sites(bool fallback)
{
    // The first exclusion that fails or meets a user stop ends the chain, and the caller then has
    // broken() clear up.
    if (round >= 2 && !exclusion(p.result, fallback))
        return false;
    if (!p.start.empty() && !exclusion(p.start, fallback))
        return false;
    return p.nogo.empty() || exclusion(p.nogo, fallback);
}

bool Greedy::select_best(ScoreRange& range)
{
    const int t = p.type;
    say("");
    say("Select best supply location(s)");
    if (user_stop())
        return !broken();
    if (held) {
        held_best();
    } else if (t == model_type::greedy_coverage || t == model_type::greedy_market) {
        runsubset_model("O", "MAX", "ZYXWVUPROX");
    } else if (t == model_type::greedy_average || t == model_type::greedy_worst_case) {
        // Two selections, in this order: the largest value is only read for the report, while the
        // selection of the lowest stays active and is the round's choice. Swapping them would make
        // the worst location the new site.
        runsubset_model("O", "MAX", "ZYXWVUPROX");
        range.high = tables.range_max;
        if (!failed())
            runsubset_model("O", "LOW", "ZYXWVUPROX");
        range.low = tables.range_min;
    } else if (t == model_type::greedy_customer_distance) {
        runsubset_model("O", "LOW", "ZYXWVUSTAT");
    } else {
        runsubset_model("O", "MAX", "ZYXWVUSTAT");
    }
    // Closed here so that the demand and distance lines the next step reports lie outside the
    // section and stay in the report.
    section.end();
    return !broken();
}

bool Greedy::coverage_share_holds()
{
    const float v = target();
    const double S = best_demand_share();
    // Written as a negation so that a value that isn't a number ends the run too. A best score of
    // 0 means that the remaining locations reach no unserved demand.
    if (!(S > 0)) {
        finish("!!!Model run finished because:", no_demand);
        return false;
    }
    // The stop value is in the user's demand units and S has been scaled back, so they compare
    // directly: with a threshold of 500, a best share of 450 ends the run.
    if (share_code() && S < v) {
        say("Demand share new supply location: " + shown_text(S));
        say("");
        finish("!!!Model run finished because:", "!!!Demand share below threshold value of " + plain_form(v) + " !!!!");
        return false;
    }
    // `covered` may already hold the start set's demand. It equals S only when this is the first
    // site of all, which the test below uses to choose the wording.
    covered += S;
    if (covered > S) {
        say("Demand share new supply location at least: " + shown_text(S));
        say("Percentage demand covered by all supply locations: " + percent(covered / (scale() * Tp)));
    } else {
        say("Demand share new supply location: " + shown_text(S));
        say("Percentage demand covered by new supply location: " + percent(covered / (scale() * Tp)));
    }
    return true;
}

void Greedy::report_distance_gain(const ScoreRange& range)
{
    const int t = p.type;
    const bool improvement = !p.start.empty() || round >= 2;
    const std::string head =
        t == model_type::greedy_average
            ? (improvement ? "Improvement in average distance: " : "Average distance range: ")
            : (improvement ? "Improvement in worst case distance: " : "Worst case distance range: ");
    say(head + plain_form(float(range.high)) + "->" + plain_form(float(range.low)));
}

bool Greedy::market_share_holds()
{
    const double S = best_demand_share();
    if (!(S > 0)) {
        finish("!!!Model run finished because", no_demand);
        return false;
    }
    say("Demand share new supply location: " + shown_text(S));
    say("Percentage demand covered by new supply location: " + percent(S / (scale() * Tp)));
    return true;
}

// Types 18 and 19: the best score against the stop value, then whether the
// type's requirement can still be met at all.
bool Greedy::requirement_holds()
{
    const float v = target();
    // Both bounds are those of the selection just made by select_best; no other selection may come
    // between.
    const float hi = tables.range_max, lo = tables.range_min;
    if (share_code() || p.code == "MXD") {
        // Barred locations score -1 in the distance type, so a negative best value means that no
        // real candidate was left.
        if (hi < 0) {
            finish("!!!Model run finished because:", no_demand);
            return false;
        }
        if (hi > v) {
            say("Threshold distance (= highest allocation distance) to new supply location: " + plain_form(hi));
            say("");
            finish("!!!Model run finished because:",
                   "!!!Allocation Distance exceeds maximum of " + plain_form(v) + " !!!!");
            return false;
        }
        highest = hi;
    } else if (p.code == "PXC") {
        if (hi == 0 && lo == 0) {
            finish("!!!Model run finished because:", no_demand);
            return false;
        }
        if (hi < v) {
            say("Proximity Coefficient new supply location: " + plain_form(hi));
            say("");
            finish("!!!Model run finished because:",
                   "!!!Proximity coefficient falls below minimum of " + plain_form(v) + " !!!!");
            return false;
        }
        pc_min = lo;
        pc_max = hi;
    }
    // A requirement that can no longer be met ends the run as a stop; the
    // last round added nothing.
    if (p.type == model_type::greedy_customer_distance) {
        say("Threshold distance (= highest allocation distance) to new supply location: " + plain_form(hi));
        // A distance outside the table's own range is no distance at all: the search found no
        // point at which the capacity fills up.
        if (hi < distance.disttable_minimum || hi > distance.disttable_diameter) {
            say("");
            finish("!!!Model run finished because:",
                   "!!!Threshold distance capacity requirement can no longer be reached!!!");
            // The round has been counted but brings no site. final_stage takes it off again, so a
            // run that ends this way in round 4 reports three sites.
            short_count = 1;
            return false;
        }
    } else {
        say("Proximity Coefficient new supply location: " + plain_form(hi));
        // No location left fills the capacity within the reach.
        if (hi <= 0) {
            say("");
            finish("!!!Model run finished because:",
                   "!!!Proximity coefficient requirements can no longer be reached!!!!");
            short_count = 1;
            return false;
        }
    }
    return true;
}

bool Greedy::best_site_holds(const ScoreRange& range)
{
    const int t = p.type;
    if (t == model_type::greedy_coverage)
        return coverage_share_holds();
    if (t == model_type::greedy_average || t == model_type::greedy_worst_case) {
        // For the distance types the figures are only reported. No criterion is tested here, and
        // such runs end through the tests at the close of a round.
        report_distance_gain(range);
        return true;
    }
    if (t == model_type::greedy_market)
        return market_share_holds();
    return requirement_holds();
}

// The worst-case type picks again by market share among the sites its
// distance left equal.
bool Greedy::market_share_fallback()
{
    const float v = target();
    // This overwrites the score field, where the distances stood, with demand counts. The zeros
    // set for existing and no-go sites are lost with them, which is why exclude_sites follows
    // again.
    proximity_against_supply(16);
    trace_at(4010);
    if (broken())
        return false;
    // The fallback's scores leave out what the round's own scores do.
    if (!exclude_sites(true))
        return !broken();
    say("");
    say("Select best supply location(s)");
    if (user_stop())
        return !broken();
    runsubset_model("O", "MAX", "ZYXWVUPROX");
    if (broken())
        return false;
    const double S = best_demand_share();
    if (!(S > 0)) {
        // The section ends before the stop lines are said; otherwise its end would remove them
        // along with the inner steps.
        section.end();
        finish("!!!Model run finished because:",
               "!!!No further yet unserviced demand in reach of remaining potential supply locations");
        return false;
    }
    if (share_code() && S < v) {
        section.end();
        say("Demand share new supply location: " + shown_text(S));
        say("");
        finish("!!!Model run finished because:", "!!!Demand share below threshold value of " + plain_form(v) + " !!!!");
        return false;
    }
    say("Demand share new supply location: " + shown_text(S));
    return true;
}

// The market type breaks ties first by the share each candidate would win
// against the set so far.
bool Greedy::market_tie_prebreak()
{
    // In round 1 the tied candidates are the entire supply set for the trial allocation. Later the
    // existing sites must be put in first and the candidates added, so that the candidates compete
    // with the present supply.
    if (round == 1) {
        say("");
        say("Process supply location set");
        runcalc_model(2, "ZYXWVUSIZE", plain_form(tables.range_max), "[NULL]");
    } else {
        say("");
        say("Copy current supply location set");
        // Saved first, because the next line clears the bounds for the selection of existing
        // sites, and the value is needed twice after that.
        const float B = tables.range_max;
        tables.range_min = tables.range_max = 0;
        if (user_stop())
            return !broken();
        runsubset_model("D", "NOT", p.result);
        if (!failed())
            runcalc_model(3, "ZYXWVUSIZE", plain_form(B), "[NULL]");
        say("Add potential supply location set");
        if (!failed())
            runcalc_model(2, "ZYXWVUSIZE", plain_form(B), "RETAIN");
    }
    if (broken())
        return false;
    say("");
    say("Calculate accessibility supply location set");
    // Set to -1 for the trial allocation alone and back to 17 right after it, before the failure
    // test, so that a broken step leaves the type in place.
    service.model_selection[0] = -1;
    runcatch_model(p.reach, "ZYXWVUWEIG", "ZYXWVUSIZE");
    service.model_selection[0] = 17;
    if (broken())
        return false;
    if (round > 1) {
        say("");
        say("Blank current supply location(s)");
        // Existing sites took part in the trial and won shares of their own. Without the zeros one
        // of them could come out as the maximum and be chosen again.
        runcalc_model(3, "ZYXWVUPROX", "0", "RETAIN");
        if (broken())
            return false;
    }
    say("");
    say(round == 1 ? "Select best supply location from set" : "Select best new supply location from set");
    if (user_stop())
        return !broken();
    runsubset_model("O", "MAX", "ZYXWVUPROX");
    return !broken();
}

bool Greedy::apply_tie_rule()
{
    // Taken before the tie rule narrows the choice, since report_round later tells out of how many
    // equals the site was picked.
    candidates = held ? static_cast<std::int32_t>(held->best.size()) : client_chosen_count();
    if (candidates == 0) {
        section.end();
        finish("!!!Model run finished because:", "!!!No candidate supply location is left!!!");
        return false;
    }
    if (candidates > 1) {
        say("");
        if (user_stop())
            return !broken();
        ++ties;
        // Rule 3 keeps the whole selection, so one round may add several sites, all with the same
        // rank. Rules 1 and 2 cut the selection to one.
        if (p.tie_rule == 3) {
            say("Pick all supply locations");
        } else if (p.tie_rule == 2) {
            say("Pick first supply location from alphabetical order");
            if (held)
                held->best.resize(1);
            else
                runsubset_model("O", "LST1", "LABEL");
        } else if (p.tie_rule == 1) {
            say("Pick randomly selected supply location");
            runsubset_model("O", "RND1", "LABEL");
        }
        if (broken())
            return false;
    }
    section.end();
    if (held) {
        // The labels as a selection joins them, in record order.
        std::string list;
        // The list stops after 39 labels unless model_selection[1] is positive. The result goes
        // into the same variable that the commands fill, so the report line below serves both
        // ways.
        for (std::size_t i = 0; i < held->best.size(); ++i)
            if (i == 0 || i < 39 || selection.model_selection[1] > 0)
                list += (i == 0 ? "" : "/") + held->labels[static_cast<std::size_t>(held->best[i])];
        selection.subset_label_list = list;
    }
    say("Label new supply location(s): " + selection.subset_label_list);
    return true;
}

bool Greedy::activate_new_sites()
{
    say("");
    say("Activate supply location set");
    if (held) {
        // Nothing is written to the table now. The ranks and marks are kept in memory until
        // store_held_sites writes them in one go.
        for (const std::int32_t s : held->best) {
            held->rank[static_cast<std::size_t>(s)] = round;
            held->site[static_cast<std::size_t>(s)] = 1;
        }
        return !broken();
    }
    runcalc_model(2, "ZYXWVUROND", signed_form(float(round)), "RETAIN");
    // These two types give a site the limited capacity Cp. The second field is meant for the
    // newest sites, because the allocation that follows serves those alone.
    if (!failed() && p.type >= model_type::greedy_customer_distance) {
        runcalc_model(2, p.result, signed_form(Cp), "RETAIN");
        if (!failed())
            runcalc_model(2, "ZYXWVULAST", signed_form(Cp), "[NULL]");
    } else if (!failed()) {
        // The other types give a site the whole demand as capacity, so capacity never limits what
        // it can serve.
        runcalc_model(2, p.result, signed_form(float(Tp)), "RETAIN");
    }
    return !broken();
}

bool Greedy::allocate_demand()
{
    const int t = p.type;
    say("");
    say("Calculate accessibility supply location set");
    if (held) {
        held_allocation();
    } else if (t == model_type::greedy_coverage || t == model_type::greedy_market) {
        runcatch_model(p.reach, t == model_type::greedy_coverage ? "ZYXWVUWEIG" : "ZYXWVUCLIE", p.result);
        tables.range_min = 0.00001f;
        tables.range_max = largest_single;
        if (user_stop())
            return !broken();
        if (!failed())
            runsubset_model("O", "RNG", "ZYXWVUSIZE");
        // The bounds are now those of the sizes the selection found, which gives the smallest and
        // largest site of the present set, scaled back for the report and the threshold test.
        smallest = scale() * tables.range_min;
        largest = scale() * tables.range_max;
    } else if (t >= model_type::greedy_customer_distance) {
        runcatch_model(p.reach, "ZYXWVUCLIE", "ZYXWVULAST");
    } else {
        runcatch_model(p.reach, "ZYXWVUCLIE", p.result);
    }
    return !broken();
}

bool Greedy::count_served()
{
    const int t = p.type;
    trace_at(4180);
    say("");
    say("Select all client locations in reach");
    if (user_stop())
        return !broken();
    if (held) {
        // Every client is relevant: the served are those in reach.
    } else if (t == model_type::greedy_coverage || t >= model_type::greedy_customer_distance) {
        // Selects the clients with the least demand left over, which after the allocation are the
        // ones fully served.
        runsubset_model("O", "MIN", "ZYXWVUCLIE");
    } else {
        tables.range_min = shortest_distance();
        tables.range_max = p.reach;
        runsubset_model("O", "RNG", "ZYXWVUDIST");
    }
    trace_at(4190);
    if (!held && !failed() && R < client_count()) {
        tables.range_min = tables.range_max = 0;
        // Clients without demand have nothing to be served and are added to the count. With 80
        // relevant clients of 100, the total can then still reach 100 when coverage is complete.
        runsubset_model("O", "OR", "ZYXWVUWEIG");
    }
    if (broken())
        return false;
    served = held ? held->served : client_chosen_count();
    if (t == model_type::greedy_coverage && served == client_count()) {
        say("");
        // The method still answers true after this stop: the round did add a site, so its figures
        // are reported and the closing steps run before close_round ends the loop.
        say("!!!Model run finished because:");
        say("!!!All clients are covered!!!");
        stop = -1;
        served = R;
    }
    section.end();
    return true;
}

void Greedy::report_round()
{
    if (candidates > 1)
        say("New supply location was selected out of" + number_text(candidates) + " equal candidates");
    if (p.type == model_type::greedy_market && covered > largest)
        say("Percentage demand covered by all supply locations: " + percent(covered / (scale() * Tp)));
    say("Total number of (additional) supply locations:" + number_text(round));
    say("Number of client locations fully served:" + number_text(served) + "/" + number_text(client_count()));
}

bool Greedy::coverage_in_reach()
{
    const float v = target();
    say("");
    section.begin();
    say("Select demand locations in reach");
    say("");
    tables.range_min = 0.000001f;
    tables.range_max = largest_single;
    if (user_stop())
        return !broken();
    if (!held)
        runsubset_model("O", "RNG", "ZYXWVUSIZE");
    if (broken())
        return false;
    double in_reach = held ? held->in_reach : selection.selection_total;
    double share = in_reach * 100 / Tp;
    if (p.type >= model_type::greedy_customer_distance) {
        // For these types the selection holds the demand of the newest sites alone, so shares add
        // up: 20% in round 1 and 15% in round 2 give 35. The other types measure the whole set
        // each time, and P is replaced.
        P += share;
        in_reach += reach_accumulated;
    } else {
        P = share;
    }
    // The blank line was said before the section began, so one more line than the section holds
    // has to go.
    section.end_from(1);
    say("Demand in reach: " + shown_text(scale() * in_reach) + " / " + shown_text(scale() * Tp));
    say("Percentage demand in reach:" + pattern_form(P, " ##0.00") + "%");
    // With no stop value given the target is 100, which makes full coverage the end of the run.
    if (P >= v) {
        stop = -1;
        say("");
        say("!!!Model run finished because:");
        say("!!!Requested coverage achieved!!!");
    } else {
        reach_accumulated = in_reach;
    }
    return true;
}

bool Greedy::end_of_round_tests()
{
    const int t = p.type;
    const float v = target();
    if (p.code == "TOP") {
        if (v == static_cast<float>(round)) {
            say("");
            say("!!!Model run finished because:");
            say("!!!Requested number of best locations identified!!!");
            stop = -1;
        }
    } else if (share_code()) {
        // `largest` comes from the command allocation in allocate_demand; held_allocation doesn't
        // set it. That is why held_rounds refuses the share criteria, and the refusal must stay
        // while this test reads it.
        if (t == model_type::greedy_coverage && largest <= v) {
            say("");
            say("!!!Model run finished because:");
            say("!!!New service location meets upper size limit!!!");
            stop = -1;
        } else if (t == model_type::greedy_market) {
            say("Market shares service locations:" + signed_form(float(smallest)) + " -" + signed_form(float(largest)));
            if (largest <= v) {
                say("");
                say("!!!Model run finished because:");
                say("!!!All service locations meet upper size limit!!!");
                stop = -1;
            }
        }
    } else if (p.code != "MXD" && p.code != "PXC") {
        return coverage_in_reach();
    }
    return true;
}

bool Greedy::close_round()
{
    // Selections are cleared for the sake of another round. After a stop they are left for
    // final_stage, which makes its own.
    if (stop != -1) {
        say("");
        section.begin();
        say("Undo selections if any");
        if (!held)
            runundo_model("all");
        section.end_from(1);
        if (broken())
            return false;
    }
    trace_at(4200);
    trace_at(4210);
    if (pictures()) {
        section.begin();
        picture(false);
        section.end();
        if (broken())
            return false;
    }
    if (stop != -1 && stepwise_mode()) {
        say("");
        Break_BF_effe("results model step" + number_text(round));
        if (broken())
            return false;
    }
    // The one place where a complete round decides on another: true lets run() go on, and a stop
    // set anywhere in the round ends it.
    return stop != -1;
}

// Answers null whenever a condition is not met. That is no error: the run goes on with the
// commands, which give the result in any case, so a doubtful case should be refused and not
// forced. Nothing is written to the table here.
std::unique_ptr<HeldRounds> Greedy::held_rounds() const
{
    // The commands' values stay whole below 2^24, where singles and doubles
    // hold them exactly and every sum in any order is the same; a picture,
    // a pause, the inner lines of "/full", a random pick, capacities or
    // shares that the allocation would have to work out, no-go values near
    // the exclusion's bounds, and scaled or
    // missing demand are left to the commands. (Without a report window the
    // steps' own lines reach nothing.)
    if (!greedy_rounds_in_memory || p.type != model_type::greedy_coverage || !p.start.empty() ||
        pictures() || stepwise_mode() || (report_window_mode() && switch_present(Switch::full)) ||
        p.tie_rule == 1 || share_code() || n != 0 || relevant_subset || !(T < 16777216.0))
        return nullptr;
    auto h = std::make_unique<HeldRounds>();
    const std::int32_t count = h->count = client_count();
    const auto size = static_cast<std::size_t>(count) + 1;
    h->weight = held_values("ZYXWVUCLIE");
    const std::vector<double> counted = held_values("ZYXWVUPROX");
    if (count < 1 || h->weight.size() != size || counted.size() != size)
        return nullptr;
    // The negated comparison also rejects values that aren't numbers. Whole weights of at least 1
    // make each later subtraction exact, so ties can be found by plain equality.
    for (std::size_t k = 1; k < size; ++k)
        if (!(h->weight[k] >= 1) || h->weight[k] != std::floor(h->weight[k]))
            return nullptr;
    // The labels in record order, as a selection of the client view joins
    // them; one record to a label, so that a pick by label is a pick of one.
    h->labels.assign(1, std::string());
    rc_table.set_index(RcIndex::Iorder);
    bool in_order = true;
    rc_table.each_of_code(rc_code::origin, [&](std::int32_t) {
        std::string_view label = rc_table.row().Label;
        // A label of blanks alone is emptied here; the next line then finds no last character, the
        // sum wraps round to 0, and nothing more is cut.
        label.remove_prefix(std::min(label.find_first_not_of(' '), label.size()));
        label.remove_suffix(label.size() - (label.find_last_not_of(' ') + 1));
        h->labels.emplace_back(label);
        // The labels start with a placeholder, so after the first record the size is 2 and the
        // expected order number 1. A gap or a jump would make list positions and record numbers
        // disagree.
        in_order = in_order && rc_table.iorder() == static_cast<std::int32_t>(h->labels.size() - 1);
    });
    if (!in_order || h->labels.size() != size)
        return nullptr;
    std::vector<std::string> keys;
    keys.reserve(size);
    for (const std::string& label : h->labels)
        keys.push_back(to_upper(label));
    // Starts behind the placeholder at index 0. The keys are in upper case, so two labels that
    // differ only in case count as the same and send the run to the commands.
    std::sort(keys.begin() + 1, keys.end());
    if (std::adjacent_find(keys.begin() + 1, keys.end()) != keys.end())
        return nullptr;
    // Each site's clients within the reach, as the count walks its list,
    // where few pairs lie within it: the lists up to the reach are held, or
    // the pairs in reach are few enough to copy.
    constexpr std::size_t most_pairs = std::size_t{1} << 24;
    try {
        CentreLists lists(p.reach);
        // Both sides of the table must have one entry per client record, since the same number is
        // used for a location as a site and as a client.
        if (lists.centres() != count || lists.length() != count)
            return nullptr;
        h->first.assign(size, 0);
        if (lists.reach_held(p.reach))
            h->reached.reserve(static_cast<std::size_t>(lists.reach_first()[count]));
        for (std::int32_t c = 1; c <= count; ++c) {
            const std::int32_t length = lists.walk_length(c, p.reach);
            for (std::int32_t q = 1; q <= length; ++q) {
                const CentreLists::Entry e = lists.entry(c, q);
                // The walk ends at the first entry beyond the reach, which takes the list to be in
                // ascending order of distance.
                if (!(e.distance <= p.reach))
                    break;
                // A pair without a distance: left to the commands' own rules.
                if (!(e.distance > -0.5f) || e.client < 1 || e.client > count)
                    return nullptr;
                h->reached.push_back(e.client);
            }
            // Checked after each site's list, so the limit can be passed by at most one list. 2^24
            // entries of four bytes take 64 MB, and the reverse lists need as much again.
            if (!lists.reach_held(p.reach) && h->reached.size() > most_pairs)
                return nullptr;
            h->first[static_cast<std::size_t>(c)] = static_cast<std::int64_t>(h->reached.size());
        }
        // Closed inside the try block, so that a RunError from the closing also hands the run to
        // the commands.
        lists.close();
    } catch (const RunError&) {
        // The commands meet the table again and tell what they find.
        return nullptr;
    }
    h->score.assign(size, 0.0);
    std::vector<std::int64_t> sites(size + 1, 0);
    for (std::size_t c = 1; c < size; ++c)
        for (std::int64_t e = h->first[c - 1]; e < h->first[c]; ++e) {
            const auto k = static_cast<std::size_t>(h->reached[static_cast<std::size_t>(e)]);
            // A site's score is the demand it reaches. The same pass counts how many sites reach
            // each client, which gives the sizes of the reverse lists.
            h->score[c] += h->weight[k];
            ++sites[k];
        }
    for (std::size_t k = 1; k < size; ++k)
        if (h->score[k] != counted[k])
            return nullptr;
    h->from_first.assign(size, 0);
    for (std::size_t k = 1; k < size; ++k)
        h->from_first[k] = h->from_first[k - 1] + sites[k];
    h->reaching.resize(h->reached.size());
    // One write position per client, beginning at the start of its range and moving on with each
    // site entered. The offsets themselves must stay as they are for held_allocation.
    std::vector<std::int64_t> next(h->from_first.begin(), h->from_first.end() - 1);
    for (std::size_t c = 1; c < size; ++c)
        for (std::int64_t e = h->first[c - 1]; e < h->first[c]; ++e) {
            const auto k = static_cast<std::size_t>(h->reached[static_cast<std::size_t>(e)]);
            h->reaching[static_cast<std::size_t>(next[k - 1]++)] = static_cast<std::int32_t>(c);
        }
    // The no-go sites, where every value lies clear of the exclusion's bounds.
    h->barred.assign(size, 0);
    if (!p.nogo.empty()) {
        bool plain = true;
        const std::vector<double> nogo = held_values(p.nogo, &plain);
        if (!plain || nogo.size() != size)
            return nullptr;
        for (std::size_t k = 1; k < size; ++k) {
            // Only a plain 0 or a value of at least 0.001 in size is taken. Something like 0.00001
            // lies at the exclusion's bound, where rounding could decide, so the commands handle
            // it.
            if (nogo[k] != 0 && !(std::fabs(nogo[k]) >= 0.001))
                return nullptr;
            h->barred[k] = nogo[k] != 0;
        }
    }
    h->rank.assign(size, -1.0);
    h->covered.assign(size, 0);
    h->site.assign(size, 0);
    // Past the last check: from here the memory way is certain to be used.
    ++greedy_rounds_held;
    return h;
}

void Greedy::held_best()
{
    HeldRounds& h = *held;
    // A site already chosen or no-go scores 0, as its exclusion leaves it.
    const auto score = [&h](std::int32_t s) {
        const auto k = static_cast<std::size_t>(s);
        return h.site[k] || h.barred[k] ? 0.0 : h.score[k];
    };
    double top = 0;
    // Starts from 0, so if nothing is left to serve, top is 0 and barred locations are among the
    // equals too. None of them is ever activated, because coverage_share_holds ends the run on a
    // share of 0.
    for (std::int32_t s = 1; s <= h.count; ++s)
        top = std::max(top, score(s));
    h.best.clear();
    for (std::int32_t s = 1; s <= h.count; ++s)
        if (score(s) == top)
            h.best.push_back(s);
    h.top = top;
    // Leaves the bounds as a selection of the maximum would, for code that reads them afterwards.
    tables.range_min = tables.range_max = static_cast<float>(top);
}

void Greedy::held_allocation()
{
    HeldRounds& h = *held;
    // A site's capacity is the whole demand: every client in reach of a
    // site is served in full, and those it serves count no more anywhere.
    for (const std::int32_t s : h.best)
        for (std::int64_t e = h.first[static_cast<std::size_t>(s) - 1]; e < h.first[static_cast<std::size_t>(s)]; ++e) {
            const auto k = static_cast<std::size_t>(h.reached[static_cast<std::size_t>(e)]);
            // A client may be reached by two sites added in the same round, or by an earlier one.
            // Its weight must be taken from the scores once only.
            if (h.covered[k])
                continue;
            h.covered[k] = 1;
            ++h.served;
            const double w = h.weight[k];
            h.in_reach += w;
            for (std::int64_t f = h.from_first[k - 1]; f < h.from_first[k]; ++f)
                h.score[static_cast<std::size_t>(h.reaching[static_cast<std::size_t>(f)])] -= w;
        }
}

void Greedy::store_held_sites()
{
    // With no site found there is nothing to store, and the table stays as the preparation left
    // it.
    if (std::none_of(held->site.begin(), held->site.end(), [](char s) { return s != 0; }))
        return;
    // The way out stores what the rounds found, also after a stop.
    const auto failure = shell.abort_flag;
    shell.abort_flag = 0;
    section.begin();
    say("");
    say("Activate supply location set");
    runstore_model("ZYXWVUROND", held->rank);
    if (!shell.abort_flag) {
        // Ranks are 1 or more for chosen sites and -1 for the rest, so 0.5 parts them safely from
        // rounding. The ranks must be stored before this selection reads them.
        tables.range_min = 0.5f;
        tables.range_max = largest_single;
        runsubset_model("O", "RNG", "ZYXWVUROND");
    }
    if (!shell.abort_flag)
        runcalc_model(2, p.result, signed_form(float(Tp)), "RETAIN");
    section.end();
    // An earlier failure outlasts the storing; with none, a failure of the storing itself stays in
    // the flag.
    if (failure)
        shell.abort_flag = failure;
}

bool Greedy::one_round()
{
    begin_round();
    if (!scoring())
        return !broken();
    trace_at(4010);
    if (!exclude_sites(false))
        return !broken();
    ScoreRange range;
    // The score is tested before anything is activated, so a run that ends here leaves the supply
    // set as the previous round made it.
    if (!select_best(range) || !best_site_holds(range))
        return false;
    trace_at(4020);
    section.begin();
    // Without an active subset the choice by distance singled no location out, and only then is
    // the market share asked.
    if (p.type == model_type::greedy_worst_case && !client_subset_active() && !market_share_fallback())
        return false;
    if (p.type == model_type::greedy_market && client_chosen_count() > 1 && !market_tie_prebreak())
        return false;
    if (!apply_tie_rule())
        return false;
    // Opens the section for the allocation; count_served closes it, so the round's figures follow
    // outside it.
    section.begin();
    if (!activate_new_sites() || !allocate_demand() || !count_served())
        return false;
    report_round();
    if (!end_of_round_tests())
        return false;
    return close_round();
}

void Greedy::final_stage()
{
    // The way out runs whatever ended the rounds; a failure stays one.
    const auto failure = shell.abort_flag;
    shell.abort_flag = 0;
    trace_at(500);
    section.begin();
    trace_at(600);
    if (round > 0) {
        say("");
        say("Activate supply location set");
        tables.range_min = 5E-08f;
        tables.range_max = largest_single;
        runsubset_model("O", "RNG", p.result);
        say("");
        say("Store supply location ranking");
        // Until now the result field held capacities. The ranks replace them here, which must
        // happen before the cleanup removes the field they are copied from.
        if (!shell.abort_flag)
            runcalc_model(2, p.result, "ZYXWVUROND", "[NULL]");
        if (pictures() && !shell.abort_flag) {
            if (!p.start.empty()) {
                say("Activate supply location set");
                // The range leaves out sites without a round number, so that the labels show the
                // added sites' ranks and not the start set.
                tables.range_min = 1;
                tables.range_max = static_cast<float>(round);
                runsubset_model("O", "RNG", p.result);
            }
            if (!shell.abort_flag)
                run_label_model(2, p.result);
            if (!shell.abort_flag)
                run_change_text_legend(std::string(" Supply Locations") + crlf + "  Ranking");
        }
    }
    // Kept aside and cleared so that the temporary fields are removed even when the ranking could
    // not be stored.
    const auto ranking_failure = shell.abort_flag;
    shell.abort_flag = 0;
    say("");
    say("Cleanup database");
    runremovefields_model();
    say("");
    section.end();
    if (failure || ranking_failure || shell.abort_flag) {
        shell.abort_flag = -1;
        return;
    }
    // A summary needs at least one round and a regular stop. Failures have already left above.
    if (round == 0 || stop != -1)
        return;
    const float v = target();
    // Has to be tested before the other "TOP" cases, which would otherwise match as well and claim
    // full coverage. Ended in round 4 with short_count 1, the line reads Top 3.
    if (p.code == "TOP" && short_count > 0) {
        // A requirement no longer met ended the run short of the number
        // asked for: the sites found are counted, and no full coverage is
        // claimed (the last round added none).
        say("Top " + trim_blanks(plain_form(static_cast<float>(round - short_count))) + " supply locations found ");
    } else if (p.code.empty() || p.code == "0") {
        say("Full coverage of the study area");
        say("Number of supply locations required:" + number_text(round));
    } else if (p.code == "TOP" && v > static_cast<float>(round)) {
        // Fewer rounds than sites asked for means that the demand ran out first, as when 10 were
        // wanted and 7 rounds served everybody.
        say("Top " + trim_blanks(plain_form(v)) + " supply locations requested ");
        say("But to achieve full coverage of the study area");
        say("Number of supply locations required:" + number_text(round));
    } else if (p.code == "TOP") {
        say("Top " + trim_blanks(plain_form(v)) + " supply locations found ");
    } else if (p.code == "PER" && P >= v) {
        say(trim_blanks(plain_form(v)) + "% coverage of total demand achieved");
        say("Number of supply locations required:" + number_text(round));
    }
    say(ties > 0 ? "Note:" + number_text(ties) + " arbitrary selections involved" : "No arbitrary selections involved");
    say("");
    say("(Added) supply location ranking is stored in ");
    say("File: " + mapfiles.destination_file_path);
    say("Field: " + p.result + " (rank number)");
}

void Greedy::run()
{
    p = driver_parameters();
    if (!driver_table_acceptable(p))
        return;
    const std::int32_t open = marked_count(p.start, p.nogo, true);
    // More sites than candidates can never be found.
    if (p.code == "TOP" && (p.v < 1 || p.v > static_cast<float>(open))) {
        model_say("No model run possible: " + plain_form(p.v) + " sites requested of " + std::to_string(open) +
                  " candidates");
        // Nothing has been written at this point, so the method can leave without the cleanup in
        // final_stage.
        shell.abort_flag = -1;
        return;
    }
    project.model_quiet = -1;
    if (!unit_weights(p)) {
        // The attempt may already have touched the table, so this way out goes through the
        // cleanup, unlike the two refusals above.
        final_stage();
        return;
    }
    if (prepare()) {
        trace_at(300);
        // Counts restart at zero after the preparation, so `round` numbers the added sites and
        // doesn't include the start set.
        served = round = short_count = ties = 0;
        trace_at(400);
        while (one_round()) {
        }
    }
    if (held)
        store_held_sites();
    final_stage();
    trace_at(700);
}

} // namespace
} // namespace greedy_detail

void greedy_model()
{
    TraceFrame frame("greedy_model");
    // A fresh object for each run, so that no count, held list or stop state can pass from one run
    // to the next.
    greedy_detail::Greedy().run();
}

} // namespace qv
