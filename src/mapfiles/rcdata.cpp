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
#include <cctype>
#include <cstring>
#include <utility>

namespace qv {

namespace rcdata_detail {
namespace {
// The bits of Stored::flags.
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

bool RcTable::listed(const Order& o, std::size_t pos) const
{
    const auto slot = static_cast<std::size_t>(o.sorted[pos]);
    return alive_[slot] && o.state[slot] == rcdata_detail::listed_entry;
}

// Brings the current index up to date: drops entries of deleted and re-keyed
// rows and merges the waiting rows in. A changed array moves every cursor
// onto the key of its row.
void RcTable::settle()
{
    Order& o = order();
    const std::size_t rows = rows_.size();
    if (o.pending.empty() && o.state.size() == rows && o.stale * 4 <= o.sorted.size())
        return;
    const RcIndex index = index_;
    if (o.stale) {
        std::erase_if(o.sorted, [&](std::int32_t slot) {
            return !alive_[static_cast<std::size_t>(slot)] ||
                   o.state[static_cast<std::size_t>(slot)] != rcdata_detail::listed_entry;
        });
        o.stale = 0;
    }
    std::vector<std::int32_t> pending;
    pending.swap(o.pending);
    pending.reserve(pending.size() + (rows - o.state.size()));
    for (std::size_t slot = o.state.size(); slot < rows; ++slot)
        pending.push_back(static_cast<std::int32_t>(slot));
    o.state.resize(rows, rcdata_detail::waiting);
    std::erase_if(pending, [&](std::int32_t slot) { return !alive_[static_cast<std::size_t>(slot)]; });
    const Fold fold;
    const auto less = [&](std::int32_t a, std::int32_t b) { return row_less(a, b, index, fold); };
    if (!std::is_sorted(pending.begin(), pending.end(), less))
        std::sort(pending.begin(), pending.end(), less);
    for (const std::int32_t slot : pending)
        o.state[static_cast<std::size_t>(slot)] = rcdata_detail::listed_entry;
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
    if (static_cast<std::size_t>(slot) >= o.state.size())
        return; // added since the index was last read: waiting already
    std::uint8_t& state = o.state[static_cast<std::size_t>(slot)];
    if (state == rcdata_detail::waiting)
        return;
    if (state == rcdata_detail::listed_entry)
        ++o.stale;
    state = rcdata_detail::waiting;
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
    settle();
    Key probe;
    probe.code = rc_text_key(code);
    probe.has_value = true;
    probe.number = iorder;
    first_from(lower_bound(probe));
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
        const Key key = key_of(slot, index_);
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
        last_before(lower_bound(key_of(slot, index_)));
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
    const Stored& s = rows_[static_cast<std::size_t>(current_slot_)];
    const auto optional = [&](auto value, std::uint8_t flag) {
        return s.flags & flag ? std::optional<decltype(value)>(value) : std::nullopt;
    };
    view_.Label.assign(label_of(s));
    const auto slot = static_cast<std::size_t>(current_slot_);
    view_.xmin = s.xmin;
    view_.ymin = s.ymin;
    view_.xmax = xmax_of(slot);
    view_.size = size_of(slot);
    view_.ymax = ymax_of(slot);
    view_.selectcode = (s.flags & rcdata_detail::is_selected) != 0;
    const Sums* sums = sums_.size() > slot / group_rows ? sums_[slot / group_rows].get() : nullptr;
    view_.total = optional(sums ? sums[slot % group_rows].total : 0.0, rcdata_detail::has_total);
    view_.intra = optional(sums ? sums[slot % group_rows].intra : 0.0, rcdata_detail::has_intra);
    view_.RCcode.assign(code_of(s));
    if (s.flags & rcdata_detail::has_selvar) {
        if (!view_.selvar)
            view_.selvar.emplace();
        view_.selvar->assign(selvar_of(s));
    } else {
        view_.selvar.reset();
    }
    view_.Iorder = optional(s.Iorder, rcdata_detail::has_iorder);
    view_.color = optional(s.color, rcdata_detail::has_color);
    view_.nxy = optional(s.nxy, rcdata_detail::has_nxy);
    view_slot_ = current_slot_;
    return view_;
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

void RcTable::Texts::Unmap::operator()(char* data) const noexcept
{
    unmap_huge(data, slab);
}

std::uint64_t RcTable::Texts::put(std::string_view a, std::string_view b)
{
    const std::size_t n = a.size() + b.size();
    if (used_ + n > chunk) {
        chunks_.reserve(chunks_.size() + 1);
        if (chunks_.size() < heap_chunks) {
            heap_.push_back(std::unique_ptr<char[]>(new char[chunk]));
            chunks_.push_back(heap_.back().get());
        } else {
            const std::size_t in_slab = (chunks_.size() - heap_chunks) % (slab / chunk);
            if (in_slab == 0) {
                slabs_.reserve(slabs_.size() + 1);
                slabs_.push_back(std::unique_ptr<char, Unmap>(static_cast<char*>(map_huge(slab))));
            }
            chunks_.push_back(slabs_.back().get() + in_slab * chunk);
        }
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

double RcTable::xmax_of(std::size_t slot) const
{
    const std::size_t group = slot / group_rows;
    return group < extents_.size() && extents_[group] ? extents_[group][slot % group_rows].xmax : rows_[slot].xmin;
}

double RcTable::ymax_of(std::size_t slot) const
{
    const std::size_t group = slot / group_rows;
    return group < extents_.size() && extents_[group] ? extents_[group][slot % group_rows].ymax : rows_[slot].ymin;
}

double RcTable::size_of(std::size_t slot) const
{
    const std::size_t group = slot / group_rows;
    return group < extents_.size() && extents_[group] ? extents_[group][slot % group_rows].size : 0.0;
}

void RcTable::put(std::size_t slot, const RcRow& row, bool existing)
{
    const std::string_view label = std::string_view(row.Label).substr(0, rc_label_width);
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
    s.selvar_size = static_cast<std::uint8_t>(selvar.size());
    s.code = row.RCcode.empty() ? 0 : row.RCcode[0];
    s.flags = static_cast<std::uint8_t>(
        (row.selectcode ? rcdata_detail::is_selected : 0) | (row.total ? rcdata_detail::has_total : 0) |
        (row.intra ? rcdata_detail::has_intra : 0) | (row.selvar ? rcdata_detail::has_selvar : 0) |
        (row.Iorder ? rcdata_detail::has_iorder : 0) | (row.color ? rcdata_detail::has_color : 0) |
        (row.nxy ? rcdata_detail::has_nxy : 0) | (row.RCcode.empty() ? 0 : rcdata_detail::has_code));
    const Stored* before = existing ? &rows_[slot] : nullptr;
    if (before && label_of(*before) == label && selvar_of(*before) == selvar) {
        s.text = before->text;
        s.label_size = before->label_size;
        s.selvar_size = before->selvar_size;
    } else if (!label.empty() || !selvar.empty()) {
        s.text = texts_.put(label, selvar);
    }
    if (existing)
        rows_[slot] = s;
    else
        rows_.push_back(s);

    // The extent goes aside only for a group that needs it; the rows of a
    // group get theirs when the group first does.
    const std::size_t group = slot / group_rows;
    const bool point = rcdata_detail::same_bits(row.xmax, row.xmin) && rcdata_detail::same_bits(row.ymax, row.ymin) &&
                       rcdata_detail::same_bits(row.size, 0.0);
    if (!point && (group >= extents_.size() || !extents_[group])) {
        if (group >= extents_.size())
            extents_.resize(group + 1);
        extents_[group] = std::make_unique<Extent[]>(group_rows);
        const std::size_t first = group * group_rows;
        for (std::size_t k = first; k < std::min(rows_.size(), first + group_rows); ++k)
            extents_[group][k - first] = {rows_[k].xmin, rows_[k].ymin, 0.0};
    }
    if (group < extents_.size() && extents_[group])
        extents_[group][slot % group_rows] = {row.xmax, row.ymax, row.size};
    if ((row.total || row.intra) && (group >= sums_.size() || !sums_[group])) {
        if (group >= sums_.size())
            sums_.resize(group + 1);
        sums_[group] = std::make_unique<Sums[]>(group_rows);
    }
    if (group < sums_.size() && sums_[group])
        sums_[group][slot % group_rows] = {row.total.value_or(0), row.intra.value_or(0)};
}

RcTable::Rows::Rows(Rows&& other) noexcept
    : blocks_(std::exchange(other.blocks_, {})), size_(std::exchange(other.size_, 0))
{
}

RcTable::Rows& RcTable::Rows::operator=(Rows&& other) noexcept
{
    if (this != &other) {
        release();
        blocks_ = std::exchange(other.blocks_, {});
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

RcTable::Rows::~Rows()
{
    release();
}

void RcTable::Rows::release() noexcept
{
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const std::size_t bytes = (std::size_t{1} << (first_bits + b)) * sizeof(Stored);
        if (bytes < huge_page_size)
            ::operator delete(blocks_[b]);
        else
            unmap_huge(blocks_[b], bytes);
    }
    blocks_.clear();
    size_ = 0;
}

// Block b holds 2^(first_bits + b) rows, from slot 2^(first_bits + b) - 2^first_bits on.
RcTable::Stored* RcTable::Rows::at(std::size_t k) const
{
    const std::size_t j = k + (std::size_t{1} << first_bits);
    const int high = static_cast<int>(std::bit_width(j)) - 1;
    return blocks_[static_cast<std::size_t>(high - first_bits)] + (j - (std::size_t{1} << high));
}

void RcTable::Rows::push_back(const Stored& row)
{
    const std::size_t j = size_ + (std::size_t{1} << first_bits);
    if (std::has_single_bit(j)) {
        const std::size_t bytes = j * sizeof(Stored);
        blocks_.reserve(blocks_.size() + 1);
        void* block = bytes < huge_page_size ? ::operator new(bytes) : map_huge(bytes);
        blocks_.push_back(static_cast<Stored*>(block));
    }
    *at(size_) = row;
    ++size_;
}

void RcTable::update(const RcRow& changed)
{
    row();
    const std::int32_t slot = current_slot_;
    constexpr RcIndex keyed[] = {RcIndex::ldex, RcIndex::Iorder, RcIndex::Selvix};
    Key before[3];
    for (int k = 0; k < 3; ++k)
        before[k] = key_of(slot, keyed[k]);
    put(static_cast<std::size_t>(slot), changed, true);
    view_slot_ = -1;
    for (int k = 0; k < 3; ++k) {
        const Key after = key_of(slot, keyed[k]);
        if (before[k].code != after.code || before[k].has_value != after.has_value ||
            before[k].text != after.text || before[k].number != after.number)
            rekey(keyed[k], slot);
    }
}

void RcTable::add(const RcRow& row)
{
    require_open();
    const auto slot = static_cast<std::int32_t>(rows_.size());
    put(static_cast<std::size_t>(slot), row, false);
    alive_.push_back(1);
    ++live_;
}

void RcTable::delete_current()
{
    row();
    alive_[static_cast<std::size_t>(current_slot_)] = 0;
    --live_;
    const auto slot = static_cast<std::size_t>(current_slot_);
    for (Order& o : orders_)
        if (slot < o.state.size() && o.state[slot] == rcdata_detail::listed_entry)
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
