// The rebuild of a table with one new or replaced field.
#include "tables/rebuild.h"

#include "tables/dbtable.h"
#include "shell/longops.h"
#include "shell/quorextend.h"
#include "tables/state.h"
#include "platform/filekey.h"
#include "platform/outputpass.h"
#include "platform/run_error.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace qv {

// Rewrites dBASE tables with a field added, replaced or removed, and keeps the backup record of a
// command's series. This function starts a fresh record when no series is open or the command has
// changed, then marks the slot as attempted but not yet written. series_rewrite consults the
// record so that a table is backed up at its first rewrite only. The rebuild functions differ in
// how the new field's values arrive (callback, array or encoded cells), but all end in one
// internal rebuild, which stops when abort_flag is no longer 0.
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

bool rewrite_with_backup(const std::string& table_path, bool backup, const std::function<bool()>& rewrite)
{
    // The table and its .BAK are written anew by design, whatever the
    // project holds them as.
    const HeldRewrite rewritten(table_path);
    const std::string bak = extension_strip(table_path) + ".BAK";
    std::optional<dbase::FileHold> own;
    dbase::FileHold* hold = dbase::FileHold::current();
    // A hold that is already active is joined; one of our own is made only when there is a backup
    // to keep in step with the table. Without either, the rewrite runs with no hold from here.
    if (!hold && backup)
        hold = &own.emplace();
    if (hold && backup) {
        // Both paths are put under the hold before the copy, which is the first write to either of
        // them.
        hold->hold(bak);
        hold->hold(table_path);
    }
    if (backup)
        dbase::copy_file_over(table_path, bak);
    // Leaving here destroys a hold of our own uncommitted, so neither the new .BAK nor a rewritten
    // table is put in place.
    if (!rewrite())
        return false;
    // Only our own hold is committed; a joined one is left to whoever opened it.
    if (own)
        own->commit();
    return true;
}

bool series_rewrite(const std::string& table_path, const std::function<bool()>& rewrite)
{
    // The table named otherwise by another slot (the origin file and the
    // destination file as one table) has its backup already.
    const bool done = std::any_of(tables.series_backups.begin(), tables.series_backups.end(),
                                  [&](const std::string& backed_up) { return same_file(backed_up, table_path); });
    if (!rewrite_with_backup(table_path, !done, rewrite))
        return false;
    // Noted only after success: a failed first rewrite leaves no new .BAK, so the next attempt
    // must make the copy again.
    if (!done)
        tables.series_backups.push_back(table_path);
    return true;
}

std::string clean_field_name(std::string name)
{
    for (char& c : name) {
        // The cast matters where char is signed: the byte 0xD1 would then compare as -47 and never
        // match. Each replacement is one byte for one, so "A&B-1" becomes "A_B_1" and the length
        // stays.
        if (c == '&' || c == '-' || static_cast<unsigned char>(c) == 0xD1)
            c = '_';
    }
    return name;
}

namespace rebuild_detail {
namespace {

bool rebuild(const dbase::Table& old, const std::vector<dbase::RebuildField>& fields,
             const std::function<dbase::Value(std::int32_t, int)>& value_of)
{
    // The counts describe the table being built: its records are those of the old one, its fields
    // those of the new list.
    tables.table_record_count = old.record_count();
    tables.table_field_count = static_cast<std::int32_t>(fields.size());
    PercentSteps progress(old.record_count());
    // A step that shows nothing new runs nothing that could change its
    // answer: such steps are passed over where the rebuild may.
    return dbase::rebuild_table(
        old, fields, value_of,
        [&](std::int32_t done) {
            trace_at(2190);
            progress.at(done);
            // Read after the progress step, which may let abort_flag change, so that a stop takes
            // effect at this same record.
            return shell.abort_flag == 0;
        },
        [&](std::int32_t done) { return progress.quiet_through(done); });
}

dbase::RebuildField taken_over(const dbase::Table& old, int i)
{
    dbase::Field copy = old.fields()[static_cast<std::size_t>(i)];
    copy.name = clean_field_name(copy.name);
    // The index says which old field supplies the values; a field filled with new values carries
    // -1 instead.
    return {copy, i};
}

} // namespace
} // namespace rebuild_detail

namespace rebuild_detail {
namespace {

// The fields of `old` with `filled` in the place of the one of its name, or
// last.
std::vector<dbase::RebuildField> with_field(const dbase::Table& old, const dbase::RebuildField& filled)
{
    std::vector<dbase::RebuildField> fields;
    bool placed = false;
    for (int i = 0; i < old.field_count(); ++i) {
        // With old fields A, B and C, a filled field "b" takes B's place in the order, while "D"
        // comes fourth.
        if (dbase::same_name(old.fields()[i].name, filled.field.name)) {
            fields.push_back(filled);
            placed = true;
        } else {
            fields.push_back(taken_over(old, i));
        }
    }
    if (!placed)
        fields.push_back(filled);
    return fields;
}

// Values given for records 1 to `size` - 1 cover every record of `old`.
void check_cover(const dbase::Table& old, std::size_t size)
{
    // Element 0 is unused, so 100 records need a size of at least 101. The sum is done in 64 bits
    // so that adding 1 cannot overflow the record count.
    if (static_cast<std::int64_t>(size) < static_cast<std::int64_t>(old.record_count()) + 1)
        raise_error(err::subscript_out_of_range, "The values cover " + std::to_string(size == 0 ? 0 : size - 1) +
                                                     " records, the table holds " + std::to_string(old.record_count()));
}

// Rebuilds `old` with `filled` (see with_field); `value_of` is asked for the
// record values `filled` does not hold itself.
bool rebuild_filled(const dbase::Table& old, const dbase::RebuildField& filled,
                    const std::function<dbase::Value(std::int32_t, int)>& value_of)
{
    const std::vector<dbase::RebuildField> fields = with_field(old, filled);
    trace_at(2100);
    const bool complete = rebuild(old, fields, value_of);
    trace_at(2400);
    return complete;
}

// Stands in as the callback where each field is either copied from the old table or brings its own
// values.
dbase::Value no_value(std::int32_t, int)
{
    return dbase::Value{};
}

} // namespace
} // namespace rebuild_detail

bool rebuild_with_field(const dbase::Table& old, const dbase::Field& field,
                        const std::function<dbase::Value(std::int32_t v)>& value_of)
{
    // The rebuild counts records from 0, the callers from 1.
    return rebuild_detail::rebuild_filled(old, {field, -1},
                                          [&](std::int32_t record, int) { return value_of(record + 1); });
}

bool rebuild_with_field(const dbase::Table& old, const dbase::Field& field, const std::vector<dbase::Value>& values)
{
    rebuild_detail::check_cover(old, values.size());
    // Skips the unused element 0, so that record 0 of the rebuild reads values[1]. check_cover has
    // made sure there is at least one element, which keeps the pointer valid even for an empty
    // table. The vector is only pointed to and must not change during the rebuild.
    return rebuild_detail::rebuild_filled(old, {field, -1, values.data() + 1}, rebuild_detail::no_value);
}

bool rebuild_with_field(const dbase::Table& old, const dbase::Field& field, const std::vector<double>& numbers)
{
    rebuild_detail::check_cover(old, numbers.size());
    dbase::RebuildField filled{field, -1};
    filled.numbers = numbers.data() + 1;
    return rebuild_detail::rebuild_filled(old, filled, rebuild_detail::no_value);
}

bool rebuild_with_cells(const dbase::Table& old, const dbase::Field& field, const std::string& cells,
                        const std::function<std::int32_t(std::int32_t v)>& cell)
{
    dbase::RebuildField filled{field, -1};
    filled.cell = [&](std::int32_t record) { return cell(record + 1); };
    // The string itself is pointed to, not its bytes, because it may grow and move its storage
    // while cell is being asked.
    filled.cells = &cells;
    return rebuild_detail::rebuild_filled(old, filled, rebuild_detail::no_value);
}

bool rebuild_without_fields(const dbase::Table& old, const std::vector<std::string>& names)
{
    std::vector<dbase::RebuildField> fields;
    for (int i = 0; i < old.field_count(); ++i) {
        bool removed = false;
        // Blanks are trimmed from the given names before comparing. A name that matches no field
        // has no effect.
        for (const std::string& name : names)
            removed = removed || dbase::same_name(old.fields()[i].name, trim_blanks(name));
        if (!removed)
            fields.push_back(rebuild_detail::taken_over(old, i));
    }
    return rebuild_detail::rebuild(old, fields, rebuild_detail::no_value);
}

} // namespace qv
