// The accessibility measures of every target (centre) over its ranked list
// of clients: threshold distances (regular, average, in competition),
// proximity counts and the measures in competition, and proximity
// coefficients. Each computes one value per target and writes it to result
// slot 0 in the target table.
#pragma once

#include <vector>

namespace qv {

enum class ThresholdKind { regular, average, competition };
// The proximity measures: the regular count, and kinds 1 to 4 in
// competition (count, average distance, worst case distance, coefficient).
enum class ProximityKind { regular = 0, count = 1, average = 2, worst = 3, coefficient = 4 };

// The computations: one value per target from element 1; false when
// stopped by abort_flag.
bool threshold_distances(ThresholdKind kind, std::vector<double>& result);
bool proximity_measures(ProximityKind kind, std::vector<double>& result);
bool proximity_coefficients(bool competition, std::vector<double>& result);

// The executors of the model family's commands.
void thresdist_effe();
void thresaver_effe();
void threscomp_effe();
void proxregu_effe();
void proxcomp_effe(int kind);
void proxcoef_effe();

} // namespace qv
