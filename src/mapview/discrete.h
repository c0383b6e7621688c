// Drawing by the values of an attribute field: the attribute table of the
// active map and its proof that it belongs to the map, and discrete shading
// and drawing, every distinct value a class with its own layer and legend entry.
#pragma once

#include "platform/dbase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// What quorattr_init prepares of the field dialog QuorAttr ("File
// Information" and the empty field list) for the front end that shows it.
struct QuorAttrView {
    bool loaded = false;
    std::string caption;
    std::string FolderInfo, FileInfo, FldCount, RecCount;
    std::vector<std::string> CBXattr;
};
extern QuorAttrView quorattr;

// The attribute table of the active map file set: polygons "1.", lines "3.".
std::string attribute_table_path();
// Sets field_source_file to the attribute table and proves that it holds one
// record per map object, labelled like it when read in the order of its
// first field. A refusal is shown and leaves abort_flag -1.
void quorattr_init(std::int32_t& record_count);
// The key of the class list for a field value.
std::string discrete_key(const dbase::Value& value);
// Discrete shading of the selected polygons by attribute_field.
void discshade_effe();
// Discrete drawing of the selected lines by attribute_field, one class per
// distinct value of the table while legend entries are free.
void DiscreteDraw_effe();
// The DRAW SECTION keys of discrete shading and drawing; false for other commands.
bool discrete_dump();

} // namespace qv
