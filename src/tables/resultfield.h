// Writing result fields: one numeric result column into a dBASE table per
// call, through a backup and a complete rebuild, and the closing report of
// the fields a command wrote.
#pragma once

#include "platform/dbase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// Writes the result of `slot` when its store flag is set. `values` runs from
// 1 to the table's record count (element 0 unused): value v goes to record v
// in stored order. Values above 1.0E29 are stored as -1 (and become -1 in
// `values`); Null and empty texts are stored as Null.
void add_dbf_field(const std::string& table_path, const std::string& description, std::int32_t slot,
                   std::vector<dbase::Value>& values, std::int32_t number_kind);
// The same with numbers at hand: the same field, cells and range, with no
// value made for each record.
void add_dbf_field(const std::string& table_path, const std::string& description, std::int32_t slot,
                   std::vector<double>& numbers, std::int32_t number_kind);
void add_dbf_report(std::int16_t last_slot);
// Runs `write`, a command's writes of its result fields into the tables at
// `table_paths`, with those tables and their .BAK held in memory: the files
// change together once every field is written, and a refusal, a failure or
// a stop on the way leaves all of them as they were (the slots then count
// as not written). Inside a hold already active the writes join it.
void result_fields_together(const std::vector<std::string>& table_paths, const std::function<void()>& write);

// A result is written with 0 to this many decimals.
inline constexpr int result_decimals_max = 15;
// Why `decimals` is no number of decimals a result can be written with; ""
// when it is one. The Store Model Results dialog and the log readers share it.
std::string result_decimals_refusal(double decimals);

// Reads the value of the log key just read as a result's decimals into
// `decimals`. A value no result is written with halts the run naming key,
// value and section, and leaves `decimals` as it was; false then.
bool batch_decimals(std::int16_t& decimals);

// Why `name` is no name a result field can be written under; "" when it is
// one. Empty, or holding a character that the next rebuild of the table would
// change ("&", "-", "\xD1": the field would be renamed, or clash with another)
// or a control character, or not what a dBASE field name is: a letter, then
// letters, digits and "_" (a blank becomes "_").
std::string result_field_name_refusal(const std::string& name);
// Why `name` is longer than a dBASE field's name holds; "" when it is not:
// the one length rule of a field named in a log, new or read.
std::string field_name_length_refusal(const std::string& name);

// Reads the value of the log key just read as the name of result field
// `slot` and marks the slot to be stored. A name no field is written under
// (result_field_name_refusal) or longer than a dBASE field name halts the run
// naming key, value and section, never cut; false then.
bool batch_result_field(std::size_t slot);

// The field name a slot writes: its name trimmed, blanks as "_", the first
// 10 characters, in upper case.
std::string result_field_name(std::int32_t slot);
// A result field's name `given` as the table will know it: blanks as "_",
// its first ten characters, in capitals.
std::string result_field_key(const std::string& given);

} // namespace qv
