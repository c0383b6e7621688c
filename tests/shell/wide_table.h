// A table of eight wide columns, more than the table viewer shows at its
// first width.
#pragma once

#include "platform/dbase.h"

#include <string>
#include <vector>

namespace qv::test {

inline void write_wide_table(const std::string& path)
{
    std::vector<dbase::Field> fields;
    for (int i = 0; i < 8; ++i)
        fields.push_back(dbase::character_field("FIELD" + std::to_string(i), 20));
    dbase::TableWriter table(path, fields);
    for (int r = 0; r < 5; ++r) {
        std::vector<dbase::Value> row;
        for (int i = 0; i < 8; ++i)
            row.emplace_back("value " + std::to_string(r) + std::to_string(i));
        table.append(row);
    }
    table.commit();
}

} // namespace qv::test
