// Writing result fields.
#include "tables/resultfield.h"

#include "tables/dbtable.h"
#include "shell/longops.h"
#include "shell/quorextend.h"
#include "tables/rebuild.h"
#include "tables/state.h"
#include "platform/file_lookup.h"
#include "platform/run_error.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qv {

namespace resultfield_detail {
namespace {

// The widest numeric field of dBASE III; larger values take exponent form.
constexpr int result_width = 19;

// Callers index std::array with the slot afterwards, and operator[] makes no bounds check, so this
// has to run first. Slots 0 to 5 pass.
void check_slot(std::int32_t slot)
{
    if (slot < 0 || slot >= result_slot_count)
        raise_error(err::subscript_out_of_range, "Result slot " + std::to_string(slot) + " does not exist");
}

// The range of the values as written, stored as it stands when the pass
// ends or fails: one above 1E29 becomes -1, a blank text Null (counted as
// 0), any other text a number; a text that is none is refused.
struct WrittenRange {
    bool first = true;
    float low = 0, high = 0;
    void see(double number)
    {
        // The range is kept in float because tables.range_min and range_max are floats.
        const auto seen = static_cast<float>(number);
        if (first) {
            low = high = seen;
            first = false;
        } else {
            low = std::min(low, seen);
            high = std::max(high, seen);
        }
    }
    void store() const
    {
        // When no value was seen, as in a column of Nulls, the range left by an earlier field
        // stays in place.
        if (!first) {
            tables.range_min = low;
            tables.range_max = high;
        }
    }
};

// Corrects the values in place while taking their range, so the rebuild that follows writes the
// corrected ones. Record v sits at index v, hence the start at 1.
void range_written(std::vector<dbase::Value>& values, std::int32_t count)
{
    WrittenRange range;
    for (std::int32_t v = 1; v <= count; ++v) {
        dbase::Value& x = values[static_cast<std::size_t>(v)];
        double number = 0;
        if (const auto* d = std::get_if<double>(&x)) {
            // Strictly above: 1.0E29 itself is kept, while 2.0E30 is stored as -1 and can so
            // become the low end of the range.
            if (*d > 1.0E29)
                x = -1.0;
            // Read back from x, not from a copy taken earlier, so a replaced value enters the
            // range as -1.
            number = std::get<double>(x);
        } else if (dbase::is_null(x)) {
            // A Null is left out of the range, unlike a blank text: Null, 5 and "" give 0 to 5,
            // Null and 5 give 5 to 5.
            continue;
        } else if (const auto* b = std::get_if<bool>(&x)) {
            number = *b ? -1 : 0;
        } else if (const auto* s = std::get_if<std::string>(&x); s && trim_blanks(*s).empty()) {
            number = 0; // written as Null, which a numeric field's blanks are
        } else if (!s || !dbase::number_from_text(*s, number)) {
            range.store();
            raise_error(err::type_mismatch, "The result for record " + std::to_string(v) + " is no number: \"" +
                                                (s ? *s : std::string()) + "\"");
        }
        range.see(number);
    }
    range.store();
}

// The overload for plain numbers has no Null or text to deal with and so refuses nothing. The
// vector type given to add_field decides which of the two runs.
void range_written(std::vector<double>& numbers, std::int32_t count)
{
    WrittenRange range;
    for (std::int32_t v = 1; v <= count; ++v) {
        double& number = numbers[static_cast<std::size_t>(v)];
        if (number > 1.0E29)
            number = -1.0;
        range.see(number);
    }
    range.store();
}

// Body of both add_dbf_field overloads. It tests the slot, the abort flag, the file and the length
// of the results before series_rewrite is called, and marks the slot as written when that reports
// a complete rewrite.
template <class V> void add_field(const std::string& table_path, std::int32_t slot, std::vector<V>& values)
{
    // Set ahead of the guarded body, so it changes even when the slot turns out not to be marked
    // for storing.
    tables.field_dao_type = dbase::dao::double_;
    guarded("add_dbf_field", [&] {
        LongOperation wait;
        check_slot(slot);
        trace_at(200);
        const std::string T = file_lookup_nocase(path_expand(table_path));
        trace_at(300);
        const dbase::Table old(T);
        if (tables.result_field_flags[static_cast<std::size_t>(slot)] != -1)
            return;
        // Comes after the flag test, so a slot that is not to be stored does not begin a series
        // here.
        series_begin(slot);
        const std::string N = result_field_name(slot);
        tables.written_field_name = N;
        // A setting outside the limits is pulled in, not refused: 20 becomes 15 and -1 becomes 0.
        // With 15 decimals the width of 19 leaves three places before the point.
        const int decimals =
            std::clamp<int>(tables.result_field_decimals[static_cast<std::size_t>(slot)], 0, result_decimals_max);
        trace_at(900);
        tables.rewrite_table_base = extension_strip(T);
        // An abort pending from the computation writes nothing and stays
        // pending, so the slot is reported as not written. (The wait text
        // clears the flag, so this comes first.)
        trace_at(1020);
        if (shell.abort_flag != 0)
            return;
        // A read-only table is refused before its backup is made.
        shell.error_detail_text = path_filename(T);
        dbase::check_replaceable(T);
        trace_at(1000);
        wait.open("Writing field " + N + " to file " + to_upper(trim_blanks(path_filename(T))) + "...");
        trace_at(1100);
        shell.error_detail_text = T;
        // Element 0 is unused, so a table of 100 records needs at least 101 elements. The sum is
        // made in 64 bits, so adding 1 cannot overflow the record count.
        const std::int32_t count = old.record_count();
        if (static_cast<std::int64_t>(values.size()) < static_cast<std::int64_t>(count) + 1)
            raise_error(err::subscript_out_of_range,
                        "The results cover " + std::to_string(values.empty() ? 0 : values.size() - 1) +
                            " records, the table " + path_filename(T) + " holds " + std::to_string(count));
        // Has to precede the rewrite: a text that is no number is refused here, before
        // series_rewrite is called, and the rebuild needs the values already corrected.
        range_written(values, count);

        trace_at(1600);
        const bool complete = series_rewrite(
            T, [&] { return rebuild_with_field(old, dbase::numeric_field(N, result_width, decimals), values); });
        trace_at(2200);
        // Releases the current table whether or not the rewrite was complete, so nothing stays
        // bound to the file as it was before.
        dbtable_unload();
        // result_fields_together and add_dbf_report read this flag; an incomplete rewrite leaves
        // it false, and the slot then counts as failed.
        if (complete)
            tables.slot_written[static_cast<std::size_t>(slot)] = true;
        trace_at(2500);
        wait.close();
        statusbar_change(prompt::idle);
    });
}

} // namespace
} // namespace resultfield_detail

// Trims first, so that outer blanks do not turn into underscores, then cuts and capitalises: " Net
// flow 2020 " becomes "Net_flow_2020", then "Net_flow_2", then "NET_FLOW_2".
std::string result_field_key(const std::string& given)
{
    std::string name = blanks2underscore(trim_blanks(given));
    if (name.size() > dbase::max_name_length)
        name.resize(dbase::max_name_length);
    return to_upper(name);
}

// Makes no range check of its own: the slot must be 0 to 5. add_field calls check_slot before it,
// and add_dbf_report limits its loop.
std::string result_field_name(std::int32_t slot)
{
    return result_field_key(tables.result_field_names[static_cast<std::size_t>(slot)]);
}

std::string result_field_name_refusal(const std::string& name)
{
    const std::string given = trim_blanks(name);
    if (given.empty())
        return "a result field needs a name";
    // Runs before the general character test, so that these characters get their own reason. The
    // unsigned copy is needed where char is signed: there 0xD1 would be negative, and would also
    // pass for a control character below 0x20.
    for (const char c : given) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '&' || c == '-' || u == 0xD1 || u < 0x20 || u == 0x7F)
            return "a result field's name holds no \"&\", \"-\", \"\xD1\" or control character, which a table's "
                   "rebuild would change";
    }
    // What a dBASE header holds as a field's name (a blank is written as "_").
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    // "1Flow" fails here, "Flow.1" in the loop below, and "Flow 1" passes both. The letter ranges
    // are spelled out, so accented letters do not count whatever the locale.
    if (!letter(given.front()))
        return "a dBASE field name begins with a letter";
    for (const char c : given)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != ' ')
            return "a dBASE field name holds only letters, digits and \"_\"";
    return {};
}

// Measures the text as given, so callers trim it first. "Population1" has 11 characters and is
// refused, where result_field_key would shorten it to "POPULATION".
std::string field_name_length_refusal(const std::string& name)
{
    if (name.size() <= dbase::max_name_length)
        return {};
    return "a dBASE field name holds at most " + std::to_string(dbase::max_name_length) + " characters";
}

bool batch_result_field(std::size_t slot)
{
    // The key is copied while batch_line still holds it, so that a refusal can name it.
    const std::string key = trim_blanks(project.batch_line);
    const std::string value = trim_blanks(batch_value());
    if (shell.abort_flag)
        return false; // a refusal before this key stands
    std::string why = result_field_name_refusal(value);
    if (why.empty())
        why = field_name_length_refusal(value);
    if (!why.empty()) {
        batch_value_invalid(key, value, why);
        return false;
    }
    // Stored trimmed but otherwise as typed; result_field_name shapes it when the field is
    // written. Name and flag are set together after both tests, so a refused value changes
    // neither. The slot is not checked here and must be below result_slot_count.
    tables.result_field_names[slot] = value;
    tables.result_field_flags[slot] = -1;
    return true;
}

std::string result_decimals_refusal(double decimals)
{
    // 2 passes, 2.5 differs from its floor and 16 is over the limit. A NaN fails the first
    // comparison and is refused too.
    if (decimals >= 0 && decimals <= result_decimals_max && decimals == std::floor(decimals))
        return {};
    return "a result is written with a whole number of 0 to " + std::to_string(result_decimals_max) + " decimals";
}

bool batch_decimals(std::int16_t& decimals)
{
    const std::string key = trim_blanks(project.batch_line);
    const std::string value = batch_value();
    // Unlike in batch_result_field, a pending abort does not end the matter for an unusable text:
    // that goes on to the tests below.
    if (shell.abort_flag && !number_text_unusable(value))
        return false; // a refusal before this key stands
    const std::optional<double> number = text_number(value);
    // The -1 is a filler for a missing number and cannot reach `decimals`, since `why` is then not
    // empty.
    const double d = number.value_or(-1);
    const std::string why = number ? result_decimals_refusal(d) : "it is no number";
    if (!why.empty()) {
        batch_value_refused(key, value, why);
        return false;
    }
    // Here d is a whole number from 0 to 15, so the cast loses nothing.
    decimals = static_cast<std::int16_t>(d);
    return true;
}

void add_dbf_field(const std::string& table_path, const std::string& description, std::int32_t slot,
                   std::vector<dbase::Value>& values, std::int32_t number_kind)
{
    (void)description; // shown by the callers' own texts, not stored
    (void)number_kind;
    resultfield_detail::add_field(table_path, slot, values);
}

void add_dbf_field(const std::string& table_path, const std::string& description, std::int32_t slot,
                   std::vector<double>& numbers, std::int32_t number_kind)
{
    (void)description;
    (void)number_kind;
    resultfield_detail::add_field(table_path, slot, numbers);
}

// Must run before add_dbf_report, which clears the slot flags that are read here to decide on the
// commit.
void result_fields_together(const std::vector<std::string>& table_paths, const std::function<void()>& write)
{
    // The outer call owns the hold and decides on the commit, so an inner one just writes.
    if (dbase::FileHold::current()) {
        write();
        return;
    }
    dbase::FileHold hold;
    for (const std::string& path : table_paths) {
        if (trim_blanks(path).empty())
            continue;
        const std::string table = file_lookup_nocase(path_expand(path));
        std::error_code ec;
        // The error_code form reports a failed lookup as false instead of throwing, and the path
        // is then held like a table.
        if (std::filesystem::is_directory(table, ec))
            continue;
        hold.hold(extension_strip(table) + ".BAK");
        hold.hold(table);
    }
    write();
    // One failed slot spoils the whole command: with slots 0 and 1 attempted and just 0 written,
    // nothing is committed. A slot without an attempt has no say.
    bool whole = shell.abort_flag == 0;
    for (std::size_t slot = 0; slot < tables.slot_attempted.size(); ++slot)
        whole = whole && (!tables.slot_attempted[slot] || tables.slot_written[slot]);
    if (!whole) {
        // The hold is dropped uncommitted, so even slots whose rewrite succeeded changed no file;
        // clearing the flags makes add_dbf_report list them as failed.
        tables.slot_written = {};
        return;
    }
    hold.commit();
}

void add_dbf_report(std::int16_t last_slot)
{
    TraceFrame frame("add_dbf_report");
    std::string written;
    std::string failed;
    // A last_slot past the end is cut to 5, and a negative one leaves the loop empty.
    const int last = std::min<int>(last_slot, result_slot_count - 1);
    for (int i = 0; i <= last; ++i) {
        if (tables.result_field_flags[static_cast<std::size_t>(i)] != -1)
            continue;
        // A slot whose writer ran counts only when it replaced the table; a
        // slot stored by other means (an output file) is taken as given.
        const bool attempted = tables.series_open && tables.slot_attempted[static_cast<std::size_t>(i)];
        // Picks the list by reference, so the separator and name below serve both outcomes.
        std::string& list = attempted && !tables.slot_written[static_cast<std::size_t>(i)] ? failed : written;
        if (!list.empty())
            list += ", ";
        list += result_field_name(i);
    }
    tables.written_field_name = written;
    // The series is closed before the messages appear, and the lists are built by then, so the
    // next command starts with empty slot flags and backups.
    tables.series_open = false;
    tables.series_backups.clear();
    tables.slot_attempted = {};
    tables.slot_written = {};
    // With an abort pending and no failed slot the success message is withheld. When some slots
    // failed it is shown in spite of the abort, so the user learns which fields were written and
    // which were not.
    if (!written.empty() && (shell.abort_flag == 0 || !failed.empty()))
        message_wait("Writing of field(s) " + written + " completed successfully", kind::ok);
    if (!failed.empty())
        message_wait("Writing of field(s) " + failed + " was not completed", kind::regret);
}

} // namespace qv
