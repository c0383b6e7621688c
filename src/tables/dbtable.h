// dBASE table access: the current table that commands open, walk and
// release, the lists of a table's field names for dialogs, field lookup,
// type names and new field names.
#pragma once

#include "platform/ui_driver.h"
#include "tables/state.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qv {

// Binds the current table to the table at `path`; fills both counts.
// A missing or empty file sets abort_flag without a message; a table that
// cannot be read is reported and sets abort_flag.
void dbtable_open(const std::string& path, std::int32_t& record_count, std::int32_t& field_count);
// Binds the current table to a query over the tables of the folder of `path`.
void dbtable_open_select(const std::string& path, const std::string& statement, std::int32_t& record_count,
                         std::int32_t& field_count);
void dbtable_unload();
// The file of the table at `path`: the table extension, any letter case,
// a name without folder in the workspace folder.
std::string dbtable_file(const std::string& path);
// The open dialog's filter, file name and default extension for tables.
void dbtable_dialog_filter(CmDlg& dialog);
// The walk over the current table; error 91 when none is bound.
dbase::Recordset& current_recordset();

void dbtable_checkfield(const std::string& folder, const std::string& file_name, const std::string& field_name,
                        std::int32_t& index);
void loadvarlist(const std::string& path, ListControl& list, std::int32_t numeric_only);
void LoadVarCombo(const std::string& path, ListControl& combo, std::int32_t numeric_only, std::int32_t& record_count,
                  std::int32_t& field_count);
// Fills the key-field combo box of a row of the Join Tables dialog from the
// table named in that row.
void LoadJoinCombo(const std::string& path, ListControl& key_combo);
std::string unique_field_name(const std::string& base, const std::string& table_path);
std::string dao_type_name(std::int16_t type);
// Numeric for the numeric-only lists: Byte to Double, and a text field SIZE.
bool numeric_field_listed(const dbase::Field& field);
// The number a value of such a field holds: a numeric value, or a text that
// reads as one. False for Null, words, and fields of any other type.
bool field_number(const dbase::Field& field, const dbase::Value& value, double& number);
// The one rule for a number a command reads from a field, a number field or
// a text field alike: the number the value holds, nullopt for Null and for a
// text that is no number. A value that is no finite number ("nan", "inf",
// "1e400") or one no Single holds ("1e39") is refused (error 3421), naming
// the field, record `record` (from 1), the table and the value: read as
// 0 or as the largest Single, it would run on into false answers. With
// `words_refused`, a text that is no number ("0x10") is refused alike.
std::optional<double> field_single(const dbase::Field& field, const dbase::Value& value, std::int32_t record,
                                   const std::string& table_path, bool words_refused = false);
// The same of a number a table read from its cells (Table::numbers), without
// making a value of it: a model reads a whole column round after round.
double field_single(const dbase::Field& field, double number, std::int32_t record, const std::string& table_path);

} // namespace qv
