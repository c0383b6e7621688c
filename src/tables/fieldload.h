// Loading one field of a dBASE table into memory: into the location records
// of the model runs, as a value range, or as a value array with its
// statistics (or the object numbers its labels name); and the check of a
// typed distance against a limit of the distance table.
#pragma once

#include "platform/hook.h"

#include "platform/dbase.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

// Element 0 balancing factor, 1 the location's value, 2 and 3 working totals.
using LocationRecord = std::array<float, 4>;

// Arrays run from 1 to the record count (element 0 unused); they are grown
// to the table's record count when shorter. Record k of the table in stored
// order goes to element k.
void dbase_storefield(const std::string& path, const std::string& field, std::vector<LocationRecord>& records,
                      float& total);
// Smallest and largest value of the field; both stay Null when every value is.
void dbase_scanfield(const std::string& path, const std::string& field, dbase::Value& minimum, dbase::Value& maximum);
void Dbase_Field2Mem(const std::string& path, const std::string& field, std::vector<dbase::Value>& values,
                     float& total);
// -1 when the typed value lies beyond the limit (mode 1: below it, mode 2:
// above it), compared at the precision the user typed; 0 otherwise.
std::int16_t distance_value_check(const std::string& typed, float limit, std::int16_t mode);

// What a label load needs of the map-file subsystem: the active origin and
// destination tables and the labels of the loaded objects of one kind
// ("R", "C", "P", "L") in their order within the kind.
struct ObjectLabelSource {
    std::function<std::string()> origin_file_path;
    std::function<std::string()> destination_file_path;
    std::function<std::vector<std::string>(char kind)> labels_of_kind;
};
Hook<ObjectLabelSource>& object_label_source_hook();
bool register_object_label_source(ObjectLabelSource source);

} // namespace qv
