// The in-process "RC data" table: compact rows by insertion id, one sorted
// array of rows per index, and a cursor that remembers the key of its row so
// that it can walk on after the row was deleted or its key changed.
#include "mapfiles/rcdata.h"

#include "platform/hugepages.h"
#include "platform/run_error.h"
#include "shell/finale.h"
#include "shell/text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <utility>

namespace qv {

namespace rcdata_detail {
namespace {
// The bits of Stored::flags; a Mark holds has_code and is_selected.
enum : std::uint8_t {
    is_selected = 1,
    has_total = 2,
    has_intra = 4,
    has_selvar = 8,
    has_iorder = 16,
    has_color = 32,
    has_nxy = 64,
    has_code = 128,
};
} // namespace
} // namespace rcdata_detail

// Open and empty from start-up to the end of the program.
RcTable rc_table = [] {
    RcTable table;
    table.create();
    return table;
}();

namespace rcdata_detail {
namespace {
const bool closes_at_end = register_work_database_close([] { rc_table.close(); });
} // namespace
} // namespace rcdata_detail

std::string rc_text_key(std::string_view text)
{
    return to_upper(trim_right(text));
}

void TB_init()
{
    rc_table.create();
}

void RcTable::create()
{
    *this = RcTable{};
    open_ = true;
    index_ = RcIndex::ldex;
}

void RcTable::close()
{
    *this = RcTable{};
}

void RcTable::require_open() const
{
    if (!open_)
        raise_error(err::object_not_set, "RC data is not open");
}

RcTable::Key RcTable::key_of(std::int32_t slot, RcIndex index) const
{
    const Stored& row = rows_[static_cast<std::size_t>(slot)];
    Key key;
    key.id = slot + 1;
    switch (index) {
    case RcIndex::none: break;
    case RcIndex::ldex:
        key.code = rc_text_key(code_of(row));
        key.has_value = true;
        key.text = rc_text_key(label_of(row));
        break;
    case RcIndex::Iorder:
        key.code = rc_text_key(code_of(row));
        key.has_value = (row.flags & rcdata_detail::has_iorder) != 0;
        key.number = key.has_value ? row.Iorder : 0;
        break;
    case RcIndex::Selvix:
        key.code = rc_text_key(code_of(row));
        key.has_value = (row.flags & rcdata_detail::has_selvar) != 0;
        key.text = rc_text_key(selvar_of(row));
        break;
    }
    return key;
}

// Upper case of every byte as std::toupper gives it, looked up in a table.
struct RcTable::Fold {
    unsigned char upper[256];
    Fold()
    {
        for (int c = 0; c < 256; ++c)
            upper[c] = static_cast<unsigned char>(std::toupper(c));
    }
    unsigned char operator()(char c) const { return upper[static_cast<unsigned char>(c)]; }
};

namespace rcdata_detail {
namespace {

using Fold = RcTable::Fold;

enum : std::uint8_t { out = 0, listed_entry = 1, waiting = 2 };

// The length of a text without its trailing blanks.
std::size_t trimmed_size(std::string_view text)
{
    const auto last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? 0 : last + 1;
}

// Compares two texts as rc_text_key would make them, without making them.
int compare_text_keys(std::string_view a, std::string_view b, const Fold& fold)
{
    if (a.data() == b.data() && a.size() == b.size())
        return 0; // one text of the pool
    const std::size_t na = trimmed_size(a), nb = trimmed_size(b);
    const std::size_t n = std::min(na, nb);
    for (std::size_t k = 0; k < n; ++k) {
        if (a[k] == b[k])
            continue;
        const unsigned char ca = fold(a[k]), cb = fold(b[k]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return na == nb ? 0 : na < nb ? -1 : 1;
}

int compare_keys(const std::string& a, std::string_view b, const Fold& fold)
{
    // `a` is already a key; `b` is compared as its key.
    const std::size_t nb = trimmed_size(b);
    const std::size_t n = std::min(a.size(), nb);
    for (std::size_t k = 0; k < n; ++k) {
        const auto ca = static_cast<unsigned char>(a[k]);
        const unsigned char cb = fold(b[k]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == nb ? 0 : a.size() < nb ? -1 : 1;
}

template <class T> int three_way(const T& a, const T& b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

} // namespace
} // namespace rcdata_detail

// Where `key` stands against the row in `slot`: the order of (code, has
// value, text, number, insertion id).
int RcTable::compare(const Key& key, std::int32_t slot, RcIndex index, const Fold& fold) const
{
    const Stored& row = rows_[static_cast<std::size_t>(slot)];
    const std::int64_t id = slot + 1;
    if (index == RcIndex::none)
        return rcdata_detail::three_way(key.id, id);
    if (const int c = rcdata_detail::compare_keys(key.code, code_of(row), fold))
        return c;
    bool has_value = true;
    std::string_view text;
    std::int32_t number = 0;
    switch (index) {
    case RcIndex::ldex: text = label_of(row); break;
    case RcIndex::Iorder:
        has_value = (row.flags & rcdata_detail::has_iorder) != 0;
        number = has_value ? row.Iorder : 0;
        break;
    case RcIndex::Selvix:
        has_value = (row.flags & rcdata_detail::has_selvar) != 0;
        text = selvar_of(row);
        break;
    case RcIndex::none: break;
    }
    if (const int c = rcdata_detail::three_way(key.has_value, has_value))
        return c;
    if (const int c = rcdata_detail::compare_keys(key.text, text, fold))
        return c;
    if (const int c = rcdata_detail::three_way(key.number, number))
        return c;
    return rcdata_detail::three_way(key.id, id);
}

bool RcTable::row_less(std::int32_t a, std::int32_t b, RcIndex index, const Fold& fold) const
{
    const Stored& x = rows_[static_cast<std::size_t>(a)];
    const Stored& y = rows_[static_cast<std::size_t>(b)];
    const std::int64_t ia = a, ib = b;
    if (index == RcIndex::none)
        return ia < ib;
    if (const int c = rcdata_detail::compare_text_keys(code_of(x), code_of(y), fold))
        return c < 0;
    switch (index) {
    case RcIndex::ldex:
        if (const int c = rcdata_detail::compare_text_keys(label_of(x), label_of(y), fold))
            return c < 0;
        break;
    case RcIndex::Iorder: {
        const bool hx = (x.flags & rcdata_detail::has_iorder) != 0, hy = (y.flags & rcdata_detail::has_iorder) != 0;
        if (hx != hy)
            return !hx;
        const std::int32_t nx = hx ? x.Iorder : 0, ny = hy ? y.Iorder : 0;
        if (nx != ny)
            return nx < ny;
        break;
    }
    case RcIndex::Selvix: {
        const bool hx = (x.flags & rcdata_detail::has_selvar) != 0, hy = (y.flags & rcdata_detail::has_selvar) != 0;
        if (hx != hy)
            return !hx;
        if (hx)
            if (const int c = rcdata_detail::compare_text_keys(selvar_of(x), selvar_of(y), fold))
                return c < 0;
        break;
    }
    case RcIndex::none: break;
    }
    return ia < ib;
}

namespace rcdata_detail {
namespace {
const Fold& folding()
{
    static const Fold fold;
    return fold;
}
} // namespace
} // namespace rcdata_detail

// The part of a row in an index: its code as the keys compare it.
int RcTable::part_of(std::int32_t slot, RcIndex index) const
{
    if (index == RcIndex::none)
        return 0;
    // A code is one byte; a blank one is no code.
    const Stored& row = rows_[static_cast<std::size_t>(slot)];
    if (!(row.flags & rcdata_detail::has_code) || row.code == ' ')
        return 0;
    return 1 + rcdata_detail::folding()(row.code);
}

bool RcTable::same_key(const Stored& a, const Stored& b, RcIndex index, const Fold& fold) const
{
    if (index == RcIndex::none)
        return true;
    if (rcdata_detail::compare_text_keys(code_of(a), code_of(b), fold) != 0)
        return false;
    switch (index) {
    case RcIndex::ldex: return rcdata_detail::compare_text_keys(label_of(a), label_of(b), fold) == 0;
    case RcIndex::Iorder: {
        const bool ha = (a.flags & rcdata_detail::has_iorder) != 0, hb = (b.flags & rcdata_detail::has_iorder) != 0;
        return ha == hb && (ha ? a.Iorder : 0) == (hb ? b.Iorder : 0);
    }
    case RcIndex::Selvix: {
        const bool ha = (a.flags & rcdata_detail::has_selvar) != 0, hb = (b.flags & rcdata_detail::has_selvar) != 0;
        return ha == hb && rcdata_detail::compare_text_keys(selvar_of(a), selvar_of(b), fold) == 0;
    }
    case RcIndex::none: break;
    }
    return true;
}

bool RcTable::listed_slot(const Order& o, int part, std::int32_t slot) const
{
    return alive_[static_cast<std::size_t>(slot)] &&
           o.state[static_cast<std::size_t>(slot)] == rcdata_detail::listed_entry && part_of(slot, index_) == part;
}

bool RcTable::listed(int part, std::size_t pos) const
{
    const Order& o = orders_[static_cast<int>(index_)];
    return listed_slot(o, part, o.parts[static_cast<std::size_t>(part)].sorted[pos]);
}

// Hands the rows added since the current index was last read to the parts
// of their keys.
void RcTable::hand_out()
{
    Order& o = order();
    const std::size_t rows = rows_.size();
    for (std::size_t slot = o.state.size(); slot < rows; ++slot)
        if (alive_[slot]) {
            const auto s = static_cast<std::int32_t>(slot);
            o.parts[static_cast<std::size_t>(part_of(s, index_))].pending.push_back(s);
        }
    o.state.resize(rows, rcdata_detail::waiting);
}

// Brings one part of the current index up to date: hands the rows added
// since to the parts of their keys, then drops the part's entries of deleted
// and re-keyed rows and merges its waiting rows in. A changed array moves
// every cursor in it onto the key of its row.
RcTable::Part& RcTable::settle(int number)
{
    Order& o = order();
    const RcIndex index = index_;
    hand_out();
    Part& part = o.parts[static_cast<std::size_t>(number)];
    if (settled(part))
        return part;
    const auto elsewhere = [&](std::int32_t slot) {
        return !alive_[static_cast<std::size_t>(slot)] || part_of(slot, index) != number;
    };
    if (part.stale) {
        std::erase_if(part.sorted, [&](std::int32_t slot) {
            return elsewhere(slot) || o.state[static_cast<std::size_t>(slot)] != rcdata_detail::listed_entry;
        });
        part.stale = 0;
        part.moved_out = false;
    }
    // A row re-keyed more than once may wait here twice, or here although
    // its key went on to another part: each waiting row of this part once.
    std::vector<std::int32_t> pending;
    pending.swap(part.pending);
    std::erase_if(pending, [&](std::int32_t slot) {
        std::uint8_t& state = o.state[static_cast<std::size_t>(slot)];
        if (elsewhere(slot) || state != rcdata_detail::waiting)
            return true;
        state = rcdata_detail::listed_entry;
        return false;
    });
    const Fold& fold = rcdata_detail::folding();
    const auto less = [&](std::int32_t a, std::int32_t b) { return row_less(a, b, index, fold); };
    if (!std::is_sorted(pending.begin(), pending.end(), less))
        std::sort(pending.begin(), pending.end(), less);
    if (part.sorted.empty() || pending.empty() || less(part.sorted.back(), pending.front())) {
        part.sorted.insert(part.sorted.end(), pending.begin(), pending.end());
    } else {
        std::vector<std::int32_t> merged(part.sorted.size() + pending.size());
        std::merge(part.sorted.begin(), part.sorted.end(), pending.begin(), pending.end(), merged.begin(), less);
        part.sorted.swap(merged);
    }
    ++part.generation;
    ++changes_;
    ++layout_;
    part.peeks = 0;
    return part;
}

// The row was listed in `old_part` of the index, or waited there, before its
// key changed.
void RcTable::rekey(RcIndex index, std::int32_t slot, int old_part)
{
    ++changes_;
    ++layout_;
    Order& o = orders_[static_cast<int>(index)];
    if (static_cast<std::size_t>(slot) >= o.state.size())
        return; // added since the index was last read: handed to its part then
    std::uint8_t& state = o.state[static_cast<std::size_t>(slot)];
    const int now = part_of(slot, index);
    if (state == rcdata_detail::listed_entry) {
        Part& old = o.parts[static_cast<std::size_t>(old_part)];
        ++old.stale;
        old.moved_out = old.moved_out || now != old_part;
        state = rcdata_detail::waiting;
    } else if (now == old_part) {
        return; // waiting in this part already
    }
    o.parts[static_cast<std::size_t>(now)].pending.push_back(slot);
}

std::pair<int, std::size_t> RcTable::lower_bound(const Key& probe)
{
    // Every key starts with the code: a probe's code of more than one byte
    // falls after every row of the part of its first byte.
    int number = 0;
    if (index_ != RcIndex::none && !probe.code.empty()) {
        number = 1 + static_cast<unsigned char>(probe.code[0]);
        if (probe.code.size() > 1)
            return {number + 1, 0};
    }
    const Part& part = settle(number);
    const Fold& fold = rcdata_detail::folding();
    const auto it = std::partition_point(part.sorted.begin(), part.sorted.end(),
                                         [&](std::int32_t slot) { return compare(probe, slot, index_, fold) > 0; });
    return {number, static_cast<std::size_t>(it - part.sorted.begin())};
}

void RcTable::position_at(int part, std::size_t pos)
{
    const Part& p = order().parts[static_cast<std::size_t>(part)];
    current_deleted_ = false;
    at_ = Position::row;
    current_part_ = part;
    current_pos_ = pos;
    current_generation_ = p.generation;
    current_slot_ = p.sorted[pos];
}

// Puts the cursor on the first row of a part whose rows mostly wait to be
// sorted, found by one look at each instead of a sort, as a seek that lands
// beyond the rows of its own kind wants: the cursor takes no position in the
// array, so a walk from there finds its row by key after all. False when
// sorting is the better way.
bool RcTable::peek_first(int number)
{
    hand_out();
    Order& o = order();
    Part& part = o.parts[static_cast<std::size_t>(number)];
    if (part.pending.size() < peek_rows || part.pending.size() < part.sorted.size() || part.peeks >= 16)
        return false;
    ++part.peeks;
    const RcIndex index = index_;
    const Fold& fold = rcdata_detail::folding();
    std::int32_t least = -1;
    const auto consider = [&](std::int32_t slot) {
        if (least < 0 || row_less(slot, least, index, fold))
            least = slot;
    };
    for (std::size_t pos = 0; pos < part.sorted.size(); ++pos)
        if (listed(number, pos)) {
            consider(part.sorted[pos]);
            break;
        }
    for (const std::int32_t slot : part.pending)
        if (alive_[static_cast<std::size_t>(slot)] &&
            o.state[static_cast<std::size_t>(slot)] == rcdata_detail::waiting && part_of(slot, index) == number)
            consider(slot);
    if (least < 0)
        return false;
    current_deleted_ = false;
    at_ = Position::row;
    current_part_ = number;
    current_pos_ = 0;
    current_generation_ = 0; // no array's
    current_slot_ = least;
    return true;
}

// The first listed entry from `pos` of `part` on, in this part or the next
// ones; after the last row when there is none.
void RcTable::first_from(int part, std::size_t pos)
{
    for (; part < part_count; ++part, pos = 0) {
        if (pos == 0 && peek_first(part))
            return;
        const Part& p = settle(part);
        while (pos < p.sorted.size() && !listed(part, pos))
            ++pos;
        if (pos < p.sorted.size()) {
            position_at(part, pos);
            return;
        }
    }
    at_ = Position::after;
    current_deleted_ = false;
}

// The last listed entry before `pos` of `part`, in this part or the ones
// before; before the first row when there is none.
void RcTable::last_before(int part, std::size_t pos)
{
    if (part >= part_count) {
        part = part_count - 1;
        pos = SIZE_MAX;
    }
    for (;; --part, pos = SIZE_MAX) {
        const Part& p = settle(part);
        pos = std::min(pos, p.sorted.size());
        while (pos > 0 && !listed(part, pos - 1))
            --pos;
        if (pos > 0) {
            position_at(part, pos - 1);
            return;
        }
        if (part == 0)
            break;
    }
    at_ = Position::before;
    current_deleted_ = false;
}

void RcTable::set_index(RcIndex index)
{
    require_open();
    ++changes_;
    index_ = index;
    at_ = Position::none;
    current_deleted_ = false;
}

bool RcTable::seek(SeekCompare compare, std::string_view code, std::string_view text)
{
    require_open();
    if (index_ != RcIndex::ldex && index_ != RcIndex::Selvix)
        raise_error(err::no_current_index);
    Key probe;
    probe.code = rc_text_key(code);
    probe.has_value = true;
    probe.text = rc_text_key(text);
    const auto [part, pos] = lower_bound(probe);
    first_from(part, pos);
    bool found = at_ == Position::row;
    if (found && compare == SeekCompare::equal) {
        const Stored& row = rows_[static_cast<std::size_t>(current_slot_)];
        found = rc_text_key(code_of(row)) == probe.code &&
                (index_ == RcIndex::ldex || (row.flags & rcdata_detail::has_selvar) != 0) &&
                rc_text_key(index_ == RcIndex::ldex ? label_of(row) : selvar_of(row)) == probe.text;
    }
    no_match_ = !found;
    if (!found)
        at_ = Position::none;
    return found;
}

bool RcTable::seek(SeekCompare compare, std::string_view code, std::int32_t iorder)
{
    require_open();
    if (index_ != RcIndex::Iorder)
        raise_error(err::no_current_index);
    Key probe;
    probe.code = rc_text_key(code);
    probe.has_value = true;
    probe.number = iorder;
    const auto [part, pos] = lower_bound(probe);
    first_from(part, pos);
    bool found = at_ == Position::row;
    if (found && compare == SeekCompare::equal) {
        const Stored& row = rows_[static_cast<std::size_t>(current_slot_)];
        found = rc_text_key(code_of(row)) == probe.code && (row.flags & rcdata_detail::has_iorder) != 0 &&
                row.Iorder == iorder;
    }
    no_match_ = !found;
    if (!found)
        at_ = Position::none;
    return found;
}

std::int32_t RcTable::seek_code(std::string_view code)
{
    require_open();
    // Before every row of the kind: no value, no text, number 0, id 0.
    Key probe;
    probe.code = rc_text_key(code);
    const auto [part, pos] = lower_bound(probe);
    first_from(part, pos);
    if (at_ == Position::row && code_is(code)) {
        const Part& p = order().parts[static_cast<std::size_t>(current_part_)];
        return static_cast<std::int32_t>(p.sorted.size() - p.stale);
    }
    at_ = Position::none;
    return 0;
}

void RcTable::move_first()
{
    require_open();
    first_from(0, 0);
}

void RcTable::move_last()
{
    require_open();
    last_before(part_count, 0);
    if (at_ == Position::before)
        at_ = Position::after;
}

// The cursor's row keeps its key even when deleted, so after its part
// changed, or its key moved to another part, the walk goes on from the first
// entry beyond that key.
void RcTable::move_next()
{
    require_open();
    switch (at_) {
    case Position::before: first_from(0, 0); return;
    case Position::row: {
        const std::int32_t slot = current_slot_;
        const int part = part_of(slot, index_);
        // The step of a walk: with nothing to hand out or merge, the next
        // listed entry of the cursor's array, as first_from finds it.
        if (const Order& o = order(); part == current_part_ && o.state.size() == rows_.size()) {
            const Part& p = o.parts[static_cast<std::size_t>(part)];
            if (current_generation_ == p.generation && settled(p)) {
                // position_at() for a cursor that stays in its part and
                // generation.
                for (std::size_t pos = current_pos_ + 1; pos < p.sorted.size(); ++pos) {
                    if (const std::int32_t next = p.sorted[pos]; listed_slot(o, part, next)) {
                        current_deleted_ = false;
                        current_pos_ = pos;
                        current_slot_ = next;
                        return;
                    }
                }
                first_from(part + 1, 0);
                return;
            }
        }
        const Part& p = settle(part);
        if (part == current_part_ && current_generation_ == p.generation) {
            first_from(part, current_pos_ + 1);
            return;
        }
        const Key key = key_of(slot, index_);
        const Fold& fold = rcdata_detail::folding();
        const auto it = std::partition_point(p.sorted.begin(), p.sorted.end(),
                                             [&](std::int32_t s) { return compare(key, s, index_, fold) >= 0; });
        first_from(part, static_cast<std::size_t>(it - p.sorted.begin()));
        return;
    }
    case Position::after:
    case Position::none: break;
    }
    raise_error(err::no_current_record);
}

const RcTable::Part* RcTable::steady_part() const
{
    static_assert(rcdata_detail::has_code == has_code_bit && rcdata_detail::listed_entry == listed_state);
    if (at_ != Position::row || current_deleted_ || index_ == RcIndex::none)
        return nullptr;
    const Order& o = orders_[static_cast<int>(index_)];
    const Part& p = o.parts[static_cast<std::size_t>(current_part_)];
    const bool steady = o.state.size() == rows_.size() && current_generation_ == p.generation && settled(p) &&
                        part_of(current_slot_, index_) == current_part_;
    return steady ? &p : nullptr;
}

bool RcTable::same_kind(std::int32_t slot, std::string_view code) const
{
    return rcdata_detail::compare_text_keys(code_of(rows_[static_cast<std::size_t>(slot)]), code,
                                            rcdata_detail::folding()) == 0;
}

void RcTable::move_previous()
{
    require_open();
    switch (at_) {
    case Position::after: last_before(part_count, 0); return;
    case Position::row: {
        const std::int32_t slot = current_slot_;
        const int part = part_of(slot, index_);
        const Part& p = settle(part);
        if (part == current_part_ && current_generation_ == p.generation) {
            last_before(part, current_pos_);
            return;
        }
        const auto [at_part, pos] = lower_bound(key_of(slot, index_));
        last_before(at_part, pos);
        return;
    }
    case Position::before:
    case Position::none: break;
    }
    raise_error(err::no_current_record);
}

std::int32_t RcTable::record_count() const
{
    require_open();
    return live_;
}

const RcRow& RcTable::row() const
{
    require_open();
    if (at_ != Position::row)
        raise_error(err::no_current_record);
    if (current_deleted_)
        raise_error(err::record_deleted);
    if (view_slot_ == current_slot_)
        return view_;
    row_into(view_);
    view_slot_ = current_slot_;
    return view_;
}

void RcTable::row_into(RcRow& out) const
{
    current();
    row_into_at(current_slot_, out);
}

void RcTable::row_into_at(std::int32_t at, RcRow& out) const
{
    // Every step of a walk makes its row here, from the row it stands on.
    const auto slot = static_cast<std::size_t>(at);
    const Stored& s = rows_[slot];
    const std::size_t group = slot / group_rows, in_group = slot % group_rows;
    const std::string_view label = label_of(s);
    // In place: the room the walk's row has kept mostly holds it.
    out.Label.resize(label.size() + s.label_blanks);
    std::copy(label.begin(), label.end(), out.Label.begin());
    std::fill(out.Label.begin() + static_cast<std::ptrdiff_t>(label.size()), out.Label.end(), ' ');
    out.xmin = s.xmin;
    out.ymin = s.ymin;
    const Extent e = extent_of(slot, s);
    out.xmax = e.xmax;
    out.ymax = e.ymax;
    out.size = e.size;
    out.selectcode = (marks_[slot].flags & rcdata_detail::is_selected) != 0;
    const Sums* sums = group < sums_.size() ? sums_[group] : nullptr;
    const auto optional = [&](auto value, std::uint8_t flag) {
        return s.flags & flag ? std::optional<decltype(value)>(value) : std::nullopt;
    };
    out.total = optional(sums ? sums[in_group].total : 0.0, rcdata_detail::has_total);
    out.intra = optional(sums ? sums[in_group].intra : 0.0, rcdata_detail::has_intra);
    // A walk of one kind keeps its code from row to row.
    if (const std::string_view code = code_of(s);
        out.RCcode.size() != code.size() || (!code.empty() && out.RCcode[0] != code[0]))
        out.RCcode.assign(code);
    if (s.flags & rcdata_detail::has_selvar) {
        if (!out.selvar)
            out.selvar.emplace();
        out.selvar->assign(selvar_of(s));
    } else {
        out.selvar.reset();
    }
    out.Iorder = optional(s.Iorder, rcdata_detail::has_iorder);
    out.color = optional(s.color, rcdata_detail::has_color);
    out.nxy = optional(s.nxy, rcdata_detail::has_nxy);
}

const RcTable::Stored& RcTable::current() const
{
    require_open();
    if (at_ != Position::row)
        raise_error(err::no_current_record);
    if (current_deleted_)
        raise_error(err::record_deleted);
    return rows_[static_cast<std::size_t>(current_slot_)];
}

std::string_view RcTable::code() const
{
    return code_of(current());
}

bool RcTable::selected() const
{
    current();
    return (marks_[static_cast<std::size_t>(current_slot_)].flags & rcdata_detail::is_selected) != 0;
}

std::optional<std::int32_t> RcTable::iorder() const
{
    const Stored& row = current();
    return row.flags & rcdata_detail::has_iorder ? std::optional<std::int32_t>(row.Iorder) : std::nullopt;
}

bool RcTable::code_is(std::string_view code) const
{
    return rcdata_detail::compare_text_keys(code_of(current()), code, rcdata_detail::folding()) == 0;
}

// Whether the code of `row` is `code`, byte for byte: a stored code is one
// byte or none.
bool RcTable::code_is_exactly(const Stored& row, std::string_view code)
{
    if (!(row.flags & rcdata_detail::has_code))
        return code.empty();
    return code.size() == 1 && row.code == code[0];
}

RcTable::CodeMatch RcTable::code_match(std::string_view code) const
{
    const Stored& row = current();
    if (code_is_exactly(row, code))
        return CodeMatch::exact;
    return rcdata_detail::compare_text_keys(code_of(row), code, rcdata_detail::folding()) == 0 ? CodeMatch::kind
                                                                                               : CodeMatch::other;
}

std::string_view RcTable::label_of(const Stored& row) const
{
    return row.label_size ? std::string_view(texts_.at(row.text), row.label_size) : std::string_view();
}

std::string_view RcTable::selvar_of(const Stored& row) const
{
    return row.selvar_size ? std::string_view(texts_.at(row.text) + row.label_size, row.selvar_size)
                           : std::string_view();
}

std::string_view RcTable::code_of(const Stored& row)
{
    return row.flags & rcdata_detail::has_code ? std::string_view(&row.code, 1) : std::string_view();
}

std::uint64_t RcTable::Texts::put(std::string_view a, std::string_view b, HugeArena& arena)
{
    const std::size_t n = a.size() + b.size();
    if (used_ + n > chunk) {
        chunks_.reserve(chunks_.size() + 1);
        chunks_.push_back(static_cast<char*>(arena.allocate(chunk)));
        used_ = 0;
    }
    char* to = chunks_.back() + used_;
    std::copy(a.begin(), a.end(), to);
    std::copy(b.begin(), b.end(), to + a.size());
    const std::uint64_t offset = (chunks_.size() - 1) * chunk + used_;
    used_ += n;
    return offset;
}

namespace rcdata_detail {
namespace {

bool same_bits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace
} // namespace rcdata_detail

RcTable::Extent RcTable::extent_of(std::size_t slot, const Stored& row) const
{
    const std::size_t group = slot / group_rows;
    if (group < extents_.size() && extents_[group])
        return extents_[group][slot % group_rows];
    return {row.xmin, row.ymin, 0.0};
}

RcTable::Mark RcTable::mark_of(const Stored& row, bool selected)
{
    return {row.code, static_cast<std::uint8_t>((row.flags & rcdata_detail::has_code) |
                                                (selected ? rcdata_detail::is_selected : 0))};
}

void RcTable::put(std::size_t slot, const RcRow& row, bool existing)
{
    ++layout_; // a code may change in case alone, which no key sees
    const std::string_view padded = std::string_view(row.Label).substr(0, rc_label_width);
    const std::string_view label = padded.substr(0, rcdata_detail::trimmed_size(padded));
    const std::string_view selvar =
        row.selvar ? std::string_view(*row.selvar).substr(0, rc_selvar_width) : std::string_view();
    Stored s;
    s.xmin = row.xmin;
    s.ymin = row.ymin;
    s.text = 0;
    s.Iorder = row.Iorder.value_or(0);
    s.color = row.color.value_or(0);
    s.nxy = row.nxy.value_or(0);
    s.label_size = static_cast<std::uint8_t>(label.size());
    s.label_blanks = static_cast<std::uint8_t>(padded.size() - label.size());
    s.selvar_size = static_cast<std::uint8_t>(selvar.size());
    s.code = row.RCcode.empty() ? 0 : row.RCcode[0];
    s.flags = static_cast<std::uint8_t>(
        (row.total ? rcdata_detail::has_total : 0) | (row.intra ? rcdata_detail::has_intra : 0) |
        (row.selvar ? rcdata_detail::has_selvar : 0) | (row.Iorder ? rcdata_detail::has_iorder : 0) |
        (row.color ? rcdata_detail::has_color : 0) | (row.nxy ? rcdata_detail::has_nxy : 0) |
        (row.RCcode.empty() ? 0 : rcdata_detail::has_code));
    const Stored* before = existing ? &rows_[slot] : nullptr;
    if (before && label_of(*before) == label && selvar_of(*before) == selvar) {
        s.text = before->text;
        s.label_size = before->label_size;
        s.selvar_size = before->selvar_size;
    } else if (!label.empty() || !selvar.empty()) {
        s.text = texts_.put(label, selvar, arena_);
    }
    if (existing) {
        rows_[slot] = s;
        marks_[slot] = mark_of(s, row.selectcode);
    } else {
        rows_.push_back(s, arena_);
        marks_.push_back(mark_of(s, row.selectcode));
    }

    // The extent goes aside only for a group that needs it; the rows of a
    // group get theirs when the group first does.
    const std::size_t group = slot / group_rows;
    const bool point = rcdata_detail::same_bits(row.xmax, row.xmin) && rcdata_detail::same_bits(row.ymax, row.ymin) &&
                       rcdata_detail::same_bits(row.size, 0.0);
    if (!point && (group >= extents_.size() || !extents_[group])) {
        if (group >= extents_.size())
            extents_.resize(group + 1);
        extents_[group] = static_cast<Extent*>(arena_.allocate(group_rows * sizeof(Extent)));
        const std::size_t first = group * group_rows;
        for (std::size_t k = first; k < std::min(rows_.size(), first + group_rows); ++k)
            extents_[group][k - first] = {rows_[k].xmin, rows_[k].ymin, 0.0};
    }
    if (group < extents_.size() && extents_[group])
        extents_[group][slot % group_rows] = {row.xmax, row.ymax, row.size};
    // Likewise the sums: a group without them reads 0 (loaders set 0).
    const auto zero = [](const std::optional<double>& v) { return !v || rcdata_detail::same_bits(*v, 0.0); };
    if (!(zero(row.total) && zero(row.intra)) && (group >= sums_.size() || !sums_[group])) {
        if (group >= sums_.size())
            sums_.resize(group + 1);
        sums_[group] = static_cast<Sums*>(arena_.allocate(group_rows * sizeof(Sums)));
        std::fill_n(sums_[group], group_rows, Sums{0.0, 0.0});
    }
    if (group < sums_.size() && sums_[group])
        sums_[group][slot % group_rows] = {row.total.value_or(0), row.intra.value_or(0)};
}

void RcTable::Rows::push_back(const Stored& row, HugeArena& arena)
{
    const std::size_t j = size_ + (std::size_t{1} << first_bits);
    if (std::has_single_bit(j)) {
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back(static_cast<Stored*>(arena.allocate(j * sizeof(Stored))));
    }
    *at(size_) = row;
    ++size_;
}

void RcTable::update(const RcRow& changed)
{
    const std::int32_t slot = current_slot_;
    // The texts of the row before stay where they are in the pool.
    const Stored before = current();
    constexpr RcIndex keyed[] = {RcIndex::ldex, RcIndex::Iorder, RcIndex::Selvix};
    int before_part[3];
    for (int k = 0; k < 3; ++k)
        before_part[k] = part_of(slot, keyed[k]);
    put(static_cast<std::size_t>(slot), changed, true);
    view_slot_ = -1;
    const Fold& fold = rcdata_detail::folding();
    for (int k = 0; k < 3; ++k)
        if (!same_key(before, rows_[static_cast<std::size_t>(slot)], keyed[k], fold))
            rekey(keyed[k], slot, before_part[k]);
}

void RcTable::set_selected(bool selected)
{
    static_assert(rcdata_detail::is_selected == selected_bit);
    current();
    Mark& mark = marks_[static_cast<std::size_t>(current_slot_)];
    mark.flags = static_cast<std::uint8_t>(selected ? mark.flags | rcdata_detail::is_selected
                                                    : mark.flags & ~rcdata_detail::is_selected);
    if (view_slot_ == current_slot_)
        view_.selectcode = selected;
}

void RcTable::set_selected_of_code(std::string_view code, bool selected)
{
    require_open();
    // code_is_exactly() of every row by its flag and byte, in the loop.
    const bool none = code.empty();
    if (!none && code.size() != 1)
        return;
    const char c = none ? 0 : code[0];
    const auto flag = static_cast<std::uint8_t>(selected ? rcdata_detail::is_selected : 0);
    // Every mark written, each as one 16-bit word (code, then flags), from
    // locals and with no branch: a loop the compiler runs many rows at a time.
    static_assert(sizeof(Mark) == 2 && offsetof(Mark, flags) == 1 && std::endian::native == std::endian::little);
    constexpr unsigned code_bit = rcdata_detail::has_code << 8;
    const auto mask = static_cast<std::uint16_t>(none ? code_bit : code_bit | 0xFF);
    const auto want = static_cast<std::uint16_t>(none ? 0 : code_bit | static_cast<unsigned char>(c));
    const auto keep = static_cast<std::uint16_t>(~(unsigned{rcdata_detail::is_selected} << 8));
    const auto put = static_cast<std::uint16_t>(unsigned{flag} << 8);
    Mark* const marks = marks_.data();
    const std::uint8_t* const alive = alive_.data();
    const std::size_t count = marks_.size();
    for (std::size_t slot = 0; slot < count; ++slot) {
        std::uint16_t word;
        std::memcpy(&word, marks + slot, sizeof word);
        const bool set = ((word & mask) == want) & (alive[slot] != 0);
        word = set ? static_cast<std::uint16_t>((word & keep) | put) : word;
        std::memcpy(marks + slot, &word, sizeof word);
    }
    if (const auto v = static_cast<std::size_t>(view_slot_);
        view_slot_ >= 0 && v < rows_.size() && alive_[v] && code_is_exactly(rows_[v], code))
        view_.selectcode = selected;
}

std::vector<bool> RcTable::selected_by_iorder(std::string_view code) const
{
    require_open();
    // Rows of one Iorder follow one another in the index in the order they
    // were added, which is the order of their slots.
    std::vector<bool> selected;
    selected.reserve(rows_.size());
    const bool none = code.empty();
    if (!none && code.size() != 1)
        return selected;
    const char c = none ? 0 : code[0];
    rows_.each([&](std::size_t slot, const Stored& row) {
        // code_is_exactly() by the row's mark: the row itself is read only
        // for the rows of the kind.
        const Mark mark = marks_[slot];
        const bool match = mark.flags & rcdata_detail::has_code ? !none && mark.code == c : none;
        if (!match || !alive_[slot] || !(row.flags & rcdata_detail::has_iorder) || row.Iorder < 1)
            return;
        const auto k = static_cast<std::size_t>(row.Iorder - 1);
        if (k == selected.size())
            selected.push_back(false);
        else if (k > selected.size())
            selected.resize(k + 1, false);
        selected[k] = (mark.flags & rcdata_detail::is_selected) != 0;
    });
    return selected;
}

const RcTable::KindSlots& RcTable::iorder_slots(std::string_view code)
{
    require_open();
    set_index(RcIndex::Iorder);
    KindWalk& w = kind_walk_;
    if (w.kept && w.layout == layout_ && w.code == code) {
        restore(w.end);
        return w.found;
    }
    w.kept = false;
    w.found.slots.clear();
    w.found.rows = seek_code(code);
    if (w.found.rows != 0)
        walk_code(code, [&] { w.found.slots.push_back(current_slot_); });
    w.code.assign(code);
    w.layout = layout_;
    w.end = cursor();
    w.kept = true;
    return w.found;
}

void RcTable::reserve(std::size_t rows)
{
    marks_.reserve(marks_.size() + rows);
    alive_.reserve(alive_.size() + rows);
}

void RcTable::add(const RcRow& row)
{
    require_open();
    const auto slot = static_cast<std::int32_t>(rows_.size());
    put(static_cast<std::size_t>(slot), row, false);
    ++changes_;
    alive_.push_back(1);
    ++live_;
}

void RcTable::delete_current()
{
    row();
    ++changes_;
    ++layout_;
    alive_[static_cast<std::size_t>(current_slot_)] = 0;
    --live_;
    const auto slot = static_cast<std::size_t>(current_slot_);
    for (int k = 0; k < 4; ++k) {
        Order& o = orders_[k];
        if (slot < o.state.size() && o.state[slot] == rcdata_detail::listed_entry)
            ++o.parts[static_cast<std::size_t>(part_of(current_slot_, static_cast<RcIndex>(k)))].stale;
    }
    current_deleted_ = true;
}

RcTable::Cursor RcTable::cursor() const
{
    Cursor saved;
    saved.index = index_;
    saved.at = static_cast<int>(at_);
    saved.slot = current_slot_;
    saved.part = current_part_;
    saved.pos = current_pos_;
    saved.generation = current_generation_;
    saved.deleted = current_deleted_;
    saved.no_match = no_match_;
    return saved;
}

void RcTable::restore(const Cursor& saved)
{
    ++changes_;
    index_ = saved.index;
    at_ = static_cast<Position>(saved.at);
    current_slot_ = saved.slot;
    current_part_ = saved.part;
    current_pos_ = saved.pos;
    current_generation_ = saved.generation;
    current_deleted_ = saved.deleted;
    no_match_ = saved.no_match;
}

} // namespace qv
