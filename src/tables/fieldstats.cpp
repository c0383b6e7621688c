// Field Statistics: the dialog's logic, its front end and the two passes.
#include "tables/fieldstats.h"

#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/tablemanager.h"

#include <cmath>
#include <limits>

namespace qv {

namespace fieldstats_detail {
namespace {

const bool hook_filled = table_commands().quorStat_init.fill(&quorStat_init);

// A value as the table holds it, Null as 0; the sum is taken of these. A
// text that is no number, or a value no Single holds, is refused naming the
// field, the record (from 1) and the table: counted as 0 it would pass for a
// true value in every line the dialog shows.
double exact_of(const dbase::Field& field, const dbase::Value& v, std::int32_t record, const std::string& path)
{
    if (const auto* d = std::get_if<double>(&v); d && std::fabs(*d) <= std::numeric_limits<float>::max())
        return *d;
    return field_single(field, v, record, path, true).value_or(0.0);
}

} // namespace
} // namespace fieldstats_detail

std::vector<std::string> field_statistics(dbase::Recordset& rs, const std::string& name)
{
    std::vector<std::string> lines{"Field: " + name};
    const int index = rs.table().field_index(name);
    if (index < 0)
        dbase::raise_field_missing(name, rs.table().path());
    const dbase::Field& field = rs.fields()[static_cast<std::size_t>(index)];
    const int type = dbase::dao_type(field);
    // The list offers the text field SIZE as a number field: it is summed
    // up as one, its texts read as numbers.
    const bool numeric = numeric_field_listed(field);
    lines.push_back("Type: " + (numeric ? dao_type_name(static_cast<std::int16_t>(type)) : std::string("Not numeric")));
    if (type != dbase::dao::integer && type != dbase::dao::long_integer && type != dbase::dao::single &&
        type != dbase::dao::double_ && !(numeric && type == dbase::dao::text))
        return lines;
    const std::int32_t n = rs.record_count();
    if (n == 0)
        return lines; // nothing to summarise

    const std::string& path = rs.table().path();
    const auto exact = [&] {
        return fieldstats_detail::exact_of(field, rs.value(index), rs.stored_record() + 1, path);
    };
    rs.move_first();
    float minimum = static_cast<float>(exact());
    float maximum = minimum;
    double sum = 0;
    float lowest_positive = 0, highest_negative = 0;
    std::int32_t positives = 0, negatives = 0;
    for (; !rs.eof(); rs.move_next()) {
        const double value = exact();
        const auto x = static_cast<float>(value);
        sum += value;
        if (x > 0) {
            ++positives;
            if (lowest_positive == 0 || x < lowest_positive)
                lowest_positive = x;
        }
        if (x < 0) {
            ++negatives;
            if (highest_negative == 0 || x > highest_negative)
                highest_negative = x;
        }
        maximum = std::max(maximum, x);
        minimum = std::min(minimum, x);
    }
    const double mean = sum / n;
    double squares = 0;
    for (rs.move_first(); !rs.eof(); rs.move_next())
        squares += std::pow(exact() - mean, 2);
    tables.range_min = minimum;
    tables.range_max = maximum;

    lines.push_back("Sum: " + shown_text(sum));
    lines.push_back("Average: " + shown_text(static_cast<float>(mean)));
    lines.push_back("Standard Deviation: " + shown_text(static_cast<float>(std::sqrt(squares / n))));
    lines.push_back("Minimum: " + shown_text(minimum));
    lines.push_back("Maximum: " + shown_text(maximum));
    lines.push_back("N. of Positive Values: " + std::to_string(positives));
    lines.push_back("N. of Zero Values: " + std::to_string(n - positives - negatives));
    lines.push_back("N. of Negative Values: " + std::to_string(negatives));
    if (positives > 0)
        lines.push_back("Lowest Positive Value: " + shown_text(lowest_positive));
    if (negatives > 0)
        lines.push_back("Highest Negative Value: " + shown_text(highest_negative));
    return lines;
}

double field_sum(const std::string& path, const std::string& field)
{
    const dbase::Table table(path);
    const int index = table.field_index(trim_blanks(field));
    if (index < 0)
        return 0;
    const dbase::Field& f = table.fields()[static_cast<std::size_t>(index)];
    double sum = 0;
    for (std::int32_t k = 0; k < table.record_count(); ++k)
        sum += fieldstats_detail::exact_of(f, table.value(k, index), k + 1, path);
    return sum;
}

void QuorStatForm::fieldlist_Click()
{
    StatList.clear();
    const std::string name = fieldlist.selected();
    if (name.empty())
        return;
    // A failure of the table is reported and leaves the dialog usable.
    guarded("QUORSTAT:fieldlist_Click", [&] { StatList = field_statistics(current_recordset(), name); });
}

void quorStat_init()
{
    guarded("quorStat_init", [] {
        statusbar_change(prompt::done_to_continue);
        QuorStatForm form;
        shell.target_table_path = shell.cmdlg.file_name;
        const std::string path = trim_blanks(shell.target_table_path);
        loadvarlist(path, form.fieldlist, 1);
        form.fieldlist.list_index = -1;
        dbtable_open(path, tables.table_record_count, tables.table_field_count);
        form.folder = path_directory(path);
        form.file = path_filename(path);
        form.records = std::to_string(tables.table_record_count);
        form.fields = std::to_string(tables.table_field_count);
        form.numfields = std::to_string(form.fieldlist.items.size());
        if (form.fieldlist.items.empty()) {
            message_wait(path + " does not contain numeric fields", kind::regret);
            dbtable_unload();
            return;
        }
        ui_driver().show_form(form);
        dbtable_unload();
        statusbar_change(prompt::idle);
    });
}

} // namespace qv
