// The rebuild of a table with one new or replaced field, shared by the
// result and label writers: the backup of the command's series, then a new
// table with every live record in stored order, committed over the old one
// only when complete. Private to tables/.
#pragma once

#include "platform/dbase.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

// Opens the command's series when none is open (or another command's is),
// and marks the slot as attempted.
void series_begin(std::int32_t slot);
// Copies the table to its .BAK unless the series did so already.
void series_backup(const std::string& table_path);

// Field names of the rebuilt table: "&", "Ñ" and "-" become "_".
std::string clean_field_name(std::string name);

// Rebuilds the table `old` (in its place) with `field`: it takes the place of a field of the
// same name (ignoring case), or comes last. `value_of(v)` gives the value
// of record v (1-based, stored order). Returns false when abort_flag stopped
// the loop, leaving the table as it was.
bool rebuild_with_field(const dbase::Table& old, const dbase::Field& field,
                        const std::function<dbase::Value(std::int32_t v)>& value_of);

} // namespace qv
