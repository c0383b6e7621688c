// Shortest paths over the loaded network from one or more seeded nodes.
// `netinit`, `netcenter` and `netcalc` are the label-correcting procedure
// whose queue settles ties (centre and predecessor of every node) as the
// analyses expect. `PathGraph` is a compact copy of the open directions for
// the distance tables, whose rows need the distances only: its labels equal
// netcalc's bit for bit, since both take each sum in double and round it to
// single, and rounding is monotone.
#pragma once

#include "network/state.h"
#include "platform/hugepages.h"

#include <cstdint>
#include <vector>

namespace qv {

void netinit(NetworkState& n);
void netcenter(NetworkState& n, std::int32_t node, float cost, std::int32_t centre);
void netcalc(NetworkState& n);

// The open directions of every edge, by node, in edge-list order.
class PathGraph {
public:
    explicit PathGraph(const NetworkState& n);
    std::int32_t node_count() const { return node_count_; }
    // What one run of labels works in, kept from one run to the next: a
    // thread that runs many keeps one.
    struct Scratch {
        // A node's label and whether it waits in the queue side by side, so
        // that a search touches one cache line per node it meets, in huge
        // pages: on a large network the front of a search spans more pages
        // than the processor keeps translated, and more lines than its cache.
        struct Label {
            float distance;
            std::int32_t queued;
        };
        HugeVector<Label> label; // from 1
        HugeVector<std::int32_t> ring;
        // The least cost to `node` (from 1); 1.0E35 unreached.
        float distance(std::size_t node) const { return label[node].distance; }
        std::size_t size() const { return label.size(); }
    };
    // Least costs from the seeds into `scratch.label`, by netcalc's queue
    // discipline over the compact arrays: a node met for the first time
    // joins the back, one improved again after it left the queue the front.
    void labels(const std::vector<std::pair<std::int32_t, float>>& seeds, Scratch& scratch) const;
    // Which nodes (from 1) the seeds reach at all, whatever the path costs:
    // a path whose cost no label holds is still a path.
    void reached(const std::vector<std::pair<std::int32_t, float>>& seeds, std::vector<char>& reached) const;

private:
    std::int32_t node_count_ = 0;
    // An arc's head and cost side by side: one cache line per node's arcs.
    struct Arc {
        std::int32_t head;
        float cost;
    };
    HugeVector<std::int32_t> first_; // node k's arcs: first_[k] .. first_[k + 1] - 1
    HugeVector<Arc> arcs_;
};

} // namespace qv
