/*
 * Finds, within each centre's present area, the location that would serve it at the lowest cost
 * and the one that would at the highest, judged either by total weighted trip cost or by the
 * longest trip. The command gathers the model's location columns and a trip lookup on the distance
 * matrix, hands them to a calculation that knows nothing of files or dialogs, then reports the
 * result and adds four fields to the client table. Location arrays count from 1, and a centre of 0
 * means not allocated.
 */
#include "access/alternates.h"

#include "access/frame.h"
#include "distance/state.h"
#include "mapfiles/datatable.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "platform/index.h"
#include "platform/run_error.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/resultfield.h"
#include "tables/state.h"

namespace qv {

namespace alternates_detail {
namespace {

// Any command other than the mean-cost one selects the worst-case variant.
bool is_worst_command()
{
    return trim_blanks(shell.current_command) != caption2command(std::string_view("&Lowest Mean Trip Cost Alternate "));
}

} // namespace
} // namespace alternates_detail

// Compares all pairs within each area first, then strikes out candidates until one best and one
// worst remain. An interrupted run returns an empty result with `stopped` false; a run that finds
// no allocated demand sets `stopped` instead.
AlternateResult alternate_locations(const AlternateInput& in)
{
    const auto n = static_cast<std::int32_t>(in.weight.size()) - 1;
    std::vector<std::int32_t> d = in.centre;
    // Centres serve as array indexes below, so a number outside 0 to n has to be refused here.
    for (std::int32_t k = 1; k <= n; ++k)
        if (d[at(k)] < 0 || d[at(k)] > n)
            throw RunError(err::bad_record_number, "allocation " + std::to_string(d[at(k)]) + " is no location");
    // `d` loses its entries as candidates are struck out; this copy still tells which centre each
    // location belongs to.
    const std::vector<std::int32_t> present = d;
    const auto capacity_of = [&](std::int32_t c) { return c >= 1 ? in.capacity[at(c)] : 0.0; };
    const auto& w = in.weight;
    AlternateResult r;
    std::vector<double> T(at(n) + 1, 0.0), W(at(n) + 1, 0.0), H(at(n) + 1, 0.0);
    float current_total = 0, current_weight = 0, current_worst = 0;
    for (std::int32_t b = 1; b <= n; ++b) {
        for (std::int32_t e = 1; e <= n; ++e) {
            if (d[at(e)] != d[at(b)])
                continue;
            // The first argument of `trip` is the client and the second the centre, here with b
            // tried as the centre for e.
            const float t = in.trip(e, b);
            // Where the centre's capacity is not above 0, only the centre itself gathers totals,
            // so its clients cannot become candidates. For b with clients of weight 10 and 5 at
            // trips of 4 and 6, T is 10 * 4 + 5 * 6 = 70 and W is 15.
            if (d[at(b)] == b || capacity_of(d[at(b)]) > 0) {
                T[at(b)] += w[at(e)] * t;
                W[at(b)] += w[at(e)];
            }
            // Locations without demand do not count towards the longest trip.
            if (w[at(e)] > 0 && t > H[at(b)])
                H[at(b)] = t;
            // Now e is b's actual centre, so this adds up the present situation. The area test
            // above lets the pair through only if the centre is allocated to itself; otherwise b's
            // demand stays out of the totals.
            if (d[at(b)] == e) {
                const float t2 = in.trip(b, e);
                current_total += t2 * static_cast<float>(w[at(b)]);
                current_weight += static_cast<float>(w[at(b)]);
                if (w[at(b)] > 0 && t2 > current_worst) {
                    current_worst = t2;
                    r.worst_location = b;
                }
            }
        }
        if (stopped(b, 2 * n))
            return {};
    }
    // A fixed centre keeps its area to itself.
    for (std::int32_t c = 1; c <= n; ++c)
        if (capacity_of(present[at(c)]) < 0 && c != present[at(c)])
            d[at(c)] = 0;
    // Copied after the clients of fixed centres are cleared, so they are out of the search for the
    // worst location too. From here `d` narrows to the best candidates and `A` to the worst.
    std::vector<std::int32_t> A = d;
    // Without this exit the mean trip cost would be divided by zero.
    if (current_weight == 0) {
        r.stopped = true;
        return r;
    }
    const std::vector<double>& m = in.worst_variant ? H : T;
    const auto open = [&](std::int32_t f) { return in.excluded[at(f)] == 0 && W[at(f)] > 0; };
    for (std::int32_t k = 1; k <= n; ++k) {
        if (in.excluded[at(k)] > 0) {
            d[at(k)] = 0;
            A[at(k)] = 0;
        } else if (W[at(k)] > 0 && d[at(k)] > 0) {
            // The area number is kept because d[k] may be cleared. With costs 40, 30, 30 for
            // locations 1, 2, 3 of one area, location 2 stays in `d`, as the lower number wins a
            // tie, and location 1 stays in `A`. Clearing during the pass does no harm: the winner
            // is never cleared, so it remains there to strike out the others.
            const std::int32_t area = d[at(k)];
            for (std::int32_t f = 1; f <= n; ++f)
                if (d[at(f)] == area && open(f) && (m[at(f)] < m[at(k)] || (m[at(f)] == m[at(k)] && f < k))) {
                    d[at(k)] = 0;
                    break;
                }
            // The mirrored test for the highest cost, where the higher number wins a tie.
            for (std::int32_t f = 1; f <= n; ++f)
                if (A[at(f)] == A[at(k)] && open(f) && (m[at(f)] > m[at(k)] || (m[at(f)] == m[at(k)] && f > k))) {
                    A[at(k)] = 0;
                    break;
                }
        }
        if (stopped(n + k, 2 * n))
            return {};
    }
    r.demand = current_weight;
    r.trip_total = current_total;
    r.worst_case = current_worst;
    // A present centre that is no longer the best of its area, or is excluded, counts as a
    // relocation. The sums must be taken before H is marked with -1 below.
    for (std::int32_t e = 1; e <= n; ++e) {
        if (present[at(e)] == e) {
            ++r.service_points;
            r.worst_total += H[at(e)];
            if (d[at(e)] == 0)
                ++r.relocations;
        }
        if (d[at(e)] > 0)
            r.proposed_total += H[at(e)];
    }
    r.total = T;
    std::vector<double> M;
    if (!in.worst_variant) {
        // Turns W from summed demand into mean trip cost; locations without demand keep 0, which
        // avoids dividing by it.
        for (std::int32_t b = 1; b <= n; ++b)
            if (W[at(b)] > 0)
                W[at(b)] = T[at(b)] / W[at(b)];
        r.all = W;
    } else {
        // The full column is copied before the losing candidates are marked -1. Trip maxima start
        // at 0 and only grow, so a negative value can only be this mark.
        r.all = H;
        for (std::int32_t g = 1; g <= n; ++g)
            if (d[at(g)] == 0)
                H[at(g)] = -1;
    }
    r.best.assign(at(n) + 1, 0.0);
    r.worst.assign(at(n) + 1, 0.0);
    for (std::int32_t e = 1; e <= n; ++e) {
        // The winner takes over the capacity of its present centre. If centre 2 has 500 and
        // location 3 is best, `best` holds 500 at 3 and 0 at 2.
        const double c0 = capacity_of(present[at(e)]);
        r.best[at(e)] = in.worst_variant ? (H[at(e)] >= 0 ? c0 : 0) : (d[at(e)] != 0 ? c0 : 0);
        r.worst[at(e)] = A[at(e)] != 0 ? c0 : 0;
    }
    return r;
}

// Both divisors are nonzero for a result that did not stop: counted demand requires at least one
// centre allocated to itself, which is also a service point.
std::string alternate_report(const AlternateResult& r, bool worst_variant,
                             const std::function<std::string(std::int32_t)>& label)
{
    const auto num = [](double v) { return single2text(static_cast<float>(v)); };
    std::string t = worst_variant ? "'Worst location' analysis completed successfully"
                                  : "'Best location' analysis completed successfully";
    t += "\r\n   Total Demand:                      " + num(r.demand);
    t += "\r\n   Total Trip Cost:                   " + num(r.trip_total);
    if (!worst_variant)
        return t + "\r\n   Mean Trip Cost:                    " + num(r.trip_total / r.demand);
    const double points = r.service_points;
    t += "\r\n   Number of service points:          " + number_text(r.service_points);
    t += "\r\n   Current Total Worst Case Cost:     " + num(r.worst_total);
    t += "\r\n   Current Average Worst Case Cost:   " + num(r.worst_total / points);
    t += "\r\n   Worst Case Cost:                   " + num(r.worst_case);
    t += "\r\n   Worst Case Location:                " + (r.worst_location > 0 ? label(r.worst_location) : "");
    t += "\r\n   Service Point proposed to relocate:" + number_text(r.relocations);
    if (r.relocations >= 1) {
        t += "\r\n   Total Worst Case Cost proposed:    " + num(r.proposed_total);
        t += "\r\n   Average Worst Case Cost proposed:  " + num(r.proposed_total / points);
    }
    return t;
}

// Serves both menu commands. Nothing is written to the client table until the calculation has
// finished and its report has been shown.
void catchIdent_effe()
{
    guarded("catchIdent_effe", [] {
        const bool worst = alternates_detail::is_worst_command();
        const std::int32_t n = model.run_row_count;
        AlternateInput in;
        in.worst_variant = worst;
        in.weight = location_numbers(model.loc_array_a, n);
        in.capacity = location_numbers(model.loc_array_c, n);
        in.excluded = location_numbers(model.loc_array_i, n);
        in.centre.assign(at(n) + 1, 0);
        for (std::int32_t k = 1; k <= n; ++k) {
            // A centre left as a label that no location's label numbered is
            // no centre (0, not allocated), not a number misread.
            const std::string* label =
                at(k) < model.loc_array_d.size() ? std::get_if<std::string>(&model.loc_array_d[at(k)]) : nullptr;
            in.centre[at(k)] =
                label && !text_number(*label) ? 0 : static_cast<std::int32_t>(location_value(model.loc_array_d, k));
        }
        AlternateResult r;
        if (!computed("catchIdent_effe", [&] {
                message_init(worst ? "Identify 'worst' location analysis running..."
                                   : "Identify 'best' location analysis running...");
                const std::int32_t cols = mapfiles.destination_count;
                bool single = false;
                distfile::cell_size(mapfiles.origin_count, cols, single);
                distfile::MatrixFile matrix(
                    path_expand(qv::distance.disttable_base_path + qv::distance.disttable_extension),
                    distfile::RecordFile::read_only, single);
                // Must come before the first lookup, since location numbers up to n are used as
                // both row and column of the matrix.
                if (mapfiles.origin_count < n || cols < n)
                    throw RunError(err::bad_record_number, "the run's locations do not fit the distance table");
                const bool centre_travels = model.providers_travel_flag != 0;
                // The lookup refers to `matrix`, which is local to this block, so `in.trip` must
                // not be called once the block has ended. When the providers travel, the two
                // numbers swap places and the trip runs from centre to client.
                in.trip = [&](std::int32_t e, std::int32_t b) {
                    return centre_travels ? matrix.get(distfile::cell_record(b, e, cols))
                                          : matrix.get(distfile::cell_record(e, b, cols));
                };
                r = alternate_locations(in);
                matrix.close();
                message_remove();
                // An interrupted calculation has neither totals nor the stopped mark and ends the
                // command here without a message; one without demand passes on to the message
                // below.
                return !r.total.empty() || r.stopped;
            }))
            return;
        if (r.stopped) {
            message_wait("Labels in selected field don't match current origin/destination file\r\nAnalysis has to be "
                         "stopped",
                         kind::done);
            // A replay that wrote nothing has failed.
            shell.abort_flag = -1;
            return;
        }
        const std::string clients = path_expand(trim_blanks(tables.field_source_file));
        dbase::Table table(clients);
        const auto label = [&](std::int32_t k) {
            // Locations count from 1 and table records from 0. The label is the table's first
            // field, or empty if the record does not exist.
            return k >= 1 && k <= table.record_count() && table.field_count() > 0
                       ? trim_blanks(value_text(table.value(k - 1, 0)))
                       : std::string();
        };
        message_wait(alternate_report(r, worst, label), kind::ok);
        result_fields_together({clients}, [&] {
            std::vector<dbase::Value> column = location_column(r.total);
            add_dbf_field(clients, "Total Trip Length (all)", 0, column, 2);
            column = location_column(r.all);
            add_dbf_field(clients, worst ? "HTC (all)" : "MTL (all)", 1, column, 2);
            column = location_column(r.best);
            add_dbf_field(clients, worst ? "HTC (best)" : "MTL (best)", 2, column, 2);
            column = location_column(r.worst);
            add_dbf_field(clients, worst ? "HTC (worst)" : "MTL (worst)", 3, column, 2);
        });
        add_dbf_report(3);
        // What a relocating model run reads back.
        if (worst) {
            // The worst-case variant leaves the average and the overall longest trip; the other
            // sets only the minimum, to the mean trip cost.
            tables.range_max = static_cast<float>(r.worst_total / r.service_points);
            tables.range_min = static_cast<float>(r.worst_case);
        } else {
            tables.range_min = static_cast<float>(r.trip_total / r.demand);
        }
    });
}

namespace alternates_detail {
namespace {

// The initialiser runs at program start and ties both captions to one executor, which tells them
// apart by the current command.
const bool registered = [] {
    model_command("&Lowest Mean Trip Cost Alternate ").executor = &catchIdent_effe;
    model_command("&Lowest Worst Case Cost Alternate ").executor = &catchIdent_effe;
    return true;
}();

} // namespace
} // namespace alternates_detail

} // namespace qv
