// The flow-file reading the flow preparation commands share: each record's
// size and end labels by field name, and the loaded origins or destinations
// of "RC data" as a label lookup.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

struct FlowRecord {
    float size = 0;          // a Null size counts as 0
    std::string origin;      // a Null label is ""
    std::string destination; // as stored, trailing blanks removed
};

// Reads the table at `path` in stored order with the three named fields;
// `visit(record, count, flow)` runs for each record (record from 1) and
// stops the walk by returning false. A missing field is a run-time error
// naming it; an empty size field reads every size as 0. Returns the record
// count.
std::int32_t for_each_flow(const std::string& path, const std::string& size_field, const std::string& origin_field,
                           const std::string& destination_field,
                           const std::function<bool(std::int32_t, std::int32_t, const FlowRecord&)>& visit);

// The rows of one kind of "RC data" ("R" or "C"), by location number
// (Iorder, 1 to count; entry 0 unused), with the first row of each label in
// index order found by its label key.
struct LocationIndex {
    std::vector<std::string> labels;
    std::vector<bool> selected;
    std::unordered_map<std::string, std::int32_t> by_key;
    std::int32_t count() const { return static_cast<std::int32_t>(labels.size()) - 1; }
    // The location number of a label, 0 when none is loaded.
    std::int32_t find(const std::string& label) const;
};
LocationIndex location_index(const char* code);

// The matrix file (".013") of a flow table, which may be named by its
// header; the path expanded.
std::string flow_table_matrix(const std::string& flow_table_path);

// `text` padded with blanks to `width` characters (a longer text whole).
std::string padded(std::string text, std::size_t width);
// The database kind as messages name it: "dBASE III".
std::string database_kind();

} // namespace qv
