// The in-process "RC data" table: rows by insertion id, one ordered set of
// keys per index, and a cursor that remembers the key of its row so that it
// can walk on after the row was deleted or its key changed.
#include "mapfiles/rcdata.h"

#include "platform/run_error.h"
#include "shell/finale.h"
#include "shell/text.h"

#include <algorithm>
#include <cctype>

namespace qv {

// Open and empty from start-up to the end of the program.
RcTable rc_table = [] {
    RcTable table;
    table.create();
    return table;
}();

namespace {
const bool closes_at_end = register_work_database_close([] { rc_table.close(); });
}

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

RcTable::Key RcTable::key_of(const RcRow& row, std::int64_t id, RcIndex index) const
{
    Key key;
    key.id = id;
    switch (index) {
    case RcIndex::none: break;
    case RcIndex::ldex:
        key.code = rc_text_key(row.RCcode);
        key.has_value = true;
        key.text = rc_text_key(row.Label);
        break;
    case RcIndex::Iorder:
        key.code = rc_text_key(row.RCcode);
        key.has_value = row.Iorder.has_value();
        key.number = row.Iorder.value_or(0);
        break;
    case RcIndex::Selvix:
        key.code = rc_text_key(row.RCcode);
        key.has_value = row.selvar.has_value();
        key.text = rc_text_key(row.selvar.value_or(std::string()));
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

template <class T>
int three_way(const T& a, const T& b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

} // namespace

// Where `key` stands against the row in `slot`: the order of (code, has
// value, text, number, insertion id).
int RcTable::compare(const Key& key, std::int32_t slot, RcIndex index, const Fold& fold) const
{
    const RcRow& row = rows_[static_cast<std::size_t>(slot)];
    const std::int64_t id = slot + 1;
    if (index == RcIndex::none)
        return three_way(key.id, id);
    if (const int c = compare_keys(key.code, row.RCcode, fold))
        return c;
    bool has_value = true;
    std::string_view text;
    std::int32_t number = 0;
    switch (index) {
    case RcIndex::ldex: text = row.Label; break;
    case RcIndex::Iorder:
        has_value = row.Iorder.has_value();
        number = row.Iorder.value_or(0);
        break;
    case RcIndex::Selvix:
        has_value = row.selvar.has_value();
        if (has_value)
            text = *row.selvar;
        break;
    case RcIndex::none: break;
    }
    if (const int c = three_way(key.has_value, has_value))
        return c;
    if (const int c = compare_keys(key.text, text, fold))
        return c;
    if (const int c = three_way(key.number, number))
        return c;
    return three_way(key.id, id);
}

bool RcTable::row_less(std::int32_t a, std::int32_t b, RcIndex index, const Fold& fold) const
{
    const RcRow& x = rows_[static_cast<std::size_t>(a)];
    const RcRow& y = rows_[static_cast<std::size_t>(b)];
    const std::int64_t ia = a, ib = b;
    if (index == RcIndex::none)
        return ia < ib;
    if (const int c = compare_text_keys(x.RCcode, y.RCcode, fold))
        return c < 0;
    switch (index) {
    case RcIndex::ldex:
        if (const int c = compare_text_keys(x.Label, y.Label, fold))
            return c < 0;
        break;
    case RcIndex::Iorder:
        if (x.Iorder.has_value() != y.Iorder.has_value())
            return !x.Iorder.has_value();
        if (x.Iorder.value_or(0) != y.Iorder.value_or(0))
            return x.Iorder.value_or(0) < y.Iorder.value_or(0);
        break;
    case RcIndex::Selvix:
        if (x.selvar.has_value() != y.selvar.has_value())
            return !x.selvar.has_value();
        if (x.selvar)
            if (const int c = compare_text_keys(*x.selvar, *y.selvar, fold))
                return c < 0;
        break;
    case RcIndex::none: break;
    }
    return ia < ib;
}

bool RcTable::listed(const Order& o, std::size_t pos) const
{
    const auto slot = static_cast<std::size_t>(o.sorted[pos]);
    return alive_[slot] && o.state[slot] == listed_entry;
}

// Brings the current index up to date: drops entries of deleted and re-keyed
// rows and merges the waiting rows in. A changed array moves every cursor
// onto the key of its row.
void RcTable::settle()
{
    Order& o = order();
    if (o.pending.empty() && o.stale * 4 <= o.sorted.size())
        return;
    const RcIndex index = index_;
    if (o.stale) {
        std::erase_if(o.sorted, [&](std::int32_t slot) {
            return !alive_[static_cast<std::size_t>(slot)] || o.state[static_cast<std::size_t>(slot)] != listed_entry;
        });
        o.stale = 0;
    }
    std::vector<std::int32_t> pending;
    pending.swap(o.pending);
    std::erase_if(pending, [&](std::int32_t slot) { return !alive_[static_cast<std::size_t>(slot)]; });
    const Fold fold;
    const auto less = [&](std::int32_t a, std::int32_t b) { return row_less(a, b, index, fold); };
    if (!std::is_sorted(pending.begin(), pending.end(), less))
        std::sort(pending.begin(), pending.end(), less);
    for (const std::int32_t slot : pending)
        o.state[static_cast<std::size_t>(slot)] = listed_entry;
    if (o.sorted.empty() || pending.empty() || less(o.sorted.back(), pending.front())) {
        o.sorted.insert(o.sorted.end(), pending.begin(), pending.end());
    } else {
        std::vector<std::int32_t> merged(o.sorted.size() + pending.size());
        std::merge(o.sorted.begin(), o.sorted.end(), pending.begin(), pending.end(), merged.begin(), less);
        o.sorted.swap(merged);
    }
    ++o.generation;
}

void RcTable::rekey(RcIndex index, std::int32_t slot)
{
    Order& o = orders_[static_cast<int>(index)];
    std::uint8_t& state = o.state[static_cast<std::size_t>(slot)];
    if (state == waiting)
        return;
    if (state == listed_entry)
        ++o.stale;
    state = waiting;
    o.pending.push_back(slot);
}

std::size_t RcTable::lower_bound(const Key& probe) const
{
    const Order& o = orders_[static_cast<int>(index_)];
    const Fold fold;
    const auto it = std::partition_point(o.sorted.begin(), o.sorted.end(),
                                         [&](std::int32_t slot) { return compare(probe, slot, index_, fold) > 0; });
    return static_cast<std::size_t>(it - o.sorted.begin());
}

void RcTable::position_at(std::size_t pos)
{
    const Order& o = order();
    current_deleted_ = false;
    if (pos >= o.sorted.size()) {
        at_ = Position::after;
        return;
    }
    at_ = Position::row;
    current_pos_ = pos;
    current_generation_ = o.generation;
    current_slot_ = o.sorted[pos];
}

void RcTable::first_from(std::size_t pos)
{
    const Order& o = order();
    while (pos < o.sorted.size() && !listed(o, pos))
        ++pos;
    position_at(pos);
}

void RcTable::last_before(std::size_t pos)
{
    const Order& o = order();
    while (pos > 0 && !listed(o, pos - 1))
        --pos;
    if (pos == 0) {
        at_ = Position::before;
        current_deleted_ = false;
        return;
    }
    position_at(pos - 1);
}

void RcTable::set_index(RcIndex index)
{
    require_open();
    index_ = index;
    at_ = Position::none;
    current_deleted_ = false;
}

bool RcTable::seek(SeekCompare compare, std::string_view code, std::string_view text)
{
    require_open();
    if (index_ != RcIndex::ldex && index_ != RcIndex::Selvix)
        raise_error(err::no_current_index);
    settle();
    Key probe;
    probe.code = rc_text_key(code);
    probe.has_value = true;
    probe.text = rc_text_key(text);
    first_from(lower_bound(probe));
    bool found = at_ == Position::row;
    if (found && compare == SeekCompare::equal) {
        const RcRow& row = rows_[static_cast<std::size_t>(current_slot_)];
        found = rc_text_key(row.RCcode) == probe.code && (index_ == RcIndex::ldex || row.selvar.has_value()) &&
                rc_text_key(index_ == RcIndex::ldex ? row.Label : *row.selvar) == probe.text;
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
    settle();
    Key probe;
    probe.code = rc_text_key(code);
    probe.has_value = true;
    probe.number = iorder;
    first_from(lower_bound(probe));
    bool found = at_ == Position::row;
    if (found && compare == SeekCompare::equal) {
        const RcRow& row = rows_[static_cast<std::size_t>(current_slot_)];
        found = rc_text_key(row.RCcode) == probe.code && row.Iorder.has_value() && *row.Iorder == iorder;
    }
    no_match_ = !found;
    if (!found)
        at_ = Position::none;
    return found;
}

void RcTable::move_first()
{
    require_open();
    settle();
    first_from(0);
}

void RcTable::move_last()
{
    require_open();
    settle();
    last_before(order().sorted.size());
    if (at_ == Position::before)
        at_ = Position::after;
}

// The cursor's row keeps its key even when deleted, so after the array
// changed the walk goes on from the first entry beyond that key.
void RcTable::move_next()
{
    require_open();
    switch (at_) {
    case Position::before:
        settle();
        first_from(0);
        return;
    case Position::row: {
        settle();
        const Order& o = order();
        if (current_generation_ == o.generation) {
            first_from(current_pos_ + 1);
            return;
        }
        const std::int32_t slot = current_slot_;
        const Key key = key_of(rows_[static_cast<std::size_t>(slot)], slot + 1, index_);
        const Fold fold;
        const auto it = std::partition_point(o.sorted.begin(), o.sorted.end(),
                                             [&](std::int32_t s) { return compare(key, s, index_, fold) >= 0; });
        first_from(static_cast<std::size_t>(it - o.sorted.begin()));
        return;
    }
    case Position::after:
    case Position::none: break;
    }
    raise_error(err::no_current_record);
}

void RcTable::move_previous()
{
    require_open();
    switch (at_) {
    case Position::after:
        settle();
        last_before(order().sorted.size());
        return;
    case Position::row: {
        settle();
        const Order& o = order();
        if (current_generation_ == o.generation) {
            last_before(current_pos_);
            return;
        }
        const std::int32_t slot = current_slot_;
        last_before(lower_bound(
            key_of(rows_[static_cast<std::size_t>(slot)], slot + 1, index_)));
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
    return rows_[static_cast<std::size_t>(current_slot_)];
}

void RcTable::update(const RcRow& changed)
{
    row();
    RcRow stored = changed;
    stored.Label = stored.Label.substr(0, rc_label_width);
    stored.RCcode = stored.RCcode.substr(0, 1);
    if (stored.selvar)
        stored.selvar = stored.selvar->substr(0, rc_selvar_width);
    RcRow& target = rows_[static_cast<std::size_t>(current_slot_)];
    const std::int64_t id = current_slot_ + 1;
    for (const RcIndex index : {RcIndex::ldex, RcIndex::Iorder, RcIndex::Selvix}) {
        const Key before = key_of(target, id, index), after = key_of(stored, id, index);
        if (before.code != after.code || before.has_value != after.has_value || before.text != after.text ||
            before.number != after.number)
            rekey(index, current_slot_);
    }
    target = std::move(stored);
}

void RcTable::add(RcRow row)
{
    require_open();
    row.Label = row.Label.substr(0, rc_label_width);
    row.RCcode = row.RCcode.substr(0, 1);
    if (row.selvar)
        row.selvar = row.selvar->substr(0, rc_selvar_width);
    const auto slot = static_cast<std::int32_t>(rows_.size());
    rows_.push_back(std::move(row));
    alive_.push_back(1);
    ++live_;
    for (Order& o : orders_) {
        o.state.push_back(waiting);
        o.pending.push_back(slot);
    }
}

void RcTable::delete_current()
{
    row();
    alive_[static_cast<std::size_t>(current_slot_)] = 0;
    --live_;
    for (Order& o : orders_)
        if (o.state[static_cast<std::size_t>(current_slot_)] == listed_entry)
            ++o.stale;
    current_deleted_ = true;
}

RcTable::Cursor RcTable::cursor() const
{
    return {index_, static_cast<int>(at_), current_slot_, current_pos_, current_generation_, current_deleted_,
            no_match_};
}

void RcTable::restore(const Cursor& saved)
{
    index_ = saved.index;
    at_ = static_cast<Position>(saved.at);
    current_slot_ = saved.slot;
    current_pos_ = saved.pos;
    current_generation_ = saved.generation;
    current_deleted_ = saved.deleted;
    no_match_ = saved.no_match;
}

} // namespace qv
