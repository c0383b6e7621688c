// Small tables for the table services' tests, written with the engine.
#pragma once

#include "platform/dbase.h"

#include <cctype>
#include <string>
#include <vector>

namespace qv::test {

// Writes the rows to `path` in one go. The fields fix the columns before any row is appended, so
// the values of a row must follow the order of `fields`.
inline void make_table(const std::string& path, const std::vector<dbase::Field>& fields,
                       const std::vector<std::vector<dbase::Value>>& rows)
{
    dbase::TableWriter writer(path, fields);
    for (const auto& row : rows)
        writer.append(row);
    // The commit comes last, once the rows are all appended; with no rows it still runs.
    writer.commit();
}

// Every record's values, in stored order.
inline std::vector<std::vector<dbase::Value>> table_rows(const std::string& path)
{
    const dbase::Table table(path);
    std::vector<std::vector<dbase::Value>> rows;
    for (std::int32_t r = 0; r < table.record_count(); ++r) {
        std::vector<dbase::Value> row;
        for (int f = 0; f < table.field_count(); ++f)
            row.push_back(table.value(r, f));
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<std::string> field_names(const std::string& path)
{
    std::vector<std::string> names;
    const dbase::Table table(path);
    for (const auto& f : table.fields())
        names.push_back(f.name);
    return names;
}

// The cast to unsigned char keeps toupper defined for bytes of 0x80 and above, which a signed char
// would pass as negative numbers.
inline std::string to_upper_path(std::string path)
{
    for (char& c : path)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return path;
}

} // namespace qv::test
