// Selection by list: the objects of a file whose label, value text or object
// number stands in selection_list replace the file's selection. The list
// dialog and the executor make value texts by one rule, so that what the
// dialog shows is what the executor finds.
#pragma once

#include "platform/dbase.h"

#include <optional>
#include <string>
#include <vector>

namespace qv {

// The text a list compares for a field value: "[NULL]" for Null, a text
// trimmed of blanks, a number in its general form with a full stop.
std::string list_value_text(const dbase::Value& value);

// The value texts of `field` for the objects of `code`, from element 1 in
// the order of the index Iorder: object k reads record k of `records`.
// Objects past the table's end have none. Each object's selvar is written
// too, cut to its width. A field the table lacks is a run-time error.
std::vector<std::optional<std::string>> list_values_load(const std::string& code, dbase::Recordset& records,
                                                         const std::string& field);

// The text "  All origins" ... that names no selection of a file.
std::string all_objects_label(const std::string& code);

} // namespace qv
