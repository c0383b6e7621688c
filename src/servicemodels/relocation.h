// The relocation drivers: alternate relocation inside catchments
// (`alternate_model`, types 3 and 4, with its identification step
// `runopti_model`), maximum-coverage relocation (`altmax_model`, types 2, 6
// and 7) and Hotelling relocation (`hotelling_model`, type 5). Each runs on
// its own from the runner, or nested in a combination round on the set the
// combination driver hands over; nested, it leaves the closing lines and the
// result field to its caller.
#pragma once

#include "servicemodels/sitetable.h"

#include <string>
#include <vector>

namespace qv {

// The centres of a relocation run, elements 1 to n.
struct CentreSet {
    std::vector<double> capacity; // > 0: a centre stands there
    std::vector<bool> movable;
    std::vector<bool> fixed;
    std::vector<bool> nogo;
    std::vector<double> fixed_value; // the fixed field: > 0 preset capacity, < 0 standard
    std::vector<bool> left;          // sites a centre left: 0 in the result field
};
// Movable: movable field at least 0.00001; fixed: fixed field outside
// -0.00001..0.00001 (a fixed centre that is also movable counts as fixed);
// no-go likewise. Movable centres get `movable_capacity`, fixed centres
// their preset value or `standard_capacity`.
CentreSet centre_set(const SiteTable& t, const std::string& movable_field, const std::string& fixed_field,
                     const std::string& nogo_field, double movable_capacity, double standard_capacity);

enum class RelocationEnd { settled, repeated, capped, stopped, failed };

// What a relocation run reports back; coverage figures of the final set
// (maximum-coverage relocation only, else 0).
struct RelocationOutcome {
    RelocationEnd end = RelocationEnd::settled;
    double covered = 0;
    double coverage_percent = 0;
    bool compliant = true; // Hotelling: no visited set blocked a gain
    bool at_start = false; // ended at the start picture, before any round
};

// The most rounds a relocation runs before it stops with its report line.
constexpr int relocation_round_cap = 1000;

// The proposal of the identification step for one centre.
struct OptimalSite {
    std::int32_t centre = 0;
    std::int32_t site = 0; // the proposed site (the centre's own when no better one)
    double current = 0;    // statistic with the centre where it stands
    double best = 0;       // statistic at the proposed site
};
struct Identification {
    std::vector<OptimalSite> sites; // one per centre with allocated demand
    double overall = 0;             // mean trip cost (Best) or worst-case trip cost (Worst)
    double centres_worst = 0;       // Worst: the mean of the centres' worst-case trip costs
};
// The lowest mean ("Best") or worst-case ("Worst") trip cost location of
// every movable centre's catchment; no-go sites are never proposed.
Identification runopti_model(const SiteTable& t, const std::string& kind, const Allocation& a, const CentreSet& set);

RelocationOutcome alternate_rounds(const SiteTable& t, const std::string& kind, CentreSet& set, bool nested);
RelocationOutcome altmax_rounds(const SiteTable& t, int type, CentreSet& set, bool nested);
RelocationOutcome hotelling_rounds(const SiteTable& t, CentreSet& set, bool nested);

void alternate_model(const std::string& kind);
void altmax_model();
void hotelling_model();

// A centre that moved in a round, from site to site.
struct Relocation {
    std::int32_t from = 0;
    std::int32_t to = 0;
};

// The threshold distance (type 6) or proximity coefficient (type 7) of a
// site over `demand` at `capacity`, -1 where the site does not meet it; in
// competition with the centres of `rivals` when given.
double threshold_measure(const SiteTable& t, int type, std::int32_t site, const std::vector<double>& demand,
                         double capacity, const Allocation* rivals = nullptr);
// Every open centre's measure over the demand allocated to it.
std::vector<double> threshold_centre_measures(const SiteTable& t, int type, const std::vector<double>& capacity,
                                              double threshold, const Allocation& a);

// The text of a stop by the round cap.
void report_round_cap();

} // namespace qv
