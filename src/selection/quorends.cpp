// The Select Tripends dialog's logic: its four working lists, the moves of
// values between the sides, and what OK hands to the list executor.
#include "selection/quorends.h"

#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/state.h"
#include "selection/listsel.h"
#include "selection/state.h"
#include "selection/walk.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/state.h"

#include <algorithm>
#include <strings.h>
#include <utility>

namespace qv {

// Pads short values only, since resize would cut a longer one. The value "12" gets 38 blanks, so
// its key starts at offset 40; a value of 45 characters is followed by its key at once.
std::string EndsEntry::text() const
{
    std::string head = value;
    if (head.size() < ends_value_width)
        head.resize(ends_value_width, ' ');
    return head + key;
}

// Does not look for duplicates: the long lists need one entry per object. Whoever fills a short
// list must ask holds() first to keep it at one entry per value.
void EndsList::add(const EndsEntry& entry)
{
    by_value_[entry.value].push_back(entry);
    ++count_;
}

// An unknown value gives an empty result and changes nothing. `value` is still read after its map
// node has been erased, so it must not refer to the map's own key.
std::vector<EndsEntry> EndsList::take(const std::string& value)
{
    const auto found = by_value_.find(value);
    if (found == by_value_.end())
        return {};
    std::vector<EndsEntry> entries = std::move(found->second);
    by_value_.erase(found);
    // count_ counts entries, not values, so it drops by as many as were taken.
    count_ -= entries.size();
    highlighted.erase(value);
    return entries;
}

void EndsList::clear()
{
    by_value_.clear();
    count_ = 0;
    highlighted.clear();
}

// The map is ordered by exact bytes, so the list box order is made here. Each text is built once
// and sorted with a pointer to its entry; the pointers stay good because the map does not change
// meanwhile.
std::vector<EndsEntry> EndsList::items() const
{
    std::vector<std::pair<std::string, const EndsEntry*>> sorted;
    sorted.reserve(count_);
    for (const auto& [value, entries] : by_value_)
        for (const EndsEntry& entry : entries)
            sorted.emplace_back(entry.text(), &entry);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        const int c = strcasecmp(a.first.c_str(), b.first.c_str());
        // Texts equal but for case fall back to the exact comparison, which gives them a fixed
        // order: "ABC" before "abc".
        return c != 0 ? c < 0 : a.first < b.first;
    });
    std::vector<EndsEntry> out;
    out.reserve(sorted.size());
    for (const auto& item : sorted)
        out.push_back(*item.second);
    return out;
}

// Moves every object of the value between the long lists and its one item between the short lists.
// `value` is used until the end, so it must not refer to an element of `highlighted`, which take()
// erases.
void QuorEndsForm::move_value(const std::string& value, bool to_yes)
{
    EndsList& from_long = to_yes ? Nsel : Ysel;
    EndsList& to_long = to_yes ? Ysel : Nsel;
    EndsList& from_short = to_yes ? NselShort : YselShort;
    EndsList& to_short = to_yes ? YselShort : NselShort;
    for (const EndsEntry& entry : from_long.take(value))
        to_long.add(entry);
    const std::vector<EndsEntry> item = from_short.take(value);
    // A value can stand on both sides when only some of its objects are selected. With 3 objects
    // on Yes and 2 on No, moving it to Yes makes 5 entries in Ysel, while YselShort keeps the item
    // it had and the one taken from No is dropped.
    if (!item.empty() && !to_short.holds(value))
        to_short.add(item.front());
}

// Items are distinct values from the short lists, records are objects from the long ones. To be
// called after each change of the lists, as the text is not derived on demand.
void QuorEndsForm::counts_write()
{
    Counts = "Items:  " + std::to_string(YselShort.size()) + " / " + std::to_string(list_item_total) +
             " = Records:  " + std::to_string(Ysel.size()) + " / " + std::to_string(record_count);
}

void QuorEndsForm::YselShort_DblClick(const std::string& value)
{
    move_value(value, false);
    counts_write();
}

void QuorEndsForm::NselShort_DblClick(const std::string& value)
{
    move_value(value, true);
    counts_write();
}

void QuorEndsForm::Update_Click()
{
    // Taken first: a value moved by the first pass is not highlighted on its
    // new side.
    const std::set<std::string> yes = std::exchange(YselShort.highlighted, {});
    const std::set<std::string> no = std::exchange(NselShort.highlighted, {});
    for (const std::string& value : yes)
        move_value(value, false);
    // A value highlighted on both sides was moved to No by the first pass and comes back whole
    // here, so it ends on Yes.
    for (const std::string& value : no)
        move_value(value, true);
    counts_write();
}

void QuorEndsForm::All_Click()
{
    // items() returns copies, so the lists may change while the loop runs.
    for (const EndsEntry& item : NselShort.items())
        move_value(item.value, true);
    counts_write();
}

void QuorEndsForm::None_Click()
{
    for (const EndsEntry& item : YselShort.items())
        move_value(item.value, false);
    counts_write();
}

// Swapping whole lists takes the highlights along and leaves a value that stands on both sides on
// both.
void QuorEndsForm::Reverse_Click()
{
    std::swap(Ysel, Nsel);
    std::swap(YselShort, NselShort);
    counts_write();
}

void QuorEndsForm::OK_Click()
{
    // The form stays open after the message, and the view checks is_open() to know that it must
    // not close either.
    if (Ysel.empty()) {
        message_wait("Impossible to continue without any selection.", kind::ok);
        return;
    }
    // One entry per object where the key is what the executor matches: the
    // labels of a polygon map, the object numbers of a line map's values.
    const bool label_field = to_upper(trim_blanks(AttField)) == "LABEL";
    // On an area map the field LABEL gives one key per object and any other field gives values. On
    // other maps it is the reverse: LABEL gives values, another field the keys. Outside the map
    // command the list holds values. quorends_init picks the keys to suit this.
    const bool per_object = map_command && ((map_kind == map_kind_code::area && label_field) ||
                                            (map_kind != map_kind_code::area && !label_field));
    std::vector<std::string>& list = selection.selection_list;
    list.clear();
    if (per_object) {
        for (const EndsEntry& entry : Ysel.items())
            list.push_back(trim_blanks(entry.key));
    } else {
        for (const EndsEntry& entry : YselShort.items())
            list.push_back(trim_blanks(entry.value));
    }
    // Counts objects even when the list holds values: 2 values shared by 7 objects give 7.
    tables.selected_item_count = static_cast<std::int32_t>(Ysel.size());
    shell.abort_flag = 0;
    close();
}

// Leaves selection_list as it was; abort_flag -1 tells the caller that nothing was chosen.
void QuorEndsForm::Cancel_Click()
{
    shell.abort_flag = -1;
    close();
}

// Loads the field's values first, then walks the objects and sorts each into Yes or No by its
// selection flag. The wait text put up at the start has to be removed on every way out: after an
// abort, at the normal end and after a failure.
void quorends_init(QuorEndsForm& form, const std::string& kind)
{
    guarded(
        "quorends_init",
        [&] {
            statusbar_change(prompt::wait);
            shell.abort_flag = 0;
            form.Attfile = trim_blanks(tables.field_source_file);
            const std::string field = trim_blanks(mapview.attribute_field);
            form.AttField = field;
            for (EndsList* list : {&form.Ysel, &form.Nsel, &form.YselShort, &form.NselShort})
                list->clear();
            dbase::Recordset& records = current_recordset();
            form.record_count = records.record_count();
            form.records = std::to_string(form.record_count);
            // Only line objects chosen by a field other than LABEL are keyed by object number; the
            // rest are keyed by label.
            const bool numbers = kind == "L" && to_upper(field) != "LABEL";

            const std::vector<std::optional<std::string>> values = list_values_load(kind, records, field);
            walk_objects(kind, [&](std::int32_t k, RcRow& row) {
                // An object beyond the loaded values, or without one, gets no entry and appears on
                // neither side.
                if (static_cast<std::size_t>(k) >= values.size() || !values[static_cast<std::size_t>(k)])
                    return;
                const EndsEntry entry{*values[static_cast<std::size_t>(k)],
                                      numbers ? std::to_string(row.Iorder.value_or(0)) : trim_blanks(row.Label)};
                EndsList& all = row.selectcode ? form.Ysel : form.Nsel;
                EndsList& values_side = row.selectcode ? form.YselShort : form.NselShort;
                all.add(entry);
                // The first object met with a value supplies the short list's item, so the key
                // shown there is that object's.
                if (!values_side.holds(entry.value))
                    values_side.add(entry);
            });
            // An abort during loading or the walk leaves the lists partly filled, so the flag is
            // set to -1 and the dialog is not to be shown.
            if (shell.abort_flag) {
                message_remove();
                shell.abort_flag = -1;
                return;
            }
            if (kind == "R") {
                form.title = "Selected Origins: ";
                form.Caption = "Select Origin Locations";
            } else if (kind == "C") {
                form.title = "Selected Destinations: ";
                form.Caption = "Select Destination Locations";
            } else {
                form.title = "Selected Map objects: ";
                form.Caption = "Select Map Objects";
            }
            form.list_item_total = static_cast<std::int64_t>(form.YselShort.size() + form.NselShort.size());
            form.counts_write();
            message_remove();
            shell.abort_flag = 0;
        },
        // A table that cannot be read ends the wait text too.
        [] { message_remove(); });
}

} // namespace qv
