/*
 * Runs the combined location models: in each round a greedy scoring picks new supply locations,
 * and from round 2 on a relocation model may move those chosen earlier. One run object holds the
 * site table, each site's capacity and rank, the candidates left and the latest allocation. The
 * start locations are measured and checked first; then each round scores, picks, relocates,
 * measures and tests the stop criterion. A capacity of 0 marks a closed site, so the capacity
 * vector is also the set of open sites. Scoring reads the last allocation, so changed capacities
 * must be measured again before the next round.
 */
#include "servicemodels/modelsteps.h"
#include "servicemodels/combination.h"
#include "servicemodels/locationmodels.h"
#include "servicemodels/paretomodel.h"

#include "distance/state.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "project/batchfile.h"
#include "project/report.h"
#include "project/state.h"
#include "servicemodels/driverframe.h"
#include "servicemodels/modelpictures.h"
#include "servicemodels/relocation.h"
#include "servicewizard/servicemodel.h"
#include "shell/cmdline.h"
#include "shell/numtext.h"
#include "shell/random.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace combination_detail {
namespace {

// Both members stay 0 for a type that is no combination; open() tests expansion for 0 and refuses
// the run.
struct Combination {
    int expansion = 0;  // the greedy type whose scores choose
    int relocation = 0; // the relocation model type
};

// Splits a combined type into its greedy half and its relocation half. A type added here must also
// fall within the range registered for combination_model at the end.
Combination combination_of(int type)
{
    switch (type) {
    case model_type::combination_coverage: return {model_type::greedy_coverage, model_type::maximize_coverage};
    case model_type::combination_average: return {model_type::greedy_average, model_type::best_average};
    case model_type::combination_worst_case: return {model_type::greedy_worst_case, model_type::worst_case};
    case model_type::combination_market: return {model_type::greedy_market, model_type::hotelling};
    case model_type::combination_customer_distance:
        return {model_type::greedy_customer_distance, model_type::threshold_distance};
    case model_type::combination_profile: return {model_type::greedy_profile, model_type::location_profile};
    default: return {};
    }
}

// These three codes are handled alike throughout the run: their value is compared with the demand
// shares of locations, not with a percentage.
bool threshold_code(const std::string& code)
{
    return code == "THR" || code == "TVL" || code == "USL";
}

// The stop criteria the scores of an expansion type can test.
bool criterion_available(int expansion, const std::string& code)
{
    if (code.empty() || code == "TOP" || code == "PER")
        return true;
    // Relies on the greedy type numbers running in order: 14 to 17 pass, 18 and 19 do not. Those
    // two already take a required demand, C, into their scores.
    if (threshold_code(code))
        return expansion <= model_type::greedy_market;
    if (code == "MXD")
        return expansion == model_type::greedy_customer_distance;
    if (code == "PXC")
        return expansion == model_type::greedy_profile;
    return false;
}

// Keeps in `top` the sites of the best score so far, the largest (with
// `lowest` the smallest), equal within 1E-9.
void keep_best(std::vector<std::int32_t>& top, double& best, std::int32_t site, double score, bool lowest = false)
{
    // An empty list accepts the first score whatever it is, so the caller's initial best has no
    // effect on the choice. A tie leaves best unchanged, so the margin cannot drift: with best 5,
    // a score of 5.0000000005 joins the list and best stays 5.
    if (top.empty() || (lowest ? score < best - 1E-9 : score > best + 1E-9)) {
        top = {site};
        best = score;
    } else if (std::fabs(score - best) <= 1E-9) {
        top.push_back(site);
    }
}

// An allocation with its two distance measures. The run keeps one for the current set and makes a
// trial one per candidate for the distance types.
struct Effect {
    Allocation a;
    double average = 0, worst = 0;
};

// Allocates for the given capacities and returns false, before the distances are computed, when
// that fails. The average is weighted by demand: weights 30 and 10 at distances 2 and 6 give 60 +
// 60 = 120, and divided by a total of 40 that is 3, while the worst is 6.
bool effect_of(const SiteTable& t, const std::vector<double>& capacity, Effect& e)
{
    if (!site_allocate(t, t.weight, capacity, t.reach, e.a))
        return false;
    double sum = 0;
    e.worst = 0;
    for (std::int32_t k = 1; k <= t.n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // A client without demand must not set the worst distance, however far away it lies.
        if (t.weight[i] <= 0)
            continue;
        // A client out of reach counts at the table's diameter.
        const double d = e.a.centre[i] != 0 ? e.a.distance[i] : distance.disttable_diameter;
        sum += t.weight[i] * d;
        e.worst = std::max(e.worst, d);
    }
    e.average = sum / t.total;
    return true;
}

std::string two_decimals(double value)
{
    return trim_blanks(pattern_form(value, "##0.00"));
}

// The state of one model run. The vectors per site are indexed by site number from 1, so they have
// one slot more than there are sites. A start location is open from the outset, is never a
// candidate and is handed to the relocation as fixed.
class CombinationRun {
public:
    void run();

private:
    SiteTable t;
    Combination kind;
    std::string code; // "" for a blank criterion
    float value = 100;
    double C = 0; // the capacity of a threshold location (the total demand without a limit)
    std::size_t size = 0;
    std::vector<double> capacity, start;
    // Empty means not chosen, 0 a start location, and a positive number the round that last placed
    // the site.
    std::vector<std::optional<double>> rank;
    std::vector<bool> is_start, barred;
    bool has_start = false;
    // Fields named for the run, whatever they hold: the steps a round
    // narrates run on them.
    bool start_named = false, nogo_named = false;
    // Site numbers in ascending order, which the reinsertion after a relocation relies on. A site
    // leaves the list when it opens.
    std::vector<std::int32_t> candidates;
    // The allocation for the current capacities. Scoring, the stop tests and the pictures read it,
    // so it is computed again after the capacities change.
    Effect now;
    // round rises when a round begins, added only when its choice and relocation are complete, so
    // added lags behind in a round that ends early.
    int round = 0, added = 0, ties = 0;
    bool stop = false;
    bool short_stop = false; // ended inside a round: nothing added in it
    bool achieved = false;   // the coverage requested was reached

    // A false from these steps means the run cannot go on. An end by criterion inside a round
    // returns true and sets stop instead, so callers have to tell the two apart.
    bool open();
    bool start_situation();
    bool score(std::vector<double>& s, std::vector<bool>& valid);
    void scoring_line() const;
    void exclusion_lines() const;
    void activation_lines(bool blank) const;
    void closing_lines(bool ranked) const;
    bool expansion_step(std::vector<std::int32_t>& chosen);
    bool market_fallback(std::vector<std::int32_t>& best);
    bool tie_prebreak(std::vector<std::int32_t>& best, double share);
    bool relocation_phase(const std::vector<std::int32_t>& chosen);
    void measure_and_test();
    void finish(const std::string& reason, bool colon = true);
    void closing();
    void picture(bool stopping);
    // Up to the market type a new site gets the total demand as its capacity, which amounts to no
    // limit; the two threshold types open it with C.
    double new_capacity() const { return kind.expansion >= model_type::greedy_customer_distance ? C : t.total; }
    // Served by the current set: within reach of its centre (the distance
    // types and the market type) or with none of its demand left.
    bool reached(std::size_t client) const
    {
        // Depends on the greedy type numbers being consecutive: 15, 16 and 17 go by distance, the
        // others by the demand left over.
        const bool by_distance =
            kind.expansion >= model_type::greedy_average && kind.expansion <= model_type::greedy_market;
        return now.a.centre[client] != 0 &&
               (by_distance ? now.a.distance[client] <= t.reach : now.a.remaining[client] <= 1E-9);
    }
};

// Ends the run from inside a round. It only writes the reason and sets flags, so the caller still
// has to return without a choice; run() then leaves its loop, and short_stop tells closing() that
// this round added nothing.
void CombinationRun::finish(const std::string& reason, bool colon)
{
    model_say(colon ? "!!!Model run finished because:" : "!!!Model run finished because");
    model_say(reason);
    stop = true;
    short_stop = true;
}

// Reads the model settings into the run and sorts each site into start location, candidate or
// neither. The site table has to be opened before C and the site fields are derived, because they
// come from its data.
bool CombinationRun::open()
{
    const int type = service.model_selection[0];
    kind = combination_of(type);
    if (kind.expansion == 0)
        return model_refuse("No model run possible for the model type " + model_type_name(type));
    const std::string start_field = trim_blanks(model.model_location_field);
    const std::string nogo_field = trim_blanks(model.model_excluded_field);
    start_named = !start_field.empty();
    nogo_named = !nogo_field.empty();
    if (!site_table_open(t, {service.model_weight_field, start_field, nogo_field}, true))
        return false;
    const std::string criterion = trim_blanks(service.stop_criterion);
    // The first three characters are the code and the rest its number: PER80 gives PER and 80.
    // With three characters or fewer there is no number, and the value becomes 100 below.
    code = criterion.substr(0, std::min<std::size_t>(3, criterion.size()));
    value = criterion.size() > 3 ? text2single(criterion.substr(3)) : 0;
    // A lone 0 counts as blank. It has to be cleared before the availability test, which would
    // refuse it as an unknown code.
    if (criterion == "0")
        code.clear();
    if (!criterion_available(kind.expansion, code))
        return model_refuse("The stop criterion " + criterion + " is not available for this model");
    // With 100 for a missing number, a blank criterion runs on towards 100 percent coverage.
    if (value == 0)
        value = 100;
    // A capacity of none, or beyond the demand, is no limit.
    C = model.threshold_capacity > 0 && model.threshold_capacity <= t.total ? model.threshold_capacity : t.total;
    size = static_cast<std::size_t>(t.n) + 1;
    start = site_field(t, start_field);
    const auto nogo = site_field(t, nogo_field);
    capacity.assign(size, 0.0);
    rank.assign(size, std::nullopt);
    is_start.assign(size, false);
    barred.assign(size, false);
    for (std::int32_t k = 1; k <= t.n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // Field values within 0.00001 of zero count as not set, here and for the start field.
        barred[i] = std::fabs(nogo[i]) > 0.00001;
        // The start field is tested first, so a site marked in both fields is a start location. A
        // value of 250 opens it with capacity 250, a value of -1 with C.
        if (std::fabs(start[i]) > 0.00001) {
            // A positive start value is the location's own capacity.
            is_start[i] = true;
            has_start = true;
            capacity[i] = start[i] > 0 ? start[i] : C;
            rank[i] = 0;
        } else if (!barred[i]) {
            candidates.push_back(k);
        }
    }
    // TOP must ask for at least one site and for no more than there are candidates: TOP12 with 10
    // candidates is refused here, before any allocation is made.
    if (code == "TOP" && (value < 1 || value > static_cast<float>(candidates.size())))
        return model_refuse("No model run possible: " + plain_number(value) + " sites requested of " +
                            std::to_string(candidates.size()) + " candidates");
    return true;
}

// The inventory of the start locations and, for the types that measure
// it, their coverage and the checks that may end the run before round 1.
bool CombinationRun::start_situation()
{
    std::int32_t unlimited = 0, limited = 0;
    double low = 0, high = 0;
    for (std::size_t k = 1; k < size; ++k) {
        if (!is_start[k])
            continue;
        if (start[k] > 0) {
            // The first limited location sets both bounds. Taking the minimum from the initial 0
            // would leave the low bound at 0. The ranges further down are built the same way.
            low = limited == 0 ? start[k] : std::min(low, start[k]);
            high = limited == 0 ? start[k] : std::max(high, start[k]);
            ++limited;
        } else {
            ++unlimited;
        }
    }
    if (unlimited + limited > 0) {
        model_say("Inventory of start/fixed locations:");
        model_say("Number of start/fixed locations with unlimited capacity:" + number_text(unlimited));
        model_say("Number of start/fixed locations with limited capacity:" + number_text(limited));
        if (limited > 0)
            model_say("Limited capacity range:" + signed_number(low) + " -" + signed_number(high));
    }
    if (kind.expansion == model_type::greedy_average || kind.expansion == model_type::greedy_worst_case) {
        // The distance types start from the start locations' catchment, or
        // from every client at the table's diameter.
        model_say("");
        PictureSection preparations;
        report_add("Additional Model Preparations...");
        report_step(start_named ? "Calculate accessibility supply location set" : "Initialize reference distance ");
        // The distance types leave before the checks below, so no criterion can end their run
        // before round 1.
        return true;
    }
    // Without start locations the ranges below would stay 0, and a threshold criterion would then
    // abort a run that has nothing to test yet.
    if (unlimited + limited == 0)
        return true;
    std::int32_t covered_clients = 0;
    double share_low = 0, share_high = 0, d_low = 0, d_high = 0, pc_low = 0, pc_high = 0;
    bool first_share = true, first_distance = true, first_pc = true;
    for (std::int32_t k = 1; k <= t.n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (now.a.centre[i] != 0 && now.a.distance[i] <= t.reach) {
            ++covered_clients;
            d_low = first_distance ? now.a.distance[i] : std::min(d_low, now.a.distance[i]);
            d_high = first_distance ? now.a.distance[i] : std::max(d_high, now.a.distance[i]);
            first_distance = false;
        }
        // Start locations that draw practically no demand are left out of the range; if none draws
        // any, both ends stay 0.
        if (is_start[i] && now.a.allocated[i] >= 0.00001) {
            share_low = first_share ? now.a.allocated[i] : std::min(share_low, now.a.allocated[i]);
            share_high = first_share ? now.a.allocated[i] : std::max(share_high, now.a.allocated[i]);
            first_share = false;
        }
    }
    if (kind.expansion == model_type::greedy_profile) {
        // Coefficients are measured for the profile type alone, and values of 0 or less stay out
        // of the range.
        const auto pc = threshold_centre_measures(t, model_type::location_profile, capacity, C, now.a);
        for (std::size_t k = 1; k < size; ++k)
            if (is_start[k] && pc[k] > 0) {
                pc_low = first_pc ? pc[k] : std::min(pc_low, pc[k]);
                pc_high = first_pc ? pc[k] : std::max(pc_high, pc[k]);
                first_pc = false;
            }
    }
    const double percentage = now.a.covered * 100 / t.total;
    model_say("");
    {
        PictureSection measuring;
        report_add("Calculate accessibility supply location set");
        if (kind.expansion == model_type::greedy_profile)
            report_add("Select proximity coefficient range ");
        report_step("Select demand locations covered");
    }
    model_say("Number of client locations covered:" + number_text(covered_clients) + " /" + number_text(t.n));
    model_say("Market shares start locations:" + demand_number(share_low) + " -" + demand_number(share_high));
    model_say("Allocation distance to start locations:" + signed_number(d_low) + " -" + signed_number(d_high));
    if (kind.expansion == model_type::greedy_profile)
        model_say("Proximity Coefficients start locations: " + two_decimals(pc_low) + " - " + two_decimals(pc_high));
    model_say("Total demand covered: " + demand_number(now.a.covered, false) + " / " + demand_number(t.total));
    model_say("Percentage total demand covered:" + pattern_form(percentage, " ###.00") + "%");
    model_say("");
    // The criterion has a single code, so at most one reason can apply. A share_low or pc_low
    // still at 0, because no start location had a value to count, fails any positive limit: 0
    // against a threshold of 50 aborts the run.
    std::string reason;
    if (code == "TOP" && kind.expansion == model_type::greedy_coverage && !(percentage < 100))
        reason = "Start location(s) already give full coverage";
    else if (code == "PER" && percentage >= value)
        reason = "Requested coverage is already achieved by start location(s)";
    else if (code == "MXD" && d_high > value)
        reason = "At least one start location exceeds the maximum allocation distance";
    else if (threshold_code(code) && !(share_low >= value))
        reason = "At least one start location is already below the threshold value";
    else if (code == "PXC" && !(pc_low >= value))
        reason = "At least one start location has a too low proximity coefficient";
    if (reason.empty())
        return true;
    model_say("!!! Model run aborted because:");
    model_say("!!! " + reason + " !!!");
    return false;
}

// Every candidate's score: the unserved demand in reach (14), the mean or
// worst distance with the candidate added (15, 16), the demand it wins
// against the current set (17), its threshold distance (18) or proximity
// coefficient (19) over the demand still unserved; `valid` is false where
// a candidate meets no threshold.
bool CombinationRun::score(std::vector<double>& s, std::vector<bool>& valid)
{
    // s and valid run parallel to the candidate list, not to the site numbers: s[x] belongs to
    // candidates[x]. The list must therefore not change between scoring and choosing.
    s.assign(candidates.size(), 0.0);
    valid.assign(candidates.size(), true);
    // With this switch the threshold distance is measured on the full demand against the current
    // allocation, instead of on the demand that allocation left over.
    const bool competition = kind.expansion == model_type::greedy_customer_distance && switch_present(Switch::Hotel);
    for (std::size_t x = 0; x < candidates.size(); ++x) {
        const std::int32_t c = candidates[x];
        const auto ci = static_cast<std::size_t>(c);
        switch (kind.expansion) {
        case 14:
            // Adds up what the last allocation left over: three clients in reach with 30, 0 and 12
            // remaining give a score of 42.
            for (std::int32_t k = 1; k <= t.n; ++k)
                if (t.in_reach(c, k))
                    s[x] += now.a.remaining[static_cast<std::size_t>(k)];
            break;
        case 15:
        case 16: {
            // The candidate is tried on a copy, so the current set stays as it is. The total
            // demand as its capacity keeps its size from limiting the result. This costs a full
            // allocation per candidate.
            std::vector<double> trial = capacity;
            trial[ci] = t.total;
            Effect e;
            if (!effect_of(t, trial, e))
                return false;
            s[x] = kind.expansion == model_type::greedy_average ? e.average : e.worst;
            break;
        }
        case 17: {
            std::vector<double> trial = capacity;
            trial[ci] = t.total;
            Allocation a;
            if (!site_allocate(t, t.weight, trial, t.reach, a))
                return false;
            // What the candidate holds after competing with the open sites, which may include
            // demand that they served before.
            s[x] = a.allocated[ci];
            break;
        }
        default:
            s[x] = competition ? threshold_measure(t, model_type::threshold_distance, c, t.weight, C, &now.a)
                               : threshold_measure(t,
                                                   kind.expansion == model_type::greedy_customer_distance
                                                       ? model_type::threshold_distance
                                                       : model_type::location_profile,
                                                   c, now.a.remaining, C);
            // A measure of 0 is a valid score; only a negative one drops the candidate.
            valid[x] = s[x] >= 0;
        }
    }
    return true;
}

// The worst-case type falls back on the market share when every candidate
// gives the same worst distance.
bool CombinationRun::market_fallback(std::vector<std::int32_t>& best)
{
    {
        PictureSection scoring;
        if (round == 1 && start_named) {
            report_step("Calculate accessibility start point set");
        }
        report_step("Select best supply location(s)");
    }
    // Each candidate is tried with the total demand as capacity, as in the market type's scoring,
    // and the highest share wins.
    double share = 0;
    std::vector<std::int32_t> top;
    for (std::int32_t c : candidates) {
        std::vector<double> trial = capacity;
        trial[static_cast<std::size_t>(c)] = t.total;
        Allocation a;
        if (!site_allocate(t, t.weight, trial, t.reach, a))
            return false;
        keep_best(top, share, c, a.allocated[static_cast<std::size_t>(c)]);
    }
    // True is returned although the run ends, because nothing failed. The caller has to look at
    // stop before it uses best, which is left unchanged here.
    if (!(share > 0)) {
        finish("!!!No further yet unserviced demand in reach of remaining potential supply locations");
        return true;
    }
    if (threshold_code(code) && share < value) {
        model_say("Demand share new supply location: " + shown_text(share));
        model_say("");
        finish("!!!Demand share below threshold value of " + plain_number(value) + " !!!!");
        return true;
    }
    model_say("Demand share new supply location: " + shown_text(share));
    model_say("Percentage total demand covered by new supply location:" +
              pattern_form(share * 100 / t.total, " ##0.00") + "%");
    // Sites that tie on their demand share as well stay together and go on to the tie rule.
    best = top;
    return true;
}

// Tied market-type candidates compete with one capacity each, from round 2
// on together with the current supply locations: the one that captures
// the most demand wins.
bool CombinationRun::tie_prebreak(std::vector<std::int32_t>& best, double share)
{
    {
        PictureSection steps;
        report_add("");
        if (round == 1) {
            report_add("Process supply location set");
        } else {
            report_add("Copy current supply location set");
            report_add("Add potential supply location set");
        }
        report_step("Calculate accessibility supply location set");
        report_add("");
        if (round == 1) {
            report_add("Select best supply location from set");
        } else {
            report_add("Blank current supply location(s)");
            report_add("Select best new supply location from set");
        }
    }
    // Starts from zeros rather than from the current capacities, so that every competitor gets the
    // same limit, the tied score. At a share of 40 each may take 40 at most; if one tied site then
    // draws 40 and another 25, only the first stays.
    std::vector<double> trial(size, 0.0);
    if (round > 1)
        for (std::size_t k = 1; k < size; ++k)
            trial[k] = capacity[k] != 0 ? share : 0.0;
    for (std::int32_t c : best)
        trial[static_cast<std::size_t>(c)] = share;
    Allocation a;
    if (!site_allocate(t, t.weight, trial, t.reach, a))
        return false;
    double most = -1;
    std::vector<std::int32_t> top;
    for (std::int32_t c : best)
        keep_best(top, most, c, a.allocated[static_cast<std::size_t>(c)]);
    // Sites that still draw equal demand remain together and are left to the tie rule.
    best = top;
    return true;
}

// The step lines of a round's scoring, as the expansion round writes them.
void CombinationRun::scoring_line() const
{
    report_add("");
    switch (kind.expansion) {
    case model_type::greedy_average:
    case model_type::greedy_worst_case: report_add("Calculate catchment distance in competition"); break;
    case model_type::greedy_customer_distance:
        report_add("Calculate threshold distance potential supply locations");
        break;
    case model_type::greedy_profile: report_add("Calculate proximity coeffient potential supply locations"); break;
    default:
        report_add("Calculate proximity count potential supply locations");
        // The market type's first round scores against the start set.
        if (kind.expansion == model_type::greedy_market && round == 1 && start_named) {
            report_step("Calculate accessibility start point set");
        }
    }
}

// The candidates a round leaves out: the supply locations so far (from
// round 2 on), the start and the no-go locations; then the best of the
// rest.
void CombinationRun::exclusion_lines() const
{
    PictureSection exclusion;
    // Each condition that holds writes the same line once, so round 2 with both fields named
    // writes it three times.
    for (const bool excluded : {round >= 2, start_named, nogo_named}) {
        if (!excluded)
            continue;
        report_step("Exclude locations");
    }
    report_step("Select best supply location(s)");
}

// Scoring, the in-round tests and the ties; `chosen` empty when the round
// ended the run.
bool CombinationRun::expansion_step(std::vector<std::int32_t>& chosen)
{
    // Cleared first, because run() recognises an early end by the empty list.
    chosen.clear();
    std::vector<double> s;
    std::vector<bool> valid;
    {
        PictureSection scoring;
        scoring_line();
    }
    if (!score(s, valid))
        return false;
    exclusion_lines();
    // Lowest wins for the distances, highest for the rest.
    const bool lowest = kind.expansion == model_type::greedy_average ||
                        kind.expansion == model_type::greedy_worst_case ||
                        kind.expansion == model_type::greedy_customer_distance;
    std::vector<std::int32_t> best;
    // bestv stays -1 when no candidate qualifies, so the cases below also look at any.
    double bestv = -1, largest = 0;
    bool any = false;
    for (std::size_t x = 0; x < candidates.size(); ++x) {
        // Only the average and worst-case types drop scores of 0 or less. For the threshold
        // distance 0 is the best possible result and has to stay in.
        if (!valid[x] ||
            ((kind.expansion == model_type::greedy_average || kind.expansion == model_type::greedy_worst_case) &&
             !(s[x] > 0)))
            continue;
        // The least favourable score for the distance types, needed only for their message: scores
        // of 8, 5 and 6 are reported as 8->5.
        largest = any ? std::max(largest, s[x]) : s[x];
        keep_best(best, bestv, candidates[x], s[x], lowest);
        any = true;
    }
    const std::string no_demand =
        "!!!No further yet unserviced demand in reach of remaining potential supply locations!!!";
    const auto share_lines = [&] {
        model_say("Demand share new supply location: " + shown_text(bestv));
        model_say("Percentage total demand covered by new supply location:" +
                  pattern_form(bestv * 100 / t.total, " ##0.00") + "%");
    };
    switch (kind.expansion) {
    case 14:
        // finish() returns nothing, so the comma operator lets one statement end the run and
        // return true. chosen is still empty at this point, which the caller needs to see.
        if (!(any && bestv > 0))
            return finish(no_demand), true;
        // The test on the best candidate is enough: if the largest share is below the threshold,
        // all others are too.
        if (threshold_code(code) && bestv < value) {
            model_say("Demand share new supply location: " + shown_text(bestv));
            model_say("");
            return finish("!!!Demand share below threshold value of " + plain_number(value) + " !!!!"), true;
        }
        share_lines();
        break;
    case 15:
    case 16: {
        if (!any)
            return finish(no_demand), true;
        const bool improvement = round > 1 || has_start;
        const char* text = kind.expansion == model_type::greedy_average
                               ? (improvement ? "Improvement in average distance: " : "Average distance range: ")
                               : (improvement ? "Improvement in worst case distance: " : "Worst case distance range: ");
        model_say(text + plain_number(largest) + "->" + plain_number(bestv));
        // When all candidates tie, the worst distance tells none of them apart, so the demand
        // share has to decide. With a single candidate there is nothing to decide and the fallback
        // is skipped.
        if (kind.expansion == model_type::greedy_worst_case && best.size() == candidates.size() && best.size() > 1) {
            if (!market_fallback(best))
                return false;
            // The fallback may have ended the run, and going on would turn the untouched tie into
            // a choice.
            if (stop)
                return true;
        }
        break;
    }
    case 17:
        if (!(any && bestv > 0))
            return finish(no_demand, false), true;
        share_lines();
        break;
    case 18:
        if (code == "MXD") {
            if (!any)
                return finish(no_demand), true;
            // bestv is the smallest distance, so when it exceeds the maximum no other candidate
            // can pass.
            if (bestv > value) {
                model_say("Allocation distance new supply location: " + plain_number(bestv));
                model_say("");
                return finish("!!!Allocation Distance exceeds maximum of " + plain_number(value) + " !!!!"), true;
            }
        }
        model_say("Allocation distance new supply location: " + plain_number(bestv));
        // A threshold met at distance 0 (the site's own demand) is met.
        if (!any || bestv > distance.disttable_diameter) {
            model_say("");
            return finish("!!!Threshold distance capacity requirement can no longer be reached!!!"), true;
        }
        break;
    case 19:
        if (code == "PXC") {
            if (!any)
                return finish(no_demand), true;
            // bestv is the highest coefficient here, so a best below the minimum rules out the
            // rest.
            if (bestv < value) {
                model_say("Proximity Coefficient new supply location: " + plain_number(bestv));
                model_say("");
                return finish("!!!Proximity coefficient fall below minimum of " + plain_number(value) + " !!!!"), true;
            }
        }
        model_say("Proximity Coefficient new supply location: " + plain_number(any ? bestv : 0.0));
        if (!any) {
            model_say("");
            return finish("!!!Proximity coefficient requirements can no longer be reached!!!!"), true;
        }
        break;
    default: break;
    }
    // Runs before the ties are counted, so a tie that this competition settles is neither counted
    // nor reported.
    if (kind.expansion == model_type::greedy_market && best.size() > 1 && !tie_prebreak(best, bestv))
        return false;
    // All tied sites are chosen unless a rule below narrows them down.
    chosen = best;
    const std::size_t count = best.size();
    if (count > 1) {
        ++ties;
        PictureSection rule;
        report_add("");
        if (service.model_tie_rule == 3) {
            report_add("Pick all supply locations");
        } else if (service.model_tie_rule == 2) {
            report_add("Pick first supply location from alphabetical order");
            // best is in ascending site order and min_element returns the first of equals, so with
            // equal labels the lower site number is taken.
            chosen = {*std::min_element(best.begin(), best.end(), [&](std::int32_t a, std::int32_t b) {
                return t.labels[static_cast<std::size_t>(a)] < t.labels[static_cast<std::size_t>(b)];
            })};
        } else if (service.model_tie_rule == 1) {
            report_add("Pick randomly selected supply location");
            // Scales the random number to an index: with 3 tied sites, 0.7 gives 2.1 and so index
            // 2. The cap at count - 1 keeps a product that reaches count inside the list.
            const auto pick =
                std::min<std::size_t>(static_cast<std::size_t>(random_unit() * static_cast<float>(count)), count - 1);
            chosen = {best[pick]};
        }
    }
    model_say("Label new supply location(s): " + set_labels(t, chosen));
    if (service.model_tie_rule != 3 && count > 1)
        model_say("Latest supply location was selected out of" + number_text(static_cast<long long>(count)) +
                  " equal candidates");
    return true;
}

// Whether a new site reaches clients that a supply location chosen
// earlier reaches too, and no start location does: only then can the
// earlier choices change. With a capacity limit they always can.
bool CombinationRun::relocation_phase(const std::vector<std::int32_t>& chosen)
{
    // The two distance types relocate in each round after the first. When this is already true,
    // the pass over clients and sites below is skipped.
    bool overlap =
        C < t.total || kind.expansion == model_type::greedy_average || kind.expansion == model_type::greedy_worst_case;
    for (std::int32_t k = 1; k <= t.n && !overlap; ++k) {
        const bool new_reach =
            std::any_of(chosen.begin(), chosen.end(), [&](std::int32_t c) { return t.in_reach(c, k); });
        if (!new_reach)
            continue;
        bool current = false, started = false;
        // The new sites are already open in capacity, so they have to be told apart from the
        // earlier ones; otherwise each new site would count as overlapping with itself.
        for (std::size_t s = 1; s < size; ++s) {
            if (capacity[s] == 0 || !t.in_reach(static_cast<std::int32_t>(s), k))
                continue;
            if (is_start[s])
                started = true;
            else if (std::find(chosen.begin(), chosen.end(), static_cast<std::int32_t>(s)) == chosen.end())
                current = true;
        }
        // A client in reach of new site 12 and earlier site 4 makes an overlap, unless a start
        // location reaches that client as well. The first such client ends the search.
        overlap = current && !started;
    }
    model_say("");
    model_say(std::string(40, '-'));
    model_say("Start Relocation Model");
    model_say("");
    if (!overlap) {
        model_say("No relocation required because new location does not affect previous choices");
        model_say("");
        model_say("End Relocation Model");
        model_say(std::string(40, '-'));
        // Nothing moves, so only the new sites get this round's number and the earlier ones keep
        // theirs.
        for (std::int32_t c : chosen)
            rank[static_cast<std::size_t>(c)] = round;
        activation_lines(false);
        return true;
    }
    CentreSet set;
    // The relocation works on a copy, so capacity is not overwritten when it fails or is stopped.
    set.capacity = capacity;
    set.movable.assign(size, false);
    set.fixed = is_start;
    set.nogo = barred;
    set.left.assign(size, false);
    set.fixed_value = start;
    // The sites opened in this round are movable too, so the relocation may shift a new site
    // straight away.
    for (std::size_t k = 1; k < size; ++k)
        set.movable[k] = capacity[k] != 0 && !is_start[k];
    // The threshold relocations move centres of the run's capacity.
    const float kept_capacity = model.threshold_capacity;
    // The model settings outlive this run, so the former value is put back before the outcome is
    // tested, and a failed relocation restores it as well. C is already the total demand where no
    // limit applies.
    model.threshold_capacity = static_cast<float>(C);
    RelocationOutcome out;
    // The same grouping of types as in the registration at the end: 2, 6 and 7 use the altmax
    // rounds, 5 the hotelling rounds, and 3 and 4 the alternate rounds.
    if (kind.relocation == 2 || kind.relocation == 6 || kind.relocation == 7)
        out = altmax_rounds(t, kind.relocation, set, true);
    else if (kind.relocation == 5)
        out = hotelling_rounds(t, set, true);
    else
        out = alternate_rounds(t, kind.relocation == 3 ? "Best" : "Worst", set, true);
    model.threshold_capacity = kept_capacity;
    if (out.end == RelocationEnd::failed || out.end == RelocationEnd::stopped)
        return false;
    capacity = set.capacity;
    // Every supply location of the relocated set is activated in this
    // round; sites left return to the candidates.
    for (std::int32_t k = 1; k <= t.n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (is_start[i])
            continue;
        const bool open = capacity[i] != 0;
        // Looked up again for each site, because the erase and insert below invalidate iterators
        // into the list.
        const auto listed = std::find(candidates.begin(), candidates.end(), k);
        if (open) {
            // Overwrites the number of an earlier round: if sites 4 and 9 were open before round 3
            // and site 12 is new, all three end with rank 3 when they stay open.
            rank[i] = round;
            if (listed != candidates.end())
                candidates.erase(listed);
        } else {
            // lower_bound puts the site back at its place by number, so the list stays ascending:
            // 9 goes between 4 and 12. The lookup above prevents a second entry.
            if (rank[i] && !barred[i] && listed == candidates.end())
                candidates.insert(std::lower_bound(candidates.begin(), candidates.end(), k), k);
            rank[i].reset();
        }
    }
    model_say("Labels of current supply locations: " + set_labels(t, open_sites(capacity)));
    model_say("End Relocation Model");
    model_say(std::string(40, '-'));
    activation_lines(true);
    return true;
}

// The new supply location(s) or, after a relocation, the whole set take
// this round's capacity; the start and fixed locations keep their own.
void CombinationRun::activation_lines(bool blank) const
{
    // Only writes step lines; the capacities and ranks are set by the callers.
    PictureSection activation;
    if (blank)
        report_add("");
    report_add("Activate supply location set");
    if (start_named) {
        report_step("Activate fixed location set");
    }
}

// Needs the allocation of the finished round in now. Sets stop when the criterion is met, without
// short_stop, because the sites of this round count in the ranking.
void CombinationRun::measure_and_test()
{
    std::int32_t served = 0;
    for (std::int32_t k = 1; k <= t.n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // A client without demand counts as served; otherwise a single one could keep served from
        // reaching t.n, and the coverage type would not see that it is done.
        served += t.weight[i] <= 0 || reached(i) ? 1 : 0;
    }
    model_say("Total number of (additional) supply locations:" + number_text(round));
    model_say("Number of client locations served:" + number_text(served) + "/" + number_text(t.n));
    if (kind.expansion == model_type::greedy_coverage && served == t.n) {
        model_say("");
        model_say("!!!Model run finished because:");
        model_say("!!!All clients are covered!!!");
        stop = true;
    }
    double smallest = 0, largest = 0;
    bool first = true;
    for (std::int32_t c : open_sites(capacity)) {
        const double v = now.a.allocated[static_cast<std::size_t>(c)];
        // An open site with practically no demand would pull the low end of the market shares down
        // to 0.
        if (v < 0.00001)
            continue;
        smallest = first ? v : std::min(smallest, v);
        largest = first ? v : std::max(largest, v);
        first = false;
    }
    // Unlike finish(), this leaves short_stop unset, since the round has added its sites.
    const auto stop_line = [&](const std::string& line) {
        model_say("");
        model_say("!!!Model run finished because:");
        model_say(line);
        stop = true;
    };
    if (code == "TOP") {
        // The round number is compared, not the number of sites, so a round that opens several
        // tied sites counts once: TOP3 ends after round 3.
        if (static_cast<float>(round) == value)
            stop_line("!!!Requested number of best locations identified!!!");
    } else if (threshold_code(code)) {
        // Ends the run once no site holds more than the limit. With a limit of 200, shares of 150
        // and 200 stop it, while a share of 201 lets it go on.
        if (kind.expansion == model_type::greedy_coverage && !(largest > value))
            stop_line("!!!New service location meets upper size limit!!!");
        if (kind.expansion == model_type::greedy_market) {
            model_say("Market shares service locations:" + demand_number(smallest) + " -" + demand_number(largest));
            if (!(largest > value))
                stop_line("!!!All service locations meet upper size limit!!!");
        }
    } else if (code != "MXD" && code != "PXC") {
        // Reached by PER and by a blank criterion, whose value is 100; MXD and PXC were already
        // tested before the site was added. With 800 of 1000 covered the percentage is 80, which
        // meets PER80. The small margin absorbs rounding at the goal.
        const double percentage = now.a.covered * 100 / t.total;
        model_say("");
        {
            PictureSection covered;
            report_add("Select demand locations covered");
            report_add("");
        }
        model_say("Demand in reach: " + demand_number(now.a.covered, false) + " / " + demand_number(t.total, false));
        model_say("Percentage demand in reach:" + pattern_form(percentage, " ##0.00") + "%");
        if (percentage >= value - 1E-9) {
            achieved = true;
            stop_line("!!!Requested coverage achieved!!!");
        }
        model_say("");
    }
}

// The fields of the run go; a run ended by its criterion stores its
// ranking.
void CombinationRun::closing_lines(bool ranked) const
{
    // Writes step lines only; the ranking itself is stored by site_store().
    PictureSection cleanup;
    report_step("Cleanup database");
    if (!ranked)
        return;
    report_step("Activate supply location set");
    report_step("Store supply location ranking");
    if (pictures() && start_named)
        report_add("Activate supply location set");
}

void CombinationRun::closing()
{
    // stop is still false when the loop ended because no candidate was left; then only the cleanup
    // line is written, while the ranks are stored all the same.
    closing_lines(round > 0 && stop);
    site_store(t, rank);
    // Read after the store, so an aborted run ends without the summary that says where the ranking
    // was written.
    if (shell.abort_flag)
        return;
    model_say("");
    const std::string v = trim_blanks(plain_number(value));
    const std::string required = "Number of supply locations required:" + number_text(added);
    if (code.empty()) {
        model_say("Full coverage of the study area");
        model_say(required);
    } else if (code == "TOP") {
        // A run ended inside a round found fewer than asked.
        if (short_stop) {
            model_say("Top " + std::to_string(added) + " supply locations found ");
        } else if (value > static_cast<float>(added)) {
            // One way to get here is a coverage run with TOP5 where all clients are served after
            // round 3: value is 5, added is 3, and the round was complete, so short_stop is unset.
            model_say("Top " + v + " supply locations requested ");
            model_say("But to achieve full coverage of the study area");
            model_say(required);
        } else {
            model_say("Top " + v + " supply locations found ");
        }
    } else if (code == "PER") {
        // A PER run can also end because no demand is left in reach; then the coverage line is
        // left out and only the count is given.
        if (achieved)
            model_say(v + "% coverage of total demand achieved");
        model_say(required);
    }
    model_say(ties != 0 ? "Note:" + number_text(ties) + " arbitrary selections in expansion model"
                        : "No arbitrary selections involved");
    model_say("");
    model_say("(Added) supply location ranking is stored in ");
    model_say("File: " + mapfiles.destination_file_path);
    model_say("Field: " + t.result_field + " (rank number)");
}

// The situation as the measuring left it: its allocation, the clients
// served and the sites of this round.
void CombinationRun::picture(bool stopping)
{
    // The scene points at members of this run, so it is meant for this one call. The initialisers
    // go by position and have to follow the member order of CombinationScene.
    CombinationScene scene{kind.expansion, round, stopping, &now.a, &capacity, &is_start, &barred, {}, {}};
    for (std::int32_t k = 1; k <= t.n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (reached(i))
            scene.served.push_back(k);
        // An empty rank equals no number, so sites not chosen drop out. After a relocation the
        // whole moved set carries this round's number and counts as latest. In round 0 the start
        // locations match as well, which is why is_start is tested.
        if (rank[i] == round && !is_start[i])
            scene.latest.push_back(k);
    }
    combination_picture(t, scene);
}

void CombinationRun::run()
{
    if (!open())
        return;
    {
        PictureSection count;
        report_add("Count all relevant client locations");
    }
    // Skips slot 0, which belongs to no site. The count is only reported; clients below the limit
    // stay in the table.
    const auto relevant = std::count_if(t.weight.begin() + 1, t.weight.end(), [](double w) { return w >= 5E-08; });
    if (relevant < t.n) {
        model_say("");
        model_say("Relevant client locations:" + number_text(relevant));
    }
    {
        PictureSection first;
        report_add("Undo selections if any");
        report_step("Initialize first set of start variables...");
    }
    model_say("Total demand for service:" + demand_number(t.total));
    // The inner computations report nothing; the driver its own lines.
    project.model_quiet = -1;
    if (start_named) {
        PictureSection second;
        report_step("Initialize second set of start variables...");
        report_step("Activate start/fixed supply location set");
    } else {
        // Without start locations these lines stay in the report window.
        report_step("Initialize second set of start variables...");
    }
    // start_situation() and the first round's scores read this allocation, so it has to be made
    // before them, even without start locations.
    if (!effect_of(t, capacity, now))
        return;
    // Ended by a check before round 1, the run writes only the cleanup line and stores no ranking.
    if (!start_situation()) {
        closing_lines(false);
        return;
    }
    // Stopped by the user, the run keeps the ranking of the rounds done.
    const auto stopped = [this] {
        closing_lines(false);
        // Steps that fail come through here too, so the ranking is stored only when the abort flag
        // is set and at least one round is complete.
        if (project.model_abort_flag && added > 0)
            site_store(t, rank);
    };
    if (pictures()) {
        picture(false);
        // The visual stepwise mode shows the start locations before round 1.
        if (run_stopped() || (has_start && stepwise_mode() && model_pause("effects start locations")))
            return;
    }
    while (!stop) {
        if (run_stopped())
            return stopped();
        if (candidates.empty()) {
            model_say("");
            model_say("!!!Model run finished because:");
            model_say("!!!No candidate location left!!!");
            break;
        }
        ++round;
        model_say("");
        model_say(std::string(40, '='));
        model_say("Expansion model: round" + number_text(round));
        if (round_break())
            return stopped();
        std::vector<std::int32_t> chosen;
        if (!expansion_step(chosen))
            return stopped();
        // finish() has already written the reason and set stop, so closing() follows with added
        // still naming the last complete round.
        if (chosen.empty())
            break;
        // A relocation stopped half-way leaves the last ranking whole.
        const auto kept_rank = rank;
        // relocation_phase() expects the new sites to be open in capacity and gone from the
        // candidates, so this comes first. The find always succeeds, because choices are drawn
        // from that list and hold each site once.
        for (std::int32_t c : chosen) {
            capacity[static_cast<std::size_t>(c)] = new_capacity();
            candidates.erase(std::find(candidates.begin(), candidates.end(), c));
        }
        // Round 1 has no earlier choice that could move, so its sites are ranked directly. Later
        // rounds leave the ranking to relocation_phase().
        if (round == 1) {
            for (std::int32_t c : chosen)
                rank[static_cast<std::size_t>(c)] = round;
            activation_lines(true);
        } else if (!relocation_phase(chosen)) {
            rank = kept_rank;
            return stopped();
        }
        // Raised only after the relocation has succeeded, so a round stopped half-way is not
        // counted in the summary.
        added = round;
        {
            PictureSection measuring;
            report_step("Calculate accessibility supply location set");
            if (start_named) {
                report_step("Activate fixed location set");
            }
        }
        // The capacities have changed, so now no longer fits them. The tests, the picture and the
        // next round's scores need the new allocation.
        if (!effect_of(t, capacity, now))
            return;
        {
            PictureSection served;
            report_step("Select all client locations covered");
        }
        measure_and_test();
        if (!stop) {
            // The next round starts from no selection; the coverage type
            // scores only the demand still unserved.
            PictureSection next;
            report_step("Undo selections if any");
            if (kind.expansion == model_type::greedy_coverage) {
                report_step("Activate unserviced clients set");
                report_add("Undo selections if any");
            }
        }
        // Drawn after the tests, so that the picture can be told whether this round is the last.
        if (pictures()) {
            picture(stop);
            if (run_stopped())
                return stopped();
        }
        // A pause that returns true ends the run in the same way as a stop by the user. A run that
        // is already finished does not pause.
        if (!stop && stepwise_mode() &&
            model_pause((round > 1 ? "results relocation model step" : "results model step") + number_text(round)))
            return stopped();
    }
    closing();
}

} // namespace
} // namespace combination_detail

// Driver of the combined types. The run object lives for one statement, so no state of its own
// carries over to the next run. The trace frame has a name so that it lasts until the function
// returns.
void combination_model()
{
    TraceFrame frame("combination_model");
    combination_detail::CombinationRun().run();
}

namespace combination_detail {
namespace {

// The drivers are added as a side effect of initialising this constant. Each entry gives a first
// and a last type number, so types 20 to 25 share combination_model. The chain stops at the first
// call that returns false, and the entries after it are then not added.
const bool registered =
    add_service_model_driver({1, 1, &pareto_model}) && add_service_model_driver({2, 2, &altmax_model}) &&
    add_service_model_driver({6, 7, &altmax_model}) &&
    add_service_model_driver({3, 3, [] { alternate_model("Best"); }}) &&
    add_service_model_driver({4, 4, [] { alternate_model("Worst"); }}) &&
    add_service_model_driver({5, 5, &hotelling_model}) && add_service_model_driver({20, 25, &combination_model});

} // namespace
} // namespace combination_detail

} // namespace qv
