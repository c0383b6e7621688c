// The in-process "RC data" table: rows by insertion id, one ordered set of
// keys per index, and a cursor that remembers the key of its row so that it
// can walk on after the row was deleted or its key changed.
#include "mapfiles/rcdata.h"

#include "platform/run_error.h"
#include "shell/finale.h"
#include "shell/text.h"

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

bool RcTable::Key::operator<(const Key& other) const
{
    return std::tie(code, has_value, text, number, id) <
           std::tie(other.code, other.has_value, other.text, other.number, other.id);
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

const std::set<RcTable::Key>* RcTable::ordered() const
{
    switch (index_) {
    case RcIndex::ldex: return &by_ldex_;
    case RcIndex::Iorder: return &by_iorder_;
    case RcIndex::Selvix: return &by_selvix_;
    case RcIndex::none: break;
    }
    return &by_id_;
}

void RcTable::index_row(std::int64_t id, bool insert)
{
    const RcRow& row = rows_.at(id);
    const std::pair<std::set<Key>*, RcIndex> all[] = {{&by_ldex_, RcIndex::ldex},
                                                      {&by_iorder_, RcIndex::Iorder},
                                                      {&by_selvix_, RcIndex::Selvix},
                                                      {&by_id_, RcIndex::none}};
    keep_current_key();
    for (const auto& [keys, index] : all) {
        Key key = key_of(row, id, index);
        key.row = &row;
        if (insert)
            keys->insert(std::move(key));
        else
            keys->erase(key);
    }
}

void RcTable::keep_current_key()
{
    if (current_at_valid_)
        current_ = *current_at_;
    current_at_valid_ = false;
}

void RcTable::position_at(std::set<Key>::const_iterator it, const std::set<Key>& keys)
{
    current_deleted_ = false;
    if (it == keys.end()) {
        at_ = Position::after;
        return;
    }
    at_ = Position::row;
    current_id_ = it->id;
    current_at_ = it;
    current_at_valid_ = true;
    current_row_ = it->row ? it->row : &rows_.at(current_id_);
}

void RcTable::set_index(RcIndex index)
{
    require_open();
    index_ = index;
    current_at_valid_ = false;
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
    const auto& keys = *ordered();
    auto it = keys.lower_bound(probe);
    const bool found = it != keys.end() && (compare == SeekCompare::at_or_after ||
                                            (it->code == probe.code && it->has_value && it->text == probe.text));
    no_match_ = !found;
    if (!found) {
        at_ = Position::none;
        return false;
    }
    position_at(it, keys);
    return true;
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
    const auto& keys = *ordered();
    auto it = keys.lower_bound(probe);
    const bool found = it != keys.end() && (compare == SeekCompare::at_or_after ||
                                            (it->code == probe.code && it->has_value && it->number == iorder));
    no_match_ = !found;
    if (!found) {
        at_ = Position::none;
        return false;
    }
    position_at(it, keys);
    return true;
}

void RcTable::move_first()
{
    require_open();
    const auto& keys = *ordered();
    position_at(keys.begin(), keys);
}

void RcTable::move_last()
{
    require_open();
    const auto& keys = *ordered();
    if (keys.empty()) {
        at_ = Position::after;
        return;
    }
    position_at(std::prev(keys.end()), keys);
}

void RcTable::move_next()
{
    require_open();
    const auto& keys = *ordered();
    switch (at_) {
    case Position::before: position_at(keys.begin(), keys); return;
    case Position::row:
        position_at(current_at_valid_ ? std::next(current_at_) : keys.upper_bound(current_), keys);
        return;
    case Position::after:
    case Position::none: break;
    }
    raise_error(err::no_current_record);
}

void RcTable::move_previous()
{
    require_open();
    const auto& keys = *ordered();
    auto it = keys.end();
    switch (at_) {
    case Position::after: it = keys.end(); break;
    case Position::row: it = current_at_valid_ ? current_at_ : keys.lower_bound(current_); break;
    case Position::before:
    case Position::none: raise_error(err::no_current_record);
    }
    if (it == keys.begin()) {
        at_ = Position::before;
        current_deleted_ = false;
        return;
    }
    position_at(std::prev(it), keys);
}

std::int32_t RcTable::record_count() const
{
    require_open();
    return static_cast<std::int32_t>(rows_.size());
}

const RcRow& RcTable::row() const
{
    require_open();
    if (at_ != Position::row)
        raise_error(err::no_current_record);
    if (current_deleted_)
        raise_error(err::record_deleted);
    return current_row_ ? *current_row_ : rows_.at(current_id_);
}

void RcTable::update(const RcRow& changed)
{
    row();
    RcRow stored = changed;
    stored.Label = stored.Label.substr(0, rc_label_width);
    stored.RCcode = stored.RCcode.substr(0, 1);
    if (stored.selvar)
        stored.selvar = stored.selvar->substr(0, rc_selvar_width);
    // Only the indexes whose key changed are touched: most updates change
    // a flag or a value that no index holds.
    const RcRow& old = rows_.at(current_id_);
    const std::pair<std::set<Key>*, RcIndex> all[] = {{&by_ldex_, RcIndex::ldex},
                                                      {&by_iorder_, RcIndex::Iorder},
                                                      {&by_selvix_, RcIndex::Selvix}};
    const bool same_code = old.RCcode == stored.RCcode;
    const bool unchanged[] = {same_code && old.Label == stored.Label, same_code && old.Iorder == stored.Iorder,
                              same_code && old.selvar == stored.selvar};
    for (std::size_t i = 0; i < std::size(all); ++i) {
        if (unchanged[i]) // the key is made of these fields alone
            continue;
        const auto& [keys, index] = all[i];
        Key before = key_of(old, current_id_, index), after = key_of(stored, current_id_, index);
        after.row = &old; // the row stays where it is
        if (before < after || after < before) {
            keep_current_key();
            keys->erase(before);
            keys->insert(std::move(after));
        }
    }
    rows_[current_id_] = std::move(stored);
    if (!current_at_valid_)
        current_ = key_of(rows_.at(current_id_), current_id_, index_);
}

void RcTable::add(RcRow row)
{
    require_open();
    row.Label = row.Label.substr(0, rc_label_width);
    row.RCcode = row.RCcode.substr(0, 1);
    if (row.selvar)
        row.selvar = row.selvar->substr(0, rc_selvar_width);
    const std::int64_t id = next_id_++;
    rows_.emplace(id, std::move(row));
    index_row(id, true);
}

void RcTable::delete_current()
{
    row();
    index_row(current_id_, false);
    rows_.erase(current_id_);
    current_row_ = nullptr;
    current_deleted_ = true;
}

} // namespace qv
