#include "access/frame.h"

#include "access/state.h"
#include "distance/state.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "platform/fingerprint.h"
#include "platform/run_error.h"
#include "platform/state_registry.h"
#include "platform/workers.h"
#include "shell/longops.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <queue>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv {

constinit Hook<HeldReadWatch> held_read_hook{"held read watch"};

namespace frame_detail {
namespace {

constexpr std::int32_t block_size = 256;
// Matrices are read whole up to 128 MB of cells, or, on a machine with more
// than 4 GiB, while the cells and their index (8 bytes a cell) take at most
// a quarter of its memory: a list read in blocks, with a read of the file
// for every distance, costs a pass over a large table many times over.
const std::int64_t in_memory_cells = [] {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
    const std::int64_t memory = pages > 0 && page > 0 ? std::int64_t{pages} * page : 0;
    return std::max<std::int64_t>(std::int64_t{1} << 25, memory / 32);
}();
// A matrix held by columns is read this many cells at a time: few reads,
// in a buffer that stays in the cache. Whole multiples of turn_rows stored
// rows, so that each block writes whole cache lines of each centre.
constexpr std::int64_t turn_cells = std::int64_t{1} << 17;
constexpr std::int64_t turn_rows = 16;
constexpr float exhausted = 1E30f;

// The matrices and sort indexes last read whole, with the identity of their
// files then and the form they were read in. A model that turns from the
// centres in rows to those in columns and back reads both forms of one
// table, and both indexes: the last two of each are kept while together
// they stay within what one may hold.
using HeldIndex = std::shared_ptr<const void>;
template <typename T> struct HeldArray {
    std::string path;
    FileIdentity file;
    int form = 0;
    // The lists a matrix's cells were put in the order of, if any: cells in
    // list order are those of one reading of the index and no other.
    std::weak_ptr<const void> order;
    std::shared_ptr<const HugeVector<T>> values;
};
template <typename T> using HeldArrays = std::array<HeldArray<T>, 2>; // the last read first
HeldArrays<float> held_matrix;
HeldArrays<std::int32_t> held_index;
HeldArrays<std::uint16_t> held_short_index;
// The lists last held coded.
std::shared_ptr<const CodedLists> held_coded;
void held_forget()
{
    held_matrix = {};
    held_index = {};
    held_short_index = {};
    held_coded = {};
}
const bool held_reset = register_state_reset(held_forget);

// The identity of the file open for a read that begins at `begun` (of the
// descriptor read, never of whatever stands at its path by then), when the
// read may be held by it: a file changed in the tick before the read could
// change again with the same length and times, and is read again at its
// next use.
std::optional<FileIdentity> holdable_identity(const std::optional<FileIdentity>& now, long long begun)
{
    return now && identity_settled(*now, begun) ? now : std::nullopt;
}

// Runs every part on the kept threads and then throws the failure of the
// first part that failed, if any: a damaged table is named by its first
// damage, as a reading in order would find it, on any number of cores.
void run_parts_in_order(long parts, const std::function<void(long)>& work)
{
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(std::max(0L, parts)));
    run_parts(parts, [&](long part) {
        try {
            work(part);
        } catch (...) {
            failures[static_cast<std::size_t>(part)] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

// Runs work(from, n) over [0, count) in stretches of `least` or more, as
// run_parts_in_order: the reads and checks of a held table, which the files
// serve from several threads at once.
void read_in_parts(std::int64_t count, const std::function<void(std::int64_t, std::int64_t)>& work,
                   std::int64_t least = std::int64_t{1} << 16)
{
    const std::int64_t per_part = std::max(least, count / (4 * core_count()) + 1);
    const long parts = static_cast<long>((count + per_part - 1) / per_part);
    run_parts_in_order(parts, [&](long part) {
        const std::int64_t from = part * per_part;
        work(from, std::min(per_part, count - from));
    });
}

// Touches every page of `bytes` from `data`, a huge page or more per part:
// one byte a 4 KiB page, so that the kernel clears each page on the kept
// threads, once; the buffer is not cleared again, as `read` fills it.
void touch_in_parts(void* data, std::size_t bytes)
{
    constexpr std::size_t page = 4096;
    const std::size_t per_part =
        (std::max(huge_page_size, bytes / static_cast<std::size_t>(4 * core_count()) + 1) + page - 1) & ~(page - 1);
    const long parts = static_cast<long>((bytes + per_part - 1) / per_part);
    run_parts(parts, [data, bytes, per_part](long part) {
        const std::size_t from = static_cast<std::size_t>(part) * per_part;
        volatile char* at = static_cast<char*>(data);
        for (std::size_t b = from; b < std::min(bytes, from + per_part); b += page)
            at[b] = 0;
    });
}

// The values `read` takes from the file `file` (a matrix or index open
// for reading), or those held of it while it stays the file it was.
template <typename T, typename File, typename Read>
std::shared_ptr<const HugeVector<T>> held(HeldArrays<T>& held, const File& file, int form, const HeldIndex& order,
                                          std::int64_t count, Read read)
{
    const std::string& path = file.path();
    if (held_read_hook)
        held_read_hook(path);
    const long long begun = clock_now_ns();
    const std::optional<FileIdentity> now = holdable_identity(file.identity(), begun);
    for (std::size_t k = 0; k < held.size(); ++k) {
        const HeldArray<T>& h = held[k];
        if (now && h.values && h.path == path && h.form == form && h.order.lock() == order && h.file == *now &&
            static_cast<std::int64_t>(h.values->size()) == count) {
            std::rotate(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(k),
                        held.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            return held[0].values;
        }
    }
    // The one read last stays beside the new one if it is another and both fit.
    const bool other = held[0].path != path || held[0].form != form;
    held[1] = other && held[0].values && static_cast<std::int64_t>(held[0].values->size()) + count <= in_memory_cells
                  ? std::move(held[0])
                  : HeldArray<T>{};
    held[0] = {};
    // `read` fills every element. The pages are touched first, in parts on
    // the kept threads: the kernel clears a fresh page at its first touch,
    // which costs more than filling it.
    auto values = std::make_shared<HugeVector<T>>(static_cast<std::size_t>(count));
    touch_in_parts(values->data(), static_cast<std::size_t>(count) * sizeof(T));
    read(*values);
    // Held only when the file stood still through the read.
    if (now && file.identity() == now)
        held[0] = {path, *now, form, order, values};
    return values;
}

} // namespace
} // namespace frame_detail

struct ReachLists {
    std::string matrix_path, index_path;
    FileIdentity matrix_file, index_file;
    int form = 0;
    float within = 0;
    // False when the whole lists serve better or must: too many pairs in
    // reach, or an index whose lists, as far as they were read, do not order
    // the matrix (the whole lists' check then names the damage).
    bool usable = false;
    std::vector<std::int64_t> first; // centre c's entries from first[c - 1]
    std::vector<std::int32_t> clients;
    std::vector<float> distances;
};

namespace frame_detail {
namespace {

// Tables of at least this many cells walked in list order hold their lists
// coded: from here the lists in 16 bits with their singles take 1.5 GiB, and
// the memory saved is worth the longer building (the rounds over them take
// as long either way).
constexpr std::int64_t coded_cells = std::int64_t{1} << 28;
bool coded_wanted(std::int64_t cells)
{
    if (const char* set = std::getenv("QUORVAN_CODED_LISTS")) {
        if (std::string_view(set) == "1")
            return true;
        if (std::string_view(set) == "0")
            return false;
    }
    return cells >= coded_cells;
}

std::shared_ptr<const ReachLists> held_reach;
const bool held_reach_reset = register_state_reset([] { held_reach = {}; });

// The shape of the lists of a matrix of rows x cols whose centres are its
// columns or its rows, each list `length` clients long.
struct ReachShape {
    bool columns;
    std::int32_t rows, cols, centres, length;
    // The record of the cell of centre c and client k.
    std::int64_t record(std::int32_t c, std::int32_t k) const
    {
        return columns ? distfile::cell_record(k, c, cols) : distfile::cell_record(c, k, cols);
    }
};

// The lists are read in parts of a fixed number of centres, so that which
// fault is met first does not depend on the cores.
constexpr std::int32_t reach_part = 256;
std::pair<std::int32_t, std::int32_t> reach_part_centres(long part, std::int32_t centres)
{
    const std::int32_t from = static_cast<std::int32_t>(part) * reach_part + 1;
    return {from, std::min(centres, from + reach_part - 1)};
}

// Each list's first stretch, read for every centre before any cell; a list
// that could not be read fails its part when the part comes to it.
struct ReachHeads {
    std::int32_t head = 0; // entries a list
    std::vector<std::int32_t> entries;
    struct Unread {
        std::int32_t centre = 0; // the first list not read, 0 for none
        std::exception_ptr failure;
    };
    std::vector<Unread> unread; // by part
    const std::int32_t* of(std::int32_t c) const { return entries.data() + static_cast<std::size_t>(c - 1) * head; }
    // Whether the list of centre c was read.
    bool read(std::int32_t c) const
    {
        const std::int32_t u = unread[static_cast<std::size_t>((c - 1) / reach_part)].centre;
        return u == 0 || c < u;
    }
};

ReachHeads reach_heads(const distfile::IndexFile& index, const ReachShape& shape)
{
    ReachHeads h;
    h.head = std::min<std::int32_t>(32, shape.length);
    h.entries.resize(static_cast<std::size_t>(shape.centres) * static_cast<std::size_t>(h.head));
    const long parts = (shape.centres + reach_part - 1) / reach_part;
    h.unread.resize(static_cast<std::size_t>(parts));
    run_parts(parts, [&](long part) {
        const auto [from, to] = reach_part_centres(part, shape.centres);
        for (std::int32_t c = from; c <= to; ++c)
            try {
                index.get(static_cast<std::int64_t>(c - 1) * shape.length + 3,
                          h.entries.data() + static_cast<std::size_t>(c - 1) * h.head, h.head);
            } catch (...) {
                h.unread[static_cast<std::size_t>(part)] = {c, std::current_exception()};
                return;
            }
    });
    return h;
}

// Whether one pass over the matrix serves the first stretches better than
// single reads of the cells the lists take, as a sample of 32 lists takes
// them: a cell read on its own costs about as much as 8 KiB of the pass.
bool reach_pass_pays(const distfile::MatrixFile& matrix, const ReachHeads& heads, const ReachShape& shape, float within)
{
    constexpr std::int32_t samples = 32;
    const std::int32_t step = std::max(1, shape.centres / samples);
    std::vector<std::int32_t> sample;
    for (std::int32_t c = 1; c <= shape.centres && heads.read(c); c += step)
        sample.push_back(c);
    // The sampled lists are read on the kept threads: a cell read on its own
    // waits on the system.
    std::vector<std::int64_t> taken_of(sample.size(), 0);
    run_parts_in_order(static_cast<long>(sample.size()), [&](long s) {
        const std::int32_t c = sample[static_cast<std::size_t>(s)];
        for (std::int32_t p = 0; p < heads.head; ++p) {
            const std::int32_t k = heads.of(c)[p];
            if (k < 1 || k > shape.length)
                break;
            float d = 0;
            matrix.get_unchecked(shape.record(c, k), &d, 1);
            ++taken_of[static_cast<std::size_t>(s)];
            if (!(d <= within))
                break;
        }
    });
    const auto sampled = static_cast<std::int64_t>(sample.size());
    std::int64_t taken = 0;
    for (const std::int64_t t : taken_of)
        taken += t;
    const std::int64_t bytes = static_cast<std::int64_t>(shape.rows) * shape.cols * (matrix.single() ? 4 : 8);
    return sampled > 0 && bytes / 8192 <= taken * shape.centres / sampled;
}

// The cells of the first stretches, by their place in the heads, from one
// pass over the matrix in blocks of rows on the kept threads, read as the
// matrix holds them and turned to singles only where wanted. A cell the
// pass did not read, or that a block could not read, is NaN: it is read on
// its own when taken, and fails there.
std::vector<float> reach_head_cells(const distfile::MatrixFile& matrix, const ReachHeads& heads,
                                    const ReachShape& shape)
{
    std::vector<float> cells(heads.entries.size(), std::numeric_limits<float>::quiet_NaN());
    // The cells wanted of each row of the matrix, row by row.
    const auto each_wanted = [&](const auto& want) {
        for (std::int32_t c = 1; c <= shape.centres; ++c)
            for (std::int32_t p = 0; p < heads.head; ++p)
                if (const std::int32_t k = heads.of(c)[p]; k >= 1 && k <= shape.length)
                    want(shape.columns ? k : c, shape.columns ? c : k, (c - 1) * heads.head + p);
    };
    std::vector<std::int64_t> row_first(static_cast<std::size_t>(shape.rows) + 2, 0);
    each_wanted([&](std::int32_t row, std::int32_t, std::int32_t) { ++row_first[static_cast<std::size_t>(row) + 1]; });
    for (std::size_t r = 1; r < row_first.size(); ++r)
        row_first[r] += row_first[r - 1];
    // The slots wanted of each row; a slot's column is its centre's or its
    // client's, as the heads give them, which keeps this index half as large.
    std::vector<std::int32_t> wants(static_cast<std::size_t>(row_first.back()));
    std::vector<std::int64_t> at(row_first.begin(), row_first.end() - 1);
    each_wanted([&](std::int32_t row, std::int32_t, std::int32_t slot) {
        wants[static_cast<std::size_t>(at[static_cast<std::size_t>(row)]++)] = slot;
    });
    const auto column_of = [&](std::int32_t slot) {
        return shape.columns ? slot / heads.head + 1 : heads.entries[static_cast<std::size_t>(slot)];
    };
    // Blocks of 2^15 cells (at least a row), a run of them to each part: one
    // buffer a part, small enough that its pages are cleared once and stay in
    // the cache between the copy from the system and the wanted cells. Runs
    // of a sixteenth of a core's share, so that the cores end together.
    const std::int32_t cols = shape.cols;
    const std::int32_t block = std::max<std::int32_t>(1, (1 << 15) / std::max(cols, 1));
    const std::int64_t blocks = (shape.rows + block - 1) / block;
    const std::int64_t per_run = std::max<std::int64_t>(1, blocks / (16 * core_count()));
    const auto pass = [&]<typename Cell>() {
        run_parts(static_cast<long>((blocks + per_run - 1) / per_run), [&](long run) {
            const auto buffer = std::make_unique_for_overwrite<Cell[]>(static_cast<std::size_t>(block) *
                                                                       static_cast<std::size_t>(cols));
            for (std::int64_t b = run * per_run; b < std::min(blocks, (run + 1) * per_run); ++b) {
                const auto first_row = static_cast<std::int32_t>(b * block + 1);
                const std::int32_t last_row = std::min(shape.rows, first_row + block - 1);
                try {
                    matrix.get_unchecked(distfile::cell_record(first_row, 1, cols), buffer.get(),
                                         static_cast<std::int64_t>(last_row - first_row + 1) * cols);
                } catch (...) {
                    continue;
                }
                for (std::int32_t r = first_row; r <= last_row; ++r) {
                    const Cell* row =
                        buffer.get() + static_cast<std::size_t>(r - first_row) * static_cast<std::size_t>(cols);
                    for (std::int64_t w = row_first[static_cast<std::size_t>(r)];
                         w < row_first[static_cast<std::size_t>(r) + 1]; ++w) {
                        const std::int32_t slot = wants[static_cast<std::size_t>(w)];
                        cells[static_cast<std::size_t>(slot)] = static_cast<float>(row[column_of(slot) - 1]);
                    }
                }
            }
        });
    };
    if (matrix.single())
        pass.template operator()<float>();
    else
        pass.template operator()<double>();
    return cells;
}

// The lists up to `within` of a matrix of rows x cols whose centres are its
// columns or its rows, each list `length` clients long: from the index each
// list's entries up to its first one beyond reach, with their cells. The last
// ones built are kept while the files stay the same.
std::shared_ptr<const ReachLists> reach_lists(const distfile::MatrixFile& matrix, const distfile::IndexFile& index,
                                              int form, bool columns, std::int32_t rows, std::int32_t cols,
                                              float within)
{
    const ReachShape shape{columns, rows, cols, columns ? cols : rows, columns ? rows : cols};
    const std::int32_t centres = shape.centres;
    const std::int32_t length = shape.length;
    auto r = std::make_shared<ReachLists>();
    r->matrix_path = matrix.path();
    r->index_path = index.path();
    r->form = form;
    r->within = within;
    const long long begun = clock_now_ns();
    const std::optional<FileIdentity> matrix_now = holdable_identity(matrix.identity(), begun);
    const std::optional<FileIdentity> index_now = holdable_identity(index.identity(), begun);
    const bool known = matrix_now && index_now;
    if (known) {
        r->matrix_file = *matrix_now;
        r->index_file = *index_now;
    }
    if (const auto& h = held_reach; known && h && h->matrix_path == r->matrix_path && h->index_path == r->index_path &&
                                    h->form == form && h->within == within && h->matrix_file == r->matrix_file &&
                                    h->index_file == r->index_file)
        return h;
    if (!known)
        held_reach.reset();
    if (known)
        held_reach = r; // a failure below is remembered too
    const std::int64_t cells = static_cast<std::int64_t>(rows) * cols;
    // Beyond this the whole lists cost less than those up to `within`: more
    // entries than `most` past one a list.
    const auto most = std::min(cells / 4, in_memory_cells);
    ReachHeads heads = reach_heads(index, shape);
    const bool pass = reach_pass_pays(matrix, heads, shape, within);
    // The distances of the heads' entries, by their place in the heads: a
    // list that ends within its head is its head's first entries, and stays
    // where the heads hold it until all are moved down together at the end.
    std::vector<float> head_cells =
        pass ? reach_head_cells(matrix, heads, shape) : std::vector<float>(heads.entries.size());
    struct Part {
        std::vector<std::int32_t> counts; // each centre's entries
        std::int64_t entries = 0;
        // The lists longer than their head, each whole, one after another.
        std::vector<std::int32_t> long_clients;
        std::vector<float> long_distances;
        bool usable = true;
        std::exception_ptr failure;
    };
    std::vector<Part> parts(heads.unread.size());
    std::atomic<bool> too_many{false};
    run_parts(static_cast<long>(parts.size()), [&](long index_of_part) {
        Part& part = parts[static_cast<std::size_t>(index_of_part)];
        const auto [from, to] = reach_part_centres(index_of_part, centres);
        part.counts.reserve(static_cast<std::size_t>(to - from + 1));
        std::vector<std::int32_t> mark(static_cast<std::size_t>(length) + 1, 0);
        std::vector<std::int32_t> entries;
        const ReachHeads::Unread& failed = heads.unread[static_cast<std::size_t>(index_of_part)];
        try {
            for (std::int32_t c = from; c <= to; ++c) {
                if (c == failed.centre)
                    std::rethrow_exception(failed.failure);
                const auto head_at = static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(heads.head);
                std::int32_t* const head_clients = heads.entries.data() + head_at;
                float* const head_distances = head_cells.data() + head_at;
                // Each list from its start, in stretches that double, up to
                // its first entry beyond reach: what a list holds in reach is
                // read, never the whole list. Every entry taken is checked:
                // a location of the table, once in its list, nearest first.
                float last = -exhausted;
                bool beyond = false;
                std::int32_t count = 0;
                for (std::int32_t read = 0, stretch = heads.head; !beyond && read < length;
                     read += stretch, stretch *= 2) {
                    const std::int32_t* listed = head_clients;
                    if (read > 0) {
                        if (read == heads.head) {
                            part.long_clients.insert(part.long_clients.end(), head_clients, head_clients + count);
                            part.long_distances.insert(part.long_distances.end(), head_distances,
                                                       head_distances + count);
                        }
                        entries.resize(static_cast<std::size_t>(std::min(stretch, length - read)));
                        index.get(static_cast<std::int64_t>(c - 1) * length + 3 + read, entries.data(),
                                  static_cast<std::int64_t>(entries.size()));
                        listed = entries.data();
                    }
                    const auto listed_count = static_cast<std::size_t>(std::min(stretch, length - read));
                    for (std::size_t p = 0; p < listed_count && !beyond; ++p) {
                        const std::int32_t k = listed[p];
                        if (k < 1 || k > length || mark[static_cast<std::size_t>(k)] == c) {
                            part.usable = false;
                            return;
                        }
                        const std::int64_t record = shape.record(c, k);
                        const float d =
                            read == 0 && pass ? matrix.cell_taken(record, head_distances[p]) : matrix.get(record);
                        if (d < last) {
                            part.usable = false;
                            return;
                        }
                        mark[static_cast<std::size_t>(k)] = c;
                        last = d;
                        if (read == 0) {
                            head_distances[p] = d;
                        } else {
                            part.long_clients.push_back(k);
                            part.long_distances.push_back(d);
                        }
                        ++count;
                        beyond = !(d <= within);
                    }
                    // Every list holds one entry or more, so the entries
                    // past one a list of a part are no more than those of
                    // all the lists.
                    if (part.entries + count - (c - from + 1) > most || too_many) {
                        too_many = true;
                        part.usable = false;
                        return;
                    }
                }
                part.counts.push_back(count);
                part.entries += count;
            }
        } catch (...) {
            part.failure = std::current_exception();
        }
    });
    // A part that stops on too many entries stops the others, whatever
    // fault they were to meet: the whole lists then name it.
    if (too_many)
        return r;
    std::int64_t total = 0;
    bool any_long = false;
    for (const Part& part : parts) {
        if (part.failure)
            std::rethrow_exception(part.failure);
        if (!part.usable)
            return r;
        total += part.entries;
        any_long = any_long || !part.long_clients.empty();
    }
    if (total - centres > most)
        return r;
    r->first.assign(static_cast<std::size_t>(centres) + 1, 0);
    std::size_t c = 1;
    for (const Part& part : parts)
        for (const std::int32_t count : part.counts) {
            r->first[c] = r->first[c - 1] + count;
            ++c;
        }
    const auto head_at = [&](std::size_t centre) { return (centre - 1) * static_cast<std::size_t>(heads.head); };
    if (!any_long) {
        // Each list moves down to its place, in order: none moves up, so
        // none is overwritten before it moves.
        for (c = 1; c <= static_cast<std::size_t>(centres); ++c) {
            const auto to = static_cast<std::size_t>(r->first[c - 1]);
            const auto n = static_cast<std::size_t>(r->first[c] - r->first[c - 1]);
            std::copy_n(heads.entries.begin() + static_cast<std::ptrdiff_t>(head_at(c)), n,
                        heads.entries.begin() + static_cast<std::ptrdiff_t>(to));
            std::copy_n(head_cells.begin() + static_cast<std::ptrdiff_t>(head_at(c)), n,
                        head_cells.begin() + static_cast<std::ptrdiff_t>(to));
        }
        heads.entries.resize(static_cast<std::size_t>(total));
        head_cells.resize(static_cast<std::size_t>(total));
        r->clients = std::move(heads.entries);
        r->distances = std::move(head_cells);
    } else {
        r->clients.reserve(static_cast<std::size_t>(total));
        r->distances.reserve(static_cast<std::size_t>(total));
        c = 1;
        for (const Part& part : parts) {
            std::size_t taken = 0;
            for (const std::int32_t count : part.counts) {
                const auto n = static_cast<std::size_t>(count);
                if (count > heads.head) {
                    r->clients.insert(r->clients.end(), part.long_clients.begin() + static_cast<std::ptrdiff_t>(taken),
                                      part.long_clients.begin() + static_cast<std::ptrdiff_t>(taken + n));
                    r->distances.insert(r->distances.end(),
                                        part.long_distances.begin() + static_cast<std::ptrdiff_t>(taken),
                                        part.long_distances.begin() + static_cast<std::ptrdiff_t>(taken + n));
                    taken += n;
                } else {
                    const auto at = static_cast<std::ptrdiff_t>(head_at(c));
                    r->clients.insert(r->clients.end(), heads.entries.begin() + at,
                                      heads.entries.begin() + at + static_cast<std::ptrdiff_t>(n));
                    r->distances.insert(r->distances.end(), head_cells.begin() + at,
                                        head_cells.begin() + at + static_cast<std::ptrdiff_t>(n));
                }
                ++c;
            }
        }
    }
    r->usable = true;
    return r;
}

} // namespace
} // namespace frame_detail

double location_value(const std::vector<dbase::Value>& values, std::int32_t k)
{
    if (k <= 0 || static_cast<std::size_t>(k) >= values.size())
        return 0;
    const dbase::Value& v = values[static_cast<std::size_t>(k)];
    if (const double* d = std::get_if<double>(&v))
        return *d;
    if (const std::string* s = std::get_if<std::string>(&v))
        return trim_blanks(*s).empty() ? 0 : text2single(*s);
    return 0;
}

std::vector<double> location_numbers(const std::vector<dbase::Value>& values, std::int32_t n)
{
    std::vector<double> out(static_cast<std::size_t>(n < 0 ? 0 : n) + 1, 0.0);
    for (std::int32_t k = 1; k <= n; ++k)
        out[static_cast<std::size_t>(k)] = location_value(values, k);
    return out;
}

std::vector<dbase::Value> location_column(const std::vector<double>& numbers)
{
    // Each value made once, in place: a column is as long as the table.
    std::vector<dbase::Value> out;
    out.reserve(numbers.size());
    if (!numbers.empty())
        out.emplace_back();
    for (std::size_t k = 1; k < numbers.size(); ++k)
        out.emplace_back(std::in_place_type<double>, numbers[k]);
    return out;
}

void refill_location_column(std::vector<dbase::Value>& column, const std::vector<double>& numbers)
{
    column.resize(numbers.size());
    if (!column.empty())
        column[0] = dbase::Value{};
    for (std::size_t k = 1; k < numbers.size(); ++k) {
        if (double* d = std::get_if<double>(&column[k]))
            *d = numbers[k];
        else
            column[k] = numbers[k];
    }
}

void matrix_read(const std::string& path, std::int32_t rows, std::int32_t cols)
{
    bool single = false;
    distfile::cell_size(rows, cols, single);
    distfile::MatrixFile m(path, distfile::RecordFile::read_only, single);
    model.matrix = matrix_load(m, rows, cols);
}

bool stopped(std::int32_t done, std::int32_t n)
{
    progress_count(done, n);
    if (shell.abort_flag == 0)
        return false;
    message_remove();
    return true;
}

bool computed(const std::string& name, const std::function<bool()>& compute)
{
    return guarded(name, compute, [] { message_remove(); }) && shell.abort_flag == 0;
}

bool centres_are_columns()
{
    return names_one_file(model.target_table_path, mapfiles.destination_file_path) && model.providers_travel_flag == 0;
}

CentreLists::CentreLists() : CentreLists(false, 0, Cells::in_list_order) {}

CentreLists::CentreLists(float within) : CentreLists(true, within, Cells::in_list_order) {}

CentreLists::CentreLists(Cells cells) : CentreLists(false, 0, cells) {}

CentreLists::~CentreLists() = default;

CentreLists::CentreLists(bool limited, float within, Cells order)
    : centres_(model.run_col_count), length_(model.run_row_count), columns_(centres_are_columns()),
      cols_(mapfiles.destination_count)
{
    const std::string base = path_expand(qv::distance.disttable_base_path);
    bool single = false;
    distfile::cell_size(mapfiles.origin_count, mapfiles.destination_count, single);
    const std::string matrix_path = path_expand(qv::distance.disttable_base_path + qv::distance.disttable_extension);
    matrix_ = std::make_unique<distfile::MatrixFile>(matrix_path, distfile::RecordFile::read_only, single);
    index_ =
        std::make_unique<distfile::IndexFile>(base + (columns_ ? ".014" : ".015"), distfile::RecordFile::read_only);
    // The lists must be those of the table: as many centres and clients as
    // its rows and columns say.
    const std::int32_t rows = mapfiles.origin_count;
    if ((columns_ && (centres_ != cols_ || length_ != rows)) || (!columns_ && (centres_ != rows || length_ != cols_)))
        throw RunError(err::bad_record_number, "the run's locations do not fit the distance table");
    const std::int64_t cells = static_cast<std::int64_t>(rows) * cols_;
    const std::string index_path = base + (columns_ ? ".014" : ".015");
    // A reach that takes in every pair gains nothing.
    const float diameter = qv::distance.disttable_diameter;
    if (limited && within >= 0 && cells > 0 && length_ > 0 && !(diameter > 0 && within >= diameter)) {
        auto reach = frame_detail::reach_lists(*matrix_, *index_, (single ? 1 : 0) + (columns_ ? 2 : 0), columns_, rows,
                                               cols_, within);
        if (reach->usable) {
            reach_ = std::move(reach);
            reach_first_ = reach_->first.data();
            reach_clients_ = reach_->clients.data();
            reach_distances_ = reach_->distances.data();
            reach_within_ = within;
            accessibility.list_reads = 0;
            return;
        }
    }
    // An index that does not order the matrix is another table's: a commit
    // torn between them, or members copied from two builds.
    const auto list_out_of_order = [&](std::int32_t c) {
        distfile::raise_damaged(path_filename(matrix_path), "its sort index " + path_filename(index_path) +
                                                                " was not built from it (list " + std::to_string(c) +
                                                                " is out of order)");
    };
    // A table refused here is not kept for the next run to take unchecked:
    // neither its cells nor the lists they were checked against.
    struct Forget {
        bool armed = true;
        ~Forget()
        {
            if (armed)
                frame_detail::held_forget();
        }
    } forget;
    bool fresh = false;
    if (cells > 0 && cells <= frame_detail::in_memory_cells && order == Cells::in_list_order && length_ < (1 << 16) &&
        frame_detail::coded_wanted(cells)) {
        code_lists(index_path, (single ? 1 : 0) + (columns_ ? 2 : 0));
        forget.armed = false;
        accessibility.list_reads = 0;
        return;
    }
    if (cells > 0 && cells <= frame_detail::in_memory_cells) {
        // Held centre by centre, so that a centre's list walks one stretch.
        stride_ = columns_ ? rows : cols_;
        in_order_ = order == Cells::in_list_order;
        const std::int64_t entries = static_cast<std::int64_t>(centres_) * length_;
        // Read, not mapped: another program cutting the file short under a
        // map would end this one at its next read of the lists. Each part
        // checks what it read while it is in the cache, and lists of fewer
        // than 2^16 clients keep their numbers in 16 bits: half the memory,
        // and half the reading of a pass.
        const std::string& lists_path = index_->path();
        const auto read_lists = [&]<typename Client>(HugeVector<Client>& v) {
            fresh = true;
            frame_detail::read_in_parts(entries, [&](std::int64_t from, std::int64_t n) {
                constexpr std::int64_t chunk = std::int64_t{1} << 13;
                std::int32_t read[chunk];
                for (std::int64_t done = 0; done < n; done += chunk) {
                    const std::int64_t m = std::min(chunk, n - done);
                    index_->get(3 + from + done, read, m);
                    for (std::int64_t i = 0; i < m; ++i) {
                        if (read[i] < 1 || read[i] > length_)
                            distfile::raise_entry_damaged(lists_path, from + done + i + 3, read[i], length_);
                        v[static_cast<std::size_t>(from + done + i)] = static_cast<Client>(read[i]);
                    }
                }
            });
        };
        frame_detail::HeldIndex order_of;
        if (length_ < (1 << 16))
            order_of = short_lists_ =
                frame_detail::held(frame_detail::held_short_index, *index_, 0, nullptr, entries, read_lists);
        else
            order_of = lists_ = frame_detail::held(frame_detail::held_index, *index_, 0, nullptr, entries, read_lists);
        // Centres from..from + n - 1 (from 0) of `v`, read by client, put in
        // the order of their lists; a list out of order refuses the table.
        const auto put_in_order_by = [&]<typename Client>(const Client* lists, HugeVector<float>& v, std::int64_t from,
                                                          std::int64_t n) {
            const auto row = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(length_));
            for (std::int64_t c = from; c < from + n; ++c) {
                float* cells = v.data() + c * length_;
                const Client* list = lists + c * length_;
                std::copy(cells, cells + length_, row.get());
                float last = -frame_detail::exhausted;
                for (std::int32_t p = 0; p < length_; ++p) {
                    const float d = row[static_cast<std::size_t>(list[p] - 1)];
                    if (d < last)
                        list_out_of_order(static_cast<std::int32_t>(c + 1));
                    cells[p] = last = d;
                }
            }
        };
        const auto put_in_order = [&](HugeVector<float>& v, std::int64_t from, std::int64_t n) {
            if (short_lists_)
                put_in_order_by(short_lists_->data(), v, from, n);
            else
                put_in_order_by(lists_->data(), v, from, n);
        };
        const std::int64_t centres_per_part = std::max<std::int64_t>(1, (std::int64_t{1} << 16) / length_);
        cells_ = frame_detail::held(
            frame_detail::held_matrix, *matrix_, (single ? 1 : 0) + (columns_ ? 2 : 0) + (in_order_ ? 4 : 0),
            in_order_ ? order_of : nullptr, cells, [&](HugeVector<float>& v) {
                fresh = true;
                if (!columns_) {
                    // A centre's row is stored whole: read and put in order
                    // while it is in the cache.
                    frame_detail::read_in_parts(
                        centres_,
                        [&](std::int64_t from, std::int64_t n) {
                            matrix_->get(3 + from * cols_, v.data() + from * cols_, n * cols_);
                            if (in_order_)
                                put_in_order(v, from, n);
                        },
                        centres_per_part);
                    return;
                }
                // Turned round some stored rows at a time, without a second
                // copy of the whole table; `get` fills what it is given.
                using frame_detail::turn_rows;
                const std::int64_t block =
                    (std::max<std::int64_t>(1, frame_detail::turn_cells / cols_) + turn_rows - 1) / turn_rows *
                    turn_rows;
                const long blocks = static_cast<long>((rows + block - 1) / block);
                frame_detail::run_parts_in_order(blocks, [&](long b) {
                    const std::int64_t first = b * block;
                    const std::int64_t n = std::min(block, rows - first);
                    const auto stored = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(n * cols_));
                    matrix_->get(3 + first * cols_, stored.get(), n * cols_);
                    // Tiles of turn_rows centres, whose stored lines stay in
                    // the cache while they are turned.
                    for (std::int64_t tile = 0; tile < cols_; tile += turn_rows)
                        for (std::int64_t c = tile; c < std::min<std::int64_t>(cols_, tile + turn_rows); ++c)
                            for (std::int64_t k = 0; k < n; ++k)
                                v[static_cast<std::size_t>(c * rows + first + k)] =
                                    stored[static_cast<std::size_t>(k * cols_ + c)];
                });
                if (in_order_)
                    frame_detail::read_in_parts(
                        centres_, [&](std::int64_t from, std::int64_t n) { put_in_order(v, from, n); },
                        centres_per_part);
            });
    }
    // Every list is checked when the table is held, the first, middle and
    // last otherwise.
    // (Reads the held lists directly when held, which counts no reads and so
    // serves several threads at once.)
    const auto check = [&](std::int32_t c) {
        float last = -frame_detail::exhausted;
        const bool held = lists_ || short_lists_;
        for (std::int32_t p = 1; p <= length_; ++p) {
            const float d = distance(c, held ? held_client(held_at(c, p)) : client(c, p));
            if (d < last)
                list_out_of_order(c);
            last = d;
        }
    };
    if ((lists_ || short_lists_) && cells_) {
        // Cells put in list order were checked as they were.
        if (fresh && !in_order_) {
            // The lists side by side on the kept threads.
            frame_detail::read_in_parts(
                centres_,
                [&](std::int64_t from, std::int64_t n) {
                    for (std::int64_t c = from; c < from + n; ++c)
                        check(static_cast<std::int32_t>(c + 1));
                },
                std::max<std::int64_t>(1, (std::int64_t{1} << 16) / std::max(1, length_)));
        }
    } else if (centres_ > 0) {
        for (const std::int32_t c : {1, (centres_ + 1) / 2, centres_})
            check(c);
    }
    forget.armed = false;
    accessibility.list_reads = 0;
}

void CentreLists::code_lists(const std::string& index_path, int form)
{
    using frame_detail::holdable_identity;
    const std::string& matrix_path = matrix_->path();
    // Looked up as the whole lists and the matrix would be, in that order.
    if (held_read_hook) {
        held_read_hook(index_path);
        held_read_hook(matrix_path);
    }
    const long long begun = clock_now_ns();
    const std::optional<FileIdentity> matrix_now = holdable_identity(matrix_->identity(), begun);
    const std::optional<FileIdentity> index_now = holdable_identity(index_->identity(), begun);
    if (const auto& h = frame_detail::held_coded; h && matrix_now && index_now && h->matrix_path == matrix_path &&
                                                  h->index_path == index_path && h->form == form &&
                                                  h->matrix_file == *matrix_now && h->index_file == *index_now &&
                                                  h->centres == centres_ && h->length == length_) {
        coded_ = h;
        return;
    }
    // The lists held before go first: two of them would take what the
    // coding saves.
    frame_detail::held_coded.reset();
    auto coded = std::make_shared<CodedLists>();
    CodedLists& l = *coded;
    l.matrix_path = matrix_path;
    l.index_path = index_path;
    l.form = form;
    l.centres = centres_;
    l.length = length_;
    l.clients = CodedLists::Fields(std::bit_width(static_cast<std::uint32_t>(length_)));
    // Past 25 bits a lane's difference would not lie within the four bytes
    // read for it.
    l.deltas = CodedLists::Fields(std::min(25, CodedLists::pair_bits - l.clients.bits));
    l.escape_code = l.deltas.mask;
    constexpr int side = CodedLists::side;
    l.group_bytes = static_cast<std::size_t>(length_) * static_cast<std::size_t>(l.clients.bits + l.deltas.bits);
    l.marks_per_list = (length_ + CodedLists::mark_every - 1) / CodedLists::mark_every;
    const std::size_t eights = static_cast<std::size_t>((centres_ + side - 1) / side);
    const std::size_t pair_bytes = eights * l.group_bytes;
    l.pairs = HugeVector<std::uint8_t>(pair_bytes + 32);
    frame_detail::touch_in_parts(l.pairs.data(), pair_bytes);
    std::memset(l.pairs.data() + pair_bytes, 0, 32);
    l.escapes.resize(eights);
    l.escape_first.resize(eights);
    l.marks.resize(static_cast<std::size_t>(centres_) * static_cast<std::size_t>(l.marks_per_list));
    // A group of centres at a time, their cells by client (32 MiB or eight
    // centres), so that the singles of the whole table are never held at once.
    // Faults are named as the whole lists would name them: a damaged index
    // entry before a damaged cell, a damaged cell before a list out of order.
    // Eight lists side by side share their places: a part codes whole eights.
    const std::int64_t group =
        std::max<std::int64_t>(1, (std::int64_t{1} << 23) / std::max(1, length_) / side) * side;
    const auto cells = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(group * length_));
    const std::int32_t rows = mapfiles.origin_count;
    std::exception_ptr bad_entry, bad_cell, bad_order;
    for (std::int64_t first = 0; first < centres_; first += group) {
        const std::int64_t n = std::min<std::int64_t>(group, centres_ - first);
        bool cells_read = true;
        try {
            if (!columns_) {
                // Each centre's row stored whole.
                frame_detail::read_in_parts(
                    n,
                    [&](std::int64_t from, std::int64_t m) {
                        matrix_->get(3 + (first + from) * cols_, cells.get() + from * length_, m * cols_);
                    },
                    std::max<std::int64_t>(1, (std::int64_t{1} << 16) / std::max(1, cols_)));
            } else {
                // The group's columns, one stretch of each stored row.
                frame_detail::read_in_parts(
                    rows,
                    [&](std::int64_t from, std::int64_t m) {
                        const auto row = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(n));
                        for (std::int64_t r = from; r < from + m; ++r) {
                            matrix_->get(3 + r * cols_ + first, row.get(), n);
                            for (std::int64_t g = 0; g < n; ++g)
                                cells[static_cast<std::size_t>(g * length_ + r)] = row[static_cast<std::size_t>(g)];
                        }
                    },
                    std::max<std::int64_t>(1, (std::int64_t{1} << 16) / n));
            }
        } catch (...) {
            if (!bad_cell)
                bad_cell = std::current_exception();
            cells_read = false;
        }
        // The group's lists read and coded in parts; every part checks its
        // whole lists' entries, and codes them while the cells were read and
        // its lists are in order.
        const std::int64_t per_part = (n / (4 * core_count()) + side) / side * side;
        const long parts = static_cast<long>((n + per_part - 1) / per_part);
        std::vector<std::exception_ptr> part_entry(static_cast<std::size_t>(parts));
        std::vector<std::exception_ptr> part_order(static_cast<std::size_t>(parts));
        frame_detail::run_parts_in_order(parts, [&](long part) {
            // Kept by the thread: a fresh buffer a part would be fresh pages.
            thread_local std::vector<std::int32_t> list;
            list.resize(static_cast<std::size_t>(length_));
            // The eight lists' pairs (the client below its difference), lane
            // by lane, until they are put side by side, and each list's escapes.
            thread_local std::vector<std::uint32_t> fields;
            thread_local std::array<std::vector<std::uint32_t>, side> taken;
            const std::size_t lanes_room = static_cast<std::size_t>(side) * static_cast<std::size_t>(length_);
            const std::int64_t from = first + part * per_part;
            for (std::int64_t c = from; c < std::min(first + n, from + per_part); ++c) {
                const std::int64_t record = 3 + c * length_;
                try {
                    index_->get(record, list.data(), length_);
                    for (std::int32_t p = 0; p < length_; ++p)
                        if (list[static_cast<std::size_t>(p)] < 1 || list[static_cast<std::size_t>(p)] > length_)
                            distfile::raise_entry_damaged(index_->path(), record + p, list[static_cast<std::size_t>(p)],
                                                          length_);
                } catch (...) {
                    part_entry[static_cast<std::size_t>(part)] = std::current_exception();
                    return;
                }
                if (!cells_read || part_order[static_cast<std::size_t>(part)])
                    continue;
                const float* by_client = cells.get() + (c - first) * length_;
                const int lane = static_cast<int>(c % side);
                if (lane == 0) {
                    // A last eight short of lists leaves the others' fields 0.
                    fields.assign(lanes_room, 0);
                    for (auto& t : taken)
                        t.clear();
                }
                std::uint32_t* pairs = fields.data() + static_cast<std::size_t>(lane) * length_;
                std::vector<std::uint32_t>& escaped = taken[static_cast<std::size_t>(lane)];
                CodedLists::Mark* marks = l.marks.data() + static_cast<std::size_t>(c) * l.marks_per_list;
                float last = -frame_detail::exhausted;
                std::uint32_t bits = 0;
                for (std::int32_t p = 0; p < length_; ++p) {
                    if (p % CodedLists::mark_every == 0)
                        marks[p / CodedLists::mark_every] = {bits, static_cast<std::uint32_t>(escaped.size())};
                    const std::int32_t k = list[static_cast<std::size_t>(p)];
                    const float d = by_client[k - 1];
                    if (d < last) {
                        try {
                            distfile::raise_damaged(path_filename(matrix_path),
                                                    "its sort index " + path_filename(index_path) +
                                                        " was not built from it (list " + std::to_string(c + 1) +
                                                        " is out of order)");
                        } catch (...) {
                            part_order[static_cast<std::size_t>(part)] = std::current_exception();
                        }
                        break;
                    }
                    last = d;
                    const auto now = std::bit_cast<std::uint32_t>(d);
                    std::uint32_t delta = now - bits;
                    if (delta >= l.escape_code) {
                        delta = l.escape_code;
                        escaped.push_back(now);
                    }
                    bits = now;
                    pairs[p] = static_cast<std::uint32_t>(k) | delta << l.clients.bits;
                }
                if ((c + 1) % side != 0 && c + 1 != centres_)
                    continue;
                if (part_order[static_cast<std::size_t>(part)])
                    continue;
                // The eight side by side, each place's fields from the low
                // bits up, in the bytes of this eight alone.
                std::uint8_t* out = l.pairs.data() + static_cast<std::size_t>(c / side) * l.group_bytes;
                for (const bool differences : {false, true}) {
                    const int width = differences ? l.deltas.bits : l.clients.bits;
                    const int below = differences ? l.clients.bits : 0;
                    const std::uint32_t mask = differences ? l.deltas.mask : l.clients.mask;
                    for (std::int32_t p = 0; p < length_; ++p) {
                        std::uint64_t word = 0;
                        int held = 0;
                        for (int g = 0; g < side; ++g) {
                            const std::uint32_t pair = fields[static_cast<std::size_t>(g) * length_ + p];
                            word |= static_cast<std::uint64_t>(pair >> below & mask) << held;
                            held += width;
                            for (; held >= 8; held -= 8, word >>= 8)
                                *out++ = static_cast<std::uint8_t>(word);
                        }
                    }
                }
                std::vector<std::uint32_t>& run = l.escapes[static_cast<std::size_t>(c / side)];
                std::array<std::uint32_t, side>& starts = l.escape_first[static_cast<std::size_t>(c / side)];
                std::size_t all = 0;
                for (const auto& t : taken)
                    all += t.size();
                run.reserve(all);
                for (int g = 0; g < side; ++g) {
                    starts[static_cast<std::size_t>(g)] = static_cast<std::uint32_t>(run.size());
                    run.insert(run.end(), taken[static_cast<std::size_t>(g)].begin(),
                               taken[static_cast<std::size_t>(g)].end());
                }
            }
        });
        for (long part = 0; part < parts; ++part) {
            if (!bad_entry && part_entry[static_cast<std::size_t>(part)])
                bad_entry = part_entry[static_cast<std::size_t>(part)];
            if (!bad_order && part_order[static_cast<std::size_t>(part)])
                bad_order = part_order[static_cast<std::size_t>(part)];
        }
    }
    for (const std::exception_ptr& failure : {bad_entry, bad_cell, bad_order})
        if (failure)
            std::rethrow_exception(failure);
    // Kept for the next run only when both files stood still through the build.
    if (matrix_now && index_now && matrix_->identity() == matrix_now && index_->identity() == index_now) {
        l.matrix_file = *matrix_now;
        l.index_file = *index_now;
        frame_detail::held_coded = coded;
    }
    coded_ = std::move(coded);
}

std::int32_t CentreLists::client_read(std::int32_t c, std::int32_t p)
{
    // Made at the first read: most runs hold the lists, or those in reach.
    if (block_.empty()) {
        block_.assign(static_cast<std::size_t>(centres_) + 1, {});
        block_first_.assign(static_cast<std::size_t>(centres_) + 1, 0);
    }
    auto& block = block_[static_cast<std::size_t>(c)];
    std::int32_t& first = block_first_[static_cast<std::size_t>(c)];
    if (block.empty() || p < first || p >= first + static_cast<std::int32_t>(block.size())) {
        first = p;
        const std::int32_t count = std::min(frame_detail::block_size, length_ - p + 1);
        block.resize(static_cast<std::size_t>(count));
        index_->get(static_cast<std::int64_t>(c - 1) * length_ + 2 + p, block.data(), count);
        accessibility.list_reads += count;
    }
    const std::int32_t k = block[static_cast<std::size_t>(p - first)];
    if (k < 1 || k > length_)
        distfile::raise_entry_damaged(index_->path(), static_cast<std::int64_t>(c - 1) * length_ + 2 + p, k, length_);
    return k;
}

float CentreLists::distance_read(std::int32_t c, std::int32_t k) const
{
    return matrix_->get(columns_ ? distfile::cell_record(k, c, cols_) : distfile::cell_record(c, k, cols_));
}

void CentreLists::close()
{
    matrix_->close();
    index_->close();
}

void nearest_first_walk(CentreLists& lists, const std::vector<double>& capacity, float maximum_distance,
                        const WalkSteps& steps, const std::string& running_text)
{
    const std::int32_t n = lists.centres();
    const std::int32_t length = lists.length();
    std::vector<std::int32_t> position(static_cast<std::size_t>(n) + 1, length + 1);
    std::vector<std::int32_t> client(static_cast<std::size_t>(n) + 1, length + 1);
    // The next visit of every centre that takes part: nearest first, ties to
    // the lower centre number, as a scan from centre 1 replacing its choice
    // only on a strictly smaller distance would choose.
    using Visit = std::pair<float, std::int32_t>;
    std::priority_queue<Visit, std::vector<Visit>, std::greater<Visit>> next;
    for (std::int32_t c = 1; c <= n; ++c) {
        const auto i = static_cast<std::size_t>(c);
        const std::int32_t end = lists.walk_length(c, maximum_distance);
        if (capacity[i] > 0 && end > 0) {
            position[i] = 1;
            CentreLists::Entry e = lists.entry(c, 1);
            client[i] = e.client;
            float d = e.distance;
            // Pairs without a distance head the list.
            while (d < 0) {
                if (position[i] >= end) {
                    d = frame_detail::exhausted;
                    break;
                }
                e = lists.entry(c, ++position[i]);
                client[i] = e.client;
                d = e.distance;
            }
            if (d < frame_detail::exhausted)
                next.push({d, c});
        }
        std::int32_t done = c;
        progress_count(done, n);
    }
    message_remove();
    message_init(running_text);
    while (!next.empty()) {
        const auto [d, c] = next.top();
        next.pop();
        if (d > maximum_distance)
            break;
        const auto i = static_cast<std::size_t>(c);
        if (!steps.visit(c, client[i], d))
            break;
        if (steps.takes_part && !steps.takes_part(c))
            continue;
        // Past the end a centre's entries all lie beyond reach.
        const std::int32_t end = lists.walk_length(c, maximum_distance);
        std::int32_t p = position[i] + 1;
        while (p <= end && steps.passes_over && steps.passes_over(lists.client(c, p)))
            ++p;
        if (p > end)
            continue;
        const CentreLists::Entry e = lists.entry(c, p);
        position[i] = p;
        client[i] = e.client;
        next.push({e.distance, c});
    }
    message_remove();
}

} // namespace qv
