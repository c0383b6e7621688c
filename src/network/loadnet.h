// Loading a line map file set as a network (`loaded_network`): the edges
// with their end nodes, the nodes' lists of signed edge numbers, the
// topology test, and the per-edge impedances and access values read from
// the map's attribute table (`atthook`). Node positions, edge boxes and
// vertices are kept in memory as well, for attaching locations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct NetworkLoad {
    bool topology_test = true;
    // False: every edge costs 1 both ways and is open for attaching,
    // unless an access field of its own is named (feed links).
    bool impedances = true;
    // False: places attach to nodes only, so the edges' boxes and vertex
    // ranges are not kept, nor the vertices once the nodes' positions are
    // read from them.
    bool line_geometry = true;
    // False: places attach to lines only, so the nodes' positions go once
    // the topology test has read them.
    bool node_positions = true;
};

// Loads the map of map_file_path with the attribute table `table` and the
// network parameters of the distance state. False, with abort_flag set,
// when it was stopped or failed (reported).
bool network_load(const std::string& table, const NetworkLoad& how = {});

// Parts of the loaded network that a command no longer reads, let go with
// network_release: with a million edges each is a tenth of it or more. The
// geometry (node positions, edge boxes and vertices) once the places are
// attached; the topology (end nodes and the nodes' lists of edges) and the
// costs (impedances and access values) once a PathGraph holds the paths.
struct NetworkParts {
    bool geometry = false;
    bool topology = false;
    bool costs = false;
};
void network_release(const NetworkParts& parts);

// abort_flag -1 and the topology message when a node lists an edge that
// neither starts nor ends there; else abort_flag 0.
void testtopology(std::int32_t node_count, const std::vector<std::int32_t>& node_first_pointer,
                  const std::vector<std::int32_t>& node_last_pointer, const std::vector<std::int32_t>& edge_pointers,
                  const std::vector<std::int32_t>& edge_start_node, const std::vector<std::int32_t>& edge_end_node);

// One per-edge array (from 1) from one field of the attribute table: -1 no
// record, -9 a negative value, 0 Null.
void atthook(const std::string& table, const std::string& field, std::int32_t edges, std::vector<float>& values);

} // namespace qv
