// dBASE table access: the current table and the field lists of dialogs.
//
// The engine opens tables of any name where they stand, so no short-name
// copy is ever made: a user's folder never receives a scratch file and no
// scratch file can take the name of a user's table.
#include "tables/dbtable.h"

#include "platform/file_lookup.h"
#include "platform/run_error.h"
#include "shell/paths.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace qv {

namespace dbtable_detail {
namespace {

// Makes a recordset the current one in tables.dbf and reports its size. Both ways of opening end
// here, so the shared state is filled alike for a table and for a SELECT.
void bind(std::string folder, std::string source, dbase::Recordset recordset, std::int32_t& record_count,
          std::int32_t& field_count)
{
    tables.dbf.connect = tables.dbase_connect_string;
    tables.dbf.folder = std::move(folder);
    tables.dbf.record_source = std::move(source);
    tables.dbf.recordset = std::move(recordset);
    // The reference is taken from the stored recordset, because the parameter has been moved from
    // by now.
    dbase::Recordset& rs = *tables.dbf.recordset;
    // The count is taken after going to the last record; the return to the first lets callers
    // start reading at once.
    rs.move_last();
    record_count = rs.record_count();
    field_count = rs.field_count();
    rs.move_first();
}

// A number as the decimals measure reads it: plain digits, "." as mark.
std::string plain_number(double value)
{
    char buffer[400];
    // Fixed notation matters for small numbers: 1e-7 is written 0.0000001 and counts 7 decimals,
    // where an exponent form would show none. The buffer has room for the 309 digits of the
    // largest double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

int decimals_of(const std::string& number_text)
{
    const auto dot = number_text.find('.');
    // For "12.375" the mark stands at 2 and the size is 6, which gives 6 - 2 - 1 = 3.
    return dot == std::string::npos ? 0 : static_cast<int>(number_text.size() - dot - 1);
}

bool reads_as_number(const dbase::Value& value, double& number)
{
    if (const auto* d = std::get_if<double>(&value)) {
        number = *d;
        return true;
    }
    const auto* s = std::get_if<std::string>(&value);
    return s && dbase::number_from_text(*s, number);
}

// The most decimals among the first `limit` records of a field; Null and
// values that are no numbers count 0.
int measure_decimals(dbase::Recordset& rs, int field, std::int32_t limit)
{
    int most = 0;
    // Measuring moves the shared recordset and leaves it where the loop stopped, so each field has
    // to start again from the first record.
    rs.move_first();
    for (std::int32_t k = 0; k < limit && !rs.eof(); ++k, rs.move_next()) {
        double number = 0;
        if (reads_as_number(rs.value(field), number))
            most = std::max(most, decimals_of(plain_number(number)));
    }
    return most;
}

std::string pad(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.resize(width, ' ');
    return text;
}

} // namespace
} // namespace dbtable_detail

std::string dbtable_file(const std::string& path)
{
    // Whatever extension the path came with is replaced by that of the tables, so the path of a
    // companion file leads to its table as well. The lookup comes last because it needs the
    // complete name to find the file in another letter case.
    return file_lookup_nocase(path_expand(extension_strip(trim_blanks(path)) + "." + tables.db_extension));
}

void dbtable_dialog_filter(CmDlg& dialog)
{
    const std::string& ext = tables.db_extension;
    // The connect string without its trailing ";" names the database.
    std::string connect = trim_right(tables.dbase_connect_string);
    if (!connect.empty())
        connect.pop_back();
    // The text before the bar is what the dialog shows, the pattern after it is what the dialog
    // filters by.
    dialog.filter = connect + "file (*." + ext + ") |*." + ext;
    dialog.file_name = "*." + ext;
    dialog.default_ext = "." + ext;
}

dbase::Recordset& current_recordset()
{
    // The reference returned stays good until the next open or unload, each of which resets the
    // recordset; it must not be kept across them.
    if (!tables.dbf.recordset)
        raise_error(err::object_not_set, "No table is open");
    return *tables.dbf.recordset;
}

bool numeric_field_listed(const dbase::Field& field)
{
    const int t = dbase::dao_type(field);
    // The range test relies on the type codes running without a gap from Byte to Double; Yes/No
    // lies below it and Date above.
    if (t >= dbase::dao::byte && t <= dbase::dao::double_)
        return true;
    // A text field named SIZE, in any letter case, is offered among the numeric ones, so its
    // values have to be converted from text when they are read.
    return t == dbase::dao::text && to_upper(trim_blanks(field.name)) == "SIZE";
}

bool field_number(const dbase::Field& field, const dbase::Value& value, double& number)
{
    // The field's kind is decided before the value is looked at, so a text such as "12" counts as
    // a number in the SIZE field but not in other text fields.
    if (!numeric_field_listed(field))
        return false;
    if (const double* d = std::get_if<double>(&value)) {
        number = *d;
        return true;
    }
    const std::string* text = std::get_if<std::string>(&value);
    return text && dbase::number_from_text(*text, number);
}

namespace dbtable_detail {
namespace {

// Where a refused value stands, as the refusals name it.
std::string cell_named(const dbase::Field& field, std::int32_t record, const std::string& table_path)
{
    return "Field " + trim_blanks(field.name) + " of record " + std::to_string(record) + " in " +
           path_filename(table_path);
}

// `number` when a Single holds it, else refused naming the field, record
// `record`, the table and the value: `text`, or the number's shortest form.
double single_checked(const dbase::Field& field, double number, std::string text, std::int32_t record,
                      const std::string& table_path)
{
    // The limit is one of range, not of precision: the double is handed back unrounded, so
    // 16777217 passes as it is although a Single cannot hold it exactly.
    if (std::isfinite(number) && std::fabs(number) <= std::numeric_limits<float>::max())
        return number;
    // The text is empty when the value was stored as a number; it is then written out here so that
    // the message can quote it.
    if (text.empty()) {
        char buffer[64];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, number);
        text.assign(buffer, r.ptr);
    }
    const std::string where = cell_named(field, record, table_path);
    if (!std::isfinite(number))
        raise_error(err::conversion, where + " does not hold a finite number: \"" + text + "\"");
    raise_error(err::conversion,
                where + " holds \"" + text + "\", a number beyond the largest a Single holds (3.402823E+38)");
}

} // namespace
} // namespace dbtable_detail

std::optional<double> field_single(const dbase::Field& field, const dbase::Value& value, std::int32_t record,
                                   const std::string& table_path, bool words_refused)
{
    double number = 0;
    std::string text;
    if (const double* d = std::get_if<double>(&value)) {
        number = *d;
    } else if (const std::string* s = std::get_if<std::string>(&value); s && dbase::number_from_text(*s, number)) {
        // The text is kept as the user wrote it, so a refusal quotes that and not a reformatted
        // number.
        text = trim_blanks(*s);
    } else if (s && words_refused) {
        // `s` is still in scope from the condition above, so this branch sees a text that failed
        // to convert. Without words_refused such a text is treated like a Null and gives no value.
        raise_error(err::conversion, dbtable_detail::cell_named(field, record, table_path) +
                                         " does not hold a number: \"" + trim_blanks(*s) + "\"");
    } else {
        return std::nullopt;
    }
    return dbtable_detail::single_checked(field, number, std::move(text), record, table_path);
}

double field_single(const dbase::Field& field, double number, std::int32_t record, const std::string& table_path)
{
    // For a number already at hand: the empty text makes the message use the number's own shortest
    // form, and there is no Null case to report.
    return dbtable_detail::single_checked(field, number, {}, record, table_path);
}

void dbtable_open(const std::string& path, std::int32_t& record_count, std::int32_t& field_count)
{
    guarded("dbtable_open", [&] {
        // The old table is let go first, so whatever fails afterwards leaves no table open rather
        // than the wrong one.
        tables.dbf.recordset.reset();
        float size = 0;
        // Found in any letter case just now: its size is read where it stands.
        const std::string file = dbtable_file(path);
        shell.error_detail_text = file;
        size = found_file_size(file);
        // A missing or empty file is no error here: the call returns normally with the abort flag
        // at -1, zero counts and no recordset. Callers must test one of these before reading. A
        // successful open does not clear the flag.
        if (size < 1) {
            shell.abort_flag = -1;
            record_count = 0;
            field_count = 0;
            shell.error_detail_text = path;
            return;
        }
        trace_at(200);
        std::string folder;
        std::string name;
        splitname(file, folder, name);
        trace_at(300);
        shell.error_detail_text = path;
        // The record source is the bare table name, without folder or extension; the folder is
        // kept beside it.
        const std::string base = extension_strip(name);
        folder = path_parent(file);
        trace_at(600);
        try {
            dbtable_detail::bind(folder, base, dbase::Recordset(std::make_shared<const dbase::Table>(file)),
                                 record_count, field_count);
        } catch (const RunError& e) {
            // The counts are zeroed so that callers do not go on with those of an earlier table.
            // The detail text is set before the rethrow, because the guard around this block
            // reports the error.
            record_count = 0;
            field_count = 0;
            shell.error_context = 0;
            shell.error_detail_text =
                e.number() == dbase::err::too_many_fields ? "Possibly too many fields in file: " + name : file;
            throw;
        }
        trace_at(700);
    });
}

void dbtable_open_select(const std::string& path, const std::string& statement, std::int32_t& record_count,
                         std::int32_t& field_count)
{
    guarded("dbtable_open_select", [&] {
        tables.dbf.recordset.reset();
        trace_at(200);
        const std::string folder = path_parent(path_expand(path));
        trace_at(300);
        shell.error_detail_text = statement;
        // The statement serves both as the query and as the record source, and its tables are
        // looked for in the folder of `path`; the file name in `path` plays no part.
        dbtable_detail::bind(folder, statement, dbase::open_select(folder, statement), record_count, field_count);
        trace_at(500);
    });
}

void dbtable_unload()
{
    TraceFrame frame("dbtable_unload");
    tables.dbf.folder.clear();
    tables.dbf.record_source.clear();
    // The recordset is released before the copy is deleted, since an open file may refuse
    // deletion. Clearing copy_path afterwards lets the function be called again without harm.
    tables.dbf.recordset.reset();
    if (!tables.dbf.copy_path.empty()) {
        std::remove(tables.dbf.copy_path.c_str());
        tables.dbf.copy_path.clear();
    }
}

void dbtable_checkfield(const std::string& folder, const std::string& file_name, const std::string& field_name,
                        std::int32_t& index)
{
    // Set before the guarded block, so a table that cannot be opened or is empty reads as "field
    // not found".
    index = -1;
    guarded("dbtable_checkfield", [&] {
        dbtable_open(path_expand(folder + "/" + file_name), tables.table_record_count, tables.table_field_count);
        const std::string wanted = to_lower(trim_blanks(field_name));
        if (tables.dbf.recordset) {
            const auto& fields = tables.dbf.recordset->fields();
            // The search runs from the last field down, so the last of several fields with the
            // same name would be the one reported. Case and surrounding blanks do not count.
            for (int i = tables.table_field_count - 1; i >= 0; --i) {
                if (to_lower(trim_blanks(fields[i].name)) == wanted) {
                    index = i;
                    break;
                }
            }
        }
        // The check takes over the one current table: whatever was open before the call is closed
        // afterwards, and the shared counts are those of the table checked.
        dbtable_unload();
    });
}

void loadvarlist(const std::string& path, ListControl& list, std::int32_t numeric_only)
{
    guarded("loadvarlist", [&] {
        dbtable_open(path, tables.table_record_count, tables.table_field_count);
        // The selection is remembered by name, since its position may differ in the new table.
        // With B selected, a table listing C, B gives index 1; if the name is gone, the -1 below
        // leaves nothing selected.
        const std::string remembered = list.selected();
        list.clear();
        int keep = -1;
        if (tables.dbf.recordset) {
            for (const dbase::Field& field : tables.dbf.recordset->fields()) {
                if (numeric_only == 0 || numeric_field_listed(field))
                    list.add(field.name);
                // The index counts list entries, not table fields: the two differ as soon as
                // numeric_only leaves a field out.
                if (!list.items.empty() && list.items.back() == remembered)
                    keep = static_cast<int>(list.items.size()) - 1;
            }
        }
        list.list_index = keep;
        dbtable_unload();
    });
}

void LoadVarCombo(const std::string& path, ListControl& combo, std::int32_t numeric_only, std::int32_t& record_count,
                  std::int32_t& field_count)
{
    guarded("LoadVarCombo", [&] {
        dbtable_open(path, record_count, field_count);
        // Unlike loadvarlist, this leaves the old entries in the combo when the table is empty. A
        // flag set before the call has the same effect, so it should be 0 on entry.
        if (shell.abort_flag != 0)
            return;
        const std::string remembered = combo.selected();
        combo.clear();
        int keep = -1;
        dbase::Recordset& rs = current_recordset();
        const auto& fields = rs.fields();
        for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
            const dbase::Field& field = fields[i];
            const bool handled = numeric_only == 0 || numeric_field_listed(field);
            if (handled) {
                combo.add(field.name);
                if (tables.decimals_detection_flag != 0 && record_count > 0) {
                    int decimals = 0;
                    if (numeric_only != 0 && dbase::dao_type(field) == dbase::dao::text)
                        decimals = 0; // the SIZE text field
                    else
                        decimals = dbtable_detail::measure_decimals(
                            rs, i, std::min(record_count, numeric_only != 0 ? 100 : 1000));
                    // One string carries three parts: the combo's index, the name filled to 40
                    // characters and the decimals. For combo 0 and a field AREA with 2 decimals it
                    // is "0AREA", 36 blanks and "2". The entries are added to those already in
                    // ListSort.
                    QuorExtend.ListSort.push_back(std::to_string(combo.index) + dbtable_detail::pad(field.name, 40) +
                                                  std::to_string(decimals));
                }
            }
            if (!combo.items.empty() && combo.items.back() == remembered)
                keep = static_cast<int>(combo.items.size()) - 1;
        }
        // The index must be set before the text, since a pure drop-down list takes its text from
        // the selection.
        combo.list_index = keep;
        if (!combo.drop_down_list)
            combo.text = "[!Select...]";
        else
            combo.text = combo.selected();
        dbtable_unload();
    });
}

void LoadJoinCombo(const std::string& path, ListControl& key_combo)
{
    guarded("LoadJoinCombo", [&] {
        dbtable_open(path, tables.table_record_count, tables.table_field_count);
        // The key is held as the combo's text, so it survives a change of table when the new one
        // has a field of exactly that name. Otherwise the text stays empty, which QuorJoinForm
        // refuses on OK.
        const std::string remembered = key_combo.text;
        key_combo.text.clear();
        key_combo.clear();
        if (tables.dbf.recordset) {
            for (const dbase::Field& field : tables.dbf.recordset->fields()) {
                key_combo.add(field.name);
                if (field.name == remembered)
                    key_combo.text = remembered;
            }
        }
        dbtable_unload();
    });
}

// The base followed by the lowest number that gives a name the table does
// not hold, the base shortened when the number would pass 10 characters:
// a suggested name never names an existing field once written.
std::string unique_field_name(const std::string& base, const std::string& table_path)
{
    ListControl names;
    loadvarlist(trim_blanks(table_path), names, 0);
    // This replaces the contents of the shared List1, where the join dialog keeps its chosen
    // fields, and loadvarlist has closed the current table.
    QuorExtend.List1 = names.items;
    for (long n = 1;; ++n) {
        const std::string number = std::to_string(n);
        std::string candidate = base;
        if (candidate.size() + number.size() > dbase::max_name_length)
            candidate.resize(dbase::max_name_length > number.size() ? dbase::max_name_length - number.size() : 0);
        candidate += number;
        // The comparison uses the form the name takes when written, so "My field1" is tested as
        // MY_FIELD1, but the candidate is returned as it stands.
        const std::string written = to_upper(blanks2underscore(trim_blanks(candidate)));
        bool taken = false;
        for (const std::string& field : QuorExtend.List1)
            taken = taken || dbase::same_name(field, written);
        if (!taken)
            return candidate;
    }
}

std::string dao_type_name(std::int16_t type)
{
    // These are the DAO type numbers. Codes 2 to 7 are the kinds numeric_field_listed accepts by
    // number; 9 has no entry and gives "Unknown".
    switch (type) {
    case 1: return "Yes/No";
    case 2: return "Byte";
    case 3: return "Integer";
    case 4: return "Long";
    case 5: return "Currency";
    case 6: return "Single";
    case 7: return "Double";
    case 8: return "Date";
    case 10: return "Text";
    case 11: return "Long Binary";
    case 12: return "Memo";
    default: return "Unknown";
    }
}

} // namespace qv
