// Data-file access for the loaders.
#include "mapfiles/datatable.h"
#include "platform/plainfile.h"

#include "mapfiles/datafiles.h"
#include "mapfiles/mapcoordinate.h"
#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/numberread.h"
#include "platform/run_error.h"
#include "shell/errors.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "tables/dbtable.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>

namespace qv {

void data_file_error(const std::string& detail)
{
    // The detail says it all: a context left by an earlier step of the
    // command would put its own title over it.
    raise_condition(detail, context::none);
}

std::string data_table_path(std::string_view path)
{
    const std::string saved = shell.error_detail_text;
    const std::string full = path_expand(path);
    shell.error_detail_text = saved;
    return file_lookup_nocase(extension_change(full, data_file_extension()));
}

dbase::Recordset data_table_open(std::string_view path)
{
    const std::string table = data_table_path(path);
    const std::string name = to_upper(path_filename(table));
    shell.error_detail_text = table;
    // What is no plain file (a FIFO, a folder, a link loop or a link to
    // nothing) is said as what it is, naming the file.
    if (const std::string what = not_plain_name(table); !what.empty())
        raise_not_plain_file(table, what);
    std::error_code ec;
    const auto status = std::filesystem::status(table, ec);
    if (!std::filesystem::exists(status) && (!ec || ec == std::errc::no_such_file_or_directory))
        raise_error(err::file_not_found, error_description(err::file_not_found));
    // Something stands there that cannot be read as a file: say what.
    if (ec)
        raise_io_error(ec.value(), table);
    if (!std::filesystem::is_regular_file(status))
        raise_io_error(EISDIR, table);
    if (std::filesystem::file_size(table, ec) == 0)
        data_file_error(name + " is likely to be corrupt; records are missing");
    try {
        auto opened = std::make_shared<const dbase::Table>(table);
        return dbase::Recordset(opened);
    } catch (const RunError& error) {
        // The engine's text names the file and what is wrong with it.
        if (!is_malformed(error))
            throw;
        data_file_error(error.description());
    }
}

std::string value_text(const dbase::Value& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    if (const auto* number = std::get_if<double>(&value))
        return general_text(*number, 15, shell.decimal_separator);
    if (const auto* logical = std::get_if<bool>(&value))
        return *logical ? "True" : "False";
    if (const auto* date = std::get_if<dbase::Date>(&value)) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date->year, date->month, date->day);
        return text;
    }
    return {};
}

namespace datatable_detail {
namespace {
// A value as text2single reads it, where a refusal of an unattended run names
// the field, the record (from 1) and the table. A plain number is taken as it
// is, without making that name: most values of a large table are.
float value_single(const dbase::Value& value, const dbase::Field& field, std::int32_t record, const std::string& path)
{
    if (const double* number = std::get_if<double>(&value); number && std::fabs(*number) <= FLT_MAX)
        return static_cast<float>(*number);
    if (dbase::is_null(value))
        return 0;
    if (const std::string* text = std::get_if<std::string>(&value))
        if (const std::optional<float> number = number_read_single(*text))
            return *number;
    const NumberSource source("Field " + trim_blanks(field.name) + " of record " + std::to_string(record) + " in " +
                              path_filename(path));
    return text2single(value_text(value));
}

// What `field` of `record` holds when the record's bytes hold a number as it
// is (decimals, or a text field holding a number), read straight from them
// without making a Value: the number, or `blank` set for a text of blanks
// only, which the table reads as a Null; none for anything else.
std::optional<double> plain_double(const dbase::Table& table, std::int32_t record, int field, bool& blank)
{
    blank = false;
    if (field < 0 || field >= table.field_count())
        return std::nullopt;
    const dbase::Field& f = table.fields()[static_cast<std::size_t>(field)];
    if (f.type == dbase::type::character) {
        // As the table decodes a text: its trailing blanks and NULs go.
        std::string_view text = table.record_bytes(record).substr(static_cast<std::size_t>(table.field_offset(field)),
                                                                  static_cast<std::size_t>(f.length));
        while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
            text.remove_suffix(1);
        if (text.find_first_not_of(' ') == std::string_view::npos) {
            blank = true;
            return std::nullopt;
        }
        return number_read(text);
    }
    if (double number = 0; table.plain_number(record, field, number))
        return number;
    return std::nullopt;
}

// What value_single reads in `field` of `record` when the record's bytes
// hold a number as it is, read by plain_double; none for anything else (a
// refusal among them), which the Value's way reads and names.
std::optional<float> plain_single(const dbase::Table& table, std::int32_t record, int field)
{
    bool blank = false;
    const std::optional<double> number = plain_double(table, record, field, blank);
    if (blank)
        return 0.0f; // a Null counts as 0
    if (!number || !std::isfinite(*number) || std::fabs(*number) > FLT_MAX)
        return std::nullopt;
    return static_cast<float>(*number);
}

float field_value_single(const dbase::Value& value, const dbase::Field& field, std::int32_t record,
                         const std::string& path)
{
    if (const double* number = std::get_if<double>(&value);
        number && std::fabs(*number) <= std::numeric_limits<float>::max())
        return static_cast<float>(*number);
    if (dbase::is_null(value))
        return 0;
    const std::optional<double> read = field_single(field, value, record, path, true);
    return read ? static_cast<float>(*read) : value_single(value, field, record, path);
}
} // namespace
} // namespace datatable_detail

float value_single(const dbase::Recordset& file, int field)
{
    if (const std::optional<float> plain = datatable_detail::plain_single(file.table(), file.stored_record(), field))
        return *plain;
    return datatable_detail::value_single(file.value(field), file.fields()[static_cast<std::size_t>(field)],
                                          file.stored_record() + 1, file.table().path());
}

float value_single(const dbase::Recordset& file, std::string_view field)
{
    const int index = file.table().field_index(field);
    if (index < 0)
        dbase::raise_field_missing(field, file.table().path());
    return value_single(file, index);
}

float value_single(const dbase::Table& table, std::int32_t record, int field)
{
    if (const std::optional<float> plain = datatable_detail::plain_single(table, record, field))
        return *plain;
    return datatable_detail::value_single(table.value(record, field), table.fields()[static_cast<std::size_t>(field)],
                                          record + 1, table.path());
}

float field_value_single(const dbase::Recordset& file, int field)
{
    return datatable_detail::field_value_single(file.value(field), file.fields()[static_cast<std::size_t>(field)],
                                                file.stored_record() + 1, file.table().path());
}

float field_value_single(const dbase::Table& table, std::int32_t record, int field)
{
    return datatable_detail::field_value_single(
        table.value(record, field), table.fields()[static_cast<std::size_t>(field)], record + 1, table.path());
}

float location_coordinate(const dbase::Recordset& file, int field, const std::string& name)
{
    // Most coordinates are plain decimals, which the table reads from the
    // record's bytes the short way: a second way of its own here cost a
    // large file's load a tenth more.
    const dbase::Value value = file.value(field);
    // The message is made only for a coordinate refused: making it for every
    // one read took most of the time of a large file's load.
    if (const double* number = std::get_if<double>(&value); number && map_coordinate(*number))
        return static_cast<float>(*number);
    const auto refuse = [&](const std::string& what, const std::string& after = "") {
        data_file_error("Record" + number_text(file.stored_record() + 1) + " of " + name + " has " + what + " (field " +
                        file.fields()[static_cast<std::size_t>(field)].name + ")" + after);
    };
    const std::string axis = field == 1 ? "X" : "Y";
    if (dbase::is_null(value))
        refuse("no " + axis + " coordinate");
    const double* number = std::get_if<double>(&value);
    const std::optional<double> read = number ? *number : text_number(value_text(value));
    const std::string text = read && std::isnan(*read) ? "nan" : trim_blanks(value_text(value));
    if (!read || std::isnan(*read))
        refuse("the " + axis + " coordinate \"" + text + "\"", ", which is no number");
    if (!map_coordinate(*read))
        refuse("the " + axis + " coordinate " + text, std::string(", ") + beyond_map_coordinates);
    return static_cast<float>(*read);
}

} // namespace qv
