// The in-memory work tables "Topo data" and "Node data", and position keys.
#include "bna/worktables.h"

#include "platform/hugepages.h"
#include "platform/uninitialised.h"
#include "shell/numtext.h"

#include "shell/state.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace qv::bnaio {

namespace worktables_detail {
namespace {
// One half of the key as stored: the text blank-padded or cut to 13.
std::array<char, key_half> half_of(float value)
{
    const std::string text = key_text(value, shell.decimal_separator);
    std::array<char, key_half> half;
    for (std::size_t i = 0; i < key_half; ++i)
        half[i] = i < text.size() ? text[i] : ' ';
    return half;
}

std::string trimmed_half(float value)
{
    const std::array<char, key_half> half = half_of(value);
    std::size_t n = key_half;
    while (n > 0 && half[n - 1] == ' ')
        --n;
    return std::string(half.data(), n);
}

std::uint32_t bits_of(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The distinct values among `values` (as bits, ascending) each with the
// rank of its text half among them; equal texts share a rank. Each
// distinct value is written as text once. Leaves `values` sorted and
// without repeats.
std::vector<std::pair<std::uint32_t, std::uint32_t>> text_ranks(HugeVector<std::uint32_t>& values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::vector<std::array<char, key_half>> texts(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        float value = 0;
        std::memcpy(&value, &values[k], sizeof value);
        texts[k] = half_of(value);
    }
    std::vector<std::uint32_t> by_text(values.size());
    for (std::uint32_t k = 0; k < by_text.size(); ++k)
        by_text[k] = k;
    std::sort(by_text.begin(), by_text.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::memcmp(texts[a].data(), texts[b].data(), key_half) < 0;
    });
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranks(values.size());
    std::uint32_t rank = 0;
    for (std::size_t k = 0; k < by_text.size(); ++k) {
        if (k > 0 && texts[by_text[k]] != texts[by_text[k - 1]])
            ++rank;
        ranks[by_text[k]] = {values[by_text[k]], rank};
    }
    return ranks;
}

// The number of bits that hold `value`.
int bit_width(std::uint64_t value)
{
    int bits = 0;
    for (; value != 0; value >>= 1)
        ++bits;
    return bits;
}

// Sorts by 16-bit digits from the lowest, skipping digits that all the
// numbers share.
using Packed = HugeVector<std::uint64_t>;

void radix_sort(Packed& values)
{
    std::uint64_t all_or = 0, all_and = ~std::uint64_t{0};
    for (const std::uint64_t v : values)
        all_or |= v, all_and &= v;
    Packed spare(values.size());
    std::vector<std::size_t> counts(std::size_t{1} << 16);
    for (int shift = 0; shift < 64; shift += 16) {
        if ((((all_or ^ all_and) >> shift) & 0xFFFF) == 0)
            continue;
        std::fill(counts.begin(), counts.end(), 0);
        for (const std::uint64_t v : values)
            ++counts[(v >> shift) & 0xFFFF];
        std::size_t at = 0;
        for (std::size_t& count : counts) {
            const std::size_t here = count;
            count = at;
            at += here;
        }
        for (const std::uint64_t v : values)
            spare[counts[(v >> shift) & 0xFFFF]++] = v;
        values.swap(spare);
    }
}

// The rank of `value` in `ranks`, or nothing when no row holds it.
std::optional<std::uint32_t> rank_of(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranks, float value)
{
    const std::uint32_t bits = bits_of(value);
    const auto it = std::lower_bound(ranks.begin(), ranks.end(), std::make_pair(bits, std::uint32_t{0}));
    if (it == ranks.end() || it->first != bits)
        return std::nullopt;
    return it->second;
}

// The distinct values of many rows, then their ranks: an open table keyed
// by the value's bits, where each row costs a probe or two rather than a
// place in a sort of all the rows or a search through all the values.
class RankTable {
public:
    RankTable() { slots_.assign(std::size_t{1} << 10, Slot{}); }

    void add(float value)
    {
        const std::uint32_t bits = bits_of(value);
        std::size_t at = home(bits);
        for (; slots_[at].filled; at = (at + 1) & mask()) {
            if (slots_[at].value == bits)
                return;
        }
        slots_[at] = {bits, 0, true};
        if (2 * ++count_ > slots_.size())
            grow();
    }
    // The distinct values added, in no order.
    HugeVector<std::uint32_t> values() const
    {
        HugeVector<std::uint32_t> values;
        values.reserve(count_);
        for (const Slot& slot : slots_) {
            if (slot.filled)
                values.push_back(slot.value);
        }
        return values;
    }
    void set_ranks(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranks)
    {
        for (const auto& [bits, rank] : ranks)
            slots_[slot_of(bits)].rank = rank;
    }
    // The rank of a value added.
    std::uint32_t operator[](float value) const { return slots_[slot_of(bits_of(value))].rank; }

private:
    struct Slot {
        std::uint32_t value = 0;
        std::uint32_t rank = 0;
        bool filled = false;
    };
    std::size_t mask() const { return slots_.size() - 1; }
    std::size_t home(std::uint32_t bits) const
    {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(bits) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    std::size_t slot_of(std::uint32_t bits) const
    {
        std::size_t at = home(bits);
        while (slots_[at].value != bits || !slots_[at].filled) {
            assert(slots_[at].filled && "every value looked up was added");
            at = (at + 1) & mask();
        }
        return at;
    }
    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        --shift_;
        for (const Slot& slot : old) {
            if (!slot.filled)
                continue;
            std::size_t at = home(slot.value);
            while (slots_[at].filled)
                at = (at + 1) & mask();
            slots_[at] = slot;
        }
    }
    int shift_ = 64 - 10;
    std::size_t count_ = 0;
    std::vector<Slot> slots_;
};
} // namespace
} // namespace worktables_detail

std::string PositionKey::str() const
{
    const std::array<char, key_half> a = worktables_detail::half_of(x), b = worktables_detail::half_of(y);
    return std::string(a.data(), key_half) + std::string(b.data(), key_half);
}

std::string PositionKey::x_text() const
{
    return worktables_detail::trimmed_half(x);
}

std::string PositionKey::y_text() const
{
    return worktables_detail::trimmed_half(y);
}

double decimal7(float value)
{
    // Most coordinates lie between 1E-06 and 1E+07. There a single times
    // 10^k (k up to 12) is exact in a double, so rounding it to a whole
    // number of 7 digits (half to even, as the text does) and dividing by
    // 10^k again gives the double nearest the 7-digit text, without the
    // text.
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude >= 1e-6 && magnitude < 1e7) {
        std::size_t k = 0;
        while (magnitude * powers[k] < 1e6)
            ++k;
        const double digits = std::nearbyint(static_cast<double>(value) * powers[k]);
        return digits / powers[k];
    }
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::scientific, 6).ptr;
    double result = 0;
    // Our own digits read back: a rounding, no reading of a file.
    std::from_chars(buffer, end, result);
    return result;
}

float normalise7(float value)
{
    return static_cast<float>(decimal7(value));
}

std::string key_text(float value, char separator)
{
    return general_text(value, 7, separator);
}

namespace worktables_detail {
namespace {
// The single a key holds for a coordinate: the text of a value is the text of
// its normalised value, and zero of either sign and the values that are not
// finite are all written "0".
float key_value(float value)
{
    const float normal = normalise7(value);
    return std::isfinite(normal) && normal != 0 ? normal : 0.0f;
}
} // namespace
} // namespace worktables_detail

PositionKey position_key(float x, float y)
{
    return {worktables_detail::key_value(x), worktables_detail::key_value(y)};
}

void TopoData::clear()
{
    rows_.clear();
    rows_.shrink_to_fit();
    order_.clear();
    order_.shrink_to_fit();
    x_ranks_.clear();
    x_ranks_.shrink_to_fit();
    y_ranks_.clear();
    y_ranks_.shrink_to_fit();
    ranked_.clear();
    ranked_.shrink_to_fit();
    code_list_of.clear();
    code_list_of.shrink_to_fit();
    code_lists.clear();
    code_lists.shrink_to_fit();
    order_valid_ = false;
    open_ = false;
}

void TopoData::reserve(std::size_t rows)
{
    rows_.reserve(rows);
}

void TopoData::append(const TopoRow& row)
{
    rows_.push_back(row);
    order_valid_ = false;
}

const HugeVector<std::uint32_t>& TopoData::xydex() const
{
    if (order_valid_)
        return order_;
    // The key texts compare as their x halves, then their y halves: each row
    // gets the ranks of its two texts, and the rows are sorted by the pair.
    worktables_detail::RankTable x_table, y_table;
    for (const TopoRow& row : rows_)
        x_table.add(row.xy.x), y_table.add(row.xy.y);
    HugeVector<std::uint32_t> values = x_table.values();
    x_ranks_ = worktables_detail::text_ranks(values);
    x_table.set_ranks(x_ranks_);
    values = y_table.values();
    y_ranks_ = worktables_detail::text_ranks(values);
    y_table.set_ranks(y_ranks_);
    // Each row's key is its two ranks, and the row number breaks ties, so
    // equal keys keep their append order. Where ranks and row number fit in
    // 64 bits together, the packed numbers are sorted by their digits.
    const std::size_t n = rows_.size();
    const int y_bits = worktables_detail::bit_width(y_ranks_.empty() ? 0 : y_ranks_.size() - 1);
    const int row_bits = worktables_detail::bit_width(n == 0 ? 0 : n - 1);
    const int x_bits = worktables_detail::bit_width(x_ranks_.empty() ? 0 : x_ranks_.size() - 1);
    order_.resize(n);
    ranked_.resize(n);
    const std::uint64_t columns = y_ranks_.size();
    const std::uint64_t positions = x_ranks_.size() * columns;
    if (n > 0 && positions <= n) {
        // Few rank pairs for the rows (a grid's coordinates): each row goes
        // straight to its place, counted per pair, in row order within a
        // pair.
        const auto pair_of = [&](const TopoRow& row) {
            return static_cast<std::uint64_t>(x_table[row.xy.x]) * columns + y_table[row.xy.y];
        };
        std::vector<std::uint32_t> first(positions + 1, 0);
        for (const TopoRow& row : rows_)
            ++first[pair_of(row) + 1];
        for (std::uint64_t p = 0; p < positions; ++p) {
            first[p + 1] += first[p];
            const std::uint64_t ranks = (p / columns) << 32 | (p % columns);
            std::fill(ranked_.begin() + first[p], ranked_.begin() + first[p + 1], ranks);
        }
        for (std::uint32_t i = 0; i < n; ++i)
            order_[first[pair_of(rows_[i])]++] = i;
    } else if (x_bits + y_bits + row_bits <= 64) {
        // The packed keys are sorted in the room of the ranks they become.
        worktables_detail::Packed& packed = ranked_;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint64_t rx = x_table[rows_[i].xy.x], ry = y_table[rows_[i].xy.y];
            packed[i] = (rx << y_bits | ry) << row_bits | i;
        }
        worktables_detail::radix_sort(packed);
        const std::uint64_t row_mask = row_bits == 0 ? 0 : ~std::uint64_t{0} >> (64 - row_bits);
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint64_t key = packed[k];
            const std::uint64_t rx = row_bits + y_bits == 0 ? key : key >> (row_bits + y_bits);
            const std::uint64_t ry = y_bits == 0 ? 0 : (key >> row_bits) & (~std::uint64_t{0} >> (64 - y_bits));
            ranked_[k] = rx << 32 | ry;
            order_[k] = static_cast<std::uint32_t>(key & row_mask);
        }
    } else {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint64_t rx = x_table[rows_[i].xy.x], ry = y_table[rows_[i].xy.y];
            keyed[i] = {rx << 32 | ry, i};
        }
        std::sort(keyed.begin(), keyed.end());
        for (std::size_t k = 0; k < n; ++k) {
            ranked_[k] = keyed[k].first;
            order_[k] = keyed[k].second;
        }
    }
    order_valid_ = true;
    return order_;
}

std::pair<std::size_t, std::size_t> TopoData::seek(const PositionKey& key) const
{
    xydex();
    const auto rx = worktables_detail::rank_of(x_ranks_, key.x), ry = worktables_detail::rank_of(y_ranks_, key.y);
    if (!rx || !ry)
        return {0, 0};
    const std::uint64_t wanted = static_cast<std::uint64_t>(*rx) << 32 | *ry;
    const auto [first, last] = std::equal_range(ranked_.begin(), ranked_.end(), wanted);
    return {static_cast<std::size_t>(first - ranked_.begin()), static_cast<std::size_t>(last - ranked_.begin())};
}

std::array<std::string, 4> TopoData::lblpls(std::size_t row) const
{
    // Before cycle 4, and in lblpls1 of a list too long to store: one blank
    // each, or nothing for the rows cycle 1 left empty.
    const std::string written(rows_[row].code_list_blank ? 1 : 0, ' ');
    if (code_list_of.empty())
        return {written, written, written, written};
    const std::string& list = code_lists[code_list_of[row]];
    if (list.empty())
        return {written, " ", " ", " "};
    // Slices of 255 characters; fields the list does not reach stay empty,
    // so a slice of one blank is never taken for a placeholder.
    std::array<std::string, 4> fields;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t from = k * 255;
        if (from < list.size())
            fields[k] = list.substr(from, 255);
    }
    return fields;
}

void NodeData::clear()
{
    slots_.clear();
    slots_.shrink_to_fit();
    count_ = 0;
    open_ = false;
}

std::size_t NodeData::slot_of(std::uint64_t bits) const
{
    // Every bit of both coordinates reaches the slot number.
    std::uint64_t h = bits;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(h) & mask;
    while (slots_[slot].node != 0 && slots_[slot].key != bits)
        slot = (slot + 1) & mask;
    return slot;
}

void NodeData::rehash(std::size_t slots)
{
    const HugeVector<Slot> old = std::move(slots_);
    slots_ = HugeVector<Slot>(slots);
    for (const Slot& entry : old) {
        if (entry.node != 0)
            slots_[slot_of(entry.key)] = entry;
    }
}

std::int32_t NodeData::find(const PositionKey& key) const
{
    if (count_ == 0)
        return 0;
    return slots_[slot_of(key.bits())].node;
}

std::int32_t NodeData::find_or_add(const PositionKey& key, std::int32_t node)
{
    // At most half full.
    if (2 * (count_ + 1) > slots_.size())
        rehash(std::max<std::size_t>(1024, 2 * slots_.size()));
    const std::uint64_t bits = key.bits();
    Slot& slot = slots_[slot_of(bits)];
    if (slot.node != 0)
        return slot.node;
    ++count_;
    slot = {bits, node};
    return node;
}

void EdgeIndex::clear()
{
    slots_.clear();
    slots_.shrink_to_fit();
    edges_.clear();
    edges_.shrink_to_fit();
    count_ = 0;
}

void EdgeIndex::reserve(std::size_t edges)
{
    edges_.reserve(edges + 1);
    std::size_t slots = 1024;
    while (slots < 2 * edges)
        slots *= 2;
    if (slots > slots_.size())
        rehash(slots);
}

std::size_t EdgeIndex::slot_of(std::int32_t lower, std::int32_t higher, std::int32_t segments) const
{
    std::uint64_t h =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(lower)) << 32 | static_cast<std::uint32_t>(higher);
    h ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(segments)) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
    h ^= h >> 31;
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(h) & mask;
    for (;;) {
        const Slot& s = slots_[slot];
        if (s.first == 0)
            return slot;
        const Edge& e = edges_[static_cast<std::size_t>(s.first)];
        if (e.lower == lower && e.higher == higher && e.segments == segments)
            return slot;
        slot = (slot + 1) & mask;
    }
}

void EdgeIndex::rehash(std::size_t slots)
{
    const std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
    for (const Slot& entry : old) {
        if (entry.first != 0) {
            const Edge& e = edges_[static_cast<std::size_t>(entry.first)];
            slots_[slot_of(e.lower, e.higher, e.segments)] = entry;
        }
    }
}

std::int32_t EdgeIndex::first(std::int32_t lower, std::int32_t higher, std::int32_t segments) const
{
    if (count_ == 0)
        return 0;
    return slots_[slot_of(lower, higher, segments)].first;
}

void EdgeIndex::add(std::int32_t lower, std::int32_t higher, std::int32_t segments, std::int32_t edge)
{
    // At most half full.
    if (2 * (count_ + 1) > slots_.size())
        rehash(std::max<std::size_t>(1024, 2 * slots_.size()));
    const auto at = static_cast<std::size_t>(edge);
    if (edges_.size() <= at)
        edges_.resize(at + 1);
    edges_[at] = {lower, higher, segments, 0};
    Slot& slot = slots_[slot_of(lower, higher, segments)];
    if (slot.first == 0) {
        ++count_;
        slot = {edge, edge};
        return;
    }
    edges_[static_cast<std::size_t>(slot.last)].next = edge;
    slot.last = edge;
}

} // namespace qv::bnaio
