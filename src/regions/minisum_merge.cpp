// The merge of the minimum-sum aggregation: candidate edges kept ordered by
// (criterion, edge number), regions as a union-find whose roots carry the
// representative's number, value and box. Only the edges around the merged
// region change their criterion, so each step re-evaluates those alone.
#include "regions/minisum.h"

#include "shell/errors.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <utility>

namespace qv {

namespace minisum_merge_detail {
namespace {

// Joins neighbouring regions in order of the smallest criterion and reports the region each area
// ends in. minisum_aggregate gives Aggregation its own copy of the problem, whose values and boxes
// change as regions grow. Each merge_best takes the front of the ordered candidates, unites the
// two regions and re-evaluates the edges whose criterion may have changed, while the loop outside
// applies the stop rule. The sides keep naming the original areas, so find must turn them into
// roots before regions are compared.
class Aggregation {
public:
    explicit Aggregation(MinisumProblem& p) : p_(p)
    {
        n_ = static_cast<std::int32_t>(p.boxes.size()) - 1;
        e_ = static_cast<std::int32_t>(p.sides.size()) - 1;
        parent_.resize(at(n_) + 1);
        std::iota(parent_.begin(), parent_.end(), 0);
        size_.assign(at(n_) + 1, 1);
        // Root and label start equal but can part later: the root is chosen by size, while the
        // label is the number the region shows.
        label_ = parent_;
        incident_.resize(at(n_) + 1);
        criterion_.assign(at(e_) + 1, -1.0);
        for (std::int32_t e = 1; e <= e_; ++e) {
            const auto [a, b] = p_.sides[at(e)];
            // An edge on the outer border, or with one area on both sides, joins nothing. Its
            // criterion stays -1 and it never becomes a candidate.
            if (b <= 0 || a <= 0 || a == b)
                continue;
            incident_[at(a)].push_back(e);
            incident_[at(b)].push_back(e);
            set_criterion(e, evaluate(e));
        }
    }

    std::int32_t areas() const { return n_; }

    bool any_candidate() const { return !candidates_.empty(); }

    MinisumMerge merge_best()
    {
        // At least one candidate must exist. Pairs sort by criterion and then edge number, so {5,
        // 3} comes before {5, 7}. The pair stays in the set for now and is taken out below as an
        // edge inside the new region.
        const auto [best, e] = *candidates_.begin();
        const std::int32_t r0 = find(p_.sides[at(e)].first);
        const std::int32_t r1 = find(p_.sides[at(e)].second);
        MinisumMerge merge{e, label_[at(r0)], label_[at(r1)], best};

        std::int64_t shared = 0; // length of the edges between the two regions
        if (p_.method == aggregation::shortest_perimeter) {
            // An edge between the two regions is in both lists, so walking the shorter one finds
            // them all.
            const std::int32_t small = incident_[at(r0)].size() <= incident_[at(r1)].size() ? r0 : r1;
            for (std::int32_t k : incident_[at(small)]) {
                const std::int32_t a = find(p_.sides[at(k)].first), b = find(p_.sides[at(k)].second);
                if ((a == r0 && b == r1) || (a == r1 && b == r0))
                    shared += p_.length[at(k)];
            }
        }

        // The root that survives takes the kept region's number, value and box.
        std::int32_t root = r0, other = r1;
        // Hanging the smaller tree under the larger keeps the paths short. If area 4 alone is the
        // first side and region 9 has three areas, 9 becomes the root but carries the label 4.
        if (size_[at(root)] < size_[at(other)])
            std::swap(root, other);
        parent_[at(other)] = root;
        size_[at(root)] += size_[at(other)];
        label_[at(root)] = merge.kept;
        // Both values are read before the write, as root is one of the two. Perimeters 10 and 12
        // with shared edges of 3 and 1 give 14.
        const double v0 = p_.values[at(r0)], v1 = p_.values[at(r1)];
        p_.values[at(root)] =
            p_.method == aggregation::shortest_perimeter ? v0 + v1 - 2.0 * static_cast<double>(shared) : v0 + v1;
        MinisumBox& box = p_.boxes[at(root)];
        // These must be copies, because box refers to one of the two.
        const MinisumBox b0 = p_.boxes[at(r0)], b1 = p_.boxes[at(r1)];
        box = {std::min(b0.xmin, b1.xmin), std::min(b0.ymin, b1.ymin), std::max(b0.xmax, b1.xmax),
               std::max(b0.ymax, b1.ymax)};

        std::vector<std::int32_t>& edges = incident_[at(root)];
        std::vector<std::int32_t>& moved = incident_[at(other)];
        edges.insert(edges.end(), moved.begin(), moved.end());
        moved = {};
        std::sort(edges.begin(), edges.end());
        // Edges between the two regions were in both lists and now occur twice.
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        std::vector<std::int32_t> internal;
        std::erase_if(edges, [&](std::int32_t k) {
            if (find(p_.sides[at(k)].first) != find(p_.sides[at(k)].second))
                return false;
            internal.push_back(k);
            return true;
        });

        if (p_.method == aggregation::shortest_perimeter && !perimeters_rebuilt_) {
            // The first merge counts every region's perimeter anew: edges
            // that an area's rings referenced twice count no more.
            rebuild_perimeters();
            perimeters_rebuilt_ = true;
            for (std::int32_t k = 1; k <= e_; ++k)
                reevaluate(k);
        } else {
            // The inner edges have left the list but may still be candidates. Without this pass
            // merge_best could pick one and join a region to itself.
            for (std::int32_t k : internal)
                reevaluate(k);
            for (std::int32_t k : edges)
                reevaluate(k);
        }
        return merge;
    }

    std::vector<std::int32_t> regions()
    {
        std::vector<std::int32_t> out(at(n_) + 1, 0);
        for (std::int32_t j = 1; j <= n_; ++j)
            out[at(j)] = label_[at(find(j))];
        return out;
    }

private:
    static std::size_t at(std::int32_t k) { return static_cast<std::size_t>(k); }

    std::int32_t find(std::int32_t a)
    {
        while (parent_[at(a)] != a) {
            // Each step hangs the node under its grandparent, so later lookups are shorter. This
            // write is why regions cannot be const.
            parent_[at(a)] = parent_[at(parent_[at(a)])];
            a = parent_[at(a)];
        }
        return a;
    }

    double evaluate(std::int32_t e)
    {
        const std::int32_t a = find(p_.sides[at(e)].first), b = find(p_.sides[at(e)].second);
        switch (p_.method) {
        case aggregation::shortest_perimeter:
            // Only this edge's own length is taken off: perimeters 10 and 12 across an edge of 3
            // give 16, even where the two regions share a further edge.
            return p_.values[at(a)] + p_.values[at(b)] - 2.0 * static_cast<double>(p_.length[at(e)]);
        case aggregation::smallest_rectangle: {
            const MinisumBox& x = p_.boxes[at(a)];
            const MinisumBox& y = p_.boxes[at(b)];
            const std::int64_t width = std::max(x.xmax, y.xmax) - std::min(x.xmin, y.xmin);
            const std::int64_t height = std::max(x.ymax, y.ymax) - std::min(x.ymin, y.ymin);
            // A side can reach about 2^32, so the product is taken in double, as it could exceed
            // 64-bit integers. Boxes (0,0)-(10,10) and (10,0)-(20,5) give 20 by 10, so 200.
            return static_cast<double>(height) * static_cast<double>(width);
        }
        default: return p_.values[at(a)] + p_.values[at(b)];
        }
    }

    void set_criterion(std::int32_t e, double value)
    {
        criterion_[at(e)] = value;
        // A criterion of 0 or less, or a nan, makes no candidate. As reevaluate passes over such
        // edges, one that falls to that level stays out for the rest of the run.
        if (value > 0)
            candidates_.insert({value, e});
    }

    // A candidate edge within one region is never one again; any other
    // candidate takes its criterion anew. Edges that were no candidate stay so.
    void reevaluate(std::int32_t e)
    {
        const double old = criterion_[at(e)];
        if (!(old > 0))
            return;
        // The set is searched by the old pair, so this must come before criterion_ changes.
        candidates_.erase({old, e});
        if (find(p_.sides[at(e)].first) == find(p_.sides[at(e)].second)) {
            criterion_[at(e)] = -1;
            return;
        }
        set_criterion(e, evaluate(e));
    }

    // Every region's perimeter: the length of its edges that have another
    // region, or none, on their other side.
    void rebuild_perimeters()
    {
        for (std::int32_t j = 1; j <= n_; ++j)
            p_.values[at(j)] = 0;
        for (std::int32_t k = 1; k <= e_; ++k) {
            const auto [a, b] = p_.sides[at(k)];
            if (a <= 0)
                continue;
            // The lengths go to roots, so the union must be done before this runs.
            const std::int32_t ra = find(a);
            const double length = static_cast<double>(p_.length[at(k)]);
            if (b <= 0) {
                p_.values[at(ra)] += length;
                continue;
            }
            const std::int32_t rb = find(b);
            if (ra == rb)
                continue;
            p_.values[at(ra)] += length;
            p_.values[at(rb)] += length;
        }
    }

    MinisumProblem& p_;
    std::int32_t n_ = 0, e_ = 0;
    std::vector<std::int32_t> parent_, size_, label_;
    std::vector<std::vector<std::int32_t>> incident_; // by root: edges to other regions
    std::vector<double> criterion_;
    // Holds the pair of criterion and number for exactly those edges whose criterion_ is above 0.
    std::set<std::pair<double, std::int32_t>> candidates_;
    bool perimeters_rebuilt_ = false;
};

} // namespace
} // namespace minisum_merge_detail

MinisumOutcome minisum_aggregate(MinisumProblem problem, const std::function<bool(std::int32_t, std::int32_t)>& step,
                                 const std::function<void()>& criteria_set)
{
    minisum_merge_detail::Aggregation run(problem);
    if (criteria_set)
        criteria_set();
    MinisumOutcome out;
    const std::int32_t n = run.areas();
    const double stop_regions = std::nearbyint(problem.stop_value);
    // After step s, n - s regions are left: 10 areas with a stop at 4 end after step 6. The stop
    // is tested after the merge, so one merge is made even where the stop already held.
    for (std::int32_t s = 1; s < n; ++s) {
        // Without a candidate no later step can merge: the rest are empty.
        if (!run.any_candidate())
            break;
        const MinisumMerge merge = run.merge_best();
        out.merges.push_back(merge);
        if (!step(s, n)) {
            // The region list stays empty on an abort, though the merges made so far are returned.
            out.aborted = true;
            return out;
        }
        if (problem.stop_kind == aggregation::stop_regions_left && static_cast<double>(n - s) <= stop_regions)
            break;
        if (problem.stop_kind == aggregation::stop_percentage) {
            if (problem.largest == 0)
                raise_condition("The largest value is 0, so no percentage of it can stop the aggregation");
            // The reference is the largest value from before the merging. With 200 and a stop at
            // 50, a criterion of 120 is 60 percent and ends the run, and that last merge is kept.
            if (merge.criterion * 100.0 / problem.largest > problem.stop_value)
                break;
        }
    }
    out.region = run.regions();
    return out;
}

} // namespace qv
