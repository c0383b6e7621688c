// The Select Tripends dialog QuorEnds, the list method's dialog: the distinct
// values of a field split into those of the selected objects ("Selected:
// Yes") and of the others ("Selected: No"). The user moves values between
// the sides; OK hands the Yes side to the list executor as selection_list.
// quorends_init fills it from the attribute table and the selection flags.
// Widgets in quorends_form.cpp.
#pragma once

#include "platform/ui_driver.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qv {

// Width of the value at the head of an entry as the list box shows it.
inline constexpr std::size_t ends_value_width = 40;

// One object's entry: its value text and its key (label or object number).
// The list box shows the value padded to 40 characters, then the key; two
// entries with the same value are the same item of a short list. Values are
// kept whole, however long.
struct EndsEntry {
    std::string value, key;
    std::string text() const;
    bool operator==(const EndsEntry&) const = default;
};

// A list of entries kept in the list box's order; the entries of one value
// are found without a search. A short list holds one entry per value.
class EndsList {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    bool holds(const std::string& value) const { return by_value_.count(value) != 0; }
    void add(const EndsEntry& entry);
    // Removes and returns every entry of `value`.
    std::vector<EndsEntry> take(const std::string& value);
    void clear();
    // The entries in the list box's order: case-insensitive text order.
    std::vector<EndsEntry> items() const;

    // Highlighted items of a short list, by value; added entries are not.
    std::set<std::string> highlighted;

private:
    std::map<std::string, std::vector<EndsEntry>> by_value_;
    std::size_t count_ = 0;
};

class QuorEndsForm : public ModalForm {
public:
    std::string form_name() const override { return "QuorEnds"; }

    std::string Caption = "Select Tripends";
    std::string Attfile, AttField, records, title = "Destinations:", Counts = "All selected";
    EndsList YselShort, NselShort, Ysel, Nsel;
    std::int64_t list_item_total = 0;
    std::int64_t record_count = 0;
    bool map_command = false; // the map file's Select Objects command
    std::int16_t map_kind = 0;

    // Double click on an item of a short list: its value changes sides.
    void YselShort_DblClick(const std::string& value);
    void NselShort_DblClick(const std::string& value);
    void Update_Click();
    void All_Click();
    void None_Click();
    void Reverse_Click();
    void OK_Click();
    void Cancel_Click();
    void close_box() override { Cancel_Click(); }

    void counts_write();

private:
    void move_value(const std::string& value, bool to_yes);
};

// Fills the dialog for objects of kind "R", "C", "P" or "L" from the table
// field_source_file, the field attribute_field and the selection flags, and
// writes each object's selvar. abort_flag -1 when loading failed or was
// aborted; the dialog is then not to be shown.
void quorends_init(QuorEndsForm& form, const std::string& kind);

} // namespace qv
