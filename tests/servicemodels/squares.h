// The location tables of the service-location model tests: unit squares
// with a weight, a no-go and a start field, the fields read back, and the
// SERVICE LOCATION MODEL section of a run as the report header writes it.
#pragma once

#include "bna/polygonmap.h"
#include "platform/dbase.h"
#include "servicewizard/servicemodel.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qv::test_squares {

using namespace qv;

// Unit squares with their lower left corners at `corners`, labelled by
// `labels`, with the fields POP, NOGO and START (and a stray field of the
// model's own when asked).
struct Squares {
    std::vector<std::pair<double, double>> corners;
    std::vector<std::string> labels;
    std::vector<double> pop, nogo, start;
    bool stray_field = false;
};

void write_squares(const test::TempFolder& folder, const Squares& sq);

// A-E as unit squares in a row, POP 10, 20, 5, 30, 15; A and E no-go, B, C,
// D the start locations (unlimited capacity).
inline void row_of_squares(const test::TempFolder& folder, bool zero_weights = false, bool stray_field = false)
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

// A field's values in stored order, nullopt for an empty cell; empty when
// the field is missing.
inline std::vector<std::optional<double>> field(const test::TempFolder& folder, const std::string& name)
{
    const dbase::Table t(folder.file("ROWMAP01.DBF"));
    std::vector<std::optional<double>> out;
    const int f = t.field_index(name);
    for (std::int32_t k = 0; f >= 0 && k < t.record_count(); ++k) {
        const dbase::Value v = t.value(k, f);
        if (const double* d = std::get_if<double>(&v))
            out.push_back(*d);
        else
            out.push_back(std::nullopt);
    }
    return out;
}

inline bool has_temporary_field(const test::TempFolder& folder)
{
    const dbase::Table t(folder.file("ROWMAP01.DBF"));
    for (const dbase::Field& f : t.fields())
        if (f.name.rfind("ZYXWVU", 0) == 0)
            return true;
    return false;
}

// One SERVICE LOCATION MODEL section as the report header writes it.
struct ModelRun {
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

inline std::string section(const ModelRun& r)
{
    const bool reduction = std::string(r.category) == "REDUCTION";
    const auto key = [](const std::string& k, const std::string& v) {
        return "     # " + k + "\r\n        " + v + "\r\n";
    };
    std::string s = "# BEGIN SERVICE LOCATION MODEL SECTION\r\n";
    s += key("MODEL CATEGORY:", r.category);
    s += key("MODEL TYPE:", to_upper(model_type_name(r.type)));
    if (reduction)
        s += key("FIXED LOCATIONS:", "[NONE]");
    else
        s += key("NO-GO LOCATIONS FIELD NAME:", "NOGO");
    s += key(reduction ? "START LOCATIONS:" : "PARTIAL SOLUTION:", *r.start ? r.start : "[NONE]");
    s += key("WEIGHT:", r.weight);
    if (*r.capacity)
        s += key("THRESHOLD CAPACITY:", r.capacity);
    s += key("DISTANCE RANGE:", r.reach);
    s += key("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST");
    s += key(reduction ? "SOLUTION CONDITION:" : "STOP CRITERION:", r.criterion);
    s += key("RESULT FIELD:", r.result);
    s += key("RUN MODE:", r.mode);
    return s + "# END SERVICE LOCATION MODEL SECTION\r\n";
}

// The fixture's log up to its first model section.
inline std::string head_of_log(const test::TempFolder& folder)
{
    const std::string log = test::fixture_log("servicemodel_replay.flg", folder);
    return log.substr(0, log.find("# BEGIN SERVICE LOCATION MODEL SECTION"));
}

} // namespace qv::test_squares
