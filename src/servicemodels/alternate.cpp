/*
 * Moves service centres to better sites in rounds that alternate two steps: the demand is
 * allocated to the current centres, then runopti_model searches each movable centre's own clients
 * for a site with a lower mean or worst travel impedance. alternate_model opens the table, builds
 * the CentreSet with centre_set and passes it to alternate_rounds, which changes it in place until
 * no centre wants to move, the round cap is passed or the run stops. The capacity, movable and
 * left vectors of that set carry the state from round to round. The result field is written once,
 * after the rounds, from the set as the last round left it, and not at all when the run failed.
 */
#include "distance/state.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "project/report.h"
#include "project/state.h"
#include "selection/state.h"
#include "servicemodels/driverframe.h"
#include "servicemodels/modelpictures.h"
#include "servicemodels/modelsteps.h"
#include "servicemodels/relocation.h"
#include "servicewizard/servicemodel.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>

namespace qv {

// A site becomes fixed, movable or neither, and fixed wins when both fields are filled. With a
// standard capacity of 500, a fixed value of 250 gives capacity 250, a fixed value of -1 gives
// 500, and a fixed value of 0 with a movable value of 3 gives a movable centre of
// movable_capacity. A site that is neither keeps capacity 0.
CentreSet centre_set(const SiteTable& t, const std::string& movable_field, const std::string& fixed_field,
                     const std::string& nogo_field, double movable_capacity, double standard_capacity)
{
    // Records count from 1, so the vectors have one extra entry and entry 0 stays unused.
    const auto size = static_cast<std::size_t>(t.n) + 1;
    CentreSet s;
    s.capacity.assign(size, 0.0);
    s.movable.assign(size, false);
    s.fixed.assign(size, false);
    s.nogo.assign(size, false);
    s.left.assign(size, false);
    const auto movable = site_field(t, movable_field);
    s.fixed_value = site_field(t, fixed_field);
    const auto nogo = site_field(t, nogo_field);
    for (std::size_t k = 1; k < size; ++k) {
        // Values within 0.00001 of zero count as empty. A no-go or fixed mark may have either
        // sign, while a movable mark has to be positive.
        s.nogo[k] = std::fabs(nogo[k]) > 0.00001;
        if (std::fabs(s.fixed_value[k]) > 0.00001) {
            s.fixed[k] = true;
            // The sign of the fixed value selects the capacity: a positive value is the capacity
            // itself, a negative one asks for the standard capacity.
            s.capacity[k] = s.fixed_value[k] > 0 ? s.fixed_value[k] : standard_capacity;
        } else if (movable[k] >= 0.00001) {
            s.movable[k] = true;
            s.capacity[k] = movable_capacity;
        }
    }
    return s;
}

// Shared by alternate_rounds and altmax_rounds. It writes the lines only; the caller sets the
// capped end itself.
void report_round_cap()
{
    model_say("");
    model_say("!!!Model run finished because:");
    model_say("!!!No stable solution after" + number_text(relocation_round_cap) + " rounds!!!");
}

// For each centre with a catchment, finds the client site that would serve that same catchment
// best. The entries come in ascending order of centre; a centre without allocated demand gets
// none, which alternate_rounds later reads as no proposal. The kind must be "Best" or "Worst":
// this function tests for "Worst", the report of the round for "Best".
Identification runopti_model(const SiteTable& t, const std::string& kind, const Allocation& a, const CentreSet& set)
{
    const bool worst = kind == "Worst";
    Identification id;
    // The clients of every centre with demand allocated to it.
    std::vector<std::vector<std::int32_t>> catchment(static_cast<std::size_t>(t.n) + 1);
    double sum = 0, weight = 0;
    for (std::int32_t k = 1; k <= t.n; ++k) {
        const std::int32_t c = a.centre[static_cast<std::size_t>(k)];
        const double w = t.weight[static_cast<std::size_t>(k)];
        // Centre 0 means the client was not allocated. Such clients, and those without weight,
        // stay out of the statistics and of the catchments, so they are not tried as new sites
        // either.
        if (c == 0 || w <= 0)
            continue;
        catchment[static_cast<std::size_t>(c)].push_back(k);
        sum += w * t.d(c, k);
        weight += w;
        id.overall = worst ? std::max(id.overall, static_cast<double>(t.d(c, k))) : id.overall;
    }
    // The mean is weighted by demand: weights 2 and 3 at distances 10 and 20 give (20 + 60) / 5 =
    // 16. The guard avoids a division by zero when nothing was allocated.
    if (!worst)
        id.overall = weight > 0 ? sum / weight : 0;
    // Measures a site against a given list of clients, without allocating again. For weights 1 and
    // 3 at distances 4 and 8 the mean is 28 / 4 = 7 and the worst case 8. The value for a new site
    // is therefore an expectation, which the next round's allocation may change.
    const auto statistic = [&](std::int32_t site, const std::vector<std::int32_t>& clients) {
        double s = 0, w = 0;
        for (std::int32_t k : clients) {
            const double wk = t.weight[static_cast<std::size_t>(k)];
            if (worst) {
                s = std::max(s, static_cast<double>(t.d(site, k)));
            } else {
                s += wk * t.d(site, k);
                w += wk;
            }
        }
        return worst ? s : (w > 0 ? s / w : 0);
    };
    double worst_sum = 0;
    int centres = 0;
    for (std::int32_t c = 1; c <= t.n; ++c) {
        const auto& clients = catchment[static_cast<std::size_t>(c)];
        if (clients.empty())
            continue;
        OptimalSite o;
        o.centre = c;
        // The centre's own site is the starting choice, so a fixed centre, or one with no better
        // client, proposes to stay.
        o.site = c;
        o.current = statistic(c, clients);
        o.best = o.current;
        worst_sum += o.current;
        ++centres;
        if (set.movable[static_cast<std::size_t>(c)]) {
            // A site must be clearly better than the centre's own, so that
            // equal sites never make a centre wander.
            for (std::int32_t j : clients) {
                // A no-go site cannot be chosen as a new site, but a centre that already stands on
                // one may remain there.
                if (j == c || set.nogo[static_cast<std::size_t>(j)])
                    continue;
                const double s = statistic(j, clients);
                // With a current value of 10 a site has to come below 9.99999. The first test is
                // strict, so among equally good sites the one with the lowest record number is
                // kept.
                if (s < o.best && o.current * 0.999999 > s) {
                    o.best = s;
                    o.site = j;
                }
            }
        }
        id.sites.push_back(o);
    }
    // Each centre counts once here, whatever its demand, unlike the weighted mean in id.overall.
    // Fixed centres with a catchment are included.
    id.centres_worst = centres > 0 ? worst_sum / centres : 0;
    return id;
}

// Each round allocates, searches, counts the stable centres, moves the rest and then reports. The
// loop has no condition of its own and ends only by a return. A nested run leaves out the
// pictures, the pauses and the dashed line before round 1.
RelocationOutcome alternate_rounds(const SiteTable& t, const std::string& kind, CentreSet& set, bool nested)
{
    RelocationOutcome out;
    // Counted once, before the first move. Their sum stays the target for the stable count in all
    // rounds, although the movable flags travel with the centres and inactive centres drop out of
    // the set.
    std::int32_t movable = 0, fixed = 0;
    for (std::int32_t k = 1; k <= t.n; ++k) {
        movable += set.movable[static_cast<std::size_t>(k)] ? 1 : 0;
        fixed += set.fixed[static_cast<std::size_t>(k)] ? 1 : 0;
    }
    std::int32_t inactive = 0;
    // Marks by site the centres already counted as inactive, so one site raises the count at most
    // once.
    std::vector<bool> dead(static_cast<std::size_t>(t.n) + 1, false);
    for (int round = 1;; ++round) {
        // The test comes before the round's work, so the full number of capped rounds is carried
        // out before the run gives up.
        if (round > relocation_round_cap) {
            report_round_cap();
            out.end = RelocationEnd::capped;
            return out;
        }
        if (!(nested && round == 1))
            model_say(std::string(40, '-'));
        model_say("Relocation model: round" + number_text(round));
        model_say("Individual statistics per service center:");
        if (round_break()) {
            // The distinction matters to alternate_model: a stopped run still stores its last set,
            // a failed one stores nothing.
            out.end = project.model_abort_flag ? RelocationEnd::stopped : RelocationEnd::failed;
            return out;
        }
        // Declared outside the block because the moves, the picture and the statistics below still
        // need them after the PictureSection has ended.
        Allocation a;
        Identification id;
        {
            // The round's allocation and search: only "/full" keeps their
            // lines.
            PictureSection steps;
            report_add("");
            if (std::any_of(set.fixed_value.begin(), set.fixed_value.end(), [](double v) { return v > 0; }))
                report_add("Reset fixed service centers");
            report_add("Calculate accessibility supply location set");
            // The limit is the diameter of the distance table, not t.reach as in altmax_rounds, so
            // the search for centres looks across the whole table.
            if (!site_allocate(t, t.weight, set.capacity, distance.disttable_diameter, a)) {
                out.end = project.model_abort_flag ? RelocationEnd::stopped : RelocationEnd::failed;
                return out;
            }
            report_step("Calculate optimal location in catchment areas");
            id = runopti_model(t, kind, a, set);
            report_step("Select current service centre set");
        }
        // Has to be taken before the moves overwrite set.capacity, because the picture shows the
        // earlier centres too.
        const std::vector<std::int32_t> previous = open_sites(set.capacity);
        // Indexed by centre. 0 means no proposal: the centre is fixed or has no catchment.
        std::vector<std::int32_t> proposed(static_cast<std::size_t>(t.n) + 1, 0);
        for (const OptimalSite& o : id.sites) {
            const std::string& label = t.labels[static_cast<std::size_t>(o.centre)];
            if (!set.movable[static_cast<std::size_t>(o.centre)])
                continue;
            proposed[static_cast<std::size_t>(o.centre)] = o.site;
            // The comparison in float chooses only the wording of the line. The move itself
            // follows o.site, which runopti_model decided in double.
            if (static_cast<float>(o.current * 0.999999) > static_cast<float>(o.best))
                model_say("Expected improvement from relocating service center " + label + ":" +
                          signed_number(o.current) + " ->" + signed_number(o.best));
            else
                model_say("No improvement expected from relocating service center " + label + ":" +
                          signed_number(o.current) + " ->" + signed_number(o.best));
        }
        // Movable centres left without demand become inactive.
        std::int32_t stable = fixed;
        for (std::int32_t c = 1; c <= t.n; ++c) {
            const auto i = static_cast<std::size_t>(c);
            // Sites where no movable centre stands at present are passed over. Fixed centres are
            // already in the count as its starting value.
            if (!set.movable[i] || set.capacity[i] <= 0)
                continue;
            if (a.allocated[i] <= 0.00001 && !dead[i]) {
                dead[i] = true;
                ++inactive;
            } else if (proposed[i] == c) {
                ++stable;
            }
        }
        // Inactive centres count as stable since they remain part of the target. With 2 fixed and
        // 5 movable centres, of which 4 stay and 1 is inactive, 2 + 4 + 1 = 7 settles the run.
        stable += inactive;
        const bool settled = stable >= fixed + movable;
        {
            // These calls only report. The steps they name are carried out in the block after this
            // one.
            PictureSection steps;
            report_step("Select current service centre set");
            report_step("Check for active service centers");
            report_step("Select proposed service centre set");
            if (!settled) {
                report_add("Undo selections");
                report_step("Copy new service centers for further optimization");
                if (!picture_fields().fixed.empty()) {
                    report_step("Select fixed service centers");
                    if (fixed > 0)
                        report_add("Reset fixed service centers for optimization");
                }
            }
        }
        if (!settled) {
            // Every movable centre takes the site proposed for its
            // catchment; one without demand leaves the set.
            std::vector<double> capacity(static_cast<std::size_t>(t.n) + 1, 0.0);
            // The new set is built in separate vectors. If centre 3 moves to site 5 while centre 5
            // moves to site 8, changing set.capacity in place would carry the capacity of centre 3
            // on to site 8.
            std::vector<bool> moved(static_cast<std::size_t>(t.n) + 1, false);
            for (std::int32_t c = 1; c <= t.n; ++c) {
                const auto i = static_cast<std::size_t>(c);
                if (set.fixed[i])
                    capacity[i] = set.capacity[i];
            }
            for (std::int32_t c = 1; c <= t.n; ++c) {
                const auto i = static_cast<std::size_t>(c);
                if (set.movable[i] && set.capacity[i] > 0 && proposed[i] != 0) {
                    const auto p = static_cast<std::size_t>(proposed[i]);
                    // Capacity and movable flag travel together. Each client lies in one catchment
                    // only, so two centres cannot both pick the same client.
                    capacity[p] = set.capacity[i];
                    moved[p] = true;
                }
            }
            set.capacity = capacity;
            set.movable = moved;
            // The new centre field holds 0 wherever no centre stands.
            set.left.assign(set.left.size(), true);
        }
        if (!nested && pictures()) {
            // Hides the counter of the same name within this block. The picture needs the record
            // numbers, the report below the count.
            std::vector<std::int32_t> inactive;
            for (std::int32_t c = 1; c <= t.n; ++c)
                if (dead[static_cast<std::size_t>(c)])
                    inactive.push_back(c);
            // At this point the set already holds the moved centres, while the allocation still
            // belongs to the centres in `previous`.
            alternate_picture(t, set, a, {round, settled, previous, inactive});
        }
        model_say("");
        // The figures describe the allocation made at the start of the round, before the moves, so
        // the effect of a move shows in the next round's statistics.
        model_say("Overall Accessibility Statistics:");
        if (inactive > 0)
            model_say("Inactive service centers:" + number_text(inactive));
        model_say("Stable service centers:" + number_text(stable) + " (out of" + number_text(fixed + movable) + ")");
        if (kind == "Best") {
            model_say("Mean average travel impedance: " + plain_number(id.overall));
        } else {
            model_say("Worst case travel impedance: " + plain_number(id.overall));
            model_say("Average Worst case travel impedance: " + plain_number(id.centres_worst));
        }
        // A stop requested during the last round takes precedence over the settled end and is
        // handled below.
        if (settled && !run_stopped()) {
            out.end = RelocationEnd::settled;
            return out;
        }
        if (!settled && !nested && stepwise_mode())
            model_pause("results model step" + number_text(round));
        // Asked after the pause, so that a stop given there ends the run before another round
        // begins.
        if (run_stopped()) {
            out.end = project.model_abort_flag ? RelocationEnd::stopped : RelocationEnd::failed;
            return out;
        }
    }
}

namespace alternate_detail {
namespace {

// The result field of a relocation: movable centres with their capacity,
// fixed ones negative, a left site 0 (once any centre moved).
std::vector<std::optional<double>> alternate_values(const SiteTable& t, const CentreSet& set)
{
    // A copy, because the set itself has to keep positive capacities: a fixed centre of capacity
    // 100 is passed on as -100.
    std::vector<double> signed_capacity = set.capacity;
    for (std::int32_t k = 1; k <= t.n; ++k)
        if (set.fixed[static_cast<std::size_t>(k)])
            signed_capacity[static_cast<std::size_t>(k)] *= -1;
    return capacity_values(t, signed_capacity, set.left);
}

} // namespace
} // namespace alternate_detail

// Checks the input, reports the start set, runs the rounds and stores the result. A refusal or a
// failed table opening returns before anything is computed or stored.
void alternate_model(const std::string& kind)
{
    TraceFrame frame("alternate_model");
    SiteTable t;
    const std::string movable_field = trim_blanks(model.model_location_field);
    const std::string fixed_field = trim_blanks(service.model_fixed_field);
    const std::string nogo_field = trim_blanks(model.model_excluded_field);
    if (!site_table_open(t, {service.model_weight_field, movable_field, fixed_field, nogo_field}, true))
        return;
    // Every centre can serve the whole demand, however large it is.
    CentreSet set = centre_set(t, movable_field, fixed_field, nogo_field, t.total, t.total);
    std::int32_t fixed = 0, standard = 0, movable = 0, overlap = 0;
    // Read again because centre_set clears the way for fixed sites: a site in both fields has no
    // movable flag left, and only the raw value shows the overlap.
    const auto movable_values = site_field(t, movable_field);
    std::string fixed_labels;
    for (std::int32_t k = 1; k <= t.n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        movable += set.movable[i] ? 1 : 0;
        if (set.fixed[i]) {
            ++fixed;
            standard += set.fixed_value[i] < 0 ? 1 : 0;
            overlap += movable_values[i] >= 0.00001 ? 1 : 0;
            fixed_labels += (fixed_labels.empty() ? "" : "/") + t.labels[i];
        }
    }
    // Counted after the fixed sites took precedence, so a run whose movable sites are all fixed as
    // well is refused too.
    if (movable == 0)
        return static_cast<void>(model_refuse("No model run possible: no movable service centre"));
    // The inner computations report nothing; the driver its own lines.
    project.model_quiet = -1;
    {
        // The set-up of the run's fields: only "/full" keeps its lines.
        PictureSection preparation;
        report_add("");
        report_step("Initialize active centre field");
        report_step("Determine highest weight value");
        report_step("Select movable service centers");
        report_step("Initialize movable service centers for optimization");
        if (!fixed_field.empty()) {
            report_step("Select fixed service centers");
        }
        if (fixed > 0) {
            report_step("Initialize fixed service centers for optimization");
            report_step("Check for overlap between service locations");
        }
        if (standard >= 1 && standard < t.n) {
            report_step("Initialize fixed service centers for optimization with default values");
        }
    }
    if (fixed > 0) {
        model_say("");
        model_say("Total number of fixed locations:" + number_text(fixed));
        model_say("Fixed locations with standard capacity:" + number_text(standard));
        // Fixed sites have either a negative or a positive value, so with 5 fixed and 2 of them
        // standard, 3 have a preset capacity.
        model_say("Fixed locations with preset capacity:" + number_text(fixed - standard));
        model_say("Labels of fixed locations: " + fixed_labels);
        if (overlap > 0) {
            model_say("");
            model_say("Warning: overlap between fixed and movable service locations");
            model_say("Only" + number_text(movable) + " movable locations will be analyzed");
        }
        model_say("");
    }
    const RelocationOutcome out = alternate_rounds(t, kind, set, false);
    // Only a failed run skips the storing. Stopped and capped runs store the centres as they stood
    // when the rounds ended.
    if (out.end == RelocationEnd::failed)
        return;
    site_store(t, alternate_detail::alternate_values(t, set));
    {
        PictureSection cleanup;
        report_step("Cleanup database");
    }
    // The closing lines call the set optimal, so they are kept for a settled run. A capped run has
    // already given its reason.
    if (out.end != RelocationEnd::settled)
        return;
    model_say("");
    model_say("Optimal supply location set is stored in ");
    model_say("File: " + mapfiles.destination_file_path);
    model_say("Field: " + t.result_field + " (>0)");
}

} // namespace qv
