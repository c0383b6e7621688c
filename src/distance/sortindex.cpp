// Row and column sort indexes of a distance table.
#include "distance/sortindex.h"

#include "shell/longops.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/trace.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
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

// A value beside its id: one exchange moves one 8-byte cell.
struct Cell {
    float value;
    std::int32_t id;
};

// The same partition as three_way_sort, with the three cases chosen without
// branches: the element looked at always trades places with its target,
// which is itself when it equals the pivot. Values in random order make the
// branches of the plain loop mispredict about every other step.
void three_way_cells(Cell* a, std::int64_t low, std::int64_t high)
{
    while (low < high) {
        const float pivot = a[(low + high) / 2].value;
        std::int64_t i = low;
        std::int64_t n = high;
        std::int64_t e = high;
        while (e >= i) {
            const Cell x = a[e];
            const bool equal = x.value == pivot;
            const bool greater = x.value > pivot;
            const bool smaller = !equal && !greater;
            const std::int64_t target = greater ? n : smaller ? i : e;
            a[e] = a[target];
            a[target] = x;
            n -= greater;
            e -= !smaller;
            i += smaller;
        }
        if (i > high)
            return;
        if (i - 1 - low < high - (n + 1)) {
            if (low < i - 1)
                three_way_cells(a, low, i - 1);
            low = n + 1;
        } else {
            if (n + 1 < high)
                three_way_cells(a, n + 1, high);
            high = i - 1;
        }
    }
}

} // namespace

void quicksort(float* values, std::int32_t* ids, std::int64_t low, std::int64_t high)
{
    TwoArrays seq{values, ids};
    three_way_sort(seq, low, high);
}

namespace {

// Sorts `count` runs of `length` values each into their ids (1 upwards
// within each run). Runs are independent, so they are shared out among the
// machine's cores; each run gets exactly the order `quicksort` gives it.
void sort_runs(const float* values, std::int32_t* ids, std::int64_t count, std::int64_t length)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto workers = static_cast<unsigned>(std::min<std::int64_t>(cores, count));
    std::vector<std::vector<Cell>> buffers(workers, std::vector<Cell>(static_cast<std::size_t>(length)));
    std::atomic<std::int64_t> next{0};
    const auto work = [&](std::vector<Cell>& buffer) {
        for (std::int64_t r = next++; r < count; r = next++) {
            const float* in = values + r * length;
            for (std::int64_t k = 0; k < length; ++k)
                buffer[static_cast<std::size_t>(k)] = {in[k], static_cast<std::int32_t>(k + 1)};
            three_way_cells(buffer.data(), 0, length - 1);
            std::int32_t* out = ids + r * length;
            for (std::int64_t k = 0; k < length; ++k)
                out[k] = buffer[static_cast<std::size_t>(k)].id;
        }
    };
    trace_push("quicksort");
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < workers; ++t)
        threads.emplace_back(work, std::ref(buffers[t]));
    work(buffers[0]);
    for (std::thread& thread : threads)
        thread.join();
    trace_pop();
}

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

} // namespace

bool rowindex(std::int32_t rows, std::int32_t cols, const distfile::MatrixFile& matrix, distfile::IndexFile& index)
{
    TraceFrame frame("rowindex");
    message_init("Indexing rows...");
    const std::int32_t batch = runs_per_batch(rows, cols);
    std::vector<float> values(static_cast<std::size_t>(batch) * cols);
    std::vector<std::int32_t> ids(values.size());
    const std::int64_t cells = static_cast<std::int64_t>(rows) * cols;
    index.put(cells, 0);
    for (std::int32_t first = 1; first <= rows; first += batch) {
        const std::int32_t height = std::min(batch, rows - first + 1);
        matrix.get(distfile::cell_record(first, 1, cols), values.data(), static_cast<std::int64_t>(height) * cols);
        sort_runs(values.data(), ids.data(), height, cols);
        for (std::int32_t a = 0; a < height; ++a) {
            const std::int32_t i = first + a;
            trace_at(200);
            index.put(distfile::cell_record(i, 1, cols), ids.data() + static_cast<std::ptrdiff_t>(a) * cols, cols);
            if (stopped(i, rows))
                return false;
        }
    }
    index.put(1, distfile::index_mark);
    message_remove();
    return true;
}

bool column_index(std::int32_t rows, std::int32_t cols, const distfile::MatrixFile& matrix, distfile::IndexFile& index)
{
    TraceFrame frame("column_index");
    message_init("Preparing column index...");
    const std::string work = path_expand("nvrthlp1.tyd");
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
    {
        distfile::MatrixFile transposed(work, distfile::RecordFile::create, matrix.single());
        // Strips of rows are read whole and written column by column, so
        // each column of the work file is one contiguous run; strips of a
        // few megabytes (at least 50 rows) keep the writes few.
        const std::int32_t block = std::max(50, runs_per_batch(rows, cols));
        std::vector<float> strip(static_cast<std::size_t>(block) * cols);
        std::vector<float> piece(block);
        for (std::int32_t f = 0; f < rows; f += block) {
            const std::int32_t height = std::min(block, rows - f);
            matrix.get(distfile::cell_record(f + 1, 1, cols), strip.data(), static_cast<std::int64_t>(height) * cols);
            for (std::int32_t j = 1; j <= cols; ++j) {
                for (std::int32_t a = 0; a < height; ++a)
                    piece[a] = strip[static_cast<std::size_t>(a) * cols + (j - 1)];
                transposed.put(distfile::cell_record(j, f + 1, rows), piece.data(), height);
            }
            if (stopped(f + height, rows))
                return false;
        }
        message_remove();
        message_init("Indexing columns...");
        const std::int32_t batch = runs_per_batch(cols, rows);
        std::vector<float> values(static_cast<std::size_t>(batch) * rows);
        std::vector<std::int32_t> ids(values.size());
        for (std::int32_t first = 1; first <= cols; first += batch) {
            const std::int32_t width = std::min(batch, cols - first + 1);
            transposed.get(distfile::cell_record(first, 1, rows), values.data(),
                           static_cast<std::int64_t>(width) * rows);
            sort_runs(values.data(), ids.data(), width, rows);
            for (std::int32_t a = 0; a < width; ++a) {
                const std::int32_t j = first + a;
                trace_at(400);
                index.put(distfile::cell_record(j, 1, rows), ids.data() + static_cast<std::ptrdiff_t>(a) * rows,
                          rows);
                if (stopped(j, cols))
                    return false;
            }
        }
        index.put(1, distfile::index_mark);
        complete = true;
        transposed.close();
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
        if (stopped(i, rows))
            return false;
    }
    column_index.put(1, row_index.get(1));
    message_remove();
    return true;
}

} // namespace qv
