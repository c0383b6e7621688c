// Program-wide state of the line networks: the loaded network, the
// attachments of origins and destinations, and the shortest-path labels.
// One instance, `network`; reset_program_state() restores it.
//
// Who moves what:
//   loaded network (counts, edge and node arrays, impedances)   network_load
//   node positions, edge boxes                                  network_load (geometry step)
//   origin_* / destination_* attachments, max_offnet            centers2nod, centers2edg
//   path_* labels and queue                                     netinit, netcenter, netcalc
// Every array is indexed from 1; element 0 is not used.
#pragma once

#include <cstdint>
#include <vector>

namespace qv {

// Shortest-path sentinels.
inline constexpr float unreached_distance = 1.0e35f;
inline constexpr float reached_below = 1.0e34f;
inline constexpr std::int32_t queue_none = -1; // not queued
inline constexpr std::int32_t queue_end = -2;  // last in the queue, or an empty queue

struct Attachments {
    std::vector<std::int32_t> node;   // start node, or the nearest node; -1 none or closed
    std::vector<std::int32_t> node_b; // end node (line method); -1 closed
    std::vector<float> leg;           // cost to node; -1 closed
    std::vector<float> leg_b;         // cost to node_b; -1 closed
    std::vector<std::int32_t> edge;   // attached edge (line method); -1 not attached
    // Kept beside the legs for the pairs on one edge: the off-network part
    // (distance x factor) and the fraction along the edge.
    std::vector<float> offnet;
    std::vector<float> fraction;
    void resize(std::size_t n);
};

struct NetworkState {
    std::int32_t network_node_count = 0;
    std::int32_t network_edge_count = 0;
    std::int32_t network_pointer_count = 0;
    std::int32_t network_vertex_count = 0;
    std::vector<std::int32_t> edge_start_node, edge_end_node;
    std::vector<std::int32_t> node_first_pointer, node_last_pointer;
    std::vector<std::int32_t> edge_pointers;
    std::vector<float> edge_impedance_out, edge_impedance_home, edge_access;

    // Geometry kept in memory for attaching: node positions (.006 record
    // of each node, its x and y) and edge boxes and vertex ranges.
    std::vector<std::int32_t> node_position;
    std::vector<float> node_x, node_y;
    struct Box {
        float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    };
    std::vector<Box> edge_box;
    std::vector<std::int32_t> edge_first_vertex, edge_last_vertex;
    std::vector<float> vertex_x, vertex_y; // .006 records, from 1

    Attachments origin, destination;
    float max_offnet = 0;

    // shortest_path_labels
    std::vector<std::int32_t> path_queue_link;
    std::vector<float> path_distance;
    std::vector<std::int32_t> path_centre;
    std::vector<std::int32_t> path_predecessor;
    std::int32_t path_queue_head = queue_end;
    std::int32_t path_queue_tail = queue_end;

    std::int32_t noxs = 0;

    // Options of the centroid connecting network, as the question service's
    // answer codes (6 Yes, 7 No): straight lines (else across the common
    // border), main polygons only, flow records both ways.
    std::int16_t tin_shape_connection = 7;
    std::int16_t tin_contiguity_restriction = 7;
    std::int16_t tin_direction = 7;
};

extern NetworkState network;

} // namespace qv
