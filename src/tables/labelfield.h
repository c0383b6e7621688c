// Writing label fields: for every record of a table, the label (first
// field) of the record of a second table it is assigned to, or
// "No Allocation", as a text field of 32 characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr int label_field_width = 32;

// `assignment` runs from 1 to the target's record count (element 0 unused):
// element v is the record number (from 1, stored order) in the label table
// of the v-th record of the target, 0 or less for none.
void add_dbf_label(const std::string& table_path, const std::string& description, std::int32_t slot,
                   const std::vector<std::int32_t>& assignment, const std::string& label_table_path);

} // namespace qv
