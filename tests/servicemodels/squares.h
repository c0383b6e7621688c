// The location tables of the service-location model tests: unit squares
// with a weight, a no-go and a start field, the fields read back, and the
// SERVICE LOCATION MODEL section of a run as the report header writes it.
#pragma once

#include "bna/polygonmap.h"
#include "platform/dbase.h"
#include "servicemodels/fieldsquares.h"
#include "servicemodels/sections.h"
#include "servicewizard/servicemodel.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

// Unit squares with their lower left corners at `corners`, labelled by
// `labels`, with the fields POP, NOGO and START (and a stray field of the
// model's own when asked).
struct Squares {
    std::vector<std::pair<double, double>> corners;
    std::vector<std::string> labels;
    std::vector<double> pop, nogo, start;
    bool stray_field = false;
};

void write_squares(const TempFolder& folder, const Squares& sq);

// A-E as unit squares in a row, POP 10, 20, 5, 30, 15; A and E no-go, B, C,
// D the start locations (unlimited capacity).
inline void row_of_squares(const TempFolder& folder, bool zero_weights = false, bool stray_field = false)
{
    Squares sq;
    for (int k = 0; k < 5; ++k) {
        sq.corners.emplace_back(k, 0);
        sq.labels.emplace_back(1, static_cast<char>('A' + k));
    }
    sq.pop = zero_weights ? std::vector<double>(5, 0.0) : std::vector<double>{10, 20, 5, 30, 15};
    sq.nogo = {1, 0, 0, 0, 1};
    sq.start = {0, -1, -1, -1, 0};
    sq.stray_field = stray_field;
    write_squares(folder, sq);
}

// Whether sites (by index) of the row of squares reach client k within
// `reach`, from the squares' centres: a site reaches itself, at distance 0.
inline bool row_client_reached(const std::vector<int>& sites, int k, double reach)
{
    for (int s : sites)
        if (std::abs(k - s) <= reach)
            return true;
    return false;
}

inline int row_clients_served(const std::vector<int>& sites, double reach)
{
    int served = 0;
    for (int k = 0; k < 5; ++k)
        served += row_client_reached(sites, k, reach) ? 1 : 0;
    return served;
}

// One SERVICE LOCATION MODEL section as the report header writes it.
struct SquaresRun {
    const char* category;
    int type;
    const char* start;     // start or partial solution field, "" none
    const char* criterion; // stop criterion text
    const char* result;
    const char* capacity = ""; // threshold capacity, "" none
    const char* reach = "[NONE]";
    const char* mode = "NOT VISUAL";
    const char* weight = "POP";
};

inline std::string run_section(const SquaresRun& r)
{
    const bool reduction = std::string(r.category) == "REDUCTION";
    std::vector<std::pair<std::string, std::string>> rows = {{"MODEL CATEGORY:", r.category},
                                                             {"MODEL TYPE:", to_upper(model_type_name(r.type))}};
    if (reduction)
        rows.emplace_back("FIXED LOCATIONS:", "[NONE]");
    else
        rows.emplace_back("NO-GO LOCATIONS FIELD NAME:", "NOGO");
    rows.emplace_back(reduction ? "START LOCATIONS:" : "PARTIAL SOLUTION:", *r.start ? r.start : "[NONE]");
    rows.emplace_back("WEIGHT:", r.weight);
    if (*r.capacity)
        rows.emplace_back("THRESHOLD CAPACITY:", r.capacity);
    rows.emplace_back("DISTANCE RANGE:", r.reach);
    rows.emplace_back("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST");
    rows.emplace_back(reduction ? "SOLUTION CONDITION:" : "STOP CRITERION:", r.criterion);
    rows.emplace_back("RESULT FIELD:", r.result);
    rows.emplace_back("RUN MODE:", r.mode);
    return model_section(rows);
}

// The fixture's log up to its first model section.
inline std::string head_of_log(const TempFolder& folder)
{
    const std::string log = fixture_log("servicemodel_replay.flg", folder);
    return log.substr(0, log.find("# BEGIN SERVICE LOCATION MODEL SECTION"));
}

} // namespace qv::test
