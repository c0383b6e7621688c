/*
 * Fills centres of limited capacity with demand, nearest pair first, until the demand, the
 * capacity or the maximum distance runs out. catchment_allocate reads the run's demand and
 * capacity columns, keeps running totals per centre and client during the walk, and finally writes
 * the leftover demand and the absolute capacities back into the same columns of model.
 * catchregu_effe writes the six result columns only when that computation was not stopped.
 */
#include "access/catchregu.h"

#include "access/frame.h"
#include "models/kernel.h"
#include "models/models.h"
#include "shell/longops.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/labelfield.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <cmath>

namespace qv {

bool catchment_allocate(CatchmentResult& r)
{
    const std::int32_t clients = model.run_row_count;
    const std::int32_t centres = model.run_col_count;
    const double reach = model.maximum_distance;
    message_init("Preparing for catchment area analysis...");
    r.remaining = location_numbers(model.loc_array_a, clients);
    r.centre.assign(static_cast<std::size_t>(clients) + 1, 0);
    r.distance.assign(static_cast<std::size_t>(clients) + 1, 1E30);
    std::vector<double> capacity = location_numbers(model.loc_array_c, centres);
    r.allocated.assign(static_cast<std::size_t>(centres) + 1, 0.0);
    r.threshold.assign(static_cast<std::size_t>(centres) + 1, 0.0);
    r.coefficient.assign(static_cast<std::size_t>(centres) + 1, 0.0);
    double demand = 0, supply = 0;
    for (std::int32_t k = 1; k <= clients; ++k)
        demand += r.remaining[static_cast<std::size_t>(k)];
    for (std::int32_t c = 1; c <= centres; ++c) {
        double& cap = capacity[static_cast<std::size_t>(c)];
        // The sign of a capacity plays no part here: -50 holds as much as 50.
        cap = std::fabs(cap);
        supply += cap;
    }
    // The most that can still be placed; the walk ends once it falls below 1E-6.
    double left = std::min(supply, demand);

    // The walk ends at the reach.
    CentreLists lists(model.maximum_distance);
    std::int32_t allocated_clients = 0;
    bool stopped = false;
    WalkSteps steps;
    steps.visit = [&](std::int32_t c, std::int32_t k, float d) {
        const auto i = static_cast<std::size_t>(c);
        const auto j = static_cast<std::size_t>(k);
        double& b = r.allocated[i];
        const double cap = capacity[i];
        double& want = r.remaining[j];
        if (want > 0 && b < cap) {
            // Sums the allocated amount over distance, as a percentage of a centre that is full
            // from distance 0 on, so b and the threshold must still be the old ones. With capacity
            // 10, reach 100, 5 units at 20 and 5 at 60, this adds 5 * 40 * 100 / 1000 = 20, and
            // the stretch from 60 to 100 adds 40 after the walk: 60 in all.
            r.coefficient[i] += b * (d - r.threshold[i]) * 100 / (cap * reach);
            r.threshold[i] = d;
            if (b + want <= cap) {
                b += want;
                left -= want;
                want = 0;
            } else {
                // A client can be split: with capacity 10, 7 used and 5 wanted, 3 go here and 2
                // wait for a farther centre.
                left -= cap - b;
                want -= cap - b;
                b = cap;
            }
            // Only the first centre to serve a client is recorded, so each client counts once in
            // the progress. A stop is noticed here too.
            if (r.centre[j] == 0) {
                r.centre[j] = c;
                r.distance[j] = d;
                ++allocated_clients;
                progress_count(allocated_clients, clients);
                if (shell.abort_flag != 0) {
                    stopped = true;
                    return false;
                }
            }
        }
        return left >= 1E-6;
    };
    steps.passes_over = [&](std::int32_t k) { return r.remaining[static_cast<std::size_t>(k)] <= 0; };
    // A full centre allocates nothing more.
    steps.takes_part = [&](std::int32_t c) {
        return r.allocated[static_cast<std::size_t>(c)] < capacity[static_cast<std::size_t>(c)];
    };
    nearest_first_walk(lists, capacity, model.maximum_distance, steps, "Catchment area analysis running...");
    lists.close();
    // A stop leaves the run's demand and capacity columns unchanged.
    if (stopped)
        return false;
    for (std::int32_t c = 1; c <= centres; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const double cap = capacity[i];
        if (cap <= 0)
            continue;
        r.coefficient[i] += r.allocated[i] * (reach - r.threshold[i]) * 100 / (cap * reach);
        // A centre that did not fill is marked by a negative coefficient and a threshold of -1;
        // the test for 0 avoids a negative zero.
        if (r.allocated[i] < cap) {
            r.coefficient[i] = r.coefficient[i] == 0 ? 0.0 : -r.coefficient[i];
            r.threshold[i] = -1;
        }
    }
    // The demand is used up and the capacities end as absolute values.
    refill_location_column(model.loc_array_a.edit(), r.remaining);
    refill_location_column(model.loc_array_c.edit(), capacity);
    return true;
}

void catchregu_effe()
{
    guarded("catchregu_effe", [] {
        CatchmentResult r;
        if (!computed("catchment_allocate", [&] { return catchment_allocate(r); }))
            return;
        const std::string centres = path_expand(trim_blanks(model.target_table_path));
        const std::string clients = path_expand(trim_blanks(tables.field_source_file));
        result_fields_together({centres, clients}, [&] {
            add_dbf_field(centres, "Allocated Demand", 0, r.allocated, 2);
            add_dbf_label(clients, "Centre Label", 1, r.centre, centres);
            add_dbf_field(clients, "Distance to Centre", 2, r.distance, 2);
            add_dbf_field(clients, "Remaining Demand", 3, r.remaining, 2);
            add_dbf_field(centres, "Proximity Coefficient", 4, r.coefficient, 2);
            add_dbf_field(centres, "Threshold Distance", 5, r.threshold, 2);
        });
        add_dbf_report(5);
    });
}

namespace catchregu_detail {
namespace {

// Set while the program loads; this command gets an executor but no refusal test.
const bool catchregu_registered = [] {
    ModelCommand& row = model_command("&Regular Catchment Areas");
    row.executor = &catchregu_effe;
    return true;
}();

} // namespace
} // namespace catchregu_detail

} // namespace qv
