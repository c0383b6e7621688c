// Row and column sort indexes of a distance table.
#include "distance/sortindex.h"

#include "shell/longops.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/trace.h"

#include <cstdio>
#include <filesystem>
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

void quicksort(float* values, std::int32_t* ids, std::int64_t low, std::int64_t high)
{
    const auto exchange = [&](std::int64_t a, std::int64_t b) {
        std::swap(values[a], values[b]);
        std::swap(ids[a], ids[b]);
    };
    // Recursion only into the smaller part keeps the depth logarithmic.
    while (low < high) {
        const float pivot = values[(low + high) / 2];
        std::int64_t i = low;
        std::int64_t n = high;
        std::int64_t e = high;
        while (e >= i) {
            const float x = values[e];
            if (x == pivot) {
                --e;
            } else if (x > pivot) {
                exchange(n, e);
                --n;
                --e;
            } else {
                exchange(i, e);
                ++i;
            }
        }
        // A pivot that equals nothing (not a number) moves nothing forward.
        if (i > high)
            return;
        if (i - 1 - low < high - (n + 1)) {
            if (low < i - 1)
                quicksort(values, ids, low, i - 1);
            low = n + 1;
        } else {
            if (n + 1 < high)
                quicksort(values, ids, n + 1, high);
            high = i - 1;
        }
    }
}

namespace {

// Sorts one run of values and writes its ids from index record `first`.
void sort_and_write(std::vector<float>& values, std::vector<std::int32_t>& ids, distfile::IndexFile& index,
                    std::int64_t first)
{
    for (std::size_t k = 0; k < ids.size(); ++k)
        ids[k] = static_cast<std::int32_t>(k + 1);
    trace_push("quicksort");
    quicksort(values.data(), ids.data(), 0, static_cast<std::int64_t>(values.size()) - 1);
    trace_pop();
    index.put(first, ids.data(), static_cast<std::int64_t>(ids.size()));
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
    std::vector<float> values(static_cast<std::size_t>(cols));
    std::vector<std::int32_t> ids(static_cast<std::size_t>(cols));
    const std::int64_t cells = static_cast<std::int64_t>(rows) * cols;
    index.put(cells, 0);
    for (std::int32_t i = 1; i <= rows; ++i) {
        trace_at(200);
        matrix.get(distfile::cell_record(i, 1, cols), values.data(), cols);
        sort_and_write(values, ids, index, distfile::cell_record(i, 1, cols));
        if (stopped(i, rows))
            return false;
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
        // Strips of 50 rows are read whole and written column by column, so
        // each column of the work file is one contiguous run.
        constexpr std::int32_t block = 50;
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
        std::vector<float> values(static_cast<std::size_t>(rows));
        std::vector<std::int32_t> ids(static_cast<std::size_t>(rows));
        for (std::int32_t j = 1; j <= cols; ++j) {
            trace_at(400);
            transposed.get(distfile::cell_record(j, 1, rows), values.data(), rows);
            sort_and_write(values, ids, index, distfile::cell_record(j, 1, rows));
            if (stopped(j, cols))
                return false;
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
