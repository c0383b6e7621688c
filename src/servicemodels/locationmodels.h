// The service-location model drivers: the report header every run begins
// with, greedy expansion (types 14 to 16) and reversed greedy reduction
// (types 8 to 10). Each round evaluates the open supply locations with the
// regular catchment allocation over the active distance table; the result
// field of the location table receives the ranking.
#pragma once

#include <string>
#include <vector>

namespace qv {

void reportheader_model(const std::string& category, const std::string& type_name);
void greedy_model();
void reversedgreedy_model();

// One evaluation of a set of supply locations: capacity[c] > 0 opens
// location c (elements 1 to n). Clients fall to their nearest open location
// within the reach; those out of reach count at the table's diameter.
struct LocationEffect {
    double covered = 0; // demand allocated
    double average = 0; // weighted mean client distance
    double worst = 0;   // largest distance of a client with demand
};
LocationEffect location_effect(const std::vector<double>& weight, const std::vector<double>& capacity, float reach);

} // namespace qv
