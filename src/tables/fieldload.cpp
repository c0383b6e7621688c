// Loading fields into memory.
#include "tables/fieldload.h"

#include "tables/dbtable.h"
#include "shell/longops.h"
#include "shell/quorextend.h"
#include "tables/state.h"
#include "platform/run_error.h"
#include "project/state.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "platform/state_registry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace qv {

namespace fieldload_detail {
namespace {

const ObjectLabelSource& label_source()
{
    return object_label_source_hook().get();
}

constexpr int status_field_loaded = 11;

// The text of a value as the loaders compare and measure it.
std::string value_text(const dbase::Value& value)
{
    if (const auto* s = std::get_if<std::string>(&value))
        return *s;
    if (const auto* d = std::get_if<double>(&value)) {
        char buffer[64];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, *d);
        return std::string(buffer, r.ptr);
    }
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? "True" : "False";
    return {};
}

// The digits after the point of `text`, at most 255.
std::uint8_t decimals_after_point(std::string_view text)
{
    const auto dot = text.find('.');
    if (dot == std::string_view::npos)
        return 0;
    return static_cast<std::uint8_t>(std::min<std::size_t>(text.size() - dot - 1, 255));
}

// The digits after the point of value_text(number), made on the stack, not
// as a string for each record. `places`: the decimals of the field read,
// where most numbers come from.
std::uint8_t decimals_shown(double number, int places = 0)
{
    // A whole number under a million is written without a point, in either
    // form (a form with one takes seven characters or more).
    if (std::fabs(number) < 1e6 && number == std::trunc(number))
        return 0;
    // A number read as m / 10^places, m whole of at most 15 digits, is
    // written as m's digits and no others (no other decimal that short reads
    // as it), without m's trailing zeros; from 0.001 on, with a point, not
    // as a power of ten, which takes more characters. Only a number of
    // another kind needs its text made.
    static constexpr double tens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (const double size = std::fabs(number);
        places > 0 && places <= 15 && size >= 0.001 && size < 1e15 && number != std::trunc(number)) {
        const double scaled = std::nearbyint(number * tens[places]);
        if (std::fabs(scaled) < 1e15 && scaled / tens[places] == number) {
            auto whole = static_cast<std::int64_t>(std::fabs(scaled));
            int shown = places;
            for (; whole % 10 == 0; whole /= 10)
                --shown;
            return static_cast<std::uint8_t>(shown);
        }
    }
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, number);
    return decimals_after_point(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
}

// The digits after the point of value_text(value), at most 255.
std::uint8_t decimals_shown(const dbase::Value& value)
{
    if (const auto* d = std::get_if<double>(&value))
        return decimals_shown(*d);
    if (const auto* s = std::get_if<std::string>(&value))
        return decimals_after_point(*s);
    return 0;
}

bool text_is_number(const std::string& text)
{
    double number = 0;
    return dbase::number_from_text(text, number);
}

// A value of record `record` (from 1) as a number for the loaders, by the
// one rule of field_single; false for one that is no number.
bool as_number(const dbase::Field& field, const dbase::Value& value, std::int32_t record, const std::string& path,
               double& number)
{
    if (const auto* b = std::get_if<bool>(&value)) {
        number = *b ? -1 : 0;
        return true;
    }
    const std::optional<double> read = field_single(field, value, record, path);
    if (!read)
        return false;
    // A text is read as the Single it holds, as a typed number is.
    number = std::holds_alternative<std::string>(value) ? static_cast<float>(*read) : *read;
    return true;
}

// A text of record `record` that is no number, refused as field_single
// refuses it.
std::string word_refusal(const dbase::Field& field, const dbase::Value& value, std::int32_t record,
                         const std::string& path)
{
    return "Field " + trim_blanks(field.name) + " of record " + std::to_string(record) + " in " + path_filename(path) +
           " does not hold a number: \"" + trim_blanks(value_text(value)) + "\"";
}

// A field whose values together pass the largest Single: every sum a model
// makes of them would be infinite.
std::string sum_refusal(const std::string& field, const std::string& path)
{
    return "Field " + trim_blanks(field) + " of " + path_filename(path) +
           " holds values too large: together they pass the largest number a Single holds (3.402823E+38)";
}

std::string no_numbers_refusal(const std::string& field, const std::string& path)
{
    return "Field " + trim_blanks(field) + " of " + path_filename(path) + " is of type " +
           dao_type_name(static_cast<std::int16_t>(dbase::dao::text)) + " and holds no numbers";
}

int find_field(const dbase::Recordset& rs, const std::string& name)
{
    const std::string wanted = to_upper(name);
    for (int i = 0; i < rs.field_count(); ++i) {
        if (to_upper(rs.fields()[i].name) == wanted)
            return i;
    }
    return -1;
}

} // namespace
} // namespace fieldload_detail

Hook<ObjectLabelSource>& object_label_source_hook()
{
    static Hook<ObjectLabelSource> hook("object label source");
    return hook;
}

bool register_object_label_source(ObjectLabelSource source)
{
    return object_label_source_hook().fill(std::move(source));
}

void dbase_storefield(const std::string& path, const std::string& field, std::vector<LocationRecord>& records,
                      float& total)
{
    guarded("dbase_storefield", [&] {
        const bool quiet = total < 0;
        if (!quiet)
            message_init("Loading field " + to_upper(field) + " from " + to_upper(path_filename(path)));
        total = 0;
        tables.range_min = 1.0E30f;
        tables.range_max = -1.0E30f;
        dbtable_open(path, tables.table_record_count, tables.table_field_count);
        trace_at(200);
        const std::int32_t n = tables.table_record_count;
        if (static_cast<std::int32_t>(records.size()) < n + 1)
            records.resize(static_cast<std::size_t>(n) + 1, LocationRecord{});
        if (n > 0) {
            dbase::Recordset& rs = current_recordset();
            const int f = rs.table().field_index(field);
            if (f < 0)
                dbase::raise_field_missing(field, rs.table().path());
            // A field the numeric lists offer is read as numbers, the text
            // field SIZE included; another text field holds none.
            const bool no_numbers = !numeric_field_listed(rs.fields()[f]);
            bool numbers_seen = false;
            std::string first_word; // the refusal of the first text that is no number
            double sum = 0;
            // A held table's numbers as it reads them, kept while they stay.
            std::shared_ptr<const std::vector<double>> read;
            if (rs.in_stored_order() && rs.position() == 0 && n == rs.table().record_count() && rs.table().held())
                read = rs.table().numbers(f);
            for (std::int32_t i = 1; i <= n; ++i) {
                records[i][0] = 1.0f;
                const double held = read ? (*read)[static_cast<std::size_t>(i - 1)] : 0.0;
                const dbase::Value x = read && !std::isnan(held) ? dbase::Value(held) : rs.value(f);
                double number = 0;
                const bool read = !no_numbers && fieldload_detail::as_number(rs.fields()[f], x, rs.stored_record() + 1,
                                                                             rs.table().path(), number);
                numbers_seen = numbers_seen || read;
                if (!read && !no_numbers && first_word.empty() && std::holds_alternative<std::string>(x))
                    first_word =
                        fieldload_detail::word_refusal(rs.fields()[f], x, rs.stored_record() + 1, rs.table().path());
                records[i][1] = read ? static_cast<float>(number) : 0.0f;
                total += records[i][1];
                sum += std::fabs(static_cast<double>(records[i][1]));
                tables.range_min = std::min(tables.range_min, records[i][1]);
                tables.range_max = std::max(tables.range_max, records[i][1]);
                if (!quiet) {
                    progress_count(i, n);
                    if (shell.abort_flag != 0) {
                        dbtable_unload();
                        return;
                    }
                }
                rs.move_next();
            }
            // A listed text field of words only would run as zeros and end
            // far from its cause ("Calibration impossible").
            if (!no_numbers && !numbers_seen && dbase::dao_type(rs.fields()[f]) == dbase::dao::text) {
                const std::string refusal = fieldload_detail::no_numbers_refusal(rs.fields()[f].name, path);
                dbtable_unload();
                raise_condition(refusal, context::none);
            }
            // A word among numbers is no 0; a sum no Single holds would end
            // a model far from its cause.
            if (!first_word.empty() || sum > std::numeric_limits<float>::max()) {
                const std::string refusal =
                    !first_word.empty() ? first_word : fieldload_detail::sum_refusal(rs.fields()[f].name, path);
                dbtable_unload();
                raise_error(err::conversion, refusal);
            }
        }
        dbtable_unload();
        if (!quiet) {
            message_remove();
            statusbar_change(fieldload_detail::status_field_loaded);
        }
    });
}

void dbase_scanfield(const std::string& path, const std::string& field, dbase::Value& minimum, dbase::Value& maximum)
{
    minimum = {};
    maximum = {};
    guarded("dbase_scanfield", [&] {
        LongOperation wait;
        wait.open("Scanning field " + to_upper(field) + " from " + to_upper(path_filename(path)));
        trace_at(200);
        dbtable_open(path, tables.table_record_count, tables.table_field_count);
        const std::int32_t n = tables.table_record_count;
        trace_at(300);
        if (n > 0) {
            dbase::Recordset& rs = current_recordset();
            const int f = rs.table().field_index(field);
            if (f < 0)
                dbase::raise_field_missing(field, rs.table().path());
            // Skip leading Nulls; a field of Nulls only leaves both bounds Null.
            bool numeric = false;
            bool started = false;
            for (std::int32_t i = 1; i <= n; ++i, rs.move_next()) {
                const dbase::Value x = rs.value(f);
                progress_count(i, n);
                if (dbase::is_null(x))
                    continue;
                trace_at(400);
                if (!started) {
                    started = true;
                    numeric = std::holds_alternative<double>(x) ||
                              fieldload_detail::text_is_number(fieldload_detail::value_text(x));
                }
                dbase::Value v = x;
                if (double number = 0; numeric && fieldload_detail::as_number(rs.fields()[f], x, rs.stored_record() + 1,
                                                                              rs.table().path(), number))
                    v = static_cast<double>(static_cast<float>(number));
                else if (numeric) {
                    const NumberSource source("Field " + trim_blanks(rs.fields()[f].name) + " of record " +
                                              std::to_string(rs.stored_record() + 1) + " in " +
                                              path_filename(rs.table().path()));
                    v = static_cast<double>(text2single(fieldload_detail::value_text(x)));
                }
                if (dbase::is_null(minimum) || v < minimum)
                    minimum = v;
                if (dbase::is_null(maximum) || v > maximum)
                    maximum = v;
            }
        }
        trace_at(500);
        dbtable_unload();
        wait.close();
        statusbar_change(fieldload_detail::status_field_loaded);
    });
}

namespace fieldload_detail {
namespace {

// What a field's numbers gave when last loaded, for a load of the very same
// bytes: a model loads each working field more than once between writes.
struct LoadedNumbers {
    // What the numbers are made from: the field and its numbers of every
    // record as the table reads them (the same while a hold keeps them), or
    // its bytes of every record, in order.
    struct From {
        char type = 0;
        int length = 0, decimals = 0;
        bool text_field = false;
        std::shared_ptr<const std::vector<double>> read;
        std::string bytes;
        bool operator==(const From&) const = default;
    } from;
    std::vector<double> numbers;
    float total = 0, range_min = 0, lowest_positive = 0, range_max = 0;
    std::int32_t negatives = 0, positives = 0;
    std::uint8_t max_decimals = 0;
};
std::vector<LoadedNumbers> loaded_numbers; // the latest last
constexpr std::size_t loaded_numbers_kept = 8;
constexpr std::size_t loaded_numbers_bytes = std::size_t{32} << 20; // at most, bytes and numbers
const bool loaded_numbers_reset = register_state_reset([] { loaded_numbers.clear(); });

// The bytes of field f in every record of the table, in stored order.
std::string field_bytes(const dbase::Table& table, int f, std::int32_t n)
{
    const auto offset = static_cast<std::size_t>(table.field_offset(f));
    const auto length = static_cast<std::size_t>(table.fields()[static_cast<std::size_t>(f)].length);
    std::string bytes;
    bytes.reserve(length * static_cast<std::size_t>(std::max(n, 0)));
    for (std::int32_t r = 0; r < n; ++r)
        bytes.append(table.record_bytes(r).substr(offset, length));
    return bytes;
}

// Field f as numbers in table order, with the range, the counts by sign and
// the most decimals; false when the command ends (a text that is no number
// is refused, or the person stopped it). step(k) after each record shows
// the progress and says whether to go on; the cursor is moved here.
template <class Step>
bool numbers_loaded(dbase::Recordset& rs, int f, const std::string& F, std::vector<dbase::Value>& values, float& total,
                    Step&& step)
{
    const std::int32_t n = tables.table_record_count;
    const bool text_field = tables.field_dao_type == dbase::dao::text;
    const dbase::Table& table = rs.table();
    const dbase::Field& field = table.fields()[static_cast<std::size_t>(f)];
    // A walk from the first record in stored order reads the field's bytes
    // record after record: record k is the table's k - 1, with no cursor.
    const bool stored_order = rs.in_stored_order() && rs.position() == 0 && n == table.record_count();
    LoadedNumbers now;
    double sum = 0;
    // Every record's number as the table reads it, NaN where it reads none.
    std::shared_ptr<const std::vector<double>> read;
    // Held bytes: what a hold keeps of them, the same numbers while the
    // field's bytes stay the same.
    if (stored_order && !text_field && table.held())
        read = table.numbers(f);
    if (stored_order) {
        now.from = {field.type, field.length, field.decimals,
                    text_field, read,         read ? std::string() : field_bytes(table, f, n)};
        for (auto it = loaded_numbers.begin(); it != loaded_numbers.end(); ++it) {
            if (it->from != now.from)
                continue;
            for (std::int32_t k = 1; k <= n; ++k)
                values[k] = it->numbers[static_cast<std::size_t>(k - 1)];
            total = it->total;
            tables.range_min = it->range_min;
            tables.field_lowest_positive = it->lowest_positive;
            tables.range_max = it->range_max;
            tables.field_negative_count = it->negatives;
            tables.field_value_count = it->positives;
            tables.field_max_decimals = it->max_decimals;
            std::rotate(it, it + 1, loaded_numbers.end());
            return n == 0 || step(n);
        }
        now.numbers.reserve(static_cast<std::size_t>(n));
    }
    // The figures in locals while the records pass, given back whenever the
    // loop ends.
    float sum_single = total, lowest = tables.range_min, lowest_positive = tables.field_lowest_positive,
          highest = tables.range_max;
    std::int32_t negatives = tables.field_negative_count, positives = tables.field_value_count;
    std::uint8_t most_decimals = tables.field_max_decimals;
    const auto give_back = [&] {
        total = sum_single;
        tables.range_min = lowest;
        tables.field_lowest_positive = lowest_positive;
        tables.range_max = highest;
        tables.field_negative_count = negatives;
        tables.field_value_count = positives;
        tables.field_max_decimals = most_decimals;
    };
    const double* held = read ? read->data() : nullptr;
    // A number the same as the one before it shows as many decimals: a
    // model's fields hold long runs of one value.
    double last_number = 0;
    std::uint8_t last_decimals = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t record = stored_order ? k - 1 : rs.stored_record();
        double number = 0;
        bool counted = true; // a Null counts as 0 but neither sign
        std::uint8_t decimals = 0;
        if (held ? !std::isnan(number = held[k - 1]) : !text_field && table.plain_number(record, f, number)) {
            if (number != last_number) {
                last_number = number;
                last_decimals = decimals_shown(number, field.decimals);
            }
            decimals = last_decimals;
        } else {
            number = 0;
            const dbase::Value x = table.value(record, f);
            decimals = decimals_shown(x);
            if (dbase::is_null(x)) {
                counted = false;
            } else if (!as_number(field, x, record + 1, table.path(), number)) {
                give_back();
                message_remove();
                // Which value made it so: the field may hold numbers elsewhere.
                message_wait("Field " + F + " is not suited for selection with Range method" + crlf + "Field " +
                                 trim_blanks(field.name) + " of record " + std::to_string(record + 1) + " in " +
                                 path_filename(table.path()) + " does not hold a number: \"" +
                                 trim_blanks(fieldload_detail::value_text(x)) + "\"" + crlf +
                                 "Please select another attribute field. Please try again",
                             kind::retry);
                shell.abort_flag = -1;
                dbtable_unload();
                statusbar_change(prompt::idle);
                return false;
            }
        }
        values[k] = number;
        if (counted && number < 0)
            ++negatives;
        else if (counted && number > 0)
            ++positives;
        const float v = static_cast<float>(number);
        sum_single += v;
        sum += std::fabs(static_cast<double>(v));
        if (v < lowest)
            lowest = v;
        if (v < lowest_positive && v > 0)
            lowest_positive = v;
        if (v > highest)
            highest = v;
        most_decimals = std::max(most_decimals, decimals);
        if (stored_order)
            now.numbers.push_back(number);
        if (!step(k)) {
            give_back();
            return false;
        }
        if (!stored_order)
            rs.move_next();
    }
    give_back();
    // Values that together pass the largest Single give every sum made of
    // them as infinite: said here, naming the field, not as a model's
    // failure to converge.
    // Raised, so that a model run's quiet report still names it.
    if (sum > std::numeric_limits<float>::max()) {
        const std::string refusal = fieldload_detail::sum_refusal(field.name, table.path());
        message_remove();
        dbtable_unload();
        statusbar_change(prompt::idle);
        raise_error(err::conversion, refusal);
    }
    if (stored_order) {
        now.total = total;
        now.range_min = tables.range_min;
        now.lowest_positive = tables.field_lowest_positive;
        now.range_max = tables.range_max;
        now.negatives = tables.field_negative_count;
        now.positives = tables.field_value_count;
        now.max_decimals = tables.field_max_decimals;
        loaded_numbers.push_back(std::move(now));
        const auto size = [](const LoadedNumbers& l) {
            return l.from.bytes.size() + l.numbers.size() * sizeof(double);
        };
        std::size_t held = 0;
        for (const LoadedNumbers& l : loaded_numbers)
            held += size(l);
        while (!loaded_numbers.empty() &&
               (loaded_numbers.size() > loaded_numbers_kept || held > loaded_numbers_bytes)) {
            held -= size(loaded_numbers.front());
            loaded_numbers.erase(loaded_numbers.begin());
        }
    }
    return true;
}

// The kind of objects the table at `path` describes: origins (R),
// destinations (C) or the map's (P); the second-best statistics read the
// other side.
char object_kind_of(const std::string& path)
{
    const ObjectLabelSource& source = label_source();
    // The project may keep the active files relative to the workspace.
    const auto names = [&](const std::function<std::string()>& active) {
        return active && !trim_blanks(active()).empty() && names_one_file(path, active());
    };
    char kind_code = 'P';
    if (names(source.origin_file_path))
        kind_code = 'R';
    else if (names(source.destination_file_path))
        kind_code = 'C';
    if (trim_blanks(shell.current_command) == caption2command("Second Best Catchment &Statistics")) {
        if (kind_code == 'R')
            kind_code = 'C';
        else if (kind_code == 'C')
            kind_code = 'R';
    }
    return kind_code;
}

// Field f as the numbers of the objects its labels name (a label that names
// no object keeps its text), or as texts; false when stopped.
template <class Step>
bool labels_numbered(dbase::Recordset& rs, int f, const std::string& path, std::vector<dbase::Value>& values,
                     Step&& step)
{
    const std::int32_t n = tables.table_record_count;
    QuorExtend.ListSort.clear();
    const ObjectLabelSource& source = label_source();
    const char kind_code = object_kind_of(path);
    trace_at(520);
    const std::vector<std::string> labels =
        source.labels_of_kind ? source.labels_of_kind(kind_code) : std::vector<std::string>();
    trace_at(530);
    std::string previous_text;
    dbase::Value previous_result = 0.0;
    double previous_number = 0;
    bool have_previous = false;
    for (std::int32_t k = 1; k <= n; ++k) {
        trace_at(531);
        const dbase::Value x = rs.value(f);
        if (tables.load_field_as_text != 0) {
            values[k] = dbase::is_null(x) ? dbase::Value(std::string()) : x;
        } else if (dbase::is_null(x) || to_lower(trim_blanks(value_text(x))) == "no allocation") {
            values[k] = 0.0;
        } else {
            const std::string s = value_text(x);
            if (!have_previous || s != previous_text) {
                const std::size_t L = s.size();
                std::size_t found = 0;
                for (std::size_t i = 0; i < labels.size(); ++i) {
                    std::string label = trim_blanks(labels[i]);
                    label.resize(L, ' ');
                    if (label == s) {
                        found = i + 1;
                        break;
                    }
                }
                // A label that names no object keeps its text.
                if (found == 0 || static_cast<std::int64_t>(found) > n) {
                    previous_result = s;
                } else {
                    previous_result = static_cast<double>(found);
                    if (static_cast<double>(found) != previous_number)
                        QuorExtend.ListSort.push_back(s);
                    previous_number = static_cast<double>(found);
                }
                previous_text = s;
                have_previous = true;
            }
            values[k] = previous_result;
        }
        if (!step(k))
            return false;
        rs.move_next();
    }
    return true;
}

} // namespace
} // namespace fieldload_detail

void Dbase_Field2Mem(const std::string& path, const std::string& field, std::vector<dbase::Value>& values, float& total)
{
    guarded("Dbase_Field2Mem", [&] {
        total = 0;
        tables.range_min = 1.0E30f;
        tables.field_lowest_positive = 1.0E30f;
        tables.range_max = -1.0E30f;
        tables.field_negative_count = 0;
        tables.field_value_count = 0;
        const std::string F = to_upper(field);
        message_init("Loading field " + F + " from " + path + "...");
        trace_at(200);
        dbtable_open(path, tables.table_record_count, tables.table_field_count);
        if (shell.abort_flag != 0) {
            statusbar_change(prompt::idle);
            return;
        }
        trace_at(300);
        dbase::Recordset& rs = current_recordset();
        const int f = fieldload_detail::find_field(rs, F);
        if (f < 0) {
            trace_at(400);
            message_remove();
            message_wait("Field " + F + " not found in " + path, kind::ok);
            shell.abort_flag = -1;
            dbtable_unload();
            statusbar_change(prompt::idle);
            return;
        }
        tables.field_dao_type = static_cast<std::uint8_t>(dbase::dao_type(rs.fields()[f]));
        tables.field_dao_size = static_cast<std::uint8_t>(dbase::dao_size(rs.fields()[f]));
        trace_at(500);
        tables.field_max_decimals = 0;
        const std::int32_t n = tables.table_record_count;
        if (static_cast<std::int32_t>(values.size()) < n + 1)
            values.resize(static_cast<std::size_t>(n) + 1);
        // A stop unloads the table and leaves the wait text to the caller.
        PercentSteps progress(n);
        const auto step = [&](std::int32_t k) {
            progress.at(k);
            if (shell.abort_flag != 0) {
                dbtable_unload();
                return false;
            }
            return true;
        };
        if (tables.field_table_order != 0) {
            trace_at(550);
            if (!fieldload_detail::numbers_loaded(rs, f, F, values, total, step))
                return;
        } else {
            trace_at(510);
            if (!fieldload_detail::labels_numbered(rs, f, path, values, step))
                return;
        }
        dbtable_unload();
        message_remove();
    });
}

std::int16_t distance_value_check(const std::string& typed, float limit, std::int16_t mode)
{
    const std::string t = trim_blanks(typed);
    const float c = text2single(t);
    const auto mark = t.find_last_of(".,");
    const int decimals = mark == std::string::npos ? 0 : std::min<int>(static_cast<int>(t.size() - mark - 1), 7);
    char buffer[400];
    const auto r =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(limit), std::chars_format::fixed, decimals);
    const float d = text2single(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
    if (mode == 1)
        return c < d ? -1 : 0;
    if (mode == 2)
        return c > d ? -1 : 0;
    return 0;
}

} // namespace qv
