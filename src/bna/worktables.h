// The work tables of the BNA conversions, kept in memory: "Topo data" (one
// row per written point, in append order, with the index "xydex" on the
// position key) and "Node data" (one row per node). The position key is the
// one notion of "same point" of the conversions: two coordinates as their
// 7-digit texts, 13 characters each. It is held as the two normalised
// singles, of which those texts are a function; "xydex" orders by the texts.
#pragma once

#include "platform/hugepages.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::bnaio {

inline constexpr std::size_t key_width = 26;
inline constexpr std::size_t key_half = 13;

// Two 13-character halves: x and y in the general number format of a
// single (7 significant digits, the regional separator), blank-padded or cut.
// Equal texts are equal normalised singles (a zero of either sign is zero).
struct PositionKey {
    float x = 0;
    float y = 0;

    std::uint64_t bits() const
    {
        std::uint32_t a = 0, b = 0;
        std::memcpy(&a, &x, sizeof a);
        std::memcpy(&b, &y, sizeof b);
        return static_cast<std::uint64_t>(a) << 32 | b;
    }
    // The key as 26 characters, and the x or y half without its trailing
    // blanks.
    std::string str() const;
    std::string x_text() const;
    std::string y_text() const;
    friend bool operator==(const PositionKey& a, const PositionKey& b) { return a.bits() == b.bits(); }
};

// A coordinate written with at most 7 significant digits and read back, as
// the conversions compare and store points.
float normalise7(float value);
// The same as a double: the value of the 7-digit text.
double decimal7(float value);
// One half of a position key: the general number format of a single.
std::string key_text(float value, char separator);
PositionKey position_key(float x, float y);

// A column of short texts, one per object, kept end to end: one run of
// memory for a million labels instead of a string each.
class Labels {
public:
    void clear() { text_.clear(), ends_.clear(); }
    // Frees the memory as well.
    void release() { Text().swap(text_), HugeVector<std::size_t>().swap(ends_); }
    void reserve(std::size_t labels, std::size_t characters) { ends_.reserve(labels), text_.reserve(characters); }
    void push_back(std::string_view label) { text_.append(label), ends_.push_back(text_.size()); }
    std::size_t size() const { return ends_.size(); }
    std::string_view view(std::size_t index) const
    {
        const std::size_t from = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(text_).substr(from, ends_[index] - from);
    }
    std::string operator[](std::size_t index) const { return std::string(view(index)); }

private:
    // A million labels run to megabytes: huge pages (platform/hugepages.h).
    using Text = std::basic_string<char, std::char_traits<char>, HugeAllocator<char>>;
    Text text_;
    HugeVector<std::size_t> ends_;
};

struct TopoRow {
    PositionKey xy;
    std::int32_t label = 0;      // running number of the accepted object
    std::int32_t node = 0;       // 0: the point is no node
    bool code_list_blank = true; // lblpls1..4 hold one blank each (false: left empty)
};

class TopoData {
public:
    void clear();
    bool is_open() const { return open_; }
    void open() { clear(), open_ = true; }
    void close() { clear(); }

    void append(const TopoRow& row);
    std::size_t size() const { return rows_.size(); }
    std::size_t capacity() const { return rows_.capacity(); }
    void reserve(std::size_t rows);
    TopoRow& row(std::size_t index) { return rows_[index]; }
    const TopoRow& row(std::size_t index) const { return rows_[index]; }

    // Row indexes in the order of "xydex": by key text, equal keys in append
    // order.
    const HugeVector<std::uint32_t>& xydex() const;
    // The rows whose key equals `key`, as a range of positions in xydex().
    std::pair<std::size_t, std::size_t> seek(const PositionKey& key) const;

    // The code lists of cycle 4, kept once per position: code_list_of[row]
    // numbers the row's list in code_lists, empty until the cycle fills
    // them. lblpls gives the row's four stored fields.
    std::vector<std::uint32_t> code_list_of;
    std::vector<std::string> code_lists;
    std::array<std::string, 4> lblpls(std::size_t row) const;

private:
    // Tables of many megabytes: huge pages spare most of the first touches.
    HugeVector<TopoRow> rows_;
    mutable HugeVector<std::uint32_t> order_;
    // The distinct x and y values in text order, for seek.
    mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> x_ranks_, y_ranks_;
    // Per row of order_: its x and y ranks; every entry is written before use.
    mutable HugeVector<std::uint64_t> ranked_;
    mutable bool order_valid_ = false;
    bool open_ = false;
};

class NodeData {
public:
    void clear();
    bool is_open() const { return open_; }
    void open() { clear(), open_ = true; }
    void close() { clear(); }

    // The node of a position; 0 when the position has none.
    std::int32_t find(const PositionKey& key) const;
    // The node of a position, which gets `node` (at least 1) when it has none.
    std::int32_t find_or_add(const PositionKey& key, std::int32_t node);
    std::size_t size() const { return count_; }

private:
    // Open addressing on the key's 64 bits; a slot whose node is 0 is free.
    // Key and node side by side: a look-up touches one cache line.
    struct Slot {
        std::uint64_t key = 0;
        std::int32_t node = 0;
    };
    std::size_t slot_of(std::uint64_t bits) const;
    void rehash(std::size_t slots);
    HugeVector<Slot> slots_;
    std::size_t count_ = 0;
    bool open_ = false;
};

// The edges of the polygon conversion by their key (lower node, higher
// node, segment count): open addressing on the whole key, and the edges of
// one key chained in the order they were added.
class EdgeIndex {
public:
    void clear();
    // Room for `edges` edges without growing.
    void reserve(std::size_t edges);
    // The first edge of the key, or 0.
    std::int32_t first(std::int32_t lower, std::int32_t higher, std::int32_t segments) const;
    // The edge added after `edge` under its key, or 0.
    std::int32_t next(std::int32_t edge) const
    {
        return static_cast<std::size_t>(edge) < edges_.size() ? edges_[static_cast<std::size_t>(edge)].next : 0;
    }
    // Adds `edge` (at least 1) under the key, after the edges it holds.
    void add(std::int32_t lower, std::int32_t higher, std::int32_t segments, std::int32_t edge);

private:
    struct Edge {
        std::int32_t lower = 0, higher = 0, segments = 0;
        std::int32_t next = 0;
    };
    struct Slot {
        std::int32_t first = 0, last = 0; // first 0: free
    };
    std::size_t slot_of(std::int32_t lower, std::int32_t higher, std::int32_t segments) const;
    void rehash(std::size_t slots);
    std::vector<Slot> slots_;
    std::vector<Edge> edges_; // by edge number
    std::size_t count_ = 0;
};

} // namespace qv::bnaio
