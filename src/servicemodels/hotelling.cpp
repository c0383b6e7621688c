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
#include "shell/longops.h"
#include "shell/numtext.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace qv {

namespace hotelling_detail {
namespace {

// The sets of sites a run has had, as SoluTree rows (set + "++" + the
// weakest movable centre's share) with the capacities of each set.
struct VisitedSets {
    std::vector<std::vector<double>> capacity; // parallel to SoluTree's rows

    static std::string key_of(const std::string& row) { return trim_blanks(row.substr(0, row.find("++"))); }
    static float share_of(const std::string& row)
    {
        const auto at = row.find("++");
        return at == std::string::npos ? 0 : text2single(row.substr(at + 2));
    }
    // The first row holding the set, or -1.
    long find(const std::string& key) const
    {
        for (std::size_t r = 0; r < SoluTree.rows.size(); ++r)
            if (key_of(SoluTree.rows[r]) == key)
                return static_cast<long>(r);
        return -1;
    }
};

struct Search {
    float best_improvement = 0;
    std::int32_t centre = 0, site = 0;
    float old_share = 0, new_share = 0;
    bool blocked = false; // a gain led only to sets already processed
};

// The shares the movable centres won in one allocation.
struct CentreShares {
    float weakest = 3.402823E38f, strongest = -1;
    std::int32_t weakest_centre = 0;
};

// Each client's distance to its nearest and second nearest centre.
struct NearestCentres {
    std::vector<double> first, second;
};

// One run of relocation rounds on `set`: the best set so far and the sets
// already had.
class HotellingRounds {
public:
    HotellingRounds(const SiteTable& table, CentreSet& centres, bool inside_other)
        : t(table), set(centres), nested(inside_other), size(static_cast<std::size_t>(table.n) + 1)
    {
        const PictureFields named = picture_fields();
        fields.fixed_given = !named.fixed.empty();
        fields.nogo_given = !named.nogo.empty();
        fields.fixed_count = std::count(set.fixed.begin(), set.fixed.end(), true);
    }
    RelocationOutcome run();

private:
    // What the step lines of a round depend on: the fields the run was
    // given and its fixed centres.
    struct GivenFields {
        bool fixed_given = false, nogo_given = false;
        std::ptrdiff_t fixed_count = 0;
    };
    const SiteTable& t;
    CentreSet& set;
    const bool nested;
    GivenFields fields;
    const std::size_t size;
    RelocationOutcome out;
    double default_capacity = 0;
    VisitedSets visited;
    std::vector<double> best_capacity;
    std::vector<bool> best_movable;
    float best_worst = 0;
    std::string original;

    // The best set replaces the current one, and every other record is
    // emptied.
    void restore_best()
    {
        set.capacity = best_capacity;
        set.movable = best_movable;
        set.left.assign(size, false);
    }
    // The set the run stores, pictured after the rounds that passed it by.
    void best_picture()
    {
        if (!nested && pictures())
            hotelling_picture(t, set, nullptr);
    }
    RelocationOutcome failed()
    {
        out.end = project.model_abort_flag ? RelocationEnd::stopped : RelocationEnd::failed;
        // The best set found replaces the last one.
        if (!best_capacity.empty())
            restore_best();
        return out;
    }
    // Sets are told apart by their movable centres: the fixed ones never
    // change.
    std::vector<std::int32_t> movable_sites(const std::vector<double>& capacity) const
    {
        std::vector<std::int32_t> sites;
        for (std::int32_t k : open_sites(capacity))
            if (!set.fixed[static_cast<std::size_t>(k)])
                sites.push_back(k);
        return sites;
    }

    void open_capacities();
    void preparation_lines() const;
    void allocation_lines() const;
    void move_lines(const Search& found) const;
    CentreShares shares_of(const Allocation& a, const std::vector<std::int32_t>& movable) const;
    void remember_if_best(int round, float weakest, const std::string& current);
    NearestCentres nearest_centres() const;
    std::vector<float> offers(std::int32_t c, float share, const Allocation& a, const NearestCentres& near) const;
    std::string candidate_key(const std::vector<std::int32_t>& movable, std::int32_t c, std::int32_t j) const;
    void best_of_visited_from(long row);
    void consider_moves(std::int32_t c, const Allocation& a, const NearestCentres& near,
                        const std::vector<std::int32_t>& movable, Search& found);
    void report_statistics(const std::string& current, const CentreShares& shares);
    void relocate(const Search& found);
    RelocationOutcome settle(const Search& found);
    RelocationOutcome rounds(ProgressSpan* progress);
};

// A capacity no centre can exhaust for every open movable or unfixed centre.
void HotellingRounds::open_capacities()
{
    double max_weight = 0;
    for (std::int32_t k = 1; k <= t.n; ++k)
        max_weight = std::max(max_weight, t.weight[static_cast<std::size_t>(k)]);
    default_capacity = max_weight * t.n;
    for (std::size_t k = 1; k < size; ++k)
        if (set.capacity[k] > 0 && (set.movable[k] || set.fixed_value[k] < 0))
            set.capacity[k] = default_capacity;
}

// The steps that set up the run's fields; their lines go with the section.
void HotellingRounds::preparation_lines() const
{
    report_add("Undo selections if any");
    report_step("Determine highest weight value");
    report_step("Select service centre start set");
    report_step("Initialize movable service centers for optimization");
    if (!fields.fixed_given)
        return;
    report_step("Initialize non-movable service centers with fixed capacity");
    const bool standard = std::any_of(set.fixed_value.begin(), set.fixed_value.end(), [](double v) { return v < 0; });
    if (standard) {
        report_step("Initialize non-movable service centers with default capacity");
    }
}

// A round's allocation of the demand to the current centres.
void HotellingRounds::allocation_lines() const
{
    report_step("Calculate accessibility supply location set");
    if (fields.fixed_count > 0) {
        report_step("Exclude fixed service centers");
    }
    report_add("Explore distribution of allocation");
    report_add("Calculate second best accessibility");
}

// The round's move, or the best set put back when no centre gains.
void HotellingRounds::move_lines(const Search& found) const
{
    if (found.best_improvement > 0) {
        report_step("Reselect best location");
        report_add("Add new location to service centre set");
        report_step("Remove old location from service centre set");
        return;
    }
    report_add("Reselect best locations");
    report_add("Replace service centre set");
    if (fields.fixed_given)
        report_add("Reset non-movable service centers with default capacity");
}

CentreShares HotellingRounds::shares_of(const Allocation& a, const std::vector<std::int32_t>& movable) const
{
    CentreShares shares;
    for (std::int32_t c : movable) {
        const auto i = static_cast<std::size_t>(c);
        const auto share = static_cast<float>(a.allocated[i]);
        if (share < shares.weakest) {
            shares.weakest = share;
            shares.weakest_centre = c;
        }
        shares.strongest = std::max(shares.strongest, share);
    }
    return shares;
}

void HotellingRounds::remember_if_best(int round, float weakest, const std::string& current)
{
    if (!(round == 1 || weakest > best_worst))
        return;
    best_worst = weakest;
    best_capacity = set.capacity;
    best_movable = set.movable;
    if (round == 1)
        original = current;
}

NearestCentres HotellingRounds::nearest_centres() const
{
    NearestCentres near{std::vector<double>(size, 1E30), std::vector<double>(size, 1E30)};
    for (std::int32_t k = 1; k <= t.n; ++k)
        for (std::int32_t c = 1; c <= t.n; ++c) {
            if (set.capacity[static_cast<std::size_t>(c)] <= 0)
                continue;
            const double d = t.d(c, k);
            auto& f = near.first[static_cast<std::size_t>(k)];
            auto& s = near.second[static_cast<std::size_t>(k)];
            if (d < f) {
                s = f;
                f = d;
            } else if (d < s) {
                s = d;
            }
        }
    return near;
}

// The demand centre `c` would attract at each free site against the nearest
// other centre of every client. Its own site is no move: offered there it
// would only be its share summed in another order.
std::vector<float> HotellingRounds::offers(std::int32_t c, float share, const Allocation& a,
                                           const NearestCentres& near) const
{
    std::vector<float> offer(size, 0.0f);
    for (std::int32_t j = 1; j <= t.n; ++j) {
        const auto sj = static_cast<std::size_t>(j);
        if (set.nogo[sj] || set.capacity[sj] > 0)
            continue;
        double s = 0;
        for (std::int32_t k = 1; k <= t.n; ++k) {
            const auto sk = static_cast<std::size_t>(k);
            const double competitor = share > 0 && a.centre[sk] == c ? near.second[sk] : near.first[sk];
            const double d = t.d(j, k);
            if (d <= t.reach && d < competitor)
                s += t.weight[sk];
        }
        offer[sj] = static_cast<float>(s);
    }
    return offer;
}

// The set with centre `c` moved to site `j`, in the sorted order of
// ListSort.
std::string HotellingRounds::candidate_key(const std::vector<std::int32_t>& movable, std::int32_t c,
                                           std::int32_t j) const
{
    QuorExtend.ListSort.clear();
    for (std::int32_t s : movable)
        if (s != c)
            QuorExtend.ListSort.push_back(t.labels[static_cast<std::size_t>(s)]);
    QuorExtend.ListSort.push_back(t.labels[static_cast<std::size_t>(j)]);
    std::sort(QuorExtend.ListSort.begin(), QuorExtend.ListSort.end());
    std::string key;
    for (const std::string& l : QuorExtend.ListSort)
        key += (key.empty() ? "" : "/") + l;
    return key;
}

// A set already had may still have been the best: the best of the sets had
// since its first row becomes the best so far.
void HotellingRounds::best_of_visited_from(long row)
{
    for (std::size_t r = static_cast<std::size_t>(row); r < SoluTree.rows.size(); ++r)
        if (VisitedSets::share_of(SoluTree.rows[r]) > best_worst) {
            best_worst = VisitedSets::share_of(SoluTree.rows[r]);
            best_capacity = visited.capacity[r];
            best_movable.assign(size, false);
            for (std::size_t k = 1; k < size; ++k)
                best_movable[k] = best_capacity[k] > 0 && !set.fixed[k];
        }
}

// The best move of centre `c` to a set not had before, if it beats `found`.
void HotellingRounds::consider_moves(std::int32_t c, const Allocation& a, const NearestCentres& near,
                                     const std::vector<std::int32_t>& movable, Search& found)
{
    // Shares and offers compare in single precision: sums of the same
    // weights in other orders are one share, and a move needs a real gain.
    const auto share = static_cast<float>(a.allocated[static_cast<std::size_t>(c)]);
    const std::vector<float> offer = offers(c, share, a, near);
    std::vector<float> levels;
    for (std::int32_t j = 1; j <= t.n; ++j)
        if (offer[static_cast<std::size_t>(j)] > share)
            levels.push_back(offer[static_cast<std::size_t>(j)]);
    std::sort(levels.begin(), levels.end(), std::greater<>());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    const std::string& centre = t.labels[static_cast<std::size_t>(c)];
    report_step("Pick one service centre");
    report_step("Select service centre in focus");
    report_add("Determine market share service centre in focus");
    report_add("Undo destination selections");
    report_add("Copy all first best catchment distances");
    report_add("Select locations in reach of selected service centre");
    if (share > 0)
        report_add("Copy selected second best catchment distances");
    report_add("Calculate proximity count in competition");
    if (fields.nogo_given) {
        report_step("Exclude No-Go locations");
    }
    report_step("Select best alternative location");
    bool below_top = false;
    for (float level : levels) {
        if (level < levels.front() && !below_top) {
            report_add(" Non optimal alternative; investigated to avoid endless loop");
            below_top = true;
        }
        report_add("Exclude selected alternatives from further selection");
        std::string sites;
        for (std::int32_t j = 1; j <= t.n; ++j)
            if (offer[static_cast<std::size_t>(j)] == level)
                sites += (sites.empty() ? "" : "/") + t.labels[static_cast<std::size_t>(j)];
        report_add("Market share improvement:");
        report_add("Current site " + centre + ": " + plain_number(share));
        report_add("Alternative site " + sites + ": " + plain_number(level));
        const float gain = level - share;
        if (gain <= found.best_improvement)
            return;
        for (std::int32_t j = 1; j <= t.n; ++j) {
            if (offer[static_cast<std::size_t>(j)] != level)
                continue;
            const std::string key = candidate_key(movable, c, j);
            const long row = visited.find(key);
            if (row < 0) {
                found.best_improvement = gain;
                found.centre = c;
                found.site = j;
                found.old_share = share;
                found.new_share = level;
                found.blocked = false;
                report_add("Select best unique location");
                return;
            }
            out.compliant = false;
            found.blocked = true;
            report_add("Solution set " + key + " already processed");
            best_of_visited_from(row);
        }
        // Every site of this offer leads to a set already had: the next
        // lower offer.
        report_step("Select new best alternative location");
    }
}

void HotellingRounds::report_statistics(const std::string& current, const CentreShares& shares)
{
    model_say("");
    model_say("Spatial Competition Statistics:");
    const std::string best_set = set_key(t, movable_sites(best_capacity));
    if (best_set != original) {
        model_say("Best Combination of Sites so far: " + best_set);
        model_say("Market share Best Worst Case location: " + plain_number(best_worst));
    } else {
        model_say("No improvement yet on original sites: " + original);
        model_say("Market share Original Worst Case location: " + plain_number(best_worst));
    }
    model_say("Current Sites: " + current);
    model_say("Market share Current Worst Case location (" + t.labels[static_cast<std::size_t>(shares.weakest_centre)] +
              "): " + plain_number(shares.weakest));
    model_say("Market share Current Best Case location: " + plain_number(shares.strongest));
}

void HotellingRounds::relocate(const Search& found)
{
    const auto c = static_cast<std::size_t>(found.centre);
    const auto j = static_cast<std::size_t>(found.site);
    set.capacity[j] = default_capacity;
    set.movable[j] = true;
    set.capacity[c] = 0;
    set.movable[c] = false;
    set.left[c] = true;
    model_say("Best relocation: " + t.labels[c] + " -> " + t.labels[j]);
    model_say("Expected Improvement in Customer Base: " + plain_number(found.best_improvement) + " (" +
              plain_number(found.old_share) + " ->" + signed_number(found.new_share) + ")");
    model_say("New proposal for Combination of Sites: " + set_key(t, movable_sites(set.capacity)));
}

// No centre gains any more: the run ends.
RelocationOutcome HotellingRounds::settle(const Search& found)
{
    if (found.blocked) {
        // Every gain leads back to a set already had: the best set ends
        // the run, and the map shows it.
        restore_best();
        best_picture();
        out.end = RelocationEnd::repeated;
    } else {
        out.end = RelocationEnd::settled;
    }
    if (nested) {
        // The calling model reports on and keeps the set.
        if (out.compliant) {
            model_say("Note: Proposed solution is fully complient with the Hotelling principle");
        } else {
            model_say("Warning:");
            model_say("Proposed solution is not fully complient with the Hotelling principle");
            model_say("Application of the true Hotelling principle runs into an endless loop");
        }
    }
    return out;
}

RelocationOutcome HotellingRounds::run()
{
    // Inside another model the bar is that model's.
    if (nested)
        return rounds(nullptr);
    ProgressSpan progress;
    const RelocationOutcome end = rounds(&progress);
    if (end.end != RelocationEnd::failed && end.end != RelocationEnd::stopped)
        progress.stretch(1, 1);
    return end;
}

RelocationOutcome HotellingRounds::rounds(ProgressSpan* progress)
{
    // How many rounds a run takes is not known beforehand: each round fills
    // a twentieth of what the bar has left, and the run's end fills it.
    const auto filled = [](int done) { return 1 - std::pow(0.95, done); };
    {
        // The run's preparation: only "/full" keeps its lines.
        PictureSection preparation;
        preparation_lines();
        open_capacities();
    }
    SoluTree.clear();
    for (int round = 1;; ++round) {
        if (progress)
            progress->stretch(filled(round - 1), filled(round));
        if (round > relocation_round_cap) {
            report_round_cap();
            out.end = RelocationEnd::capped;
            restore_best();
            best_picture();
            return out;
        }
        if (!(nested && round == 1))
            model_say(std::string(40, '-'));
        model_say("Relocation model: round" + number_text(round));
        if (round_break())
            return failed();
        Allocation a;
        Search found;
        std::vector<std::int32_t> movable;
        CentreShares shares;
        std::string current;
        {
            // The round's steps from the allocation to the move narrate
            // the run as it goes; only "/full" keeps their lines.
            PictureSection steps;
            allocation_lines();
            if (!site_allocate(t, t.weight, set.capacity, t.reach, a))
                return failed();
            movable = movable_sites(set.capacity);
            shares = shares_of(a, movable);
            if (movable.empty())
                return failed();
            current = set_key(t, movable);
            remember_if_best(round, shares.weakest, current);
            const NearestCentres near = nearest_centres();
            for (std::int32_t c : movable)
                consider_moves(c, a, near, movable, found);
            move_lines(found);
            if (nested || !pictures()) {
                report_step("Select best locations");
            }
        }
        SoluTree.add(current + "++" + plain_number(shares.weakest));
        visited.capacity.push_back(set.capacity);
        report_statistics(current, shares);
        if (found.best_improvement > 0)
            relocate(found);
        else
            model_say("No (further) improvement");
        if (!nested && pictures()) {
            const Relocation move{found.centre, found.site};
            hotelling_picture(t, set, found.best_improvement > 0 ? &move : nullptr);
        }
        model_say("");
        if (found.best_improvement > 0 && !nested && stepwise_mode() && !run_stopped())
            Break_BF_effe("results model step" + number_text(round));
        if (run_stopped())
            return failed();
        if (found.best_improvement > 0)
            continue;
        return settle(found);
    }
}

} // namespace
} // namespace hotelling_detail

RelocationOutcome hotelling_rounds(const SiteTable& t, CentreSet& set, bool nested)
{
    return hotelling_detail::HotellingRounds(t, set, nested).run();
}

void hotelling_model()
{
    TraceFrame frame("hotelling_model");
    SiteTable t;
    const std::string movable_field = trim_blanks(model.model_location_field);
    const std::string fixed_field = trim_blanks(service.model_fixed_field);
    const std::string nogo_field = trim_blanks(model.model_excluded_field);
    if (!site_table_open(t, {service.model_weight_field, movable_field, fixed_field, nogo_field}, true))
        return;
    CentreSet set = centre_set(t, movable_field, fixed_field, nogo_field, 1, 1);
    if (std::none_of(set.movable.begin(), set.movable.end(), [](bool m) { return m; }))
        return static_cast<void>(model_refuse("No model run possible: no movable service centre"));
    // The inner computations report nothing; the driver its own lines.
    project.model_quiet = -1;
    const RelocationOutcome out = hotelling_rounds(t, set, false);
    if (out.end == RelocationEnd::failed)
        return;
    site_store(t, capacity_values(t, set.capacity, set.left));
    {
        PictureSection cleanup;
        report_step("Cleanup database");
    }
    model_say(std::string(40, '-'));
    model_say("");
    if (out.end == RelocationEnd::stopped) {
        model_say("Model run aborted by user!");
        model_say("Last point location set is stored in:");
    } else if (out.end == RelocationEnd::capped) {
        model_say("Solution procedure has run into an endless loop");
        model_say("Best set of locations found sofar is stored in:");
    } else {
        // No centre gains any more, or every gain leads back to a set
        // already had (the best set is then stored).
        if (out.compliant) {
            model_say("Note: Proposed solution is fully complient with the Hotelling principle");
        } else {
            model_say("Warning: Proposed solution is not fully complient with the Hotelling principle");
            model_say("Warning: Application of the true Hotelling principle runs in an endless loop");
        }
        model_say("Hotelling supply location set is stored in ");
    }
    model_say("File: " + mapfiles.destination_file_path);
    model_say("Field: " + t.result_field + " (>0)");
}

} // namespace qv
