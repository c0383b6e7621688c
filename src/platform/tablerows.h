// Tables whose records grow with the pairs of places (a model's pairs, a
// distance table's pairs) made a band of rows at a time on the machine's
// cores and written in row order from the calling thread, the next band
// made while one is written.
#pragma once

#include "platform/dbase.h"

#include <cstdint>
#include <functional>
#include <string>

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

} // namespace qv::dbase
