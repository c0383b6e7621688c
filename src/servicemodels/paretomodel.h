// Spatial Pareto (type 1): the smallest set of supply locations that has
// every client within the maximum distance, by branch and bound over sets.
// A node branches on the uncovered client that the fewest locations of the
// Pareto cover set reach; the open branches wait in SoluTree, the efficient
// sets in ReadyList, both ordered string lists.
#pragma once

#include <functional>
#include <string>

namespace qv {

void pareto_model();

// The search with its own test for going on (checked every round); the
// model itself goes on until the user stops it.
void pareto_search(const std::function<bool()>& keep_going);

// Whether the set of `size` locations covering the clients flagged "1" in
// `covered` is efficient: no set in ReadyList, no larger, covers them all.
bool pareto_efficient_check(const std::string& covered, long size);

// The rows of the two lists: "000003000002/0110..." (size, clients left
// uncovered, flags of the set) and "0000003/0111..." (size, flags of the
// clients covered).
std::string branch_row(long size, long uncovered, const std::string& flags);
std::string ready_list_row(long size, const std::string& covered);

} // namespace qv
