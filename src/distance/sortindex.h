// The two sort indexes of a distance table: for each origin its destinations
// from nearest to farthest (row index ".015") and for each destination its
// origins (column index ".014"). The partition of `quicksort` fixes the
// order of equal distances, which stored indexes rely on.
#pragma once

#include "mapfiles/distancefile.h"

#include <cstdint>
#include <vector>

namespace qv {

// Sorts values[low..high] ascending, applying every exchange to ids too.
void quicksort(float* values, std::int32_t* ids, std::int64_t low, std::int64_t high);
void swap_long(std::int32_t& a, std::int32_t& b);
void swap_double(double& a, double& b);

// The order `quicksort` gives a run of values, found faster. Ties are rare
// in a distance table: a radix sort gives every value's rank, and the
// partition of `quicksort` is repeated only on the parts that hold equal
// values, which travel together until they are final.
class RunSorter {
public:
    // ids[k] = the id (1 upwards, by position in values) that `quicksort`
    // leaves at k; length is below 2^31.
    void order(const float* values, std::int64_t length, std::int32_t* ids);

private:
    std::vector<std::uint64_t> keyed_, sorted_, spare_;
    std::vector<std::int32_t> next_tied_;
    std::vector<float> values_;
};

// Write the row or column index of the open matrix into the open index
// file; false when abort_flag stopped them (the index then lacks its mark).
bool rowindex(std::int32_t rows, std::int32_t cols, const distfile::MatrixFile& matrix, distfile::IndexFile& index);
bool column_index(std::int32_t rows, std::int32_t cols, const distfile::MatrixFile& matrix, distfile::IndexFile& index);
// The column index of a symmetric table: the row index record by record.
bool index_copy(std::int32_t rows, std::int32_t cols, const distfile::IndexFile& row_index,
                distfile::IndexFile& column_index);

} // namespace qv
