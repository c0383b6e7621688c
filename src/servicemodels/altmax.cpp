/*
 * Improves a set of service centres by one relocation per round, the one that gains most in
 * covered demand, threshold distance or proximity coefficient. altmax_model checks the input,
 * builds the set with centre_set, has altmax_rounds change it in place and stores what is left.
 * Within a round each movable centre in turn is removed from a copy of the set, the demand is
 * allocated to the others, and the possible sites are scored; only the best move is applied to the
 * real set. The figures of the current set have to be measured again after each change, since the
 * next round compares against them. The keys of the sets met are collected in SoluTree, so that a
 * run going round in a circle ends.
 */
#include "distance/state.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "project/batchfile.h"
#include "project/report.h"
#include "project/state.h"
#include "servicemodels/modelsteps.h"
#include "servicemodels/driverframe.h"
#include "servicemodels/modelpictures.h"
#include "servicemodels/relocation.h"
#include "servicewizard/servicemodel.h"
#include "shell/cmdline.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace altmax_detail {
namespace {

// The demand still unserved within reach of every site.
std::vector<double> proximity_count(const SiteTable& t, const std::vector<double>& remaining)
{
    // Sums for each site the positive remainders in its reach: remainders of 5 and 7 in reach
    // score 12. The sites are scored independently, so one client adds to the score of several
    // sites. Each call compares all pairs of sites and clients.
    std::vector<double> score(static_cast<std::size_t>(t.n) + 1, 0.0);
    for (std::int32_t j = 1; j <= t.n; ++j) {
        double s = 0;
        for (std::int32_t k = 1; k <= t.n; ++k)
            if (remaining[static_cast<std::size_t>(k)] > 0 && t.in_reach(j, k))
                s += remaining[static_cast<std::size_t>(k)];
        score[static_cast<std::size_t>(j)] = s;
    }
    return score;
}

// A default Move stands for no move: centre and site are 0, which is no record, and the
// improvement of 0 loses to any real gain. For coverage the values are amounts of demand; for the
// threshold types -1 means that the threshold is not met.
struct Move {
    std::int32_t centre = 0;
    std::int32_t site = 0;
    double old_value = 0, new_value = 0, improvement = 0;
    // The sites left to choose from once scored, and those of them at the
    // best score: with two or more the choice is narrowed, then picked.
    std::int32_t candidates = 0, tied = 0;
};

// One centre's best relocation: the site that covers most of the demand
// the other centres leave unserved.
bool coverage_move(const SiteTable& t, const CentreSet& set, std::int32_t c, Move& m)
{
    // Works on a copy, so the real set is unchanged while the centres are compared. The return
    // value tells only whether the allocation succeeded; a centre without a better site still
    // returns true, with an improvement of 0.
    std::vector<double> out = set.capacity;
    out[static_cast<std::size_t>(c)] = 0;
    Allocation a;
    if (!site_allocate(t, t.weight, out, t.reach, a))
        return false;
    std::vector<double> score = proximity_count(t, a.remaining);
    for (std::int32_t j = 1; j <= t.n; ++j) {
        const auto i = static_cast<std::size_t>(j);
        // Scores are sums of positive demand and never fall below 0, so these negative marks keep
        // occupied and no-go sites from winning. The centre's own site escapes both marks, since
        // its capacity was just set to 0 and the no-go test leaves it out.
        if (out[i] != 0)
            score[i] = -111;
        else if (set.nogo[i] && j != c)
            score[i] = -101;
    }
    m.centre = c;
    // The own site is scored like the others, with the centre removed. If it scores 40 and the
    // best site 55, the improvement is 15.
    m.old_value = score[static_cast<std::size_t>(c)];
    m.site = c;
    m.new_value = m.old_value;
    for (std::int32_t j = 1; j <= t.n; ++j)
        if (score[static_cast<std::size_t>(j)] > m.new_value) {
            // Only a higher score replaces the choice. Equal scores leave the centre in place or
            // keep the site with the lowest record number.
            m.new_value = score[static_cast<std::size_t>(j)];
            m.site = j;
        }
    m.improvement = m.new_value - m.old_value;
    for (std::int32_t j = 1; j <= t.n; ++j)
        m.tied += score[static_cast<std::size_t>(j)] == m.new_value ? 1 : 0;
    // For coverage the sites left to choose from are exactly those at the best score, the own site
    // included, so best_move_lines reports both of its steps or neither.
    m.candidates = m.tied;
    return true;
}

// The clients in order of their distance from site j, record order among
// equals.
std::vector<std::int32_t> by_distance(const SiteTable& t, std::int32_t j)
{
    // threshold_measure relies on this order: it adds demand outwards from the site and stops at
    // the first client beyond the reach.
    std::vector<std::int32_t> order(static_cast<std::size_t>(t.n));
    for (std::int32_t k = 1; k <= t.n; ++k)
        order[static_cast<std::size_t>(k - 1)] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) { return t.d(j, a) < t.d(j, b); });
    return order;
}

// Demand summed in floating point may fall a hair short of the threshold.
bool reaches(double gathered, double capacity)
{
    // For a capacity of 1000 a gathered demand of 999.999 is enough.
    return gathered >= capacity * (1 - 1E-6);
}

} // namespace
} // namespace altmax_detail

// The threshold distance of site j: the distance within which the demand
// `w` reaches `capacity` (type 6); or its proximity coefficient: the mean
// over the reach of the share of `capacity` served so far, in percent
// (type 7). -1 when the site does not meet the threshold. In competition
// with the centres of `rivals` a client counts only where the site is
// nearer than its present centre by more than one part in a million.
double threshold_measure(const SiteTable& t, int type, std::int32_t j, const std::vector<double>& w, double capacity,
                         const Allocation* rivals)
{
    // Walks outwards from the site and adds up demand until the threshold is reached. `previous`
    // is the distance of the last client that counted, where the current stretch begins.
    double gathered = 0, score = 0, previous = 0;
    const double reach = t.reach;
    for (std::int32_t k : altmax_detail::by_distance(t, j)) {
        const auto i = static_cast<std::size_t>(k);
        const double demand = w[i];
        // With the present centre at distance 10, the site wins the client only below 9.99999. A
        // client that no rival serves counts without a comparison.
        if (demand <= 0 || (rivals && rivals->centre[i] != 0 && !(t.d(j, k) < 0.999999 * rivals->distance[i])))
            continue;
        const double d = t.d(j, k);
        // The clients are sorted by distance, so none after this one can be in reach.
        if (d > reach)
            break;
        // Adds the share served over the stretch up to this client, so it has to come before the
        // client's own demand is gathered. With capacity 100, reach 10 and demands of 50 at
        // distances 2 and 6, the first client adds 0 and the second 50 * 4 * 100 / 1000 = 20.
        if (type == model_type::location_profile)
            score += std::min(gathered, capacity) * (d - previous) * 100 / (capacity * reach);
        previous = d;
        gathered += demand;
        // Beyond this distance the capacity is fully served, so the rest of the reach counts
        // whole. In the example above, reached at distance 6, that adds (10 - 6) * 100 / 10 = 40
        // and gives a coefficient of 60 percent.
        if (altmax_detail::reaches(gathered, capacity))
            return type == model_type::threshold_distance ? d : score + (reach - d) * 100 / reach;
    }
    // The demand in reach was not enough. A partial score of type 7 is dropped, so a result of 0
    // or more always means that the threshold was met.
    return -1;
}

// Every centre's own measure over the demand allocated to it, fixed
// centres of any capacity against the same threshold.
std::vector<double> threshold_centre_measures(const SiteTable& t, int type, const std::vector<double>& capacity,
                                              double threshold, const Allocation& a)
{
    // Sites without a centre keep -1, the same value as a centre that misses the threshold.
    // Callers therefore read it only for open sites.
    std::vector<double> value(static_cast<std::size_t>(t.n) + 1, -1.0);
    for (std::int32_t c : open_sites(capacity)) {
        std::vector<double> w(static_cast<std::size_t>(t.n) + 1, 0.0);
        for (std::int32_t k = 1; k <= t.n; ++k) {
            const auto i = static_cast<std::size_t>(k);
            // Weight less remainder is the part of the client's demand that was served. Other
            // clients keep 0 and are skipped by threshold_measure.
            if (a.centre[i] == c)
                w[i] = t.weight[i] - a.remaining[i];
        }
        // No rivals are passed, because the demand in `w` has already been divided among the
        // centres.
        value[static_cast<std::size_t>(c)] = threshold_measure(t, type, c, w, threshold);
    }
    return value;
}

namespace altmax_detail {
namespace {

// One centre's best relocation for types 6 and 7: the site with the
// lowest threshold distance (highest proximity coefficient) over the demand
// the other centres leave unserved. A site that meets no threshold is no
// improvement, whatever the centre stands at.
bool threshold_move(const SiteTable& t, int type, const CentreSet& set, const std::vector<double>& own, std::int32_t c,
                    double capacity, Move& m)
{
    // As in coverage_move, the centre is removed from a copy and false means only a failed
    // allocation. The old value comes from `own`, which has to belong to the current set; the new
    // values are computed here.
    std::vector<double> out = set.capacity;
    out[static_cast<std::size_t>(c)] = 0;
    Allocation a;
    if (!site_allocate(t, t.weight, out, t.reach, a))
        return false;
    m.centre = c;
    m.site = c;
    m.old_value = own[static_cast<std::size_t>(c)] >= 0 ? own[static_cast<std::size_t>(c)] : -1.0;
    m.new_value = -1;
    // "/Hotel": the threshold distance in competition over the whole demand.
    const bool competition = type == model_type::threshold_distance && switch_present(Switch::Hotel);
    for (std::int32_t j = 1; j <= t.n; ++j) {
        const auto i = static_cast<std::size_t>(j);
        // The centre's own site has capacity 0 in the copy and is scored like a free site, unless
        // it is a no-go site.
        if (out[i] != 0 || set.nogo[i])
            continue;
        // In competition the full weights are used and the allocation without centre `c` supplies
        // the rivals, so a site can also win clients the other centres serve. Otherwise only the
        // demand they left over counts.
        const double v = competition ? threshold_measure(t, type, j, t.weight, capacity, &a)
                                     : threshold_measure(t, type, j, a.remaining, capacity);
        // A measure of 0 is not counted as a candidate but can still be the best value below, for
        // instance when the demand at the site itself reaches the threshold.
        if (v >= 0.00001)
            ++m.candidates;
        // A negative new value means that no site has qualified yet, so the first one is taken
        // whatever its measure. After that a shorter distance or a higher coefficient wins, and
        // equal values keep the earlier site.
        if (v >= 0 &&
            (m.new_value < 0 || (type == model_type::threshold_distance ? v < m.new_value : v > m.new_value))) {
            m.new_value = v;
            m.site = j;
            // A new best value starts its own count; the test below then counts this site as the
            // first.
            m.tied = 0;
        }
        if (v >= 0.00001 && v == m.new_value)
            ++m.tied;
    }
    // A centre that fails the threshold now is measured from the worst case. With a table diameter
    // of 50, moving it to a site at 20 gains 30, while a centre going from 35 to 20 gains 15. For
    // the proximity coefficient the worst case is 0, so the new value is the whole gain.
    if (m.new_value < 0)
        m.improvement = 0;
    else if (m.old_value < 0)
        m.improvement =
            type == model_type::threshold_distance ? distance.disttable_diameter - m.new_value : m.new_value;
    else
        m.improvement = type == model_type::threshold_distance ? m.old_value - m.new_value : m.new_value - m.old_value;
    return true;
}

std::string percent_value(double value)
{
    return trim_blanks(format_pattern(value, "##0.00", '.'));
}

// The count of sites that meet the threshold and of those that do not,
// with the range of the measure.
void report_criterion(int type, const std::vector<double>& own, const std::vector<double>& capacity,
                      const std::string& sites)
{
    // The range covers only the centres that meet the threshold. Values of -1, 12 and 30 give one
    // failing and two meeting, with a range from 12 to 30.
    std::int32_t failing = 0, meeting = 0;
    double low = 0, high = 0;
    for (std::int32_t c : open_sites(capacity)) {
        const double v = own[static_cast<std::size_t>(c)];
        if (v < 0) {
            ++failing;
        } else {
            // The first meeting centre sets both ends, so the starting zeros do not enter the
            // range.
            low = meeting == 0 ? v : std::min(low, v);
            high = meeting == 0 ? v : std::max(high, v);
            ++meeting;
        }
    }
    const std::string all = " /" + signed_number(failing + meeting);
    if (type == model_type::threshold_distance) {
        if (failing > 0) {
            model_say(sites + " that do not meet threshold criterion:" + signed_number(failing) + all);
            model_say("   Threshold Distance: -1");
        }
        if (meeting > 0) {
            model_say(sites + " that meet threshold criterion:" + signed_number(meeting) + all);
            model_say("   Threshold Distance range:" + signed_number(low) + " -" + signed_number(high));
        }
        return;
    }
    if (failing > 0) {
        model_say(sites + " that do not meet proximity coefficient criteria:" + signed_number(failing) + all);
        model_say("   Proximity Coefficient: -1");
    }
    if (meeting > 0) {
        model_say(sites + " that meet proximity coefficient criteria:" + signed_number(meeting) + all);
        model_say("   Proximity Coefficient range:" + signed_number(low) + "% -" + signed_number(high) + "%");
    }
}

} // namespace
} // namespace altmax_detail

namespace altmax_detail {
namespace {

// The line of the step that scores every site for the type.
const char* score_line(int type, bool start)
{
    // The start of a run has its own wording only for coverage; the threshold types use one line
    // for both cases.
    if (type == model_type::maximize_coverage)
        return start ? "Calculate overall proximity count demand" : "Calculate proximity count unallocated demand";
    return type == model_type::threshold_distance ? "Calculate threshold distances"
                                                  : "Calculate proximity coefficients";
}

void undo_line()
{
    report_step("Undo selections if any");
}

// The set-up of the run: only "/full" keeps its lines.
void preparation_lines(int type, const CentreSet& set, bool fixed_given)
{
    // Writes lines only. The section lasts until the function returns, so it takes in all the
    // lines below.
    PictureSection preparation;
    report_add("Undo selections if any");
    report_step("Determine total weight values");
    report_step(score_line(type, true));
    report_step("Select service centre start set");
    report_step("Initialize capacity movable service centers for optimization");
    if (fixed_given) {
        bool preset = false, standard = false;
        // Starts at 1 because entry 0 belongs to no record. One preset and one standard centre are
        // enough to bring up both lines.
        for (std::size_t k = 1; k < set.fixed.size(); ++k) {
            if (!set.fixed[k])
                continue;
            preset = preset || set.fixed_value[k] > 0;
            standard = standard || set.fixed_value[k] < 0;
        }
        if (preset) {
            report_step("Initialize all fixed service centers");
        }
        if (standard) {
            report_step("Initialize fixed service centers with default capacity");
        }
    }
    report_step("Calculate accessibility original supply location set");
    report_step("Select demand locations in reach");
}

// The steps that take centre `c` out of the set and score every site for
// it, up to its old and new value.
void centre_lines(int type, bool nogo_given)
{
    // Reports the steps of one centre before coverage_move or threshold_move carries them out. The
    // order of the lines follows the order of the work there.
    undo_line();
    report_step("Pick next service centre");
    report_step("Copy capacity all service centers");
    report_step("Remove capacity next service centre");
    report_add("Calculate catchments remaining location set");
    report_step(score_line(type, false));
    report_step("Exclude other still active sites");
    if (nogo_given) {
        report_step("Exclude No-Go locations");
    }
    report_add("");
    // The threshold types have their old values from the last measurement, so the lines about the
    // current coverage apply to coverage alone.
    if (type != model_type::maximize_coverage)
        return;
    report_add("Calculate coverage current service centre");
    report_step("Set 'old' coverage");
    report_step("Select current best location");
    report_add("");
}

// A centre whose move beats the round's best so far: its new site is kept.
void best_move_lines(const Move& m)
{
    // The narrowing steps appear only when there was a choice, and the picking step only when
    // several sites share the best value.
    if (m.candidates >= 2) {
        report_step("Copy overall proximity for best locations");
        report_step("Select overall best location");
        if (m.tied >= 2) {
            report_step("Pick one best location");
        }
    }
    report_step("Store stable service centre capacity");
    report_step("Add capacity new location to best service centre set");
}

} // namespace
} // namespace altmax_detail

// Changes `set` in place and returns how the run ended, with the coverage last measured. The start
// set is measured and reported before the first round, since the rounds compare against those
// figures. A nested run writes its lines but draws no pictures and makes no pauses.
RelocationOutcome altmax_rounds(const SiteTable& t, int type, CentreSet& set, bool nested)
{
    RelocationOutcome out;
    const bool coverage = type == model_type::maximize_coverage;
    // Types 6 and 7 give every movable centre the threshold capacity.
    const double capacity = coverage ? t.total : model.threshold_capacity;
    std::int32_t in_reach_count = 0, demand_count = 0;
    std::vector<double> own; // each centre's threshold distance or proximity coefficient
    // Refreshes all figures that depend on the set: coverage, the counts of demand locations and,
    // for the threshold types, the centres' own values. It has to run after each change of
    // set.capacity, or threshold_move would compare with outdated values. False means that the
    // allocation failed.
    const auto measure = [&]() {
        Allocation a;
        if (!site_allocate(t, t.weight, set.capacity, t.reach, a))
            return false;
        out.covered = a.covered;
        // A covered demand of 300 out of 400 gives 75.
        out.coverage_percent = 100 * a.covered / t.total;
        in_reach_count = demand_count = 0;
        for (std::int32_t k = 1; k <= t.n; ++k) {
            if (t.weight[static_cast<std::size_t>(k)] <= 0)
                continue;
            ++demand_count;
            // Counts locations by distance alone, whatever part of their demand is served, so this
            // count can be complete while the covered demand is not.
            in_reach_count += a.distance[static_cast<std::size_t>(k)] <= t.reach ? 1 : 0;
        }
        if (!coverage)
            own = threshold_centre_measures(t, type, set.capacity, capacity, a);
        return true;
    };
    // Both causes of an early end go through here. The abort flag separates a stop, whose set
    // altmax_model stores, from a failure, after which nothing is stored.
    const auto failed = [&] {
        out.end = project.model_abort_flag ? RelocationEnd::stopped : RelocationEnd::failed;
        return out;
    };
    // Prints what `measure` found last, so it has to be called after it.
    const auto report_state = [&](const std::string& sites) {
        model_say("Currently covered demand locations:" + number_text(in_reach_count) + "/" +
                  number_text(demand_count));
        if (!coverage)
            return altmax_detail::report_criterion(type, own, set.capacity, sites);
        model_say("Currently covered demand:" + demand_number(out.covered) + "/" + demand_number(t.total));
        model_say(sites + " cover " + format_pattern(out.coverage_percent, "##0.00", '.') + "% of total demand");
    };
    const PictureFields fields = picture_fields();
    altmax_detail::preparation_lines(type, set, !fields.fixed.empty());
    if (!measure())
        return failed();
    report_state("Original sites");
    if (!nested && pictures()) {
        altmax_picture(t, set, true, nullptr, false);
        if (stepwise_mode() && !run_stopped())
            model_pause("effects start locations");
        if (run_stopped()) {
            // Must be set before failed() copies the outcome. altmax_model uses it to leave out
            // the closing lines.
            out.at_start = true;
            return failed();
        }
    }
    // SoluTree outlives this call, so sets left from an earlier run would otherwise be taken for
    // repeats.
    SoluTree.clear();
    // When all demand locations are in reach from the start, coverage needs no round and the run
    // ends as settled with the set unchanged.
    bool stop = coverage && in_reach_count >= demand_count;
    if (!stop) {
        PictureSection steps;
        altmax_detail::undo_line();
    }
    std::int32_t latest = 0; // the site of the latest relocation
    for (int round = 1; !stop; ++round) {
        if (round > relocation_round_cap) {
            report_round_cap();
            out.end = RelocationEnd::capped;
            return out;
        }
        model_say(std::string(40, '-'));
        model_say("Relocation model: round" + number_text(round));
        if (round_break())
            return failed();
        // A list of the centres at the start of the round. The set stays the same until all of
        // them have been compared.
        const std::vector<std::int32_t> centres = open_sites(set.capacity);
        // Each round records the set it starts from, so the test at the end of the round can
        // recognise a return to it or to an earlier one.
        SoluTree.add(set_key(t, centres));
        {
            PictureSection steps;
            altmax_detail::undo_line();
            report_step("Select movable locations");
        }
        altmax_detail::Move best;
        for (std::int32_t c : centres) {
            const auto i = static_cast<std::size_t>(c);
            // The centre that moved last sits out one round, which gives the others their turn.
            // With a single movable centre the second round therefore has no candidate and ends
            // the run.
            if (!set.movable[i] || c == latest)
                continue;
            altmax_detail::Move m;
            {
                PictureSection steps;
                altmax_detail::centre_lines(type, !fields.nogo.empty());
                if (coverage ? !altmax_detail::coverage_move(t, set, c, m)
                             : !altmax_detail::threshold_move(t, type, set, own, c, capacity, m))
                    return failed();
            }
            if (coverage)
                model_say("Expected improvement from relocating service centre " + t.labels[i] + ": " +
                          percent_text(m.improvement / t.total));
            else
                model_say((m.improvement > 0 ? "Expected improvement from relocating service centre "
                                             : "No improvement expected from relocating service centre ") +
                          t.labels[i] + ": " + signed_number(m.old_value) + " ->" + signed_number(m.new_value));
            // The strict comparison keeps the first of several equal gains and ignores moves that
            // gain nothing.
            if (m.improvement > best.improvement) {
                best = m;
                PictureSection steps;
                altmax_detail::best_move_lines(m);
            }
        }
        model_say("");
        // The second test is needed for the threshold types. The own site is scored there over the
        // demand the others leave, not over the demand allocated to the centre, so staying put can
        // also show an improvement.
        const bool moved = best.improvement > 0 && best.site != best.centre;
        {
            PictureSection steps;
            altmax_detail::undo_line();
            if (moved) {
                report_step("Copy capacity new service centers");
            }
            report_step("Calculate accessibility current supply location set");
            report_step("Select demand locations in reach");
        }
        if (moved) {
            // The new centre takes the movable capacity of the run, not a value copied from the
            // old site. Both flags and both capacities have to change together, because open_sites
            // goes by the capacity and the next round by the movable flag.
            set.capacity[static_cast<std::size_t>(best.site)] = capacity;
            set.movable[static_cast<std::size_t>(best.site)] = true;
            set.capacity[static_cast<std::size_t>(best.centre)] = 0;
            set.movable[static_cast<std::size_t>(best.centre)] = false;
            set.left[static_cast<std::size_t>(best.centre)] = true;
            latest = best.site;
        } else {
            // The round still runs to its end, so the closing line and the last picture are
            // produced.
            stop = true;
        }
        if (!measure())
            return failed();
        // Rounding down means that 99.97 percent does not end the run. The test holds for all
        // three model types.
        if (std::floor(out.coverage_percent) >= 100)
            stop = true;
        // Without a best move both references point to entry 0, so t.labels needs that entry even
        // though its text is not printed in that case.
        const std::string& from = t.labels[static_cast<std::size_t>(best.centre)];
        const std::string& to = t.labels[static_cast<std::size_t>(best.site)];
        if (!moved) {
            model_say("No (further) improvement can be achieved");
        } else if (coverage) {
            model_say("Maximize Coverage Statistics");
            model_say("Location to be relocated: " + from);
            model_say("New site: " + to);
            model_say("Increase in coverage: " + percent_text(best.improvement / t.total));
            report_state("Current sites");
        } else if (type == model_type::threshold_distance) {
            model_say("Location to be relocated: " + from +
                      " (effective threshold distance =" + signed_number(best.old_value) + ")");
            model_say("New proposed site: " + to + " (expected threshold distance =" + signed_number(best.new_value) +
                      ")");
            model_say("Expected improvement of threshold distance:" + signed_number(best.improvement));
            report_state("Current sites");
        } else {
            model_say("Location to be relocated: " + from +
                      " (effective proximity coefficient = " + altmax_detail::percent_value(best.old_value) + "%)");
            model_say("New proposed site: " + to +
                      " (expected proximity coefficient = " + altmax_detail::percent_value(best.new_value) + "%)");
            model_say("Expected improvement of proximity coefficient: " +
                      altmax_detail::percent_value(best.improvement) + "%");
            report_state("Current sites");
        }
        if (!nested && pictures()) {
            // `move` lives only for this block, so the picture may use the pointer just during the
            // call. A null pointer stands for a round without a move.
            const Relocation move{best.centre, best.site};
            altmax_picture(t, set, false, moved ? &move : nullptr, stop);
        } else {
            PictureSection steps;
            report_step("Select best locations");
        }
        model_say("");
        // There is no pause after the last round, since no further step follows it.
        if (!stop && !nested && stepwise_mode() && !run_stopped())
            Break_BF_effe("results model step" + number_text(round));
        if (run_stopped())
            return failed();
        // A set met before: the moves go round in a circle.
        const std::string key = set_key(t, open_sites(set.capacity));
        // Sets met in the order A, B, C and then A again end here. The choice of a move depends on
        // the set and the latest site, so the run could otherwise circle until the round cap. The
        // repeated set stays in place and is the one stored.
        if (!stop && std::find(SoluTree.rows.begin(), SoluTree.rows.end(), key) != SoluTree.rows.end()) {
            out.end = RelocationEnd::repeated;
            return out;
        }
    }
    // Reached when no move improves the set, when coverage is complete, and when no round was
    // needed at all.
    out.end = RelocationEnd::settled;
    return out;
}

namespace altmax_detail {
namespace {

// Type 6 needs the demand to fill every movable centre to the threshold.
bool enough_demand(const SiteTable& t, const std::string& movable_field)
{
    // Counts from the field itself, because the centre set is built only after this check. A site
    // that is also fixed is therefore counted here as movable.
    std::int32_t movable = 0;
    for (double v : site_field(t, movable_field))
        movable += v >= 0.00001 ? 1 : 0;
    // Four movable centres with a threshold of 250 need a total demand of at least 1000.
    const double needed = static_cast<double>(movable) * model.threshold_capacity;
    if (needed <= t.total)
        return true;
    model_say("");
    model_say(std::string(57, '!'));
    model_say("Insufficient demand (" + shown_text(t.total) + ") for succesful threshold distance model run");
    model_say("Demand should at least equal \"number of service centers * threshold capacity\" (" + shown_text(needed) +
              ")");
    model_say("");
    model_say(std::string(40, '-'));
    model_say("");
    model_say("Processing aborted ");
    // The messages are already written and the flag is set, so the caller only has to return.
    shell.abort_flag = -1;
    return false;
}

} // namespace
} // namespace altmax_detail

// Type and threshold are checked before the table is opened, and the reach is adjusted before the
// rounds, which take it from the table. Each refusal returns before anything is stored.
void altmax_model()
{
    TraceFrame frame("altmax_model");
    const int type = service.model_selection[0];
    if (type != model_type::maximize_coverage && type != model_type::threshold_distance &&
        type != model_type::location_profile)
        return static_cast<void>(model_refuse("No model run possible for the model type " + model_type_name(type)));
    // Written as a negation so that a value that is not a number is refused along with zero and
    // negative ones. The threshold later serves as a divisor in threshold_measure.
    if (type != model_type::maximize_coverage && !(model.threshold_capacity > 0))
        return static_cast<void>(model_refuse("No model run possible: no threshold capacity"));
    SiteTable t;
    const std::string movable_field = trim_blanks(model.model_location_field);
    const std::string fixed_field = trim_blanks(service.model_fixed_field);
    const std::string nogo_field = trim_blanks(model.model_excluded_field);
    if (!site_table_open(t, {service.model_weight_field, movable_field, fixed_field, nogo_field}, true))
        return;
    // The threshold distance looks across the whole table.
    if (type == model_type::threshold_distance)
        t.reach = distance.disttable_diameter;
    if (type == model_type::threshold_distance && !altmax_detail::enough_demand(t, movable_field))
        return;
    // A fixed centre of standard capacity serves twice the total demand
    // (type 2) or the threshold capacity.
    const double movable_capacity = type == model_type::maximize_coverage ? t.total : model.threshold_capacity;
    // With a total demand of 500, a fixed centre of standard capacity gets 1000 for coverage,
    // while a movable one gets 500.
    CentreSet set = centre_set(t, movable_field, fixed_field, nogo_field, movable_capacity,
                               type == model_type::maximize_coverage ? 2 * t.total : model.threshold_capacity);
    if (open_sites(set.capacity).empty())
        return static_cast<void>(model_refuse("No model run possible: no movable service centre"));
    // The inner computations report nothing; the driver its own lines.
    project.model_quiet = -1;
    const RelocationOutcome out = altmax_rounds(t, type, set, false);
    // Repeated, capped and stopped runs go on and store the set they ended with.
    if (out.end == RelocationEnd::failed)
        return;
    // Fixed centres go in with their positive capacity here, whereas alternate_model passes them
    // on as negative values.
    site_store(t, capacity_values(t, set.capacity, set.left));
    // Stopped at the start picture: the start set, and no closing lines.
    if (out.end == RelocationEnd::stopped && out.at_start)
        return;
    {
        PictureSection cleanup;
        report_step("Cleanup database");
    }
    model_say(std::string(40, '-'));
    model_say("");
    // The set has been stored by now, but a stopped run does not announce where.
    if (out.end == RelocationEnd::stopped) {
        model_say("Processing aborted ");
        return;
    }
    // A repeated set is described as the last one, not as the maximum. Settled and capped runs
    // share the other line.
    if (out.end == RelocationEnd::repeated) {
        model_say(project.model_abort_flag ? "Model run aborted by user!"
                                           : "Solution Procedure has run into endless loop");
        model_say("Last point location set is stored in ");
    } else {
        model_say("Maximized coverage supply location set is stored in ");
    }
    model_say("File: " + mapfiles.destination_file_path);
    model_say("Field: " + t.result_field + " (>0)");
}

} // namespace qv
