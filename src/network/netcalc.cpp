// The label-correcting shortest paths and their compact counterpart.
#include "network/netcalc.h"

#include <cstdlib>

namespace qv {

// Finds the least cost from a set of starting nodes to the other nodes by correcting labels until
// none improves. On a NetworkState the order is netinit, then netcenter for each start, then
// netcalc, which leaves distance, centre and predecessor in the state's path arrays. Their queue
// is a chain through path_queue_link, where queue_none marks a node outside it and queue_end
// closes it. PathGraph copies the usable arcs out of the state and no longer needs it: labels
// gives distances only, and reached tells just which nodes can be got to.
void netinit(NetworkState& n)
{
    const auto size = static_cast<std::size_t>(n.network_node_count) + 1;
    n.path_queue_link.assign(size, queue_none);
    n.path_distance.assign(size, unreached_distance);
    n.path_centre.assign(size, -1);
    n.path_predecessor.assign(size, 0);
    n.path_queue_head = queue_end;
    n.path_queue_tail = queue_end;
}

// Starts a path at a node. A negative cost or node is ignored, and of several starts at one node
// the cheapest wins, the earlier one on a tie. If centre 1 offers node 4 at 3 and centre 2 then
// offers it at 2, the node ends with cost 2 and centre 2.
void netcenter(NetworkState& n, std::int32_t node, float cost, std::int32_t centre)
{
    if (cost < 0 || node < 0)
        return;
    const auto k = static_cast<std::size_t>(node);
    if (!(cost < n.path_distance[k]))
        return;
    // A node already queued keeps its place: making it the head would cut
    // off the nodes queued before it.
    if (n.path_queue_link[k] == queue_none) {
        n.path_queue_link[k] = n.path_queue_head;
        // The first node in an empty queue is its tail as well; netcalc appends behind the tail.
        if (n.path_queue_head == queue_end)
            n.path_queue_tail = node;
        n.path_queue_head = node;
    }
    n.path_distance[k] = cost;
    n.path_centre[k] = centre;
    // No edge has number 0, so it marks the start of a path.
    n.path_predecessor[k] = 0;
}

// Takes the head node, tries its arcs and goes on until the queue is empty. A node may come back
// when its distance improves again. Negative costs are skipped, so no cycle can lower a distance
// for ever.
void netcalc(NetworkState& n)
{
    std::vector<std::int32_t>& link = n.path_queue_link;
    std::vector<float>& dist = n.path_distance;
    std::vector<std::int32_t>& centre = n.path_centre;
    while (n.path_queue_head != queue_end) {
        const std::int32_t u = n.path_queue_head;
        const auto ui = static_cast<std::size_t>(u);
        for (std::int32_t p = n.node_first_pointer[ui]; p <= n.node_last_pointer[ui]; ++p) {
            const std::int32_t s = n.edge_pointers[static_cast<std::size_t>(p)];
            const auto e = static_cast<std::size_t>(std::abs(s));
            const std::int32_t v = s < 0 ? n.edge_start_node[e] : n.edge_end_node[e];
            const float w = s < 0 ? n.edge_impedance_home[e] : n.edge_impedance_out[e];
            if (w < 0)
                continue;
            const auto vi = static_cast<std::size_t>(v);
            // Rounded to float before the comparison, so what is compared is what gets stored.
            // Only a strict gain counts; on a tie a cycle of cost 0 would otherwise run without
            // end.
            const auto c = static_cast<float>(static_cast<double>(w) + dist[ui]);
            if (!(c < dist[vi]))
                continue;
            // A node already of this centre goes right behind u: the queue u, a becomes u, v, a. A
            // node new to the centre goes to the tail, which exists because u itself is still
            // queued.
            if (centre[vi] == centre[ui]) {
                if (link[vi] == queue_none) {
                    link[vi] = link[ui];
                    link[ui] = v;
                    if (n.path_queue_tail == u)
                        n.path_queue_tail = v;
                }
            } else {
                if (link[vi] == queue_none) {
                    link[static_cast<std::size_t>(n.path_queue_tail)] = v;
                    link[vi] = queue_end;
                    n.path_queue_tail = v;
                }
                centre[vi] = centre[ui];
            }
            dist[vi] = c;
            // The signed entry is kept, so a path can be traced back with its direction.
            n.path_predecessor[vi] = s;
        }
        // Read only now, because the arcs above may have put nodes behind u. Clearing the link
        // lets u be queued again.
        n.path_queue_head = link[ui];
        link[ui] = queue_none;
    }
}

PathGraph::PathGraph(const NetworkState& n) : node_count_(n.network_node_count)
{
    // The arcs of node u run from first_[u] up to first_[u + 1]. With 2, 0 and 1 usable arcs at
    // nodes 1 to 3 the array is 0, 0, 2, 2, 3, the last slot closing node 3.
    first_.assign(static_cast<std::size_t>(node_count_) + 2, 0);
    // Each entry of the nodes' lists gives one arc at most.
    arcs_.reserve(n.edge_pointers.size());
    for (std::int32_t u = 1; u <= node_count_; ++u) {
        const auto ui = static_cast<std::size_t>(u);
        first_[ui] = static_cast<std::int32_t>(arcs_.size());
        for (std::int32_t p = n.node_first_pointer[ui]; p <= n.node_last_pointer[ui]; ++p) {
            const std::int32_t s = n.edge_pointers[static_cast<std::size_t>(p)];
            const auto e = static_cast<std::size_t>(std::abs(s));
            const float w = s < 0 ? n.edge_impedance_home[e] : n.edge_impedance_out[e];
            // Closed directions are dropped here, so the searches need no test for them.
            if (w < 0)
                continue;
            arcs_.push_back({s < 0 ? n.edge_start_node[e] : n.edge_end_node[e], w});
        }
    }
    first_[static_cast<std::size_t>(node_count_) + 1] = static_cast<std::int32_t>(arcs_.size());
}

void PathGraph::labels(const std::vector<std::pair<std::int32_t, float>>& seeds, Scratch& scratch) const
{
    // A node met for the first time goes to the back; one improved after it
    // left the queue goes to the front (the queue discipline of netcalc).
    // The queue is a ring: a node is in it once at most. A node never met
    // still holds the unreached label: every label set is below it.
    const std::size_t size = static_cast<std::size_t>(node_count_) + 1;
    auto& label = scratch.label;
    auto& ring = scratch.ring;
    // The labels are reset for each call, so a Scratch can serve many; the ring needs no clearing,
    // as only its queued stretch is read.
    label.assign(size, {unreached_distance, 0});
    ring.resize(size);
    std::size_t head = 0, queued = 0;
    const auto push_front = [&](std::int32_t node) {
        head = head == 0 ? size - 1 : head - 1;
        ring[head] = node;
        ++queued;
    };
    const auto push_back = [&](std::int32_t node) {
        // One subtraction is enough to wrap: with size 5, head 4 and 2 queued, place 6 becomes
        // slot 1.
        std::size_t at = head + queued;
        ring[at >= size ? at - size : at] = node;
        ++queued;
    };
    for (const auto& [node, cost] : seeds) {
        if (cost < 0 || node < 0)
            continue;
        Scratch::Label& l = label[static_cast<std::size_t>(node)];
        if (cost < l.distance) {
            l.distance = cost;
            if (l.queued == 0) {
                push_front(node);
                l.queued = 1;
            }
        }
    }
    const std::int32_t* first = first_.data();
    const Arc* arcs = arcs_.data();
    Scratch::Label* labels = label.data();
    while (queued != 0) {
        const auto ui = static_cast<std::size_t>(ring[head]);
        head = head + 1 == size ? 0 : head + 1;
        --queued;
        // Cleared before the arcs are tried, so the node can enter the ring again later.
        labels[ui].queued = 0;
        const float d = labels[ui].distance;
        for (std::int32_t a = first[ui]; a < first[ui + 1]; ++a) {
            Scratch::Label& v = labels[arcs[a].head];
            const auto c = static_cast<float>(static_cast<double>(arcs[a].cost) + d);
            if (!(c < v.distance))
                continue;
            if (v.queued == 0) {
                // Has to be tested before the new distance is stored, as the old one tells whether
                // the node was met before.
                if (v.distance == unreached_distance)
                    push_back(arcs[a].head);
                else
                    push_front(arcs[a].head);
                v.queued = 1;
            }
            v.distance = c;
        }
    }
}

// A stack in place of recursion keeps long chains of nodes off the call stack. Seed costs matter
// only in that a negative one drops its seed.
void PathGraph::reached(const std::vector<std::pair<std::int32_t, float>>& seeds, std::vector<char>& reached) const
{
    reached.assign(static_cast<std::size_t>(node_count_) + 1, 0);
    std::vector<std::int32_t> stack;
    for (const auto& [node, cost] : seeds) {
        if (cost < 0 || node < 0 || reached[static_cast<std::size_t>(node)])
            continue;
        reached[static_cast<std::size_t>(node)] = 1;
        stack.push_back(node);
    }
    while (!stack.empty()) {
        const auto ui = static_cast<std::size_t>(stack.back());
        stack.pop_back();
        for (std::int32_t a = first_[ui]; a < first_[ui + 1]; ++a) {
            const std::int32_t v = arcs_[static_cast<std::size_t>(a)].head;
            if (!reached[static_cast<std::size_t>(v)]) {
                // Marked when pushed, not when taken, so each node is on the stack once at most.
                reached[static_cast<std::size_t>(v)] = 1;
                stack.push_back(v);
            }
        }
    }
}

} // namespace qv
