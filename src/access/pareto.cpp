/*
 * Judges candidate locations by comparing the sets of demand points they cover, and writes the
 * verdicts to a table. The executor has the coverages collected from the distance lists, turned
 * into bit sets and compared pair by pair. An empty status vector travels back through these steps
 * as the sign of a stopped run, in which case no field is written. Otherwise a status and a count
 * of equals per candidate go into the target table as two fields.
 */
#include "access/pareto.h"

#include "access/frame.h"
#include "models/kernel.h"
#include "models/models.h"
#include "shell/longops.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/resultfield.h"

#include <bit>

namespace qv {

namespace pareto_detail {
namespace {

// A coverage as one bit per demand point.
using Bits = std::vector<std::uint64_t>;

// Point 70 sets bit 6 of word 1. Points must lie between 0 and count - 1, since they index the
// words directly; a point listed twice sets the same bit and counts once.
Bits bits_of(const std::vector<std::int32_t>& points, std::int32_t count)
{
    Bits b((static_cast<std::size_t>(count) + 63) / 64, 0);
    for (std::int32_t p : points)
        b[static_cast<std::size_t>(p) / 64] |= std::uint64_t{1} << (p % 64);
    return b;
}

} // namespace
} // namespace pareto_detail

// Candidate i is compared with the others by two counts: the points of k outside i, and the points
// they share. With i covering {0,1,2} and k covering {0,1}, outside is 0 and common is 2, less
// than the size 3, so k is dominated. Element 0 of `covers` must exist, as n is its size minus 1.
ParetoResult pareto_cover(const std::vector<std::vector<std::int32_t>>& covers, std::int32_t points, bool retain,
                          bool higher_keeps, const std::function<bool(std::int32_t)>& stop)
{
    const auto n = static_cast<std::int32_t>(covers.size()) - 1;
    std::vector<pareto_detail::Bits> cover(covers.size());
    std::vector<std::int32_t> size(covers.size(), 0);
    for (std::int32_t i = 1; i <= n; ++i) {
        cover[static_cast<std::size_t>(i)] = pareto_detail::bits_of(covers[static_cast<std::size_t>(i)], points);
        for (std::uint64_t w : cover[static_cast<std::size_t>(i)])
            size[static_cast<std::size_t>(i)] += std::popcount(w);
    }
    ParetoResult r;
    r.status.assign(covers.size(), pareto_member);
    r.equal.assign(covers.size(), 1);
    for (std::int32_t i = 1; i <= n; ++i) {
        const auto a = static_cast<std::size_t>(i);
        const std::int32_t j = size[a];
        // An earlier candidate may already have marked this one dominated, because an empty set
        // lies inside any other; its own turn replaces that with the empty status.
        if (j == 0)
            r.status[a] = pareto_empty;
        // A candidate marked before its turn is not examined; one that turns
        // duplicate during its turn goes on counting its group.
        const bool examined = j > 0 && r.status[a] > 0;
        for (std::int32_t k = 1; examined && k <= n; ++k) {
            const auto b = static_cast<std::size_t>(k);
            if (k == i || r.status[b] <= pareto_empty)
                continue;
            std::int32_t outside = 0, common = 0;
            for (std::size_t w = 0; w < cover[a].size(); ++w) {
                outside += std::popcount(cover[b][w] & ~cover[a][w]);
                common += std::popcount(cover[b][w] & cover[a][w]);
            }
            if (outside == 0 && j > common) {
                r.status[b] = pareto_dominated;
            } else if (outside == 0) {
                // The group is counted even when duplicates are retained. A candidate that is not
                // examined keeps the initial 1.
                ++r.equal[a];
                if (!retain) {
                    // For identical candidates 2 and 5, the higher rule marks 2 during its own
                    // turn, while the lower rule marks 5 before its turn comes.
                    if (higher_keeps) {
                        if (i < k)
                            r.status[a] = pareto_duplicate;
                    } else {
                        r.status[i > k ? a : b] = pareto_duplicate;
                    }
                }
            } else if (j == common) {
                r.status[a] = pareto_dominated;
                // Stopping here loses no domination, since whatever lies inside a lies inside k
                // too; equals after k are not counted.
                break;
            }
        }
        if (stop && stop(i))
            return {};
    }
    return r;
}

ParetoResult pareto_run()
{
    message_init("Determining Pareto Set...");
    const std::int32_t points = model.run_row_count;
    const std::vector<double> weight = location_numbers(model.loc_array_a, points);
    const float reach = model.maximum_distance;
    CentreLists lists;
    std::vector<std::vector<std::int32_t>> covers(static_cast<std::size_t>(lists.centres()) + 1);
    for (std::int32_t c = 1; c <= lists.centres(); ++c) {
        for (std::int32_t p = 1; p <= lists.length(); ++p) {
            const auto [k, d] = lists.entry(c, p);
            // Leaving the loop relies on each list rising by distance. With a reach of 10, the
            // distances -1, 4, 10, 12 cover the second and third points: -1 is skipped and 12 ends
            // the list.
            if (d > reach)
                break;
            // Pairs without a distance are never covered.
            if (d > -0.5f && weight[static_cast<std::size_t>(k)] != 0)
                covers[static_cast<std::size_t>(c)].push_back(k - 1);
        }
    }
    lists.close();
    ParetoResult r =
        pareto_cover(covers, points, model.model_option_flag != 0, centres_are_columns(),
                     [&](std::int32_t i) { return stopped(i, static_cast<std::int32_t>(covers.size()) - 1); });
    // A finished run has at least the unused element 0, so an empty status can only mean a stop.
    if (!r.status.empty())
        message_remove();
    return r;
}

void pareto_effe()
{
    guarded("pareto_effe", [] {
        ParetoResult r;
        if (!computed("pareto_effe", [&] {
                r = pareto_run();
                return !r.status.empty();
            }))
            return;
        const std::string target = path_expand(trim_blanks(model.target_table_path));
        result_fields_together({target}, [&] {
            // Reused for both fields; element 0 stays unset because locations count from 1.
            std::vector<dbase::Value> column(r.status.size());
            for (std::size_t k = 1; k < column.size(); ++k)
                column[k] = static_cast<double>(r.status[k]);
            add_dbf_field(target, "pareto dominance", 0, column, 2);
            for (std::size_t k = 1; k < column.size(); ++k)
                column[k] = static_cast<double>(r.equal[k]);
            add_dbf_field(target, "pareto equal", 1, column, 2);
        });
        add_dbf_report(1);
    });
}

namespace pareto_detail {
namespace {

// The initialiser is run for its side effect of tying the executor to the menu command; the flag's
// value carries nothing.
const bool pareto_registered = [] {
    model_command("&Pareto Cover Set").executor = &pareto_effe;
    return true;
}();

} // namespace
} // namespace pareto_detail

} // namespace qv
