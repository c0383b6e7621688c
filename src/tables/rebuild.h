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
// Runs `rewrite`, which replaces the table at `table_path`, after a copy of
// the table to its .BAK (when `backup`). The copy and the rewritten table are
// put in place together and only when `rewrite` returns true: a refusal, a
// failure or an abort leaves both as they were. Inside a hold already active
// both join it and change at its commit. Returns what `rewrite` returned.
bool rewrite_with_backup(const std::string& table_path, bool backup, const std::function<bool()>& rewrite);
// The same for a table of the open series, whose .BAK is made by its first
// rewrite only.
bool series_rewrite(const std::string& table_path, const std::function<bool()>& rewrite);

// Field names of a rebuilt table: "&", "Ñ" and "-" become "_".
std::string clean_field_name(std::string name);

// Rebuilds `old` with `field`, which takes the place of a field of the same
// name (ignoring case) or comes last. `value_of(v)` gives the value of
// record v (1-based, stored order). Returns false when abort_flag stopped
// the loop, leaving the table as it was. Sets the table counts.
bool rebuild_with_field(const dbase::Table& old, const dbase::Field& field,
                        const std::function<dbase::Value(std::int32_t v)>& value_of);
// The same with the values at hand: values[v] for record v (1-based).
bool rebuild_with_field(const dbase::Table& old, const dbase::Field& field, const std::vector<dbase::Value>& values);
// The same with numbers at hand: numbers[v] for record v (1-based).
bool rebuild_with_field(const dbase::Table& old, const dbase::Field& field, const std::vector<double>& numbers);
// The same with cells its caller encodes: record v (1-based) holds the
// field's width of bytes at cells.data() + cell(v) * width, as
// dbase::encode_value gives them (cells may grow as cell is asked).
// Records whose cell holds those bytes already are left as they are.
bool rebuild_with_cells(const dbase::Table& old, const dbase::Field& field, const std::string& cells,
                        const std::function<std::int32_t(std::int32_t v)>& cell);

// Rebuilds `old` without the fields named (ignoring case and blanks).
// Returns false when abort_flag stopped it.
bool rebuild_without_fields(const dbase::Table& old, const std::vector<std::string>& names);

} // namespace qv
