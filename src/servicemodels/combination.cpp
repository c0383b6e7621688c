#include "servicemodels/combination.h"
#include "servicemodels/locationmodels.h"
#include "servicemodels/paretomodel.h"

#include "distance/state.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "project/state.h"
#include "servicemodels/relocation.h"
#include "servicewizard/servicemodel.h"
#include "shell/numtext.h"
#include "shell/random.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

struct Combination {
    int expansion = 0;  // the greedy type whose scores choose
    int relocation = 0; // the relocation model type
};

Combination combination_of(int type)
{
    switch (type) {
    case 20: return {14, 2};
    case 21: return {15, 3};
    case 22: return {16, 4};
    case 23: return {17, 5};
    default: return {};
    }
}

struct Effect {
    double covered = 0, average = 0, worst = 0;
    std::vector<double> remaining;
};

bool effect_of(const SiteTable& t, const std::vector<double>& capacity, Effect& e)
{
    Allocation a;
    if (!site_allocate(t, t.weight, capacity, t.reach, a))
        return false;
    e.covered = a.covered;
    e.remaining = a.remaining;
    double sum = 0;
    e.worst = 0;
    for (std::int32_t k = 1; k <= t.n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (t.weight[i] <= 0)
            continue;
        // A client out of reach counts at the table's diameter.
        const double d = a.centre[i] != 0 ? a.distance[i] : distance.disttable_diameter;
        sum += t.weight[i] * d;
        e.worst = std::max(e.worst, d);
    }
    e.average = sum / t.total;
    return true;
}

} // namespace

void combination_model()
{
    TraceFrame frame("combination_model");
    const int type = service.model_selection[0];
    const Combination kind = combination_of(type);
    if (kind.expansion == 0)
        return static_cast<void>(model_refuse("No model run possible for the model type " + model_type_name(type)));
    SiteTable t;
    const std::string start_field = trim_blanks(model.model_location_field);
    const std::string nogo_field = trim_blanks(model.model_excluded_field);
    if (!site_table_open(t, {service.model_weight_field, start_field, nogo_field}, true))
        return;
    const std::string stop = trim_blanks(service.stop_criterion);
    std::string code = stop.substr(0, std::min<std::size_t>(3, stop.size()));
    float value = stop.size() > 3 ? text2single(stop.substr(3)) : 0;
    if (code != "TOP" && code != "PER") {
        if (!(stop.empty() || stop == "0"))
            return static_cast<void>(model_refuse("The stop criterion " + stop + " is not available for this model"));
        code = "PER";
    }
    if (value == 0)
        value = 100;
    const auto size = static_cast<std::size_t>(t.n) + 1;
    const auto start = site_field(t, start_field);
    const auto nogo = site_field(t, nogo_field);
    std::vector<double> capacity(size, 0.0);
    std::vector<std::optional<double>> rank(size);
    std::vector<bool> is_start(size, false), barred(size, false);
    std::vector<std::int32_t> candidates;
    for (std::int32_t k = 1; k <= t.n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        barred[i] = std::fabs(nogo[i]) > 0.00001;
        if (std::fabs(start[i]) > 0.00001) {
            // A start location keeps a positive value as its capacity.
            is_start[i] = true;
            capacity[i] = start[i] > 0 ? start[i] : t.total;
            rank[i] = 0;
        } else if (!barred[i]) {
            candidates.push_back(k);
        }
    }
    if (code == "TOP" && (value < 1 || value > static_cast<float>(candidates.size())))
        return static_cast<void>(model_refuse("No model run possible: " + plain_number(value) + " sites requested of " +
                                              std::to_string(candidates.size()) + " candidates"));
    // The inner computations report nothing; the driver its own lines.
    project.model_quiet = -1;
    Effect now;
    if (!effect_of(t, capacity, now))
        return;
    int round = 0, ties = 0;
    std::string why;
    bool stopped_by_criterion = false;
    while (true) {
        if (run_stopped())
            return;
        if (candidates.empty()) {
            why = "No candidate location left";
            break;
        }
        ++round;
        model_say("");
        model_say(std::string(40, '='));
        model_say("Expansion model: round" + number_text(round));
        if (round_break())
            return;
        // Type 14 counts the demand the current set leaves unserved only;
        // type 17 the demand a new site wins in competition with the set.
        std::vector<std::int32_t> best;
        double best_score = 0;
        for (std::int32_t c : candidates) {
            double score = 0;
            if (kind.expansion == 14) {
                for (std::int32_t k = 1; k <= t.n; ++k)
                    if (t.in_reach(c, k))
                        score += now.remaining[static_cast<std::size_t>(k)];
            } else if (kind.expansion == 17) {
                std::vector<double> trial = capacity;
                trial[static_cast<std::size_t>(c)] = t.total;
                Allocation a;
                if (!site_allocate(t, t.weight, trial, t.reach, a))
                    return;
                score = a.allocated[static_cast<std::size_t>(c)];
            } else {
                std::vector<double> trial = capacity;
                trial[static_cast<std::size_t>(c)] = t.total;
                Effect e;
                if (!effect_of(t, trial, e))
                    return;
                score = kind.expansion == 15 ? -e.average : -e.worst;
            }
            if (best.empty() || score > best_score + 1E-9) {
                best = {c};
                best_score = score;
            } else if (std::fabs(score - best_score) <= 1E-9) {
                best.push_back(c);
            }
        }
        if (kind.expansion == 14 && best_score <= 0) {
            model_say("!!!Model run finished because:");
            model_say("!!!No further yet unserviced demand in reach of remaining potential supply locations!!!");
            --round;
            stopped_by_criterion = true;
            break;
        }
        if (kind.expansion == 17) {
            if (!(best_score > 0)) {
                model_say("!!!Model run finished because");
                model_say("!!!No further yet unserviced demand in reach of remaining potential supply locations!!!");
                --round;
                stopped_by_criterion = true;
                break;
            }
            model_say("Demand share new supply location: " + plain_number(best_score));
        }
        std::vector<std::int32_t> chosen = best;
        if (best.size() > 1) {
            ++ties;
            if (service.model_tie_rule == 2) {
                chosen = {*std::min_element(best.begin(), best.end(), [&](std::int32_t a, std::int32_t b) {
                    return t.labels[static_cast<std::size_t>(a)] < t.labels[static_cast<std::size_t>(b)];
                })};
            } else if (service.model_tie_rule != 3) {
                const auto pick = std::min<std::size_t>(
                    static_cast<std::size_t>(random_unit() * static_cast<float>(best.size())), best.size() - 1);
                chosen = {best[pick]};
            }
        }
        // Whether the new sites reach clients a supply location chosen
        // earlier reaches too: only then can the earlier choices change.
        bool overlap = kind.expansion != 14 && kind.expansion != 17;
        for (std::int32_t c : chosen) {
            capacity[static_cast<std::size_t>(c)] = t.total;
            candidates.erase(std::find(candidates.begin(), candidates.end(), c));
            for (std::int32_t k = 1; k <= t.n && !overlap; ++k)
                for (std::int32_t s = 1; s <= t.n && !overlap; ++s) {
                    const auto i = static_cast<std::size_t>(s);
                    overlap = capacity[i] != 0 && !is_start[i] && s != c && t.in_reach(c, k) && t.in_reach(s, k);
                }
        }
        model_say("Label new supply location(s): " + set_labels(t, chosen));
        if (round > 1 && overlap) {
            model_say("Start Relocation Model");
            CentreSet set;
            set.capacity = capacity;
            set.movable.assign(size, false);
            set.fixed = is_start;
            set.nogo = barred;
            set.left.assign(size, false);
            set.fixed_value.assign(size, 0.0);
            for (std::size_t k = 1; k < size; ++k) {
                set.movable[k] = capacity[k] != 0 && !is_start[k];
                set.fixed_value[k] = start[k];
            }
            RelocationOutcome out;
            if (kind.relocation == 2)
                out = altmax_rounds(t, 2, set, true);
            else if (kind.relocation == 5)
                out = hotelling_rounds(t, set, true);
            else
                out = alternate_rounds(t, kind.relocation == 3 ? "Best" : "Worst", set, true);
            if (out.end == RelocationEnd::failed || out.end == RelocationEnd::stopped)
                return;
            capacity = set.capacity;
            // Every supply location of the relocated set is activated in
            // this round; sites left return to the candidates.
            for (std::int32_t k = 1; k <= t.n; ++k) {
                const auto i = static_cast<std::size_t>(k);
                if (is_start[i])
                    continue;
                const bool open = capacity[i] != 0;
                const bool listed = std::find(candidates.begin(), candidates.end(), k) != candidates.end();
                if (open) {
                    rank[i] = round;
                    if (listed)
                        candidates.erase(std::find(candidates.begin(), candidates.end(), k));
                } else {
                    if (rank[i] && !barred[i] && !listed)
                        candidates.insert(std::lower_bound(candidates.begin(), candidates.end(), k), k);
                    rank[i].reset();
                }
            }
            model_say("Labels of current supply locations: " + set_labels(t, open_sites(capacity)));
            model_say("End Relocation Model");
            model_say(std::string(40, '-'));
        } else {
            if (round > 1) {
                model_say("No relocation required because new location does not affect previous choices");
                model_say("");
                model_say("End Relocation Model");
                model_say(std::string(40, '-'));
            }
            for (std::int32_t c : chosen)
                rank[static_cast<std::size_t>(c)] = round;
        }
        if (!effect_of(t, capacity, now))
            return;
        const double percentage = now.covered * 100 / t.total;
        model_say("Total number of (additional) supply locations:" + number_text(round));
        model_say("Demand in reach: " + plain_number(now.covered) + " / " + plain_number(t.total));
        model_say("Percentage demand in reach:" + format_pattern(percentage, " ##0.00", '.') + "%");
        if (code == "TOP" && round >= static_cast<int>(value)) {
            model_say("");
            model_say("!!!Model run finished because:");
            model_say("!!!Requested number of best locations identified!!!");
            stopped_by_criterion = true;
            why = "Top " + plain_number(value) + " supply locations found ";
            break;
        }
        if (code == "PER" && percentage >= value - 1E-9) {
            model_say("");
            model_say("!!!Model run finished because:");
            model_say("!!!Requested coverage achieved!!!");
            stopped_by_criterion = true;
            why = plain_number(value) + "% coverage of total demand achieved";
            break;
        }
    }
    site_store(t, rank);
    if (shell.abort_flag)
        return;
    model_say("");
    if (!why.empty())
        model_say(why);
    if (stopped_by_criterion || !why.empty())
        model_say("Number of supply locations required:" + number_text(round));
    model_say(ties != 0 ? "Note:" + number_text(ties) + " arbitrary selections in expansion model"
                        : "No arbitrary selections involved");
    model_say("");
    model_say("(Added) supply location ranking is stored in ");
    model_say("File: " + mapfiles.destination_file_path);
    model_say("Field: " + t.result_field + " (rank number)");
}

namespace {

const bool registered =
    add_service_model_driver({1, 1, &pareto_model}) && add_service_model_driver({2, 2, &altmax_model}) &&
    add_service_model_driver({6, 7, &altmax_model}) &&
    add_service_model_driver({3, 3, [] { alternate_model("Best"); }}) &&
    add_service_model_driver({4, 4, [] { alternate_model("Worst"); }}) &&
    add_service_model_driver({5, 5, &hotelling_model}) && add_service_model_driver({20, 23, &combination_model});

} // namespace

} // namespace qv
