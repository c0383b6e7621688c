// Rebuilding a user's table with fields added, replaced or removed: the one
// .BAK copy of a command's series, the field names the rebuilt table takes,
// and the rebuild itself, which walks every live record in stored order,
// shows progress, stops on abort_flag and replaces the table only when
// complete.
#pragma once

#include "platform/dbase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// Opens the command's series when none is open (or another command's is),
// and marks the result slot as attempted.
void series_begin(std::int32_t slot);
// Copies the table to its .BAK unless the series did so already.
void series_backup(const std::string& table_path);

// Field names of a rebuilt table: "&", "Ñ" and "-" become "_".
std::string clean_field_name(std::string name);

// Rebuilds `old` with `field`, which takes the place of a field of the same
// name (ignoring case) or comes last. `value_of(v)` gives the value of
// record v (1-based, stored order). Returns false when abort_flag stopped
// the loop, leaving the table as it was. Sets the table counts.
bool rebuild_with_field(const dbase::Table& old, const dbase::Field& field,
                        const std::function<dbase::Value(std::int32_t v)>& value_of);

// Rebuilds `old` without the fields named (ignoring case and blanks).
// Returns false when abort_flag stopped it.
bool rebuild_without_fields(const dbase::Table& old, const std::vector<std::string>& names);

} // namespace qv
