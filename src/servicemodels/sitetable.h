// What the relocation, combination and coverage drivers share: the one
// location table of a run (clients and sites are its records) with its
// distances held in memory, the catchment allocation over it, the result
// field, the report lines of a driver, set keys, and the report window's
// ordered string lists SoluTree and ReadyList (kept windowless).
#pragma once

#include "servicemodels/modelsteps.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

struct SiteTable {
    std::string table; // expanded path of the location table
    std::int32_t n = 0;
    std::vector<double> weight; // 1..n, demand (none below 0); all 1 without a weight field
    std::vector<std::string> labels;
    double total = 0;
    float reach = 0;
    std::string result_field;
    std::vector<float> cells; // distance of site c to client k at (c - 1) * n + k - 1
    float d(std::int32_t site, std::int32_t client) const
    {
        return cells[static_cast<std::size_t>(site - 1) * static_cast<std::size_t>(n) +
                     static_cast<std::size_t>(client - 1)];
    }
    bool in_reach(std::int32_t site, std::int32_t client) const { return d(site, client) <= reach; }
};

// Reads the table, checks the fields named (blank names are skipped) and
// loads the distances; false after a refusal in the report (abort_flag set).
bool site_table_open(SiteTable& t, const std::vector<std::string>& fields, bool weighted);
// A field's values, 1..n (0 for empty cells); zeros for a blank name.
std::vector<double> site_field(const SiteTable& t, const std::string& field);

struct Allocation {
    std::vector<double> allocated;    // per centre
    std::vector<std::int32_t> centre; // per client, 0 none
    std::vector<double> distance;     // per client, 1E30 none
    std::vector<double> remaining;    // per client
    double covered = 0;
};
// The regular catchment allocation of `demand` to the centres with a
// non-zero capacity (its size counts) within `reach`; false when stopped.
bool site_allocate(const SiteTable& t, const std::vector<double>& demand, const std::vector<double>& capacity,
                   float reach, Allocation& a);

// Writes the result field: an empty optional stores no value.
void site_store(const SiteTable& t, const std::vector<std::optional<double>>& values);
// The centres' values in the result field: `capacity` where it is not 0,
// 0 at the sites `left`, no value elsewhere.
std::vector<std::optional<double>> capacity_values(const SiteTable& t, const std::vector<double>& capacity,
                                                   const std::vector<bool>& left);

// A refusal: its reason reported and the run failed.
bool model_refuse(const std::string& reason);
std::string plain_number(double value);
// The signed form: a blank before a number that is not negative.
std::string signed_number(double value);
// A sum of demand as the weights the table holds add up, fifteen digits as
// Field Statistics shows the field's sum; with the sign's blank when `sign`.
std::string demand_number(double value, bool sign = true);
// A share as a percentage with two decimals: "12.50%".
std::string percent_text(double share);

// The labels of the sites, sorted, joined by "/": equal sets, equal keys.
std::string set_key(const SiteTable& t, const std::vector<std::int32_t>& sites);
std::string set_labels(const SiteTable& t, const std::vector<std::int32_t>& sites);
// The sites with a non-zero capacity.
std::vector<std::int32_t> open_sites(const std::vector<double>& capacity);

// Whether a run in the report window was stopped (Abort) or failed.
bool run_stopped();
// Lets the window system work once a round, so that the report window's
// Abort can act; true when the run is to stop.
bool round_break();

// An ordered list of text rows, as the report window's grids keep them:
// rows appended, read by index, removed, sorted as case-sensitive strings.
struct StringList {
    std::vector<std::string> rows;
    void clear() { rows.clear(); }
    void add(const std::string& row) { rows.push_back(row); }
    void sort();
    std::size_t size() const { return rows.size(); }
};
extern StringList SoluTree;
extern StringList ReadyList;

} // namespace qv
