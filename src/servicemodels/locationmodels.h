// The service-location model drivers: the report header every run begins
// with, greedy expansion (types 14 to 19) and reversed greedy reduction
// (types 8 to 13), both scripts over the model steps (modelsteps.h). The
// runner's dispatch is a table of type ranges: a driver in its own file adds
// its row with add_service_model_driver at static initialisation.
#pragma once

#include <string>
#include <vector>

namespace qv {

void reportheader_model(const std::string& category, const std::string& type_name);
void greedy_model();
// Whether greedy coverage may work its rounds in memory where they give what
// the commands give, true unless told, and how many runs did (the tests
// compare the two ways).
extern bool greedy_rounds_in_memory;
extern int greedy_rounds_held;
void reversedgreedy_model();

struct ServiceModelDriver {
    int first_type, last_type;
    void (*driver)();
};
std::vector<ServiceModelDriver>& service_model_drivers();
bool add_service_model_driver(const ServiceModelDriver& driver);

} // namespace qv
