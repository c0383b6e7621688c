// The rebuild of a table with one new or replaced field.
#include "tables/rebuild.h"

#include "tables/dbtable.h"
#include "shell/longops.h"
#include "shell/quorextend.h"
#include "tables/state.h"
#include "platform/run_error.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/trace.h"

#include <algorithm>
#include <cstring>

namespace qv {

void series_begin(std::int32_t slot)
{
    if (!tables.series_open || tables.series_command != shell.current_command) {
        tables.series_open = true;
        tables.series_command = shell.current_command;
        tables.series_backups.clear();
        tables.slot_attempted = {};
        tables.slot_written = {};
    }
    tables.slot_attempted[static_cast<std::size_t>(slot)] = true;
    tables.slot_written[static_cast<std::size_t>(slot)] = false;
}

void series_backup(const std::string& table_path)
{
    for (const std::string& done : tables.series_backups) {
        if (done == table_path)
            return;
    }
    dbase::copy_file_over(table_path, extension_strip(table_path) + ".BAK");
    tables.series_backups.push_back(table_path);
}

std::string clean_field_name(std::string name)
{
    for (char& c : name) {
        if (c == '&' || c == '-' || static_cast<unsigned char>(c) == 0xD1)
            c = '_';
    }
    return name;
}

bool rebuild_with_field(const dbase::Table& old, const dbase::Field& field,
                        const std::function<dbase::Value(std::int32_t v)>& value_of)
{
    const std::int32_t count = old.record_count();
    tables.table_record_count = count;
    tables.table_field_count = old.field_count();

    // Where each field of the new table takes its bytes from: an offset in
    // the old record, or -1 for the written field.
    std::vector<dbase::Field> fields;
    std::vector<int> source;
    bool memo = false;
    for (int i = 0; i < old.field_count(); ++i) {
        const dbase::Field& f = old.fields()[i];
        memo = memo || f.type == dbase::type::memo;
        if (dbase::same_name(f.name, field.name)) {
            fields.push_back(field);
            source.push_back(-1);
            continue;
        }
        dbase::Field copy = f;
        copy.name = clean_field_name(copy.name);
        fields.push_back(copy);
        source.push_back(old.field_offset(i));
    }
    if (std::find(source.begin(), source.end(), -1) == source.end()) {
        fields.push_back(field);
        source.push_back(-1);
        ++tables.table_field_count;
    }

    // Memo fields keep their block numbers, so the version byte that points
    // readers to the memo file stays.
    dbase::TableWriter writer(old.path(), fields, memo ? old.version() : std::uint8_t{0x03});
    const int length = writer.record_length();
    std::string record(static_cast<std::size_t>(length), ' ');
    for (std::int32_t v = 1; v <= count; ++v) {
        trace_at(2110);
        const std::string_view bytes = old.record_bytes(v - 1);
        int offset = 1;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int width = fields[i].length;
            if (source[i] >= 0)
                std::memcpy(&record[offset], bytes.data() + source[i], static_cast<std::size_t>(width));
            else
                record.replace(offset, width, dbase::encode_value(fields[i], value_of(v)));
            offset += width;
        }
        trace_at(2180);
        writer.append_raw(record);
        trace_at(2190);
        progress_count(v, count);
        if (shell.abort_flag != 0)
            return false;
    }
    trace_at(2400);
    writer.commit();
    return true;
}

} // namespace qv
