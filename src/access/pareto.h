// Pareto cover set: every candidate location marked as belonging to the set
// of non-dominated coverages, duplicated, dominated or covering nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace qv {

// Candidate statuses.
inline constexpr int pareto_member = 1, pareto_duplicate = 0, pareto_dominated = -1, pareto_empty = -2;

// Per candidate, elements 1 to n (element 0 unused).
struct ParetoResult {
    std::vector<int> status;
    std::vector<int> equal; // 1 + the candidates found with the same coverage
};

// `covers[i]`: the demand points (numbers from 0) candidate i covers, for
// candidates 1 to n. `retain`: duplicates keep their status. `higher_keeps`:
// of identical coverages the highest-numbered candidate keeps its status
// (the centres are the destination file and clients travel), else the lowest.
// `stop` is asked after every candidate; true ends the run with an empty result.
ParetoResult pareto_cover(const std::vector<std::vector<std::int32_t>>& covers, std::int32_t points, bool retain,
                          bool higher_keeps, const std::function<bool(std::int32_t)>& stop = {});
// The candidates' coverages from their lists over the run's table, judged.
ParetoResult pareto_run();
void pareto_effe();

} // namespace qv
