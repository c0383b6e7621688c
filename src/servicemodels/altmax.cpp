#include "mapfiles/state.h"
#include "models/kernel.h"
#include "project/state.h"
#include "servicemodels/relocation.h"
#include "servicewizard/servicemodel.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// The demand still unserved within reach of every site.
std::vector<double> proximity_count(const SiteTable& t, const std::vector<double>& remaining)
{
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

struct Move {
    std::int32_t centre = 0;
    std::int32_t site = 0;
    double old_value = 0, new_value = 0, improvement = 0;
};

// One centre's best relocation: the site that covers most of the demand
// the other centres leave unserved.
bool coverage_move(const SiteTable& t, const CentreSet& set, std::int32_t c, Move& m)
{
    std::vector<double> out = set.capacity;
    out[static_cast<std::size_t>(c)] = 0;
    Allocation a;
    if (!site_allocate(t, t.weight, out, t.reach, a))
        return false;
    std::vector<double> score = proximity_count(t, a.remaining);
    for (std::int32_t j = 1; j <= t.n; ++j) {
        const auto i = static_cast<std::size_t>(j);
        if (out[i] != 0)
            score[i] = -111;
        else if (set.nogo[i] && j != c)
            score[i] = -101;
    }
    m.centre = c;
    m.old_value = score[static_cast<std::size_t>(c)];
    m.site = c;
    m.new_value = m.old_value;
    for (std::int32_t j = 1; j <= t.n; ++j)
        if (score[static_cast<std::size_t>(j)] > m.new_value) {
            m.new_value = score[static_cast<std::size_t>(j)];
            m.site = j;
        }
    m.improvement = m.new_value - m.old_value;
    return true;
}

} // namespace

RelocationOutcome altmax_rounds(const SiteTable& t, int type, CentreSet& set, bool nested)
{
    RelocationOutcome out;
    const double capacity = t.total;
    std::int32_t in_reach_count = 0, demand_count = 0;
    const auto measure = [&]() {
        Allocation a;
        if (!site_allocate(t, t.weight, set.capacity, t.reach, a))
            return false;
        out.covered = a.covered;
        out.coverage_percent = 100 * a.covered / t.total;
        in_reach_count = demand_count = 0;
        for (std::int32_t k = 1; k <= t.n; ++k) {
            if (t.weight[static_cast<std::size_t>(k)] <= 0)
                continue;
            ++demand_count;
            in_reach_count += a.distance[static_cast<std::size_t>(k)] <= t.reach ? 1 : 0;
        }
        return true;
    };
    const auto failed = [&] {
        out.end = project.model_abort_flag ? RelocationEnd::stopped : RelocationEnd::failed;
        return out;
    };
    if (!measure())
        return failed();
    model_say("Currently covered demand locations:" + number_text(in_reach_count) + "/" + number_text(demand_count));
    model_say("Currently covered demand:" + signed_number(out.covered) + "/" + signed_number(t.total));
    model_say("Original sites cover " + format_pattern(out.coverage_percent, "##0.00", '.') + "% of total demand");
    SoluTree.clear();
    bool stop = in_reach_count >= demand_count;
    std::int32_t latest = 0; // the site of the latest relocation
    for (int round = 1; !stop; ++round) {
        if (round > relocation_round_cap) {
            report_round_cap();
            out.end = RelocationEnd::capped;
            return out;
        }
        model_say(std::string(40, '-'));
        model_say("Relocation model: round" + number_text(round));
        const std::vector<std::int32_t> centres = open_sites(set.capacity);
        SoluTree.add(set_key(t, centres));
        Move best;
        for (std::int32_t c : centres) {
            const auto i = static_cast<std::size_t>(c);
            if (!set.movable[i] || c == latest)
                continue;
            Move m;
            if (!coverage_move(t, set, c, m))
                return failed();
            model_say("Expected improvement from relocating service centre " + t.labels[i] + ": " +
                      percent_text(m.improvement / t.total));
            if (m.improvement > best.improvement)
                best = m;
        }
        model_say("");
        if (best.improvement > 0 && best.site != best.centre) {
            set.capacity[static_cast<std::size_t>(best.site)] = capacity;
            set.movable[static_cast<std::size_t>(best.site)] = true;
            set.capacity[static_cast<std::size_t>(best.centre)] = 0;
            set.movable[static_cast<std::size_t>(best.centre)] = false;
            set.left[static_cast<std::size_t>(best.centre)] = true;
            latest = best.site;
        } else {
            stop = true;
        }
        if (!measure())
            return failed();
        if (std::floor(out.coverage_percent) >= 100)
            stop = true;
        if (best.improvement <= 0 || best.site == best.centre) {
            model_say("No (further) improvement can be achieved");
        } else {
            model_say("Maximize Coverage Statistics");
            model_say("Location to be relocated: " + t.labels[static_cast<std::size_t>(best.centre)]);
            model_say("New site: " + t.labels[static_cast<std::size_t>(best.site)]);
            model_say("Increase in coverage: " + percent_text(best.improvement / t.total));
            model_say("Currently covered demand locations:" + number_text(in_reach_count) + "/" +
                      number_text(demand_count));
            model_say("Currently covered demand:" + signed_number(out.covered) + "/" + signed_number(t.total));
            model_say("Current sites cover " + format_pattern(out.coverage_percent, "##0.00", '.') +
                      "% of total demand");
        }
        model_say("");
        if (run_stopped())
            return failed();
        // A set met before: the moves go round in a circle.
        const std::string key = set_key(t, open_sites(set.capacity));
        if (!stop && std::find(SoluTree.rows.begin(), SoluTree.rows.end(), key) != SoluTree.rows.end()) {
            out.end = RelocationEnd::repeated;
            return out;
        }
    }
    (void)type;
    (void)nested;
    out.end = RelocationEnd::settled;
    return out;
}

void altmax_model()
{
    TraceFrame frame("altmax_model");
    const int type = service.model_selection[0];
    if (type != 2)
        return static_cast<void>(model_refuse("No model run possible for the model type " + model_type_name(type)));
    SiteTable t;
    const std::string movable_field = trim_blanks(model.model_location_field);
    const std::string fixed_field = trim_blanks(service.model_fixed_field);
    const std::string nogo_field = trim_blanks(model.model_excluded_field);
    if (!site_table_open(t, {service.model_weight_field, movable_field, fixed_field, nogo_field}, true))
        return;
    // A fixed centre of standard capacity serves twice the total demand.
    CentreSet set = centre_set(t, movable_field, fixed_field, nogo_field, t.total, 2 * t.total);
    if (open_sites(set.capacity).empty())
        return static_cast<void>(model_refuse("No model run possible: no movable service centre"));
    project.model_quiet = 0;
    const RelocationOutcome out = altmax_rounds(t, type, set, false);
    if (out.end == RelocationEnd::failed)
        return;
    site_store(t, capacity_values(t, set.capacity, set.left));
    model_say(std::string(40, '-'));
    model_say("");
    if (out.end == RelocationEnd::stopped) {
        model_say("Model run aborted by user!");
        model_say("Last point location set is stored in ");
    } else if (out.end == RelocationEnd::repeated) {
        model_say("Solution Procedure has run into endless loop");
        model_say("Last point location set is stored in ");
    } else {
        model_say("Maximized coverage supply location set is stored in ");
    }
    model_say("File: " + mapfiles.destination_file_path);
    model_say("Field: " + t.result_field + " (>0)");
}

} // namespace qv
