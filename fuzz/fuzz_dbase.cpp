// The dBASE engine on arbitrary bytes: open, read every value in stored
// and in sorted order, and write the table again with one more field.
#include "fuzz_support.h"

#include "platform/dbase.h"
#include "platform/run_error.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace qv;
    fuzz::run([&] {
        const std::string path = fuzz::write_member("TABLE.DBF", {reinterpret_cast<const char*>(data), size});
        try {
            auto table = std::make_shared<const dbase::Table>(path);
            for (std::int32_t r = 0; r < table->record_count(); ++r) {
                for (int f = 0; f < table->field_count(); ++f)
                    (void)table->value(r, f);
            }
            dbase::Recordset sorted(table, table->fields().front().name);
            for (sorted.move_first(); !sorted.eof(); sorted.move_next())
                (void)sorted.value(0);
            std::vector<dbase::RebuildField> fields;
            for (int f = 0; f < table->field_count(); ++f)
                fields.push_back({table->fields()[static_cast<std::size_t>(f)], f});
            fields.push_back({dbase::numeric_field("QVFUZZ", 19, 4), -1});
            dbase::rebuild_table(
                *table, fields, [](std::int32_t record, int) { return dbase::Value{record * 0.5}; },
                [](std::int32_t) { return true; });
            dbase::Table again(path);
        } catch (const RunError&) {
            // A damaged table is refused with a message; that is the contract.
        }
    });
    return 0;
}
