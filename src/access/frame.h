// What the accessibility executors share: the centres' ranked lists over the
// active distance table and its sort index, the nearest-first walk over all
// centres that the catchment allocations use, and the per-location values
// as numbers.
//
// Orientation: when the centre table is the active destination file and
// clients travel, the centres are the matrix columns and their lists come
// from the column index ".014"; otherwise the centres are the rows and the
// lists come from ".015". The dialog's direction options and the model
// section's reader set the centre table in the project's own spelling, so
// the comparison here is exact.
#pragma once

#include "access/state.h"
#include "mapfiles/distancefile.h"
#include "platform/dbase.h"
#include "platform/hugepages.h"
#include "platform/hook.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// Told the path of a matrix or index open for a whole read, before what is
// held of it is looked up or its cells are read: tests fill it to put
// another table at the path in between.
using HeldReadWatch = void (*)(const std::string& path);
extern constinit Hook<HeldReadWatch> held_read_hook;

// A per-location value as a number: empty (and element 0) counts as 0.
double location_value(const std::vector<dbase::Value>& values, std::int32_t k);
// Elements 1 to n of `values` as numbers (element 0 is 0).
std::vector<double> location_numbers(const std::vector<dbase::Value>& values, std::int32_t n);
std::vector<dbase::Value> location_column(const std::vector<double>& numbers);
// The same values written over what `column` held, in the memory it has:
// the columns a command writes one after another, and the model's arrays
// from one command to the next, take no fresh pages.
void refill_location_column(std::vector<dbase::Value>& column, const std::vector<double>& numbers);

// A table's cells, rows x cols, into the model's matrix, where the decay
// service reads them.
void matrix_read(const std::string& path, std::int32_t rows, std::int32_t cols);
// progress_count of step `done` of `n`; true, with the progress display
// removed, when abort_flag stops the run there.
bool stopped(std::int32_t done, std::int32_t n);
// Runs a computation as the traced procedure `name` (an error is reported
// and the progress display removed); true when it finished unstopped.
bool computed(const std::string& name, const std::function<bool()>& compute);

// True when the run's centres are the columns of the distance table.
bool centres_are_columns();

// Each centre's list up to a distance, with the distances: see CentreLists.
struct ReachLists;

// Every centre's whole list with its distances in 28 bits a pair, for the
// tables whose lists in 16 bits with their singles would take the most
// memory: the client in client_bits, and the difference of the distance's
// bit pattern from its predecessor's in the list (from 0 before the first)
// in the rest. Down a list the patterns of the distances never fall, so most
// differences are small; one that does not fit below escape_code, or a
// pattern that falls (pairs without a distance head a list), is escape_code
// with the whole pattern next in the list's escapes. The lists of eight
// centres from centre 8g + 1 lie side by side, place by place: first the
// eight clients of every place, client_bits bytes a place, then the eight
// differences, delta_bits bytes a place, so that a walk that needs only the
// clients reads no more than the lists in 16 bits. A list's escapes are one
// run in the eight's, lane by lane; a mark every mark_every places keeps
// where a walk may start.
struct CodedLists {
    struct Mark {
        std::uint32_t bits;    // the pattern before the mark's pair
        std::uint32_t escapes; // the list's escapes before it
    };
    struct Cursor {
        std::int32_t next = 0; // the list's next pair, from 0
        std::uint32_t bits = 0;
        std::uint32_t escape = 0; // of the list's escapes
    };
    // Where the eight fields of a place lie, `bits` each, lane l's from bit
    // l * bits: its byte and the bits below it there, the low half's from
    // the place and the high half's from `high` bytes into it, as a walk of
    // the eight reads them 16 bytes at a time.
    struct Fields {
        int bits = 0, high = 0;
        std::uint32_t mask = 0;
        std::uint8_t byte[8] = {}, shift[8] = {};
        alignas(32) std::uint8_t pick[32] = {};
        alignas(32) std::uint32_t shifts[8] = {};
        explicit Fields(int b = 0) : bits(b), high(4 * b / 8), mask(b ? (std::uint32_t{0xFFFFFFFF} >> (32 - b)) : 0)
        {
            for (int l = 0; l < 8; ++l) {
                byte[l] = static_cast<std::uint8_t>(l * b / 8);
                shift[l] = static_cast<std::uint8_t>(l * b % 8);
                shifts[l] = shift[l];
                for (int j = 0; j < 4; ++j)
                    pick[l * 4 + j] = static_cast<std::uint8_t>(byte[l] - (l < 4 ? 0 : high) + j);
            }
        }
        // Lane l's field of the place at `at`.
        std::uint32_t of(const std::uint8_t* at, int l) const
        {
            std::uint32_t w;
            std::memcpy(&w, at + byte[l], 4);
            return (w >> shift[l]) & mask;
        }
    };
    static constexpr int side = 8; // lists side by side
    static constexpr int pair_bits = 28;
    static constexpr std::int32_t mark_every = 256;

    std::string matrix_path, index_path;
    FileIdentity matrix_file, index_file;
    int form = 0;
    std::int32_t centres = 0, length = 0;
    std::uint32_t escape_code = 0;
    Fields clients, deltas;
    std::size_t group_bytes = 0; // the clients and the differences of eight lists
    std::int32_t marks_per_list = 0;
    HugeVector<std::uint8_t> pairs; // and 32 bytes more, so that a place reads whole
    std::vector<std::vector<std::uint32_t>> escapes; // by eight lists
    std::vector<std::array<std::uint32_t, side>> escape_first; // by eight lists: where each list's begin
    std::vector<Mark> marks;

    static int lane(std::int32_t c) { return (c - 1) % side; }
    static std::size_t eight(std::int32_t c) { return static_cast<std::size_t>((c - 1) / side); }
    // The clients of place 0 of the eight lists of centre c, then their
    // differences.
    const std::uint8_t* clients_of(std::int32_t c) const { return pairs.data() + eight(c) * group_bytes; }
    const std::uint8_t* deltas_of(std::int32_t c) const
    {
        return clients_of(c) + static_cast<std::size_t>(length) * static_cast<std::size_t>(clients.bits);
    }
    // Centre c's escapes.
    const std::uint32_t* escapes_of(std::int32_t c) const
    {
        return escapes[eight(c)].data() + escape_first[eight(c)][static_cast<std::size_t>(lane(c))];
    }
    // The pair at `k` and the cursor past it.
    template <typename Entry> Entry step(std::int32_t c, Cursor& k) const
    {
        const int l = lane(c);
        const std::size_t i = static_cast<std::size_t>(k.next);
        const std::uint32_t client = clients.of(clients_of(c) + i * static_cast<std::size_t>(clients.bits), l);
        const std::uint32_t delta = deltas.of(deltas_of(c) + i * static_cast<std::size_t>(deltas.bits), l);
        if (delta == escape_code)
            k.bits = escapes_of(c)[k.escape++];
        else
            k.bits += delta;
        ++k.next;
        return {static_cast<std::int32_t>(client), std::bit_cast<float>(k.bits)};
    }
    // Entry p (from 1) of centre c's list, from where `k` stands on it or
    // from the mark before p.
    template <typename Entry> Entry at(std::int32_t c, std::int32_t p, Cursor& k) const
    {
        const std::int32_t i = p - 1;
        if (i < k.next || i - k.next >= mark_every) {
            const Mark& m = marks[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(marks_per_list) +
                                  static_cast<std::size_t>(i / mark_every)];
            k = {i / mark_every * mark_every, m.bits, m.escapes};
        }
        while (k.next < i)
            step<Entry>(c, k);
        return step<Entry>(c, k);
    }
    // Centre c's whole list into clients and distances (length each).
    void decode(std::int32_t c, std::uint16_t* list, float* distances) const
    {
        const int l = lane(c);
        const std::uint8_t* client = clients_of(c);
        const std::uint8_t* delta = deltas_of(c);
        const std::uint32_t* run = escapes_of(c);
        std::uint32_t bits = 0;
        for (std::int32_t i = 0; i < length; ++i, client += clients.bits, delta += deltas.bits) {
            const std::uint32_t d = deltas.of(delta, l);
            bits = d == escape_code ? *run++ : bits + d;
            list[i] = static_cast<std::uint16_t>(clients.of(client, l));
            distances[i] = std::bit_cast<float>(bits);
        }
    }
};

// The centres' lists of the run (run_col_count centres, run_row_count
// clients each), read from the sort index in blocks; the matrix is held in
// memory, centre by centre, with the whole sort index, when it is small
// enough, else read cell by cell and in blocks. What was held last is kept
// while its files stay the same, since a model run builds the lists many
// times over one table. Client
// numbers read from the index are checked.
//
// A held matrix holds each centre's distances in the order of its list, so
// that a walk down the lists reads two arrays in order (entry()); a run
// that looks up any pair (distance()) asks for them by client instead.
//
// A table of many cells, walked in list order, holds its lists coded (see
// CodedLists) where its lists are shorter than 2^16: 3.7 bytes a pair for
// the 6 of the lists in 16 bits and the singles, decoded by the walks as
// they go. QUORVAN_CODED_LISTS=1 holds any table so, =0 none (read at each
// build, so that a test can hold a small table coded).
//
// A run that walks no list beyond a distance `within` (a count or an
// allocation in reach) asks for that: when few pairs lie within it, only
// those are held, each list up to its first entry beyond `within`, and a
// step costs what it walks. Every entry stays readable: the held part
// through entry(), the rest from the files.
class CentreLists {
public:
    enum class Cells { in_list_order, by_client };
    CentreLists();
    explicit CentreLists(float within);
    explicit CentreLists(Cells cells);
    ~CentreLists();
    CentreLists(const CentreLists&) = delete;
    CentreLists& operator=(const CentreLists&) = delete;
    std::int32_t centres() const { return centres_; }
    std::int32_t length() const { return length_; }
    // Entry p (1 to length()) of centre c's list: a client number.
    std::int32_t client(std::int32_t c, std::int32_t p)
    {
        if (lists_ || short_lists_) {
            ++accessibility.list_reads;
            return held_client(held_at(c, p));
        }
        if (coded_) {
            ++accessibility.list_reads;
            return coded_->at<Entry>(c, p, coded_cursor(c)).client;
        }
        if (reach_first_ && p <= reach_count(c)) {
            ++accessibility.list_reads;
            return reach_clients_[static_cast<std::size_t>(reach_first_[c - 1] + p - 1)];
        }
        return client_read(c, p);
    }
    // Entry p of centre c's list and its distance: client(c, p) and the
    // distance to it in one, from memory where the lists up to a distance
    // are held.
    struct Entry {
        std::int32_t client;
        float distance;
    };
    Entry entry(std::int32_t c, std::int32_t p)
    {
        if (coded_) {
            ++accessibility.list_reads;
            return coded_->at<Entry>(c, p, coded_cursor(c));
        }
        if (reach_first_ && p <= reach_count(c)) {
            ++accessibility.list_reads;
            const std::size_t at = static_cast<std::size_t>(reach_first_[c - 1] + p - 1);
            return {reach_clients_[at], reach_distances_[at]};
        }
        if ((lists_ || short_lists_) && cells_ && in_order_) {
            ++accessibility.list_reads;
            const std::size_t at = held_at(c, p);
            return {held_client(at), (*cells_)[at]};
        }
        const std::int32_t k = client(c, p);
        return {k, distance(c, k)};
    }
    // How far a walk that ends at `maximum_distance` may read centre c's
    // list: where only the lists up to a distance at least as far are held,
    // to the first entry beyond it; the whole list otherwise.
    std::int32_t walk_length(std::int32_t c, float maximum_distance) const
    {
        return reach_first_ && maximum_distance <= reach_within_ ? reach_count(c) : length_;
    }
    // The distance between centre c and client k: from memory when the
    // matrix is held by client, else from the file.
    float distance(std::int32_t c, std::int32_t k) const
    {
        if (!cells_ || in_order_)
            return distance_read(c, k);
        return (*cells_)[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(stride_) +
                         static_cast<std::size_t>(k - 1)];
    }
    void close();
    // The whole index and the distances in list order when they are held
    // (centre c's list and its distances from entry (c - 1) * length()), for
    // passes whose parts walk centres side by side; null otherwise. Lists of
    // fewer than 2^16 clients are held in 16 bits, the others in 32.
    const std::int32_t* held_lists() const { return lists_ ? lists_->data() : nullptr; }
    const std::uint16_t* held_short_lists() const { return short_lists_ ? short_lists_->data() : nullptr; }
    const float* held_distances() const { return cells_ && in_order_ ? cells_->data() : nullptr; }
    // The whole lists coded, when they are held so; null otherwise.
    const CodedLists* held_coded() const { return coded_.get(); }
    // Whether the lists are held up to `within` or farther: centre c's
    // entries then run from reach_first()[c - 1] to reach_first()[c] - 1 of
    // reach_clients() and reach_distances(), each list up to its first entry
    // beyond the distance held, or whole.
    bool reach_held(float within) const { return reach_first_ && within <= reach_within_; }
    const std::int64_t* reach_first() const { return reach_first_; }
    const std::int32_t* reach_clients() const { return reach_clients_; }
    const float* reach_distances() const { return reach_distances_; }

private:
    std::size_t held_at(std::int32_t c, std::int32_t p) const
    {
        return static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(length_) + static_cast<std::size_t>(p - 1);
    }
    std::int32_t held_client(std::size_t at) const { return short_lists_ ? (*short_lists_)[at] : (*lists_)[at]; }
    CentreLists(bool limited, float within, Cells cells);
    std::int32_t client_read(std::int32_t c, std::int32_t p);
    float distance_read(std::int32_t c, std::int32_t k) const;
    CodedLists::Cursor& coded_cursor(std::int32_t c)
    {
        if (coded_cursors_.empty())
            coded_cursors_.resize(static_cast<std::size_t>(centres_) + 1);
        return coded_cursors_[static_cast<std::size_t>(c)];
    }
    void code_lists(const std::string& index_path, int form);
    std::int32_t reach_count(std::int32_t c) const
    {
        return static_cast<std::int32_t>(reach_first_[c] - reach_first_[c - 1]);
    }

    std::int32_t centres_;
    std::int32_t length_;
    bool columns_;
    std::int32_t cols_; // columns of the matrix
    std::unique_ptr<distfile::MatrixFile> matrix_;
    std::unique_ptr<distfile::IndexFile> index_;
    // The whole matrix centre by centre (stride_ cells apart), each centre's
    // distances in its list's order when in_order_, and every centre's list,
    // or none.
    // In huge pages: a fault a 4 KiB page of a fresh table costs more than
    // reading it.
    std::shared_ptr<const HugeVector<float>> cells_;
    std::int64_t stride_ = 0;
    bool in_order_ = false;
    std::shared_ptr<const HugeVector<std::int32_t>> lists_;
    std::shared_ptr<const HugeVector<std::uint16_t>> short_lists_;
    std::shared_ptr<const CodedLists> coded_;
    std::vector<CodedLists::Cursor> coded_cursors_; // by centre, made at the first read
    // One block of each centre's list, read on demand.
    std::vector<std::vector<std::int32_t>> block_;
    std::vector<std::int32_t> block_first_;
    // The lists up to a distance, when they are held: centre c's entries
    // from reach_first_[c - 1] to reach_first_[c] - 1.
    std::shared_ptr<const ReachLists> reach_;
    const std::int64_t* reach_first_ = nullptr;
    const std::int32_t* reach_clients_ = nullptr;
    const float* reach_distances_ = nullptr;
    float reach_within_ = 0;
};

// What a command does at each step of the nearest-first walk.
struct WalkSteps {
    // A visit of (centre, client, distance); false ends the walk.
    std::function<bool(std::int32_t c, std::int32_t k, float d)> visit;
    // Whether a centre moving on passes over client k.
    std::function<bool(std::int32_t k)> passes_over;
    // Whether a centre can still do anything at later visits; a centre that
    // cannot leaves the walk early, which changes no result.
    std::function<bool(std::int32_t c)> takes_part;
};

// Visits every pair within `maximum_distance` at most once, nearest first
// over all centres (ties to the lower centre number, then list order);
// centres with capacity 0 or less (capacity[c]) never take part.
void nearest_first_walk(CentreLists& lists, const std::vector<double>& capacity, float maximum_distance,
                        const WalkSteps& steps, const std::string& running_text);

} // namespace qv
