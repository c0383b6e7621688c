/*
 * Finds the nearest and second nearest centre of every client with demand, and works out from a
 * stored allocation how clients would fare if a centre closed. Each command computes first and
 * writes its table fields only when the computation succeeded. The two share the location arrays
 * of `model` but read them differently: the allocation takes centre participation from
 * loc_array_c, while the statistics expect best distances there, second distances in loc_array_b
 * and the allocated centre in loc_array_d. The results of the first command must therefore be
 * selected as input before the second can use them.
 */
#include "access/secondbest.h"

#include "access/frame.h"
#include "mapfiles/datatable.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "platform/index.h"
#include "shell/longops.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/labelfield.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <algorithm>

namespace qv {

// Gives each client two visits to spend and lets the walk offer centres to it. The result is right
// only because the offers come nearest first: the first visit is taken as the best centre and the
// next as the second, with no comparison of distances.
SecondBest second_best_allocate()
{
    const std::int32_t clients = model.run_row_count;
    const std::int32_t centres = model.run_col_count;
    message_init("Preparing for catchment area analysis...");
    SecondBest r;
    r.best.assign(at(clients) + 1, 0);
    r.second.assign(at(clients) + 1, 0);
    r.best_distance.assign(at(clients) + 1, 1E30);
    r.second_distance.assign(at(clients) + 1, 1E30);
    // From here on this holds visits still wanted, not demand: a weight of 12.5 becomes 2, and a
    // weight of 0 or less becomes 0.
    std::vector<double> need = location_numbers(model.loc_array_a, clients);
    for (double& v : need)
        v = v > 0 ? 2 : 0;
    // Only whether a centre's value is 0 matters: any other takes part
    // without limit.
    std::vector<double> room = location_numbers(model.loc_array_c, centres);
    // A client accepts at most two visits, so with 50 clients a room of 100 can never be the
    // limit. The factor 2.0 keeps the product in floating point, out of reach of integer overflow.
    for (double& v : room)
        v = v != 0 ? 2.0 * clients : 0;
    // Element 0 is no centre and must not look like one with room.
    room[0] = 0;

    CentreLists lists;
    std::int32_t visits = 0;
    WalkSteps steps;
    steps.visit = [&](std::int32_t c, std::int32_t k, float d) {
        if (need[at(k)] > 0) {
            need[at(k)] -= 1;
            // If centre 3 comes at 4.0 and centre 5 at 6.5, they become best and second; need is
            // then 0 and later offers change nothing.
            if (r.best[at(k)] == 0) {
                r.best[at(k)] = c;
                r.best_distance[at(k)] = d;
            } else {
                r.second[at(k)] = c;
                r.second_distance[at(k)] = d;
            }
            // Two visits a client: the display stays full over the second half.
            std::int32_t shown = std::min(++visits, clients);
            progress_count(shown, clients);
        }
        return true;
    };
    // True from the start for a client without weight, and for others once both visits are spent.
    steps.passes_over = [&](std::int32_t k) { return need[at(k)] <= 0; };
    nearest_first_walk(lists, room, model.maximum_distance, steps, "Catchment area analysis running...");
    lists.close();
    // Distances still at their starting 1E30 become -1 here when the maximum is below that, the
    // mark the statistics later read as no centre in reach.
    for (std::int32_t k = 1; k <= clients; ++k) {
        if (r.best_distance[at(k)] > model.maximum_distance)
            r.best_distance[at(k)] = -1;
        if (r.second_distance[at(k)] > model.maximum_distance)
            r.second_distance[at(k)] = -1;
    }
    // The visits used up the weights and the room.
    model.loc_array_a = location_column(need);
    model.loc_array_c = location_column(room);
    return r;
}

void secondist_effe()
{
    guarded("secondist_effe", [] {
        SecondBest r;
        // The result is filled through the reference capture; if the computation does not succeed,
        // the function ends before either table is touched.
        if (!computed("second_best_allocate", [&] {
                r = second_best_allocate();
                return true;
            }))
            return;
        const std::string centres = path_expand(trim_blanks(model.target_table_path));
        const std::string clients = path_expand(trim_blanks(tables.field_source_file));
        // The labels written to the client table are taken from the centre table, so both paths
        // are needed. The numbers 0 to 3 follow the order of the fields, and the report call below
        // takes the last of them.
        result_fields_together({centres, clients}, [&] {
            add_dbf_label(clients, "Centre 1 Label", 0, r.best, centres);
            std::vector<dbase::Value> column = location_column(r.best_distance);
            add_dbf_field(clients, "Distance to Centre 1", 1, column, 7);
            add_dbf_label(clients, "Centre 2 Label", 2, r.second, centres);
            column = location_column(r.second_distance);
            add_dbf_field(clients, "Distance to Centre 2", 3, column, 7);
        });
        add_dbf_report(3);
    });
}

// For each centre, measures all clients as if it were closed: its own clients count at their
// second distance, the others at their best. With weights 2 and 1, centres 1 and 2, best distances
// 3 and 4 and a second distance of 5 for the first client, closing centre 1 averages (2 * 5 + 1 *
// 4) / 3 = 4.67. The centre list is taken by value because the same-file form alters it.
SecondStats second_best_statistics(const std::vector<double>& weight, std::vector<std::int32_t> centre,
                                   const std::vector<double>& best, const std::vector<double>& second,
                                   std::int32_t centres, bool same_file, double maximum)
{
    const auto clients = static_cast<std::int32_t>(weight.size()) - 1;
    if (same_file) {
        centres = clients;
        // A location that serves others is its own centre.
        for (std::int32_t d = 1; d <= clients; ++d)
            if (centre[at(d)] == 0)
                for (std::int32_t i = 1; i <= clients; ++i)
                    if (centre[at(i)] == d) {
                        // If location 4 has no centre but client 9 is allocated to it, location 4
                        // becomes its own centre; otherwise its row would end up as -1.
                        centre[at(d)] = d;
                        break;
                    }
    }
    SecondStats s;
    s.average.assign(at(centres) + 1, 0.0);
    s.worst.assign(at(centres) + 1, 0.0);
    s.unique.assign(at(centres) + 1, 0.0);
    for (std::int32_t i = 1; i <= centres; ++i) {
        double sum = 0, weights = 0, worst = 0, unique = 0;
        const std::int32_t own = same_file ? centre[at(i)] : i;
        for (std::int32_t j = 1; j <= clients; ++j) {
            const double w = weight[at(j)];
            double taken = 0;
            // The test for 0 stops clients without a centre from being treated as one catchment
            // when `own` is 0 too.
            if (own != 0 && centre[at(j)] == own) {
                taken = second[at(j)];
                if (w > 0 && taken > worst)
                    worst = taken;
                // Demand is unique when closing the centre leaves nothing in reach: with a maximum
                // of 5, a best distance of 3 and a second of -1, a weight of 10 adds 10.
                if ((taken < 0 || taken > maximum) && best[at(j)] <= maximum)
                    unique += w;
            } else {
                taken = best[at(j)];
                if (same_file && w > 0 && taken > worst)
                    worst = taken;
            }
            // Leaves the client out of both the sum and the weights, so that -1 cannot pull the
            // average down.
            if (taken < 0)
                continue;
            sum += w * static_cast<float>(taken);
            weights += w;
        }
        if (!same_file || centre[at(i)] == i) {
            // Without positive total weight the total itself is stored, which avoids a division by
            // zero.
            s.average[at(i)] = weights > 0 ? sum / weights : weights;
            s.worst[at(i)] = worst;
            s.unique[at(i)] = unique;
        } else {
            s.average[at(i)] = s.worst[at(i)] = s.unique[at(i)] = -1;
        }
        // The empty result tells the caller of the stop. A finished run has at least element 0, so
        // the two cannot be confused.
        if (stopped(i, centres))
            return {};
    }
    return s;
}

void seconstat_effe()
{
    guarded("seconstat_effe", [] {
        const std::int32_t clients = model.run_row_count;
        const bool same_file = names_one_file(mapfiles.destination_file_path, mapfiles.origin_file_path);
        // An allocation left as a label (no loaded objects to number it by)
        // is looked up among the centre table's labels.
        std::vector<std::string> labels;
        {
            dbase::Table table(
                path_expand(trim_blanks(same_file ? tables.field_source_file : model.target_table_path)));
            // Record k, counted from 0, supplies the label of centre k + 1, so no record may be
            // skipped.
            for (std::int32_t k = 0; table.field_count() > 0 && k < table.record_count(); ++k)
                labels.push_back(trim_blanks(value_text(table.value(k, 0))));
        }
        std::vector<std::int32_t> centre(at(clients) + 1, 0);
        for (std::int32_t j = 1; j <= clients; ++j) {
            const dbase::Value& v = at(j) < model.loc_array_d.size() ? model.loc_array_d[at(j)] : dbase::Value();
            if (const std::string* text = std::get_if<std::string>(&v)) {
                const auto found = std::find(labels.begin(), labels.end(), trim_blanks(*text));
                // With labels A, B, C the text C gives centre 3. Of duplicate labels the first
                // wins, and an unknown one gives 0, no centre.
                centre[at(j)] = found == labels.end() ? 0 : static_cast<std::int32_t>(found - labels.begin()) + 1;
            } else {
                centre[at(j)] = static_cast<std::int32_t>(location_value(model.loc_array_d, j));
            }
        }
        SecondStats s;
        if (!computed("seconstat_effe", [&] {
                message_init("Calculating Second Best Statistics");
                s = second_best_statistics(location_numbers(model.loc_array_a, clients), centre,
                                           location_numbers(model.loc_array_c, clients),
                                           location_numbers(model.loc_array_b, clients), model.run_col_count, same_file,
                                           model.maximum_distance);
                // An empty average means the run was stopped; returning false keeps the fields
                // from being written.
                if (s.average.empty())
                    return false;
                message_remove();
                return true;
            }))
            return;
        const std::string centres = path_expand(trim_blanks(model.target_table_path));
        result_fields_together({centres}, [&] {
            std::vector<dbase::Value> column = location_column(s.average);
            add_dbf_field(centres, "Second Best (average)", 0, column, 7);
            column = location_column(s.worst);
            add_dbf_field(centres, "Second Best (Worst case)", 1, column, 7);
            column = location_column(s.unique);
            add_dbf_field(centres, "Second Best (Unique demand)", 2, column, 2);
        });
        add_dbf_report(2);
    });
}

namespace secondbest_detail {
namespace {

const bool secondbest_registered = [] {
    // The text is the key of the command, so it must match the command's name elsewhere, including
    // the ampersand.
    model_command("Second Best Catchment &Distance").executor = &secondist_effe;
    model_command("Second Best Catchment &Statistics").executor = &seconstat_effe;
    return true;
}();

} // namespace
} // namespace secondbest_detail

} // namespace qv
