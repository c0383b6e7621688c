// The loaders' access to the dBASE data files: opening a table by any
// extension, and a field's value as text or as a single-precision number, so
// that text and numeric fields, and either decimal separator, read alike.
// A thin adapter over the engine (platform/dbase.h) until the table
// services offer the same.
#pragma once

#include "platform/dbase.h"

#include <string>
#include <string_view>

namespace qv {

// Opens the table with the dBASE extension in place of the given one. A
// missing file is error 53, one that cannot be reached or read the error of
// the system (a folder in its place is 75); an empty or damaged table is
// reported with a detail that names the file and says why. Throws RunError.
dbase::Recordset data_table_open(std::string_view path);

// The path a data file is opened under: extension DBF, found ignoring case.
std::string data_table_path(std::string_view path);

// A value as text: "" for Null, numbers in the general form.
std::string value_text(const dbase::Value& value);
// Field `field` of the current record of `file` as a Single, read as a
// person's text is (text2single), a number field or a text field alike; 0 for
// Null. At the window a text that is no number beeps and reads 0; in an
// unattended run it, and a value no Single holds, is refused (error 3421)
// naming the field, the record, the table and the value.
float value_single(const dbase::Recordset& file, int field);
// The same for the field named `field` (error 3265 when there is none).
float value_single(const dbase::Recordset& file, std::string_view field);
// The same for record `record` (from 0) of `table`.
float value_single(const dbase::Table& table, std::int32_t record, int field);
// Field `field` of the current record of `file` as a Single, a number field
// or a text field alike; 0 for Null. A text that is no number ("abc", "."),
// and a value no Single holds, is refused (error 3421) naming the field, the
// record, the table and the value: read as 0, it would pass for a true one.
float field_value_single(const dbase::Recordset& file, int field);
// The same for record `record` (from 0) of `table`.
float field_value_single(const dbase::Table& table, std::int32_t record, int field);

// Field 1 (X) or 2 (Y) of the current record of the location table `name`:
// a location without a coordinate, or with one that is no number a map
// holds, would be drawn at the origin or stretch every extent, and is
// refused naming the record, the field and its value.
float location_coordinate(const dbase::Recordset& file, int field, const std::string& name);

// Reports a problem of a data file through the central error handler: the
// detail names the file or record and says why; no run-time error number.
[[noreturn]] void data_file_error(const std::string& detail);

} // namespace qv
