// Row and column sort indexes of a distance table.
#include "distance/sortindex.h"

#include "platform/files.h"
#include "platform/run_error.h"
#include "platform/workers.h"
#include "shell/longops.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/trace.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

namespace qv {

void swap_long(std::int32_t& a, std::int32_t& b)
{
    std::swap(a, b);
}

void swap_double(double& a, double& b)
{
    std::swap(a, b);
}

namespace sortindex_detail {
namespace {

// The three-way partition of `quicksort` over any sequence with value(k)
// and exchange(a, b), so that every caller gets the same order of ties.
template <class Seq>
void three_way_sort(Seq& seq, std::int64_t low, std::int64_t high)
{
    // Recursion only into the smaller part keeps the depth logarithmic.
    while (low < high) {
        const float pivot = seq.value((low + high) / 2);
        std::int64_t i = low;
        std::int64_t n = high;
        std::int64_t e = high;
        while (e >= i) {
            const float x = seq.value(e);
            if (x == pivot) {
                --e;
            } else if (x > pivot) {
                seq.exchange(n, e);
                --n;
                --e;
            } else {
                seq.exchange(i, e);
                ++i;
            }
        }
        // A pivot that equals nothing (not a number) moves nothing forward.
        if (i > high)
            return;
        if (i - 1 - low < high - (n + 1)) {
            if (low < i - 1)
                three_way_sort(seq, low, i - 1);
            low = n + 1;
        } else {
            if (n + 1 < high)
                three_way_sort(seq, n + 1, high);
            high = i - 1;
        }
    }
}

struct TwoArrays {
    float* values;
    std::int32_t* ids;
    float value(std::int64_t k) const { return values[k]; }
    void exchange(std::int64_t a, std::int64_t b)
    {
        std::swap(values[a], values[b]);
        std::swap(ids[a], ids[b]);
    }
};

} // namespace
} // namespace sortindex_detail

void quicksort(float* values, std::int32_t* ids, std::int64_t low, std::int64_t high)
{
    sortindex_detail::TwoArrays seq{values, ids};
    sortindex_detail::three_way_sort(seq, low, high);
}

namespace sortindex_detail {
namespace {

// A keyed cell: the value's order key in the high half, its id in the low
// half, where bit 31 marks a value that equals another of the run.
using KeyedCell = std::uint64_t;
constexpr KeyedCell tie_bit = 0x80000000u;
constexpr KeyedCell id_bits = 0x7FFFFFFFu;

// Unsigned keys in the order of the values; -0.0 and 0.0 share one key, as
// they compare equal. Not for NaN.
std::uint32_t order_key(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    bits = value == 0 ? 0 : bits;
    return bits ^ (static_cast<std::uint32_t>(static_cast<std::int32_t>(bits) >> 31) | 0x80000000u);
}

// Whether cells low to high hold a tied one. A side of a partition holds
// the cells of those places in the sorted order, so next_tied[k], the first
// tied place from k on in that order, tells without reading the side.
bool any_tied(const std::int32_t* next_tied, std::int64_t low, std::int64_t high)
{
    return next_tied[low] <= high;
}

// The partition of three_way_sort over keyed cells, going on only into the
// sides that hold a tied cell: a side of distinct values is left as it is,
// since its sorted order is already known (next_tied as in any_tied). The next cell from either end is
// loaded a step ahead and the three cases are chosen with masks, so that a
// step waits on neither a load nor a mispredicted branch; a[low - 2] and
// a[high + 1] must be readable.
void tied_partition(KeyedCell* a, const std::int32_t* next_tied, std::int64_t low, std::int64_t high)
{
    while (low < high) {
        const KeyedCell pivot = a[(low + high) / 2] >> 32;
        const KeyedCell below = pivot << 32;
        const KeyedCell above = (pivot + 1) << 32;
        std::int64_t i = low;
        std::int64_t n = high;
        std::int64_t e = high;
        // x is the cell at e; front the one at i, back the one at e - 1.
        KeyedCell x = a[high];
        KeyedCell front = a[low];
        KeyedCell back = a[high - 1];
        while (e >= i) {
            const KeyedCell top = a[n];
            const KeyedCell next_front = a[i + 1];
            const KeyedCell next_back = a[e - 2];
            const KeyedCell greater = x >= above;
            const KeyedCell smaller = x < below;
            const KeyedCell g = 0 - greater;
            const KeyedCell s = 0 - smaller;
            const KeyedCell stay = ~(g | s);
            const auto target = static_cast<std::int64_t>(
                (static_cast<KeyedCell>(n) & g) | (static_cast<KeyedCell>(i) & s) | (static_cast<KeyedCell>(e) & stay));
            a[e] = (top & g) | (front & s) | (x & stay);
            a[target] = x;
            n -= static_cast<std::int64_t>(greater);
            e -= static_cast<std::int64_t>(1 - smaller);
            i += static_cast<std::int64_t>(smaller);
            x = (front & s) | (back & ~s);
            front = (next_front & s) | (front & ~s);
            back = (back & s) | (next_back & ~s);
        }
        // Ties are looked for after the pass: counting them in it would
        // lengthen every step.
        const bool low_ties = low <= i - 1 && any_tied(next_tied, low, i - 1);
        const bool high_ties = n + 1 <= high && any_tied(next_tied, n + 1, high);
        if (low_ties && high_ties) {
            if (i - 1 - low < high - (n + 1)) {
                tied_partition(a, next_tied, low, i - 1);
                low = n + 1;
            } else {
                tied_partition(a, next_tied, n + 1, high);
                high = i - 1;
            }
        } else if (low_ties) {
            high = i - 1;
        } else if (high_ties) {
            low = n + 1;
        } else {
            return;
        }
    }
}

// Three passes of 11 bits over the 32 bits of a key.
constexpr int radix_bits = 11;
constexpr int radix_passes = 3;
constexpr int radix_buckets = 1 << radix_bits;

} // namespace
} // namespace sortindex_detail

void RunSorter::order(const float* values, std::int64_t length, std::int32_t* ids)
{
    if (length <= 0)
        return;
    const auto size = static_cast<std::size_t>(length);
    bool nan = false;
    for (std::size_t k = 0; k < size; ++k)
        nan |= std::isnan(values[k]);
    if (nan) {
        // Not a number compares false with everything: the plain partition.
        values_.assign(values, values + length);
        for (std::size_t k = 0; k < size; ++k)
            ids[k] = static_cast<std::int32_t>(k + 1);
        quicksort(values_.data(), ids, 0, length - 1);
        return;
    }
    // Two cells before the run and one after it for the loads ahead.
    keyed_.resize(size + 3);
    sortindex_detail::KeyedCell* run = keyed_.data() + 2;
    sorted_.resize(size);
    spare_.resize(size);
    std::uint32_t counts[sortindex_detail::radix_passes][sortindex_detail::radix_buckets] = {};
    for (std::size_t k = 0; k < size; ++k) {
        const std::uint32_t key = sortindex_detail::order_key(values[k]);
        run[k] = static_cast<sortindex_detail::KeyedCell>(key) << 32 | static_cast<sortindex_detail::KeyedCell>(k + 1);
        for (int p = 0; p < sortindex_detail::radix_passes; ++p)
            ++counts[p][(key >> (p * sortindex_detail::radix_bits)) & (sortindex_detail::radix_buckets - 1)];
    }
    // The run stays in its order for the partition.
    const sortindex_detail::KeyedCell* const sources[sortindex_detail::radix_passes] = {run, sorted_.data(),
                                                                                        spare_.data()};
    sortindex_detail::KeyedCell* const targets[sortindex_detail::radix_passes] = {sorted_.data(), spare_.data(),
                                                                                  sorted_.data()};
    for (int p = 0; p < sortindex_detail::radix_passes; ++p) {
        std::uint32_t* starts = counts[p];
        std::uint32_t sum = 0;
        for (int b = 0; b < sortindex_detail::radix_buckets; ++b)
            sum += std::exchange(starts[b], sum);
        const int shift = 32 + p * sortindex_detail::radix_bits;
        for (std::size_t k = 0; k < size; ++k) {
            const sortindex_detail::KeyedCell cell = sources[p][k];
            targets[p][starts[(cell >> shift) & (sortindex_detail::radix_buckets - 1)]++] = cell;
        }
    }
    sortindex_detail::KeyedCell* sorted = sorted_.data();
    bool ties = false;
    for (std::size_t k = 1; k < size; ++k) {
        if ((sorted[k - 1] ^ sorted[k]) >> 32 != 0)
            continue;
        run[(sorted[k - 1] & sortindex_detail::id_bits) - 1] |= sortindex_detail::tie_bit;
        run[(sorted[k] & sortindex_detail::id_bits) - 1] |= sortindex_detail::tie_bit;
        sorted[k - 1] |= sortindex_detail::tie_bit;
        sorted[k] |= sortindex_detail::tie_bit;
        ties = true;
    }
    // Equal values take the places they hold in the sorted order, in the
    // order the partition leaves them.
    if (ties) {
        next_tied_.resize(size + 1);
        std::int32_t* next_tied = next_tied_.data();
        next_tied[size] = static_cast<std::int32_t>(size);
        for (std::size_t k = size; k-- > 0;)
            next_tied[k] = sorted[k] & sortindex_detail::tie_bit ? static_cast<std::int32_t>(k) : next_tied[k + 1];
        sortindex_detail::tied_partition(run, next_tied, 0, length - 1);
    }
    for (std::size_t k = 0; k < size; ++k)
        ids[k] = static_cast<std::int32_t>((sorted[k] & sortindex_detail::tie_bit ? run[k] : sorted[k]) &
                                           sortindex_detail::id_bits);
}

namespace sortindex_detail {
namespace {

// How many runs of `length` cells are read, sorted and written together:
// enough to keep every core busy, few enough to stay a few megabytes.
std::int32_t runs_per_batch(std::int32_t runs, std::int32_t length)
{
    constexpr std::int64_t cells = 1 << 20;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(cells / std::max(length, 1), 1, std::max(runs, 1)));
}

bool stopped(std::int32_t done, std::int32_t total)
{
    progress_count(done, total);
    return shell.abort_flag != 0;
}

// Sorts `count` runs of `length` values into their ids (1 upwards within
// each run) in batches of a few megabytes, the runs of a batch shared out
// among the kept threads: read(first, runs, values) fills a batch and
// write(run, ids) stores one run, runs counted from 0. After each stored
// run, done(run) reports progress and says whether to stop. Runs are
// stored one by one: one long write of a whole batch costs the system more.
bool index_runs(std::int32_t count, std::int32_t length,
                const std::function<void(std::int32_t, std::int32_t, float*)>& read,
                const std::function<void(std::int32_t, const std::int32_t*)>& write,
                const std::function<bool(std::int32_t)>& done)
{
    const std::int32_t batch = runs_per_batch(count, length);
    const auto cells = static_cast<std::size_t>(batch) * static_cast<std::size_t>(length);
    std::vector<float> values(cells);
    std::vector<std::int32_t> ids(cells);
    std::vector<RunSorter> sorters(static_cast<std::size_t>(core_count()));
    for (std::int32_t first = 0; first < count; first += batch) {
        const std::int32_t runs = std::min(batch, count - first);
        read(first, runs, values.data());
        std::atomic<std::int32_t> next{0};
        trace_push("quicksort");
        run_parts(static_cast<long>(std::min<std::size_t>(sorters.size(), static_cast<std::size_t>(runs))),
                  [&](long part) {
                      RunSorter& sorter = sorters[static_cast<std::size_t>(part)];
                      for (std::int32_t r = next++; r < runs; r = next++) {
                          const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(r) * length;
                          sorter.order(values.data() + at, length, ids.data() + at);
                      }
                  });
        trace_pop();
        for (std::int32_t r = 0; r < runs; ++r) {
            write(first + r, ids.data() + static_cast<std::ptrdiff_t>(r) * length);
            if (done(first + r))
                return false;
        }
    }
    return true;
}

} // namespace
} // namespace sortindex_detail

bool rowindex(std::int32_t rows, std::int32_t cols, const distfile::MatrixFile& matrix, distfile::IndexFile& index)
{
    TraceFrame frame("rowindex");
    message_init("Indexing rows...");
    const std::int64_t cells = static_cast<std::int64_t>(rows) * cols;
    index.put(cells, 0);
    const bool whole = sortindex_detail::index_runs(
        rows, cols,
        [&](std::int32_t first, std::int32_t runs, float* values) {
            matrix.get(distfile::cell_record(first + 1, 1, cols), values, static_cast<std::int64_t>(runs) * cols);
        },
        [&](std::int32_t run, const std::int32_t* ids) {
            index.put(distfile::cell_record(run + 1, 1, cols), ids, cols);
        },
        [&](std::int32_t run) {
            trace_at(200);
            return sortindex_detail::stopped(run + 1, rows);
        });
    if (!whole)
        return false;
    index.put(1, distfile::index_mark);
    message_remove();
    return true;
}

bool column_index(std::int32_t rows, std::int32_t cols, const distfile::MatrixFile& matrix, distfile::IndexFile& index)
{
    TraceFrame frame("column_index");
    message_init("Preparing column index...");
    // Named for this process, so that two runs in one folder do not share it.
    const std::string work = work_file_beside(path_expand("nvrthlp1.tyd"), "", Links::kept);
    // The work file goes however the index ends.
    struct WorkFile {
        std::string path;
        ~WorkFile()
        {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } work_file{work};
    bool complete = false;
    try {
        distfile::MatrixFile transposed(work, distfile::RecordFile::create, matrix.single());
        // Tiles of about four million cells, as square as the table allows:
        // a tile's row pieces are one read each and its column pieces one
        // write each, so both stay few and long.
        constexpr std::int64_t tile_cells = 1 << 22;
        const auto width =
            static_cast<std::int32_t>(std::min<std::int64_t>(cols, std::max<std::int64_t>(2048, tile_cells / rows)));
        const auto height = static_cast<std::int32_t>(std::min<std::int64_t>(rows, tile_cells / width));
        std::vector<float> tile(static_cast<std::size_t>(width) * height);
        // Sixteen columns are turned at a time, so each row of the tile is
        // read a cache line at a time.
        constexpr std::int32_t group = 16;
        std::vector<float> turned(static_cast<std::size_t>(group) * height);
        for (std::int32_t f = 0; f < rows; f += height) {
            const std::int32_t down = std::min(height, rows - f);
            for (std::int32_t h = 0; h < cols; h += width) {
                const std::int32_t across = std::min(width, cols - h);
                if (across == cols) {
                    matrix.get(distfile::cell_record(f + 1, 1, cols), tile.data(),
                               static_cast<std::int64_t>(down) * cols);
                } else {
                    for (std::int32_t a = 0; a < down; ++a)
                        matrix.get(distfile::cell_record(f + a + 1, h + 1, cols),
                                   tile.data() + static_cast<std::ptrdiff_t>(a) * across, across);
                }
                for (std::int32_t b0 = 0; b0 < across; b0 += group) {
                    const std::int32_t b1 = std::min(across, b0 + group);
                    for (std::int32_t a = 0; a < down; ++a) {
                        const float* in = tile.data() + static_cast<std::ptrdiff_t>(a) * across;
                        for (std::int32_t b = b0; b < b1; ++b)
                            turned[static_cast<std::size_t>(b - b0) * down + a] = in[b];
                    }
                    // Whole columns lie one after another in the work file.
                    if (down == rows) {
                        transposed.put(distfile::cell_record(h + b0 + 1, 1, rows), turned.data(),
                                       static_cast<std::int64_t>(b1 - b0) * rows);
                        continue;
                    }
                    for (std::int32_t b = b0; b < b1; ++b)
                        transposed.put(distfile::cell_record(h + b + 1, f + 1, rows),
                                       turned.data() + static_cast<std::ptrdiff_t>(b - b0) * down, down);
                }
            }
            if (sortindex_detail::stopped(f + down, rows))
                return false;
        }
        message_remove();
        message_init("Indexing columns...");
        const bool whole = sortindex_detail::index_runs(
            cols, rows,
            [&](std::int32_t first, std::int32_t runs, float* values) {
                transposed.get(distfile::cell_record(first + 1, 1, rows), values,
                               static_cast<std::int64_t>(runs) * rows);
            },
            [&](std::int32_t run, const std::int32_t* ids) {
                index.put(distfile::cell_record(run + 1, 1, rows), ids, rows);
            },
            [&](std::int32_t run) {
                trace_at(400);
                return sortindex_detail::stopped(run + 1, cols);
            });
        if (!whole)
            return false;
        index.put(1, distfile::index_mark);
        complete = true;
        transposed.close();
    } catch (const RunError& e) {
        // The turned table is a work file of the program's own: a full disk
        // is the index's.
        if (e.number() != err::disk_full)
            throw;
        throw RunError(err::disk_full, error_description(err::disk_full) + ": " + index.path());
    }
    message_remove();
    return complete;
}

bool index_copy(std::int32_t rows, std::int32_t cols, const distfile::IndexFile& row_index,
                distfile::IndexFile& column_index)
{
    TraceFrame frame("index_copy");
    message_init("Indexing columns...");
    std::vector<std::int32_t> run(static_cast<std::size_t>(cols));
    column_index.put(1, 0);
    column_index.put(2, row_index.get(2));
    for (std::int32_t i = 1; i <= rows; ++i) {
        row_index.get(distfile::cell_record(i, 1, cols), run.data(), cols);
        column_index.put(distfile::cell_record(i, 1, cols), run.data(), cols);
        if (sortindex_detail::stopped(i, rows))
            return false;
    }
    column_index.put(1, row_index.get(1));
    message_remove();
    return true;
}

} // namespace qv
