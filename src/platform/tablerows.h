// Tables whose records grow with the pairs of places (a model's pairs, a
// distance table's pairs) made a band of rows at a time on the machine's
// cores and written in row order from the calling thread, the next band
// made while one is written.
#pragma once

#include "platform/dbase.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::dbase {

// Appends to `writer` the records of rows [0, count): make(row, out) appends
// the row's whole records (deletion flag first) to `out`, on any core, for
// a band of rows at a time; the rows are then appended in order, and
// after(row) runs on the calling thread once row's records are in; when it
// returns false the rows stop there and this returns false. A row whose
// make fails raises its failure once the records it made before are in, so
// the table fails at the record that one row after another would.
// `width` is about how many records a row makes, by which the bands are cut
// and the table's room is made (TableWriter::expect).
bool append_rows(TableWriter& writer, std::int64_t count, std::int64_t width,
                 const std::function<void(std::int64_t row, std::string& out)>& make,
                 const std::function<bool(std::int64_t row)>& after = {});

// What character field `field` of a table holds for each of `texts`, made
// once for texts that many records repeat (the labels of places), so that a
// record takes a copy of the field's bytes. A text too long for the field
// raises the error Record::set_text raises, when a record takes it.
class FieldTexts {
public:
    FieldTexts(const std::vector<Field>& fields, int field, const std::vector<std::string>& texts);
    // The field's offset in a record (its deletion flag at 0).
    std::size_t offset() const { return offset_; }
    // Writes the field's bytes for text k at `record` (a whole record).
    void put(std::size_t k, char* record) const
    {
        if (!fits_[k])
            raise_too_long(k);
        std::memcpy(record + offset_, bytes_.data() + k * width_, width_);
    }

private:
    [[noreturn]] void raise_too_long(std::size_t k) const;
    std::vector<Field> fields_;
    int field_;
    std::size_t offset_ = 1, width_ = 0;
    std::string bytes_;
    std::vector<char> fits_;
    std::vector<std::string> too_long_; // the texts that do not fit, by k
};

// Writes `text` as character field `field` holds it at `record` (a whole
// record): blanks after it; a text longer than the field raises the error
// Record::set_text raises.
void put_character(const std::vector<Field>& fields, int field, std::size_t offset, std::string_view text,
                   char* record);

} // namespace qv::dbase
